/*
 * Builds the three track engines the way the program does and takes them apart again for each
 * EngineTest. Both functions clear the active tables and file names, and both reset the screen
 * state, so no test inherits another's imports or screen.
 */
#include "support/engine_fixture.h"

#include "files/sound_assets.h"
#include "shell/tracks.h"
#include "ui/screen_state.h"

#include <vora/file_io.h>

bool makeTrackEngines() {
    resetScreenState();
    if (!makeDemoBank()) return false;
    synth = std::make_unique<vora::Synth>(48000.0f);
    for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
    for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()}) {
        engine->setGranularBank(bank.get());
        installWavetableBanks(*engine);
    }
    importedTables = {};
    activeTables.fill(nullptr);
    activeFiles.fill("");
    tableFiles.fill("");
    return true;
}

void dropTrackEngines() {
    for (auto& engine : extraSynths) engine.reset();
    synth.reset();
    activeTables.fill(nullptr);
    activeFiles.fill("");
    tableFiles.fill("");
    resetScreenState();
}

void EngineTest::SetUp() {
    TempDirTest::SetUp();
    ASSERT_TRUE(makeTrackEngines());
}

void EngineTest::TearDown() {
    // File-layer test seams a test may have set are cleared before the engines go.
    vora::setFileFault(nullptr);
    vora::setFreeSpace(-1);
    dropTrackEngines();
    TempDirTest::TearDown();
}
