/*
 * Runs the program under test in a private virtual display and drives it the way a player would.
 * SetUp finds the X tools, loads the glyph sheet, prepares the working folder with the run
 * command's own script, then starts Xvfb and learns its display number. start forks the program
 * into its own process group with a fixed environment, its audio written to a disk file, then
 * finds and focuses its window. keys, holdKey and grab go through xdotool and xwd; the waitFor
 * methods poll until a condition holds, a deadline passes or the program ends. TearDown stops the
 * program before the display and keeps screenshots, audio and logs only when the test failed.
 */
#include "e2e/program_test.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// xdotool's --name takes a regular expression, so the anchors make it match only this exact title.
constexpr const char* windowTitle = "^ZANTO Cairn Pro$";
constexpr int pollMs = 40;
constexpr int displayStartMs = 15000;
constexpr int stopGraceMs = 3000;
// Only the newest screenshots are held for artifacts; older ones are dropped as new ones arrive.
constexpr std::size_t keptShots = 16;
constexpr int minimumKeyDelayMs = 4;
// Put between two presses of the same key so they never reach SDL back to back.
constexpr const char* unusedKey = "F12";

// Variables the program reads that a developer's shell may carry; every start sets its own.
constexpr const char* clearedVariables[] = {
    "ZANTO_SKIP_SPLASH",   "ZANTO_AUDIO_OUTPUT", "ZANTO_BUFFER", "ZANTO_MIDI_DIR",  "ZANTO_BLUETOOTH_ADDRESS",
    "ZANTO_BLUETOOTH_PCM", "ZANTO_WINDOWED",     "AUDIODEV",     "WAYLAND_DISPLAY", "SDL_DISKAUDIODELAY"};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Deadlines use the steady clock, so a change of the wall clock neither shortens nor stretches a
// wait.
bool before(Clock::time_point deadline) { return Clock::now() < deadline; }

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Every character that is not a letter or digit becomes '-', and the result is cut to 120
// characters; "KeyBurst.Thousands" becomes "KeyBurst-Thousands".
std::string fileName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return text.substr(0, 120);
}

// The fixed folders are searched after PATH, and even when PATH is unset; the first executable
// match wins, and an empty string means not found, which SetUp reports as a missing tool.
std::string searchPath(const std::string& name) {
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    folders += ":/usr/bin:/bin:/usr/local/bin";
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Reopens a standard descriptor of a child on a file (or /dev/null).
void redirect(int fd, const std::string& path, int flags) {
    // O_CLOEXEC closes the opened descriptor at exec, while the dup2 copy on `fd` survives it; if
    // the open fails, `fd` stays as inherited.
    const int file = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (file >= 0) dup2(file, fd);
}

// The negative pid signals the whole process group, which exists because both children call
// setpgid. SIGTERM gets 3 s, polled every 20 ms, before SIGKILL and a blocking wait. A pid of zero
// or less is ignored, so stopping twice is harmless.
void stopGroup(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    const auto deadline = after(stopGraceMs);
    while (before(deadline)) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        sleepMs(20);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The program the suite plays: the build's own, or another build of it (a sanitizer build, say)
// named by ZANTO_E2E_PROGRAM.
const char* programUnderTest() {
    // An empty value counts as unset.
    if (const char* set = std::getenv("ZANTO_E2E_PROGRAM"); set && *set) return set;
    return programPath();
}

std::string outputRoot() {
    if (const char* set = std::getenv("ZANTO_E2E_OUTPUT"); set && *set) return set;
    return ZANTO_E2E_OUTPUT;
}

} // namespace

// Opening the FIFO for reading and writing succeeds on Linux with no reader yet, and keeps writes
// from failing while the program has not opened it. If mkfifo fails, fd_ is left untouched.
MidiKeyboard::MidiKeyboard(const std::string& folder, const std::string& name) : path_(folder + "/" + name) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    if (mkfifo(path_.c_str(), 0600) == 0) fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

MidiKeyboard::~MidiKeyboard() {
    // The FIFO is unlinked even when it was never opened.
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
}

bool MidiKeyboard::send(const std::vector<unsigned char>& bytes) {
    // Succeeds only when every byte went in at once; the descriptor is non-blocking, so a full
    // pipe yields false instead of waiting.
    return fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ProgramTest::SetUp() {
    TempDirTest::SetUp();
    // Nothing else starts when the temporary folder could not be set up.
    if (HasFatalFailure()) return;
    for (const char* name : {"Xvfb", "xdotool", "xwd"}) tools_[name] = searchPath(name);
    // A missing Xvfb skips the test, while a missing xdotool or xwd fails it.
    if (tools_["Xvfb"].empty())
        GTEST_SKIP() << "Xvfb not found: the end-to-end suite needs a virtual display (Debian package "
                        "xvfb; the test command installs it)";
    ASSERT_FALSE(tools_["xdotool"].empty()) << "xdotool not found (Debian package xdotool)";
    ASSERT_FALSE(tools_["xwd"].empty()) << "xwd not found (Debian package x11-apps)";
    reader_ = std::make_unique<ScreenReader>(fontPath());
    ASSERT_TRUE(reader_->ready()) << "cannot read the glyph sheet " << fontPath();

    // The working folder is prepared exactly as the run command prepares its own.
    ProcessOptions prepare;
    // bash receives the source folder as $0, the working folder as $1 and the build folder as $2.
    prepare.args = {"-c", "source \"$0/scripts/common.sh\" && prepare_workdir \"$1\" \"$2\"",
                    ZANTO_SOURCE_DIR, workDir(), ZANTO_BUILD_DIR};
    const ProcessResult prepared = runProcess(searchPath("bash"), prepare);
    ASSERT_EQ(prepared.status, 0) << "prepare_workdir failed: " << prepared.err;

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Only the write end reaches Xvfb; it is passed to -displayfd by number.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    const std::string log = dir() + "/xvfb.log";
    display_ = fork();
    if (display_ == 0) {
        // Its own process group, so stopGroup can signal the server together with anything it
        // starts.
        setpgid(0, 0);
        // The display goes with the test process, even when that one dies mid-test; SIGTERM lets
        // the server remove its lock file and socket.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        redirect(STDOUT_FILENO, log, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(STDERR_FILENO, log, O_WRONLY | O_CREAT | O_APPEND);
        const std::string fd = std::to_string(pipeFds[1]);
        // -displayfd picks a free display number and reports it once the server accepts clients.
        execl(tools_["Xvfb"].c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // When exec fails, the parent sees the pipe close with no number and fails below.
        _exit(127);
    }
    // With the parent's copy of the write end closed, read returns 0 as soon as Xvfb exits, ending
    // the wait early.
    close(pipeFds[1]);
    ASSERT_GT(display_, 0);
    // Set in the parent too, so the group exists whichever of the two processes runs first.
    setpgid(display_, display_);
    std::string number;
    const auto deadline = after(displayStartMs);
    // The number may arrive over several reads; it is complete at its newline.
    while (before(deadline) && number.find('\n') == std::string::npos) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (poll(&fd, 1, pollMs) > 0) {
            char buffer[32];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(pipeFds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start:\n" << readTextFile(log);
    // A reply of "99\n" gives the display name ":99".
    displayName_ = ":" + number.substr(0, number.find('\n'));
}

void ProgramTest::TearDown() {
    // Taken before stopping anything, since the failure screenshot needs the running program and
    // its window.
    const bool failed = HasFailure();
    if (failed && running() && !window_.empty()) screenshot("at-failure");
    stopProgram();
    stopDisplay();
    // Artifacts are kept only when the display had started.
    if (failed && !displayName_.empty()) keepArtifacts();
    reader_.reset();
    TempDirTest::TearDown();
}

bool ProgramTest::startWithKeyboard(const MidiKeyboard& keyboard, Launch launch) {
    if (!keyboard.ready()) return false;
    // Points the program at the FIFO's folder in place of the empty default, then waits for the
    // program to report opening that exact path.
    launch.env["ZANTO_MIDI_DIR"] = fs::path(keyboard.path()).parent_path().string();
    start(launch);
    return !HasFatalFailure() && waitForStderr("MIDI open " + keyboard.path());
}

void ProgramTest::start(const Launch& launch) {
    ASSERT_FALSE(running()) << "the program is still running";
    // Each start gets its own numbered capture and log files; keepArtifacts walks runs 1 to runs_.
    ++runs_;
    const std::string run = std::to_string(runs_);
    capturePath_ = dir() + "/capture-" + run + ".raw";
    stderrPath_ = dir() + "/stderr-" + run + ".txt";
    const std::string stdoutPath = dir() + "/stdout-" + run + ".txt";
    window_.clear();
    status_.reset();

    std::map<std::string, std::string> env = {
        {"DISPLAY", displayName_},
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", capturePath_},
        // A microphone of endless silence: without one, a take started by a key closes and
        // reopens the playback device to retry, and the disk driver then starts its file anew.
        {"SDL_DISKAUDIOFILEIN", "/dev/zero"},
        {"ZANTO_WINDOWED", "1"},
        // An empty folder: a keyboard on the host's /dev/snd must not play into the capture.
        {"ZANTO_MIDI_DIR", dir() + "/no-midi"},
    };
    if (!launch.splash) env["ZANTO_SKIP_SPLASH"] = "1";
    // Values from the launch override the defaults; the microphone test, for one, replaces
    // /dev/zero with its tone file.
    for (const auto& [key, value] : launch.env) env[key] = value;

    program_ = fork();
    if (program_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Variables of the cleared list that the environment map does not set stay unset in the
        // child.
        for (const char* name : clearedVariables) unsetenv(name);
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        redirect(STDOUT_FILENO, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(STDERR_FILENO, stderrPath_, O_WRONLY | O_CREAT | O_TRUNC);
        // 126 for a failed chdir and 127 for a failed exec show up as the exit status that
        // running() records.
        if (chdir(workDir().c_str()) != 0) _exit(126);
        execl(programUnderTest(), "zanto", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(program_, 0);
    setpgid(program_, program_);
    // Without a window, grab returns empty frames and keys reach nothing in particular.
    if (!launch.expectWindow) return;
    window_ = findWindow(screenTimeoutMs);
    ASSERT_FALSE(window_.empty()) << "no window appeared; standard error:\n" << stderrText();
    // Keys go to the focused window; without a window manager nobody else gives it the focus.
    runTool("xdotool", {"windowfocus", window_});
}

// The first call that reaps the child records its status (-1 when a signal ended it), keeps its
// group for quitWithMenu and sets program_ to -1; a waitpid of 0 or an error counts as still
// running.
bool ProgramTest::running() {
    if (program_ <= 0) return false;
    int raw = 0;
    if (waitpid(program_, &raw, WNOHANG) != program_) return true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    exitedGroup_ = program_;
    program_ = -1;
    return false;
}

// Reads a /proc status field such as "VmRSS:   12345 kB" and returns 12345; strtol skips the
// spaces. Gives -1 when the program has ended or the field is absent.
long ProgramTest::residentKib(const std::string& field) const {
    if (program_ <= 0) return -1;
    std::stringstream status(readTextFile("/proc/" + std::to_string(program_) + "/status"));
    const std::string label = field + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(label)) return std::strtol(line.c_str() + label.size(), nullptr, 10);
    return -1;
}

std::optional<int> ProgramTest::waitForExit(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    while (running() && before(deadline)) sleepMs(20);
    if (running()) return std::nullopt;
    return status_;
}

std::optional<int> ProgramTest::quitWithMenu() {
    keys("F10");
    const std::optional<int> status = waitForExit();
    if (status) {
        // The program was its own process group: after its exit nothing of it may be left running.
        errno = 0;
        EXPECT_EQ(kill(-exitedGroup_, 0), -1) << "a process of the program outlived it";
        EXPECT_EQ(errno, ESRCH);
    } else {
        ADD_FAILURE() << "MENU did not end the program within " << exitTimeoutMs << " ms";
    }
    return status;
}

void ProgramTest::keys(const std::vector<std::string>& names, int delayMs) {
    if (names.empty()) return;
    std::vector<std::string> args = {"key", "--delay", std::to_string(std::max(delayMs, minimumKeyDelayMs))};
    for (const std::string& name : names) {
        // SDL takes a release followed within 2 ms by a press of the same key for key repeat, which
        // the program ignores. A display server that fell behind hands both over at once, so the
        // same key twice in a row gets a key the program does not use between the two.
        if (args.size() > 3 && args.back() == name) args.push_back(unusedKey);
        args.push_back(name);
    }
    // Ten seconds plus the requested delay and 10 ms per argument; two keys at delay 4 give 10000
    // + 5 * 14 = 10070 ms.
    const int budgetMs = 10000 + static_cast<int>(args.size()) * (delayMs + 10);
    const ProcessResult result = runTool("xdotool", args, budgetMs);
    EXPECT_EQ(result.status, 0) << "xdotool key failed: " << result.err;
}

void ProgramTest::keys(const std::string& name, int times) {
    // A count of zero or less makes an empty list, which the other overload ignores.
    keys(std::vector<std::string>(static_cast<std::size_t>(std::max(times, 0)), name));
}

void ProgramTest::holdKey(const std::string& name, bool down) {
    // A keydown stays held until the matching keyup, so every hold needs a release later.
    const ProcessResult result = runTool("xdotool", {down ? "keydown" : "keyup", name});
    EXPECT_EQ(result.status, 0) << "xdotool " << (down ? "keydown" : "keyup") << " failed: " << result.err;
}

Frame ProgramTest::grab() {
    if (window_.empty()) return {};
    const ProcessResult result = runTool("xwd", {"-silent", "-id", window_});
    // A failed xwd run gives an empty frame, which keep and waitForScreen skip.
    return result.status == 0 ? parseXwd(result.out) : Frame();
}

void ProgramTest::keep(const std::string& label, const Frame& frame) {
    if (frame.empty()) return;
    char number[16];
    // The counter counts every shot ever kept, so file names sort in the order taken even after
    // older shots are dropped.
    std::snprintf(number, sizeof number, "%02d-", ++shotCount_);
    shots_.emplace_back(number + fileName(label), frame);
    if (shots_.size() > keptShots) shots_.erase(shots_.begin());
}

Frame ProgramTest::screenshot(const std::string& label) {
    // Unlike waitForScreen, this stores even an empty grab as the last frame.
    last_ = grab();
    keep(label, last_);
    return last_;
}

// The screen is grabbed and checked at least once, even with no time left; the loop stops early
// once the program has ended, and a failure keeps and describes the last non-empty frame.
bool ProgramTest::waitForScreen(const std::string& what, const std::function<bool(const Frame&)>& shows,
                                int timeoutMs) {
    const auto deadline = after(timeoutMs);
    while (true) {
        const Frame frame = grab();
        if (!frame.empty()) last_ = frame;
        if (!frame.empty() && shows(frame)) {
            keep(what, frame);
            return true;
        }
        if (!before(deadline) || !running()) break;
        sleepMs(pollMs);
    }
    keep(what + "-not-seen", last_);
    ADD_FAILURE() << "The screen never showed: " << what << (running() ? "" : " (the program has ended)")
                  << "\nLast screenshot reads:\n"
                  << reader_->describe(last_);
    return false;
}

std::string ProgramTest::stderrText() const { return stderrPath_.empty() ? "" : readTextFile(stderrPath_); }

bool ProgramTest::waitForStderr(const std::string& text, int timeoutMs) {
    const auto deadline = after(timeoutMs);
    while (stderrText().find(text) == std::string::npos) {
        if (!before(deadline) || !running()) {
            // Checked once more because the program may have written the text just before it
            // exited or the deadline passed.
            if (stderrText().find(text) != std::string::npos) return true;
            ADD_FAILURE() << "Standard error never showed \"" << text << "\":\n" << stderrText();
            return false;
        }
        sleepMs(pollMs);
    }
    return true;
}

bool ProgramTest::waitForCapture(std::size_t frames, int timeoutMs) {
    const auto deadline = after(timeoutMs);
    // Polls twice as often as the screen waits; no final check follows the deadline.
    while (capturedFrames() < frames) {
        if (!before(deadline) || !running()) {
            ADD_FAILURE() << "The capture stopped at " << capturedFrames() << " frames, short of " << frames;
            return false;
        }
        sleepMs(pollMs / 2);
    }
    return true;
}

void ProgramTest::stopProgram() {
    // running() reaps a program that has already exited, so only a live group is signalled.
    if (running()) stopGroup(program_);
    program_ = -1;
}

void ProgramTest::stopDisplay() {
    stopGroup(display_);
    display_ = -1;
}

void ProgramTest::keepArtifacts() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test, named from the suite and test name; it is emptied first so it holds
    // only this run.
    const fs::path folder =
        fs::path(outputRoot()) / fileName(std::string(info->test_suite_name()) + "." + info->name());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    for (const auto& [name, frame] : shots_) frame.saveBmp((folder / (name + ".bmp")).string());
    for (int run = 1; run <= runs_; ++run) {
        const std::string n = std::to_string(run);
        const std::string raw = dir() + "/capture-" + n + ".raw";
        // Each run's raw capture becomes a WAV file; missing logs are skipped through the ignored
        // error code.
        if (fileExists(raw)) writeWav(readCapture(raw), (folder / ("capture-" + n + ".wav")).string());
        fs::copy_file(dir() + "/stderr-" + n + ".txt", folder / ("stderr-" + n + ".txt"), ignored);
    }
    fs::copy_file(dir() + "/xvfb.log", folder / "xvfb.log", ignored);
    std::printf("Screenshots, captured audio and standard error of this test: %s\n", folder.c_str());
    std::fflush(stdout);
}

std::string ProgramTest::findWindow(int timeoutMs) {
    const auto deadline = after(timeoutMs);
    while (before(deadline) && running()) {
        // Only a mapped window can be photographed and given keys.
        const ProcessResult found = runTool("xdotool", {"search", "--onlyvisible", "--name", windowTitle});
        // When several windows match, the first listed is used.
        if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        sleepMs(pollMs);
    }
    return {};
}

ProcessResult ProgramTest::runTool(const std::string& name, const std::vector<std::string>& args,
                                   int timeoutMs) {
    ProcessOptions options;
    options.args = args;
    // Every tool talks to this test's own display and runs in the temporary folder.
    options.env = {{"DISPLAY", displayName_}};
    options.workDir = dir();
    options.timeoutMs = timeoutMs;
    return runProcess(tools_[name], options);
}

} // namespace e2e
