// Rows of the parameter pages: each row shows a value and steps it; lists are rebuilt on demand.
#pragma once

#include "library/sound_browser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace vora {
struct Preset;
}

// One editable row. `change` steps the underlying value by -1 or +1. The row refers to live data
// (the selected sound, the master effects, the selection globals) and is valid only until that data
// is replaced, so lists are built, used and dropped within one frame or one button press.
struct Control {
    std::string label;
    std::string value;
    std::function<void(int)> change;
};

// Selection indices the rows use (sub-pages of the parameter pages).
extern int selectedLfo;               // 0..3: which LFO the LFO page edits (3 = the drawn LFO)
extern std::array<int, 3> fmOperator; // FM operator edited on OSC 1, 2 and 3
extern int curvePoint;                // 0..15: point of the drawn LFO on the DRAW page
extern int modRoute;                  // 0..15: modulation route on the MOD page
extern int effectPage;                // 0..7: effect shown on the EFFECTS page

// Row builders. A knob steps on the grid low + n * step within low..high (truncated back for integer
// targets; a value outside the range moves only when the press points back into it) and shows
// "%.3g"; a choice wraps both ways and shows the name of its value.
Control knob(const std::string& label, float& target, float low, float high, float step);
Control knob(const std::string& label, int& target, float low, float high, float step);
Control knob(const std::string& label, unsigned& target, float low, float high, float step);

// T is an enumeration or an integer type. A stored value past the names (read as unsigned, so a
// negative one too) shows the last name and wraps back into range at its first step.
template <typename T, std::size_t N>
Control choice(const std::string& label, T& target, const std::array<const char*, N>& names) {
    static_assert(N > 0);
    using Raw =
        typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    const auto shown = static_cast<unsigned>(static_cast<Raw>(target));
    const std::size_t index = std::min<std::size_t>(shown, N - 1);
    return Control{label, names[index], [&target](int d) {
                       // 64-bit so that a damaged unsigned value cannot overflow on its way back.
                       const auto count = static_cast<long long>(N);
                       const auto r = (static_cast<long long>(static_cast<Raw>(target)) + d) % count;
                       target = static_cast<T>(static_cast<Raw>(r < 0 ? r + count : r));
                   }};
}

// Rows of OSC 1..3 (pages 0..2), FILTER (4) and LFO (6); empty for any other page.
std::vector<Control> synthControls(int page, vora::Preset& preset);
// Rows of the EFFECTS page: the effect chooser, then the rows of the chosen effect.
std::vector<Control> effectMenu();
// Rows of the current page.
std::vector<Control> editControls();
// The SAMPLE page's LEVEL row (the sample layer's level), shown and stepped as a knob; the page's
// other rows are not `Control`s.
Control sampleLevelControl();
// Number of rows of the current page: 6 on SAMPLE, otherwise the list size but at least 1.
int controlRows();
// Steps the current row by dir (-1 or +1) and hands the edited sound to the selected engine.
// Called with the audio lock held.
void adjust(int dir);
