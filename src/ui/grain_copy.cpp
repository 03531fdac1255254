// X on the GRAIN GEN page: the generator's phrase becomes notes of the track's piano roll, and the
// player lands on the ROLL page at the bar where they start.
#include "sequencer/grain_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/roll_page.h"
#include "ui/screen.h"

void copyGrainPhrase() {
    lockPlayback();
    if (pianoRoll.playing()) {
        unlockPlayback();
        status = "STOP TRANSPORT TO COPY GRAIN NOTES";
        return;
    }
    GrainGenerator& generator = editorGenerator();
    if (generator.written == 0) {
        unlockPlayback();
        status = "TURN PLAY ON TO GENERATE STEPS";
        return;
    }
    PianoRoll& roll = editPattern();
    const int start = copyPhraseIntoRoll(generator, roll, rollStep);
    if (start < 0) {
        unlockPlayback();
        status = "PHRASE EXCEEDS ROLL LIMIT";
        return;
    }
    generator.enabled = 0;
    stopGrainPreview();
    stopGenerator(selectedSynthTrack);
    rollStep = start;
    exportBars = roll.bars();
    unlockPlayback();
    grainEditMode = false;
    rollMenu = false;
    page = rollPage;
    row = 0;
    status = "GRAIN PHRASE COPIED TO ROLL";
}
