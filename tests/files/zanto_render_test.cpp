// The headless renderer: a saved project folder rendered by `zanto-render` is byte for byte the
// file the program's own export writes for that project, and a folder that is no project, or no
// arguments that make sense, end with a plain message and a failure status.
#include "files/project.h"
#include "files/sound_assets.h"
#include "files/wav_export.h"
#include "sequencer/drums.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "support/engine_fixture.h"
#include "ui/screen_state.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ZantoRender : public EngineTest {
  protected:
    static ProcessResult render(const std::vector<std::string>& args) {
        ProcessOptions options;
        options.args = args;
        options.timeoutMs = 60000;
        return runProcess(ZANTO_RENDER, options);
    }
};

TEST_F(ZantoRender, AProjectFolderRendersToTheBytesOfTheProgramsOwnExport) {
    // Two bars of three tracks, the drums and a song of two bars.
    pianoRoll.resizeBars(2);
    pianoRoll.bpm = 132;
    pianoRoll.notes[0][60] = {100, 40};
    pianoRoll.notes[200][67] = {90, 30};
    extraRolls[0].notes[48][48] = {110, 90};
    extraRolls[1].notes[96][72] = {80, 20};
    drums.enabled = true;
    drums.tracks[0].hits.set(0);
    drums.tracks[1].hits.set(96);
    song.bars = 2;
    projectSlot = 0;
    ASSERT_TRUE(saveProject("RENDER"));
    ASSERT_TRUE(loadProject());
    for (bool fullSong : {true, false}) {
        SCOPED_TRACE(fullSong ? "song" : "pattern");
        const std::string own = fullSong ? "own-song.wav" : "own-pattern.wav";
        const std::string theirs = fullSong ? "render-song.wav" : "render-pattern.wav";
        ASSERT_EQ(renderExport(own, fullSong), ExportResult::Saved);
        std::string folder;
        for (const auto& entry : fs::directory_iterator("Projects"))
            if (entry.is_directory()) folder = entry.path().string();
        std::vector<std::string> args = {folder, theirs};
        if (!fullSong) args.push_back("--pattern");
        const ProcessResult result = render(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("zanto-render: 100%"), std::string::npos) << result.err;
        const std::string ownBytes = readTextFile(own);
        EXPECT_GT(ownBytes.size(), 44u);
        EXPECT_TRUE(readTextFile(theirs) == ownBytes) << "the files differ";
    }
}

TEST_F(ZantoRender, NoProjectOrNoSenseEndsWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {{}, 2, "usage: zanto-render PROJECT_FOLDER OUT.wav [--pattern]"},
        {{"a", "b", "--loud"}, 2, "usage:"},
        {{"Projects/None", "out.wav"}, 1, "is not a project folder that loads"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = render(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists("out.wav"));
    }
}

} // namespace
