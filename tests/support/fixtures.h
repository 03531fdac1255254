// Fixtures every test suite reuses: a private working folder per test, SDL on its headless drivers,
// and running the real program as a separate process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Creates a fresh folder with mkdtemp, changes into it for the test and removes it afterwards,
// because the program reads and writes relative to its working folder.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    std::string previous_;
};

// A temporary working folder plus SDL initialised with the dummy video and audio drivers.
class SdlTest : public TempDirTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// Small file helpers for fixtures.
void writeTextFile(const std::string& path, const std::string& text);
std::string readTextFile(const std::string& path);
bool fileExists(const std::string& path);

struct ProcessResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    int signal = 0;  // terminating signal, if any
    std::string out; // standard output
    std::string err; // standard error
    bool timedOut = false;
};

struct ProcessOptions {
    std::vector<std::string> args;          // argv[1..]
    std::map<std::string, std::string> env; // added to (or replacing in) the inherited environment
    std::string workDir = ".";
    int timeoutMs = 20000;                // the process is killed (SIGKILL) after this
    int terminateAfterMs = -1;            // when >= 0, SIGTERM is sent this long after start
    std::string terminateWhenErrContains; // SIGTERM once standard error shows this text
};

// Runs the program (or any executable) with the given options and collects its output.
ProcessResult runProcess(const std::string& executable, const ProcessOptions& options);

// The program under test and the glyph sheet the build generated.
inline const char* programPath() { return ZANTO_BINARY; }
inline const char* fontPath() { return ZANTO_FONT_BMP; }
