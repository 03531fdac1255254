// The PROJECT page: eight user project slots and ten demos to save and load, and the synth track
// selection with the level of the layer tracks; its drawing and its buttons.
#pragma once

// The page body: the selected place and its name, the hints, the selected track with a layer
// track's level, and the status line.
void drawProject();
// What the frame draws for the page: the name keyboard while a project is named, else the body.
void drawProjectPage();

// SELECT, A and recall on the PROJECT page: SELECT opens the name keyboard to save into the
// selected user slot, A and recall load the selected slot or demo. Files are read and written
// outside the audio lock.
bool projectCommandRule(int action, bool down);

// The page's own buttons inside the generic handler (audio lock held): Up/Down select the synth
// track, X/Y lower/raise the level of track 2 or 3, Left/Right step through the slots and demos.
bool projectPageButton(int action, bool down);
