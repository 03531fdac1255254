#include "shell/settings.h"

#include "shell/app.h"

#include <vora/file_io.h>

#include <cerrno>
#include <cstdlib>
#include <string>

const std::array<const char*, 3> audioPreferences = {"auto", "bluetooth", "internal"};
int audioPreference = 0;
int midiInputChannel = 0;

namespace {

// Settings files hold one short word; anything bigger is not ours.
constexpr std::size_t settingsFileLimit = 4096;

std::string firstWord(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    std::size_t start = text.find_first_not_of(space);
    if (start == std::string::npos) return {};
    std::size_t end = text.find_first_of(space, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

void readSettings() {
    std::string text;
    if (vora::readWholeFile("midi-channel.txt", text, settingsFileLimit)) {
        // Read like a leading decimal integer: sign allowed, trailing text ignored.
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str() && errno == 0 && value >= 0 && value <= 16)
            midiInputChannel = static_cast<int>(value);
    }
    if (vora::readWholeFile("audio-output.txt", text, settingsFileLimit)) {
        std::string word = firstWord(text);
        for (std::size_t i = 0; i < audioPreferences.size(); ++i)
            if (word == audioPreferences[i]) audioPreference = static_cast<int>(i);
    }
}

bool saveSettings() {
    // Both or neither: a save that fails half way must not leave one setting changed.
    const bool ok = vora::writeFilesReplacing(
        {{"audio-output.txt", std::string(audioPreferences[audioPreference]) + "\n"},
         {"midi-channel.txt", std::to_string(midiInputChannel) + "\n"}});
    status = ok ? "SETTINGS SAVED - RESTART FOR AUDIO" : "SETTINGS SAVE FAILED";
    return ok;
}
