// Saves cut off by a crash: a separate process saving the program's groups of files ends at every
// step of the file layer in turn, and is killed at random moments while it saves in a loop. After
// the start-up recovery every group reads whole from one save, old or new, never a mixture and
// never nothing, and no temporary file or commit record is left.
#include "support/engine_fixture.h"
#include "support/fixtures.h"
#include "tools/save_rounds.h"

#include <vora/file_io.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

ProcessResult saveLoop(const std::vector<std::string>& extra, int timeoutMs) {
    ProcessOptions options;
    options.args = {fs::current_path().string()};
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    options.timeoutMs = timeoutMs;
    return runProcess(ZANTO_SAVE_LOOP, options);
}

class CrashedSaves : public TempDirTest {
  protected:
    // Which save each group of the folder comes from: 0 or 1, -1 for a mixture or a missing file.
    static std::vector<int> savesFound() {
        std::vector<int> found;
        const std::vector<save_rounds::Group> saves[2] = {save_rounds::groups(0), save_rounds::groups(1)};
        for (std::size_t g = 0; g < saves[0].size(); ++g) {
            int from = -1;
            for (int variant = 0; variant < 2 && from < 0; ++variant) {
                bool whole = true;
                for (const vora::FileContent& file : saves[variant][g])
                    whole = whole && fileExists(file.path) && readTextFile(file.path) == file.bytes;
                if (whole) from = variant;
            }
            found.push_back(from);
        }
        return found;
    }

    static std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().extension() == ".tmp" || entry.path().extension() == ".commit")
                names.push_back(entry.path().filename().string());
        return names;
    }

    static void firstSaves() {
        for (const save_rounds::Group& group : save_rounds::groups(0)) ASSERT_TRUE(vora::writeFilesReplacing(group));
    }
};

TEST_F(CrashedSaves, ACrashAtAnyStepLeavesEachGroupWholeFromOneSave) {
    int completed = 0;
    bool finished = false;
    for (int step = 0; !finished; ++step) {
        SCOPED_TRACE("the process ends before step " + std::to_string(step));
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        firstSaves();
        const ProcessResult result = saveLoop({"--die-at", std::to_string(step)}, 20000);
        ASSERT_TRUE(result.status == 0 || result.status == 9) << result.err;
        finished = result.status == 0;
        completed += vora::recoverInterruptedSaves(".");
        for (int from : savesFound()) EXPECT_NE(from, -1);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        ASSERT_LT(step, 1000);
    }
    // Cut-offs between a group's first and last rename were among them, and were completed.
    EXPECT_GT(completed, 0);
}

TEST_F(CrashedSaves, KilledAtRandomWhileSavingInALoopNothingIsMixedOrLost) {
    firstSaves();
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // Between 10 and 150 ms: from the middle of the first round to many rounds in.
        const ProcessResult result = saveLoop({}, 10 + (kill * 37) % 141);
        ASSERT_EQ(result.signal, SIGKILL) << result.err;
        vora::recoverInterruptedSaves(".");
        for (int from : savesFound()) EXPECT_NE(from, -1);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// A project save cut off anywhere: the slot loads the project saved before it or the new one,
// whole, never a mixture and never nothing; the next start takes away the folder the cut-off save
// was writing, and only that.
class CrashedProjectSaves : public EngineTest {
  protected:
    static void firstSave() {
        save_rounds::stageProject(0);
        ASSERT_TRUE(saveProject(save_rounds::projectName(0)));
    }
    // The project the slot loads now: 0 or 1, -1 for a mixture, -2 for none. Then the start's
    // tidying leaves the slot's manifest and its one folder.
    static int slotHolds() {
        pianoRoll = PianoRoll{};
        currentPatternName.clear();
        const int holds = loadProject() ? save_rounds::stagedProject() : -2;
        dropUnfinishedProjectSaves();
        std::size_t entries = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator("Projects")) {
            ++entries;
            EXPECT_TRUE(entry.path().filename() == "Slot-1.zanto" || entry.is_directory()) << entry.path();
        }
        EXPECT_EQ(entries, 2u) << "beside the manifest, one folder";
        return holds;
    }
};

TEST_F(CrashedProjectSaves, ACrashAtAnyStepLeavesTheOldProjectOrTheNew) {
    std::set<int> found;
    bool finished = false;
    for (int step = 0; !finished; ++step) {
        SCOPED_TRACE("the process ends before step " + std::to_string(step));
        fs::remove_all("Projects");
        firstSave();
        const ProcessResult result = saveLoop({"--project", "--die-at", std::to_string(step)}, 20000);
        ASSERT_TRUE(result.status == 0 || result.status == 9) << result.err;
        finished = result.status == 0;
        const int holds = slotHolds();
        EXPECT_GE(holds, 0);
        found.insert(holds);
        ASSERT_LT(step, 1000);
    }
    // The cut-offs came before and after the save's last step.
    EXPECT_EQ(found, (std::set<int>{0, 1}));
}

TEST_F(CrashedProjectSaves, KilledAtRandomWhileSavingInALoopTheSlotAlwaysLoads) {
    firstSave();
    // The process's start (engines and banks) takes a while, longer on a busy or slow machine: it
    // is timed once, ending just before the first save, and the kills fall that long after the
    // start and up to 400 ms later, where the saves follow each other every few ms.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(saveLoop({"--project", "--die-at", "0"}, 20000).status, 9);
    const auto startMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    std::set<int> found;
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const ProcessResult result = saveLoop({"--project"}, startMs + (kill * 53) % 400);
        ASSERT_EQ(result.signal, SIGKILL) << result.err;
        const int holds = slotHolds();
        EXPECT_GE(holds, 0);
        found.insert(holds);
    }
    // The kills fell among the saves, not only before the first.
    EXPECT_EQ(found, (std::set<int>{0, 1}));
}

} // namespace
