/*
 * Names plain presets one-based: slot 4 gives "preset-5.zanto".
 */
#include "library/preset_paths.h"

std::string presetPath(int slot) {
    if (slot == 0) return "preset.zanto";
    return "preset-" + std::to_string(slot + 1) + ".zanto";
}
