// Where sounds are stored in the working folder.
#pragma once

#include <string>

// The plain engine preset of user slot `slot` (0..31): "preset.zanto" for slot 0, else
// "preset-<slot + 1>.zanto". With "layer-" in front it is the older home of a layer track's sound.
std::string presetPath(int slot);
