/*
 * Sets up and checks pixel-level drawing tests. SetUp builds a fresh off-screen frame from the
 * glyph sheet BMP and keeps a second copy of that sheet, converted so each pixel is a 32-bit word.
 * TearDown saves the frame on failure, then frees both and resets the screen state. The probes
 * build on one another: `is` compares one pixel, `count` adds `is` over a rectangle, and
 * `textMismatch` compares each scaled glyph cell with `inked` pixel by pixel.
 */
#include "ui/frame_fixture.h"

#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_output.h"
#include "shell/sample_layer.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/screen.h"
#include "ui/screen_state.h"
#include "ui/text.h"

#include <filesystem>
#include <ostream>


void FrameTest::SetUp() {
    SdlTest::SetUp();
    // Resetting before the frame exists and again in TearDown keeps one test's screen state from
    // reaching the next.
    resetScreenState();
    frame_ = std::make_unique<OffscreenFrame>(fontPath());
    ASSERT_EQ(frame_->error(), "");
    SDL_Surface* loaded = SDL_LoadBMP(fontPath());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // RGB888 gives every pixel four bytes, so `inked` can index a row as Uint32; only the
    // converted copy is kept, so the loaded surface is freed at once.
    sheet_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(sheet_, nullptr);
}

void FrameTest::TearDown() {
    // The `frame_` check covers a SetUp that failed before the frame was made.
    if (HasFailure() && frame_) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised test names contain '/', which would otherwise split the file name into
        // folders.
        for (char& c : name)
            if (c == '/') c = '_';
        const auto path = std::filesystem::temp_directory_path() / ("zanto-failed-" + name + ".bmp");
        if (frame_->saveBmp(path.string())) std::fprintf(stderr, "frame written to %s\n", path.c_str());
    }
    frame_.reset();
    if (sheet_) SDL_FreeSurface(sheet_);
    sheet_ = nullptr;
    resetScreenState();
    SdlTest::TearDown();
}

// Goes through operator== below, which ignores alpha.
bool FrameTest::is(int x, int y, SDL_Color colour) const { return at(x, y) == colour; }

int FrameTest::count(int x, int y, int width, int height, SDL_Color colour) const {
    int n = 0;
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i) n += is(i, j, colour);
    return n;
}

bool FrameTest::inked(unsigned char c, int gx, int gy) const {
    // The sheet is indexed directly by character code; the test's expected text uses only
    // printable characters, so the program's '?' substitution is not repeated here.
    const int x = (c % 16) * glyphWidth + gx;
    // The sheet is 16 glyphs per row, so for 'A' (65) the glyph sits in column 1 of row 4: x =
    // glyphWidth + gx, y = 4 * glyphHeight + gy.
    const int y = (c / 16) * glyphHeight + gy;
    const auto* row = static_cast<const Uint8*>(sheet_->pixels) + y * sheet_->pitch;
    // Only the colour bytes are tested: any non-black sheet pixel counts as ink.
    return (reinterpret_cast<const Uint32*>(row)[x] & 0xFFFFFF) != 0;
}

int FrameTest::textMismatch(int x, int y, const std::string& text, int size, SDL_Color colour) const {
    int wrong = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Each character's cell starts glyphWidth * size pixels after the previous one.
        const int cellX = x + static_cast<int>(k) * glyphWidth * size;
        for (int gy = 0; gy < glyphHeight * size; ++gy)
            for (int gx = 0; gx < glyphWidth * size; ++gx) {
                // Dividing by size maps a scaled pixel back to its sheet pixel; at size 2, gx 0
                // and 1 both read sheet column 0.
                const bool ink = inked(static_cast<unsigned char>(text[k]), gx / size, gy / size);
                wrong += ink != is(cellX + gx, y + gy, colour);
            }
    }
    return wrong;
}

std::ostream& operator<<(std::ostream& out, SDL_Color c) {
    // Components are printed as ints so failure messages show numbers, not characters; alpha is
    // left out, as in operator==.
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}
