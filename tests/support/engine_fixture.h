// A working folder with the program's three track engines made as the program makes them: the
// shared sample pool, and each engine playing from it with every wavetable bank installed. The
// tables imported by an earlier test are forgotten, and nothing of the file layer's test seams
// stays set after a test.
#pragma once

#include "support/fixtures.h"

// The program's three track engines and their bank, as its start-up makes them; false when the
// bank could not be made. dropTrackEngines takes them and what was installed into them away.
bool makeTrackEngines();
void dropTrackEngines();

class EngineTest : public TempDirTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};
