// The animated start-up screen.
#pragma once

// Shows the splash for 3 seconds; a quit request ends it at once and clears `running`.
void showSplash();

// One frame of the splash, `elapsedMs` after it began.
void drawSplashFrame(unsigned elapsedMs);
