// The animated start-up screen.
#pragma once

constexpr const char* splashTitle = "ZANTO CAIRN";
constexpr const char* splashSubtitle = "HYBRID SYNTH";
// Capitals fill rows 3..16 of a glyph cell, so the title's ink ends at y 302 and the subtitle's at
// 320 lies 20 pixels below it and 20 above the tallest wave bar (its top at 357).
constexpr int splashSubtitleY = 320;

// Shows the splash for 3 seconds; a quit request ends it at once and clears `running`.
void showSplash();

// One frame of the splash, `elapsedMs` after it began.
void drawSplashFrame(unsigned elapsedMs);
