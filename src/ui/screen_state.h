// Everything the screen reads, put back to what it is right after start-up, so the page tests and
// the page-image tool each begin from the same known state.
#pragma once

void resetScreenState();
