// Drawing tests: an off-screen frame with the program's glyph sheet, a known starting state, and
// probes that compare pixels with what a text, box or line should leave there.
#pragma once

#include "support/fixtures.h"
#include "ui/offscreen_frame.h"
#include "ui/screen_state.h"

#include <SDL.h>

#include <memory>
#include <string>


class FrameTest : public SdlTest {
  protected:
    void SetUp() override;
    // A failing test leaves its frame as a BMP in the system's temporary folder.
    void TearDown() override;

    SDL_Color at(int x, int y) const { return frame_->pixel(x, y); }
    bool is(int x, int y, SDL_Color colour) const;
    // Pixels of exactly this colour in the rectangle.
    int count(int x, int y, int width, int height, SDL_Color colour) const;
    // Pixels that differ from what `text` drawn at (x, y) in `colour` leaves: glyph ink must be
    // the colour and the rest of each cell must not be. 0 when the text is there exactly.
    int textMismatch(int x, int y, const std::string& text, int size, SDL_Color colour) const;

    std::unique_ptr<OffscreenFrame> frame_;

  private:
    bool inked(unsigned char c, int gx, int gy) const;
    SDL_Surface* sheet_ = nullptr;
};

inline bool operator==(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
std::ostream& operator<<(std::ostream& out, SDL_Color c);
