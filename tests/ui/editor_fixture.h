// The editor as the program starts it: track 0's hybrid sound on three engines, every page and
// selection global at its start value, in a private working folder.
#pragma once

#include "support/fixtures.h"

#include <vora/synth.h>

#include <string>
#include <vector>

struct Control;

class EditorFixture : public SdlTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Every page and selection global back to its start value, fresh engines for the three tracks.
    static void resetEditor();

    // Labels of the rows of the current page.
    static std::vector<std::string> labels();
    // Index of the row with this label on the current page; fails the test when there is none.
    static int rowOf(const std::string& label);
    // The current page's row with this label.
    static Control control(const std::string& label);
    // Presses and releases an action through the dispatch rules, as a button would.
    static void press(int action, int times = 1);
    // Interleaved stereo from an engine; returns the RMS of both channels together.
    static double renderRms(vora::Synth& engine, int frames);
};
