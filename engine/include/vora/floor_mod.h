// Wrapping of indices that step by ±1 through a list (C++ % keeps the sign of the dividend).
#pragma once

namespace vora {

// value mod n in 0..n-1, also for negative values. A non-positive n has no such range; it
// yields 0 instead of dividing by zero.
constexpr int floorMod(int value, int n) {
    if (n <= 0) return 0;
    const int r = value % n;
    return r < 0 ? r + n : r;
}

} // namespace vora
