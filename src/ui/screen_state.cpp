/*
 * Puts the globals the screen reads back to fixed start-up values in one call. Plain globals are
 * assigned directly, and state owned by the roll, drum, song, XY editor and mix pages is left to
 * each page's own reset function, called in place.
 */
#include "ui/screen_state.h"

#include "files/project.h"
#include "files/sound_assets.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_output.h"
#include "shell/sample_layer.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/drum_page.h"
#include "ui/file_browser.h"
#include "ui/mix_input.h"
#include "ui/name_keyboard.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/song_input.h"
#include "ui/xy_editor.h"

void resetScreenState() {
    // The edited sound starts as a default preset with only the hybrid flag set, and every extra
    // track's sound is cleared to its default.
    patch = vora::Preset{};
    patch.hybrid = true;
    extraPatches = {};
    selectedSynthTrack = 0;
    page = trackPage;
    row = 0;
    status = "DEMO SAMPLE READY";
    midiStatus = "CONNECT USB MIDI KEYBOARD";
    browser = midiBrowser = drumBrowser = false;
    files.clear();
    fileIndex = 0;
    drumFolder.clear();
    browserGroup = 1;
    namingPattern = namingProject = false;
    projectSlot = 0;
    quickStartPage = 0;
    settingsRow = 0;
    audioPreference = 0;
    midiInputChannel = 0;
    bluetoothOutput = false;
    device = 0;
    selectedLfo = 0;
    curvePoint = 0;
    modRoute = 0;
    effectPage = 0;
    fmOperator = {};
    sampleEnabled = false;
    sampleLevel = 0.5f;
    // Gain index 2 picks the third entry of scopeGains (x4), and window 1 gives 256 << 1 = 512
    // frames on the SCOPE page.
    scopeGain = 2;
    scopeWindow = 1;
    scopeFrozen = false;
    grainEditMode = false;
    grainEditStep = 0;
    grainGenerators = {};
    grainPreview = GrainPreview{};
    meter = 0;
    outputPeak = 0;
    ampMeter = 0;
    filterMeter = 0;
    // The small oscilloscope, the scope ring and its write index are all zeroed together, so the
    // SCOPE page's next capture reads silence until audio is written again.
    for (auto& value : scope) value = 0;
    for (auto& channel : scopeRing) channel.fill(0);
    scopeWrite = 0;
    tableFiles = {};
    activeFiles = {};
    activeTables = {};
    // Page-owned selection state is reset by the page's own function, interleaved with the data
    // that page shows.
    resetRollPage();
    nameKey = 0;
    patternDraft.clear();
    currentPatternName.clear();
    pianoRoll = PianoRoll{};
    extraRolls = {};
    exportBars = 4;
    exportGrains = true;
    // -1 marks that no playhead is shown, for the main roll and for each extra track.
    visiblePlayhead = -1;
    for (auto& head : visibleExtraPlayheads) head = -1;
    visibleCountIn = 0;
    resetDrumPage();
    drums = DrumPattern{};
    drumFiles = {};
    drumSamples = {};
    drumEngine.reset();
    drumPlayhead = -1;
    song = SongArrangement{};
    trackMixer = SongMixer{};
    songPlayback = SongPlayback{};
    xyGains = {1, 1, 1, 1};
    resetSongPage();
    resetXYEditor();
    resetMixPage();
}
