// The two settings files of the working folder: audio output preference and MIDI channel filter.
#pragma once

#include <array>

extern const std::array<const char*, 3> audioPreferences; // "auto", "bluetooth", "internal"
extern int audioPreference;                               // index into audioPreferences
extern int midiInputChannel;                              // 0 accepts every channel, else 1..16

// Reads "audio-output.txt" and "midi-channel.txt"; anything missing or malformed keeps the value.
void readSettings();

// Writes both files, each replaced atomically, and reports the outcome on the status line.
// Returns whether both were written.
bool saveSettings();
