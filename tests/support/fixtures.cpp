/*
 * Gives every test its own temporary working folder, starts SDL on dummy drivers, offers small
 * file helpers, and runs an executable as a child process. SdlTest wraps TempDirTest, so SDL
 * starts after the change of folder and quits before the folder is removed. runProcess reads both
 * pipes without blocking until each closes, signalling the child on its deadlines, then reaps it.
 */
#include "support/fixtures.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

void TempDirTest::SetUp() {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // TearDown returns here before deleting the folder; if SetUp failed before this line, the
    // value stays empty and TearDown skips the chdir.
    previous_ = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "zanto-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so pattern then holds the created path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
    if (!previous_.empty()) (void)chdir(previous_.c_str());
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

void SdlTest::SetUp() {
    TempDirTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
}

void SdlTest::TearDown() {
    SDL_Quit();
    TempDirTest::TearDown();
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

namespace {

long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Whole milliseconds, e.g. 2 s and 500000000 ns give 2500.
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Reads at most one buffer per call; end of file or a real error marks the pipe closed, while
// EAGAIN and EINTR leave it open for the next poll.
void drain(int fd, std::string& into, bool& open) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        open = false;
}

} // namespace

ProcessResult runProcess(const std::string& executable, const ProcessOptions& options) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        for (const auto& [key, value] : options.env) setenv(key.c_str(), value.c_str(), 1);
        // Status 126 marks a working folder that could not be entered, 127 an exec that failed.
        if (chdir(options.workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(executable.c_str()));
        for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    const long long start = nowMs();
    bool outOpen = true, errOpen = true, terminated = false;
    // The 20 ms poll timeout lets the deadlines be checked even while the child prints nothing.
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        poll(fds, 2, 20);
        if (outOpen && fds[0].revents) drain(outPipe[0], result.out, outOpen);
        if (errOpen && fds[1].revents) drain(errPipe[0], result.err, errOpen);
        const long long elapsed = nowMs() - start;
        const bool sawText = !options.terminateWhenErrContains.empty() &&
                             result.err.find(options.terminateWhenErrContains) != std::string::npos;
        // SIGTERM is sent at most once; reading goes on, so output written while the child shuts
        // down is still collected.
        if (!terminated &&
            ((options.terminateAfterMs >= 0 && elapsed >= options.terminateAfterMs) || sawText)) {
            kill(child, SIGTERM);
            terminated = true;
        }
        // Past timeoutMs the child is killed and reading stops at once.
        if (elapsed > options.timeoutMs) {
            kill(child, SIGKILL);
            result.timedOut = true;
            break;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int raw = 0;
    // A child ended by a signal reports it in signal and leaves status at -1.
    waitpid(child, &raw, 0);
    if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
    return result;
}
