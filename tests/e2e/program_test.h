// The fixture of the end-to-end suite: the real `zanto` binary as a separate process, in a working
// folder prepared by the run command's own `prepare_workdir`, on a private Xvfb display, with SDL's
// disk audio driver writing everything it plays to a file. Tests reach the program only from
// outside: keys sent to its window, screenshots, the captured audio, standard error and the exit
// status. A failing test leaves its screenshots, audio and standard error in the output folder.
#pragma once

#include "e2e/capture.h"
#include "e2e/screen_reader.h"
#include "support/fixtures.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace e2e {

// Deadlines: generous, since a loaded two-core machine may run other builds beside the suite.
// Waits end as soon as the program shows what they wait for.
constexpr int screenTimeoutMs = 15000;
constexpr int exitTimeoutMs = 15000;

struct Launch {
    bool splash = false;                    // leave ZANTO_SKIP_SPLASH unset
    bool expectWindow = true;               // wait for the window before returning
    std::map<std::string, std::string> env; // more variables (ZANTO_MIDI_DIR, ...)
};

// A FIFO named like a raw MIDI device that stands in for a keyboard. It is held open for reading
// and writing, so writes never block and the program's read end always has a writer.
class MidiKeyboard {
  public:
    MidiKeyboard(const std::string& folder, const std::string& name);
    ~MidiKeyboard();
    MidiKeyboard(const MidiKeyboard&) = delete;
    MidiKeyboard& operator=(const MidiKeyboard&) = delete;

    bool ready() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    bool send(const std::vector<unsigned char>& bytes);

  private:
    std::string path_;
    int fd_ = -1;
};

class ProgramTest : public TempDirTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The folder the program runs in; prepared afresh for every test.
    std::string workDir() const { return dir() + "/work"; }

    // Starts the program; with `expectWindow`, returns once its window exists (a failed start is
    // an assertion failure). Each start gets its own capture and standard-error files.
    void start(const Launch& launch = {});
    // Starts the program with `keyboard` plugged in (the program looks for raw MIDI devices in the
    // keyboard's folder) and returns whether it opened it.
    [[nodiscard]] bool startWithKeyboard(const MidiKeyboard& keyboard, Launch launch = {});
    bool running();
    // The resident size of the running program in KiB (VmRSS in /proc/<pid>/status, or another
    // field of it such as RssAnon, the heap and stacks without mapped files), or -1.
    long residentKib(const std::string& field = "VmRSS") const;
    // Exit status once the program has ended, waiting up to `timeoutMs`; nullopt while it runs
    // on, -1 for an end by a signal.
    std::optional<int> waitForExit(int timeoutMs = exitTimeoutMs);
    // MENU (F10), then the exit status, and that nothing of the program's process group is left.
    std::optional<int> quitWithMenu();

    // Presses and releases each key (X keysym names such as "Down", "Return", "F10", "q") in turn.
    void keys(const std::vector<std::string>& names, int delayMs = 30);
    void keys(const std::string& name, int times = 1);
    // Presses (true) or releases (false) one key, for a note that has to sound for a while.
    void holdKey(const std::string& name, bool down);

    // A screenshot of the program's window (empty when it cannot be taken); kept, under `label`,
    // among the artifacts a failing test leaves.
    Frame screenshot(const std::string& label);
    // Screenshots until `shows` holds or the deadline passes; fails the test with `what` and a
    // reading of the last screenshot when it never does. The last screenshot stays in lastFrame().
    bool waitForScreen(const std::string& what, const std::function<bool(const Frame&)>& shows,
                       int timeoutMs = screenTimeoutMs);
    const Frame& lastFrame() const { return last_; }
    const ScreenReader& screen() const { return *reader_; }

    std::string stderrText() const;
    bool waitForStderr(const std::string& text, int timeoutMs = screenTimeoutMs);

    const std::string& capturePath() const { return capturePath_; }
    std::size_t capturedFrames() const { return captureFramesOnDisk(capturePath_); }
    // Waits until the capture holds at least `frames` frames.
    bool waitForCapture(std::size_t frames, int timeoutMs = screenTimeoutMs);
    Capture capture() const { return readCapture(capturePath_); }

  private:
    Frame grab();
    void keep(const std::string& label, const Frame& frame);
    void stopProgram();
    void stopDisplay();
    void keepArtifacts();
    ProcessResult runTool(const std::string& name, const std::vector<std::string>& args,
                          int timeoutMs = 10000);
    std::string findWindow(int timeoutMs);

    std::unique_ptr<ScreenReader> reader_;
    std::map<std::string, std::string> tools_;
    pid_t display_ = -1;
    std::string displayName_;
    pid_t program_ = -1;
    pid_t exitedGroup_ = -1;
    std::optional<int> status_;
    int runs_ = 0;
    std::string window_;
    std::string capturePath_;
    std::string stderrPath_;
    Frame last_;
    std::vector<std::pair<std::string, Frame>> shots_;
    int shotCount_ = 0;
};

} // namespace e2e
