// The WAV export's progress panel and its input: what each event does while the render runs, B
// and a quit request cancelling it with the events meant for later kept, and where the panel
// draws its title, bar, share and time.
#include "ui/frame_fixture.h"

#include "sequencer/transport.h"
#include "shell/app.h"
#include "ui/export_progress.h"
#include "ui/palette.h"
#include "ui/roll_page.h"
#include "ui/screen.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

SDL_Event key(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = code;
    event.key.repeat = repeat;
    return event;
}

SDL_Event joystick(Uint32 type, Uint8 button) {
    SDL_Event event{};
    event.type = type;
    event.jbutton.button = button;
    return event;
}

SDL_Event ofType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

TEST(ExportInput, OnlyBCancelsAndOnlyPressesForThePageAreDropped) {
    struct Case {
        const char* name;
        SDL_Event event;
        ExportInput input;
    };
    const Case cases[] = {
        {"Escape", key(SDL_KEYDOWN, SDLK_ESCAPE), ExportInput::Cancel},
        {"Escape repeated", key(SDL_KEYDOWN, SDLK_ESCAPE, 1), ExportInput::Drop},
        {"Return", key(SDL_KEYDOWN, SDLK_RETURN), ExportInput::Drop},
        {"the export key", key(SDL_KEYDOWN, SDLK_w), ExportInput::Drop},
        {"a key released", key(SDL_KEYUP, SDLK_z), ExportInput::Keep},
        {"joystick B", joystick(SDL_JOYBUTTONDOWN, 0), ExportInput::Cancel},
        {"joystick A", joystick(SDL_JOYBUTTONDOWN, 1), ExportInput::Drop},
        {"joystick B released", joystick(SDL_JOYBUTTONUP, 0), ExportInput::Keep},
        {"hat", ofType(SDL_JOYHATMOTION), ExportInput::Drop},
        {"trigger or stick", ofType(SDL_JOYAXISMOTION), ExportInput::Follow},
        {"window", ofType(SDL_WINDOWEVENT), ExportInput::Keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportInputOf(c.event), c.input);
    }
}

class ExportProgressTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        page = rollPage;
        status.clear();
        pianoRoll.notes[0][60] = {100, 9};
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        pianoRoll = PianoRoll{};
        status.clear();
        FrameTest::TearDown();
    }
    // The quit requests, keys and joystick events waiting for the main loop.
    static std::vector<Uint32> queued() {
        std::vector<Uint32> types;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT || (event.type >= SDL_KEYDOWN && event.type <= SDL_KEYUP) ||
                (event.type >= SDL_JOYAXISMOTION && event.type <= SDL_JOYBUTTONUP))
                types.push_back(event.type);
        return types;
    }
};

TEST_F(ExportProgressTest, BOrAQuitRequestCancelsAndWhatIsForLaterWaits) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<Uint32> left; // in the queue afterwards
    };
    const Case cases[] = {
        {"Escape",
         {key(SDL_KEYUP, SDLK_z), key(SDL_KEYDOWN, SDLK_RETURN), key(SDL_KEYDOWN, SDLK_ESCAPE)},
         {SDL_KEYUP}},
        {"a quit request", {ofType(SDL_QUIT)}, {SDL_QUIT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (SDL_Event event : c.events) ASSERT_EQ(SDL_PushEvent(&event), 1);
        startWavExport(false);
        EXPECT_EQ(status, "EXPORT CANCELLED");
        EXPECT_TRUE(std::filesystem::is_empty("Exports"));
        EXPECT_EQ(queued(), c.left);
        // The panel was up while the export ran, and is gone once it is over.
        EXPECT_EQ(textMismatch(224, 320, "RENDERING WAV", 2, palette::accent), 0);
        EXPECT_EQ(textMismatch(224, 412, "0%", 1, palette::secondary), 0);
        draw();
        EXPECT_NE(textMismatch(224, 320, "RENDERING WAV", 2, palette::accent), 0);
    }
}

TEST_F(ExportProgressTest, ThePanelShowsTheShareRenderedAndTheTimeTaken) {
    status = "RENDERING SONG WAV";
    drawExportProgress({true, 0.5, 63500});
    EXPECT_EQ(textMismatch(224, 320, "RENDERING SONG WAV", 2, palette::accent), 0);
    // The bar's inside is 572 pixels wide: half of it is filled.
    EXPECT_EQ(count(226, 382, 572, 1, palette::accent), 286);
    EXPECT_EQ(textMismatch(224, 412, "50%", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(800 - 12 * 12, 412, "ELAPSED 1:03", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(464, 438, "B CANCEL", 1, palette::statusText), 0);
}

} // namespace
