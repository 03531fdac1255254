// SELECT and recall on the sound pages (the selected track's user sound slot), and the PRESET
// page's preview and load buttons.
#pragma once

// SELECT saves and recall loads the selected track's sound in user slot `presetSlot`, on every
// page that does not claim those buttons for itself. Files are read and written outside the
// audio lock; only the loaded sound is swapped in under it.
bool soundSlotRule(int action, bool down);

// Any press on the PRESET page but Y ends a running preview before it does anything else.
void presetPagePreviewRule(int action, bool down);

// The PRESET page's own buttons inside the generic handler: Y previews, A on the SOUND row loads.
// Audio lock held.
bool presetPageButton(int action, bool down);
