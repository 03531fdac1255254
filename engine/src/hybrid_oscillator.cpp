// Note start, the FM graphs and plan, and the wavetable source of the hybrid oscillators.
#include <vora/hybrid_oscillator.h>

#include "voice_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace vora {
namespace {

constexpr float twoPi = 2 * pi;

// ---------------------------------------------------------------------------------------------
// FM

constexpr unsigned bit(unsigned j) { return 1u << j; }

// Per algorithm: the four-operator graph, and what six operators add to it.
struct AlgorithmTable {
    std::array<unsigned, 6> four, six;
    unsigned carriersFour, carriersSix;
};

constexpr std::array<AlgorithmTable, 8> algorithms{{
    {{bit(1), bit(2), bit(3), 0, 0, 0}, {0, 0, 0, bit(4), bit(5), 0}, bit(0), bit(0)},
    {{bit(1), 0, bit(3), 0, 0, 0}, {0, 0, 0, 0, bit(5), 0}, bit(0) | bit(2), bit(0) | bit(2) | bit(4)},
    {{bit(1) | bit(2) | bit(3), 0, 0, 0, 0, 0}, {bit(4) | bit(5), 0, 0, 0, 0, 0}, bit(0), bit(0)},
    {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0b1111, 0b111111},
    {{bit(1), bit(2), 0, 0, 0, 0}, {0, 0, 0, bit(4), bit(5), 0}, bit(0) | bit(3), bit(0) | bit(3)},
    {{bit(1) | bit(2), bit(3), 0, 0, 0, 0}, {0, 0, bit(4), 0, bit(5), 0}, bit(0), bit(0)},
    {{bit(1), bit(2) | bit(3), 0, 0, 0, 0}, {0, 0, bit(4), bit(5), 0, 0}, bit(0), bit(0)},
    {{bit(1), 0, bit(3), 0, 0, 0}, {0, bit(4), 0, bit(5), 0, 0}, bit(0) | bit(2), bit(0) | bit(2)},
}};

// Every graph, four operators at 2a and six at 2a + 1, built at compile time.
constexpr std::array<FmGraph, 16> graphs = [] {
    std::array<FmGraph, 16> g{};
    for (unsigned a = 0; a < 8; ++a) {
        for (unsigned six = 0; six < 2; ++six) {
            FmGraph& graph = g[2 * a + six];
            for (unsigned i = 0; i < 6; ++i) {
                graph.input[i] = algorithms[a].four[i] | (six != 0 ? algorithms[a].six[i] : 0);
            }
            graph.carriers = six != 0 ? algorithms[a].carriersSix : algorithms[a].carriersFour;
        }
    }
    return g;
}();

// The index is held to 0..16 for both modes: a negative index would reach a zero divisor in
// algorithm 3's normalisation (1 + 0.75 d at d = -4/3).
float clampDepth(float depth) { return std::min(16.0f, std::max(0.0f, depth)); }

// sinTurn takes cycles: a phase modulation of x radians is x / (2 pi) cycles.
constexpr float turnsPerRadian = 1 / twoPi;

// Each graph is evaluated by code generated from the table, so a sample costs the additions of
// the graph's real edges and one sine per operator: no loops, no tests of the table. Operators
// whose modulators are all known are independent of each other; they form a level, and the
// sines of a level are taken together, up to four in the lanes of one vector.

constexpr unsigned graphOperators(unsigned index) { return index % 2 == 1 ? 6 : 4; }

// Level 0: no modulators; otherwise one more than the deepest modulator.
constexpr std::array<unsigned, 6> operatorLevels(unsigned index) {
    const unsigned n = graphOperators(index);
    std::array<unsigned, 6> level{};
    for (unsigned i = n; i-- > 0;) {
        for (unsigned j = i + 1; j < n; ++j) {
            if ((graphs[index].input[i] & bit(j)) != 0) level[i] = std::max(level[i], level[j] + 1);
        }
    }
    return level;
}

struct LevelMembers {
    std::array<unsigned, 6> op{}; // from the top down
    unsigned count = 0;
};

constexpr LevelMembers levelMembers(unsigned index, unsigned level) {
    LevelMembers m;
    const std::array<unsigned, 6> levels = operatorLevels(index);
    for (unsigned i = graphOperators(index); i-- > 0;) {
        if (levels[i] == level) m.op[m.count++] = i;
    }
    return m;
}

constexpr unsigned deepestLevel(unsigned index) {
    const std::array<unsigned, 6> levels = operatorLevels(index);
    unsigned deepest = 0;
    for (unsigned i = 0; i < graphOperators(index); ++i) deepest = std::max(deepest, levels[i]);
    return deepest;
}

// The outputs of the operators that modulate operator i, added in ascending order.
// (T is float, or four frames of one operator in a vector.)
template <unsigned index, unsigned i, unsigned j = i + 1, typename T>
[[gnu::always_inline]] inline T modulators(const std::array<T, 6>& value, T sum = T{}) {
    if constexpr (j >= graphOperators(index)) {
        return sum;
    } else if constexpr ((graphs[index].input[i] & bit(j)) != 0) {
        return modulators<index, i, j + 1>(value, sum + value[j]);
    } else {
        return modulators<index, i, j + 1>(value, sum);
    }
}

// The phase argument of operator i's sine; the top operator feeds back on its own previous output
// (`self`), the others take their modulators' outputs.
template <unsigned index, unsigned i, typename T>
[[gnu::always_inline]] inline T argument(const std::array<T, 6>& phase, const std::array<T, 6>& value,
                                         T turns, T self) {
    if constexpr (i == graphOperators(index) - 1) {
        return phase[i] + self;
    } else {
        T mod = modulators<index, i>(value);
        // Algorithm 2 stacks every modulator on operator 0; averaging them keeps the index
        // comparable to the other algorithms.
        if constexpr (index / 2 == 2 && i == 0) mod /= static_cast<float>(graphOperators(index) - 1);
        return phase[i] + turns * mod;
    }
}

// Members first .. first + 3 of a level (fewer at its end).
template <unsigned index, unsigned level, unsigned first>
[[gnu::always_inline]] inline void levelGroup(const std::array<float, 6>& phase,
                                              const std::array<float, 6>& amp, float turns, float self,
                                              std::array<float, 6>& value) {
    constexpr LevelMembers m = levelMembers(index, level);
    constexpr unsigned size = std::min(4u, m.count - first);
    if constexpr (size == 1) {
        constexpr unsigned i = m.op[first];
        value[i] = sinTurn(argument<index, i>(phase, value, turns, self)) * amp[i];
    } else {
        const auto lane = [&]<unsigned k>(std::integral_constant<unsigned, k>) {
            if constexpr (k < size) {
                return argument<index, m.op[first + k]>(phase, value, turns, self);
            } else {
                return 0.0f;
            }
        };
        const auto gain = [&]<unsigned k>(std::integral_constant<unsigned, k>) {
            if constexpr (k < size) {
                return amp[m.op[first + k]];
            } else {
                return 0.0f;
            }
        };
        using K0 = std::integral_constant<unsigned, 0>;
        using K1 = std::integral_constant<unsigned, 1>;
        using K2 = std::integral_constant<unsigned, 2>;
        using K3 = std::integral_constant<unsigned, 3>;
        const lanes::F4 y = lanes::sinTurn(lanes::F4{lane(K0{}), lane(K1{}), lane(K2{}), lane(K3{})}) *
                            lanes::F4{gain(K0{}), gain(K1{}), gain(K2{}), gain(K3{})};
        value[m.op[first]] = y[0];
        value[m.op[first + 1]] = y[1];
        if constexpr (size > 2) value[m.op[first + 2]] = y[2];
        if constexpr (size > 3) value[m.op[first + 3]] = y[3];
    }
    if constexpr (first + 4 < m.count) levelGroup<index, level, first + 4>(phase, amp, turns, self, value);
}

template <unsigned index, unsigned level = 0>
[[gnu::always_inline]] inline void levels(const std::array<float, 6>& phase, const std::array<float, 6>& amp,
                                          float turns, float self, std::array<float, 6>& value) {
    levelGroup<index, level, 0>(phase, amp, turns, self, value);
    if constexpr (level < deepestLevel(index)) levels<index, level + 1>(phase, amp, turns, self, value);
}

// The carriers' outputs added from the top down.
template <unsigned index, unsigned i, typename T>
[[gnu::always_inline]] inline T carrierSum(const std::array<T, 6>& value, T sum = T{}) {
    if constexpr ((graphs[index].carriers & bit(i)) != 0) sum += value[i];
    if constexpr (i > 0) {
        return carrierSum<index, i - 1>(value, sum);
    } else {
        return sum;
    }
}

// Without feedback the top operator's argument is its phase plus 0 (as 0 x previous is), and
// the sample no longer waits for the previous one: consecutive samples overlap in the CPU.
template <bool feedback> float selfModulation(const FmPlan& p, float previous) {
    if constexpr (feedback) {
        return p.feedback * previous;
    } else {
        return 0;
    }
}

template <unsigned index, bool feedback>
float graph(const FmPlan& p, const std::array<float, 6>& phase, const std::array<float, 6>& amp, float depth,
            float& previous) {
    constexpr unsigned n = graphOperators(index);
    constexpr unsigned carriers = std::popcount(graphs[index].carriers);
    std::array<float, 6> value{};
    levels<index>(phase, amp, clampDepth(depth) * turnsPerRadian, selfModulation<feedback>(p, previous),
                  value);
    previous = value[n - 1];
    const float sum = carrierSum<index, n - 1>(value);
    if constexpr (carriers >= 2) {
        return sum / static_cast<float>(carriers);
    } else {
        return sum;
    }
}

// The four-operator algorithms 0..3 as closed formulas (the first releases of the fixed-ratio
// mode had no graph); amp scales each operator.
// The closed formula of `algorithm` from the top operator's output o4 on; d is the held index.
template <unsigned algorithm, typename T>
[[gnu::always_inline]] inline T formulaBelow(const std::array<T, 6>& ph, const std::array<T, 6>& amp, T d,
                                             T o4) {
    using lanes::sinTurn;
    using vora::sinTurn;
    const T t = d * turnsPerRadian;
    if constexpr (algorithm == 0) {
        return amp[0] * sinTurn(ph[0] + t * amp[1] * sinTurn(ph[1] + t * amp[2] * sinTurn(ph[2] + t * o4)));
    } else if constexpr (algorithm == 1) {
        return (amp[0] * sinTurn(ph[0] + t * amp[1] * sinTurn(ph[1])) + amp[2] * sinTurn(ph[2] + t * o4)) /
               2.0f;
    } else if constexpr (algorithm == 2) {
        return amp[0] * sinTurn(ph[0] + t * (o4 + amp[1] * sinTurn(ph[1]) + amp[2] * sinTurn(ph[2])) / 3.0f);
    } else {
        return (amp[0] * sinTurn(ph[0]) +
                0.25f * d * (o4 + amp[1] * sinTurn(ph[1]) + amp[2] * sinTurn(ph[2]))) /
               (1.0f + 0.75f * d);
    }
}

// The four-operator algorithms 0..3 as closed formulas (the first releases of the fixed-ratio
// mode had no graph); amp scales each operator.
template <unsigned algorithm, bool feedback>
float formula(const FmPlan& p, const std::array<float, 6>& ph, const std::array<float, 6>& amp, float depth,
              float& previous) {
    const float o4 = sinTurn(ph[3] + selfModulation<feedback>(p, previous)) * amp[3];
    previous = o4;
    return formulaBelow<algorithm>(ph, amp, clampDepth(depth), o4);
}

// ---------------------------------------------------------------------------------------------
// Four frames at once, one frame per vector lane, for the sounds without feedback, where frames
// do not depend on each other. Each lane performs the operations of the one-frame functions
// above, so it gives the same values.

using lanes::F4;

// The evaluators of four frames (GraphFrames, FormulaFrames) have a static
// `run<mirrored>(phase, amp, depth, out, top)`: phase holds operator k's four frames at
// 4 k .. 4 k + 3, amp[k] operator k's four amplitudes, depth four values; it writes four outputs
// and leaves the top operator's last output in `top`. `mirrored`: operators 4 and 5 have the
// phases of operators 0 and 1 (see mirroredPhases).

F4 clampDepths(F4 depth) {
    return lanes::minOf(lanes::splat(16.0f), lanes::maxOf(lanes::splat(0.0f), depth));
}

std::array<F4, 6> loadOperators(const float* x) {
    std::array<F4, 6> v;
    std::memcpy(v.data(), x, sizeof v);
    return v;
}

// Whether operator i (4 or 5) takes the same sine as operator i - 4 when their phases are
// mirrored: neither has modulators, so both arguments are the phase plus the same zero (the index
// is held to 0..16, so turns x 0 is +0, as the top operator's missing feedback is).
template <unsigned index, unsigned i> constexpr bool sharesSine() {
    return graphOperators(index) == 6 && i >= 4 && graphs[index].input[i] == 0 &&
           graphs[index].input[i - 4] == 0;
}

// Operator i and every operator below it, from the top down. `sines`: the sines of operators 4
// and 5 kept for operators 0 and 1 (sharesSine).
template <unsigned index, bool mirrored, unsigned i>
[[gnu::always_inline]] inline void operatorFrames(const std::array<F4, 6>& phase,
                                                  const std::array<F4, 6>& amp, F4 turns,
                                                  std::array<F4, 6>& value, std::array<F4, 2>& sines) {
    if constexpr (mirrored && i < 2 && sharesSine<index, i + 4>()) {
        value[i] = sines[i] * amp[i];
    } else {
        // An operator without modulators (the top one too, without feedback) would add a zero to
        // its phase, which leaves it as it is: phases are never -0 (they start at +0 or above and
        // only ever grow by a positive step or drop by 1 from 1 or more).
        F4 arg = phase[i];
        if constexpr (graphs[index].input[i] != 0) arg = argument<index, i>(phase, value, turns, F4{});
        const F4 sine = lanes::sinTurn(arg);
        if constexpr (mirrored && i >= 4 && sharesSine<index, i>()) sines[i - 4] = sine;
        value[i] = sine * amp[i];
    }
    if constexpr (i > 0) operatorFrames<index, mirrored, i - 1>(phase, amp, turns, value, sines);
}

template <unsigned index> struct GraphFrames {
    template <bool mirrored>
    [[gnu::always_inline]] static void run(const float* phases, const std::array<F4, 6>& amps,
                                           const float* depths, float* out, float* top) {
        constexpr unsigned n = graphOperators(index);
        constexpr unsigned carriers = std::popcount(graphs[index].carriers);
        F4 depth;
        std::memcpy(&depth, depths, sizeof depth);
        std::array<F4, 6> value{};
        std::array<F4, 2> sines{};
        operatorFrames<index, mirrored, n - 1>(loadOperators(phases), amps,
                                               clampDepths(depth) * turnsPerRadian, value, sines);
        *top = value[n - 1][3];
        F4 sum = carrierSum<index, n - 1>(value);
        if constexpr (carriers >= 2) sum = sum / static_cast<float>(carriers);
        std::memcpy(out, &sum, sizeof sum);
    }
};

template <unsigned algorithm> struct FormulaFrames {
    template <bool>
    [[gnu::always_inline]] static void run(const float* phases, const std::array<F4, 6>& amp,
                                           const float* depths, float* out, float* top) {
        const std::array<F4, 6> ph = loadOperators(phases);
        F4 depth;
        std::memcpy(&depth, depths, sizeof depth);
        const F4 o4 = lanes::sinTurn(ph[3] + F4{}) * amp[3];
        *top = o4[3];
        const F4 y = formulaBelow<algorithm>(ph, amp, clampDepths(depth), o4);
        std::memcpy(out, &y, sizeof y);
    }
};

// [feedback][graph or algorithm]
template <bool feedback, unsigned... index>
constexpr std::array<FmEvaluate, sizeof...(index)> graphTable(std::integer_sequence<unsigned, index...>) {
    return {graph<index, feedback>...};
}

template <bool feedback, unsigned... algorithm>
constexpr std::array<FmEvaluate, sizeof...(algorithm)>
formulaTable(std::integer_sequence<unsigned, algorithm...>) {
    return {formula<algorithm, feedback>...};
}

constexpr std::array<std::array<FmEvaluate, 16>, 2> graphEvaluators{
    graphTable<false>(std::make_integer_sequence<unsigned, 16>{}),
    graphTable<true>(std::make_integer_sequence<unsigned, 16>{})};
constexpr std::array<std::array<FmEvaluate, 4>, 2> formulaEvaluators{
    formulaTable<false>(std::make_integer_sequence<unsigned, 4>{}),
    formulaTable<true>(std::make_integer_sequence<unsigned, 4>{})};

} // namespace

// ---------------------------------------------------------------------------------------------

HybridStart hybridStart(std::uint64_t age, int note, unsigned oscillator, float phaseDegrees, float random) {
    static constexpr std::array<std::uint32_t, 3> offsets{0u, 277803737u, 555607474u};
    const std::uint32_t z = offsets[std::min(oscillator, 2u)] + static_cast<std::uint32_t>(age) * 747796405u -
                            static_cast<std::uint32_t>(note) * 1403630843u;
    const std::uint32_t h = z ^ (z >> 16);
    const float r = static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
    float phase = phaseDegrees / 360 + random * r;
    phase -= std::floor(phase);
    if (!(phase >= 0 && phase < 1)) phase = 0;
    return {phase, z == 0 ? 1u : h};
}

void startPhases(HybridOscState& s, float phase, std::uint32_t seed) {
    s.analog.resetPhase(phase);
    s.unison[0].resetPhase(phase + 0.17f);
    s.unison[1].resetPhase(phase + 0.34f);
    s.phase.fill(phase);
    s.operatorPhase.fill(phase);
    s.wt = phase;
    s.grain.scan = phase;
    s.grain.seed = seed != 0 ? seed : 1;
    s.pluck.resetPhase(phase);
    s.additive.resetPhase(phase);
    s.initialized = true;
}

void gateOperators(HybridOscState& s, bool on) {
    for (Envelope& e : s.operatorEnvelope) e.gate(on);
}

FmGraph fmGraph(unsigned algorithm, unsigned count) {
    return graphs[2 * (algorithm % 8) + (count >= 6 ? 1 : 0)];
}

namespace {

// The operator phases of one FM mode in two four-lane vectors, advanced as advanceCycle advances
// each one (the same operations, so the same values); lanes past the operator count are never
// stored.
struct OperatorPhases {
    lanes::F4 low{}, high{};

    explicit OperatorPhases(const std::array<float, 6>& p)
        : low(lanes::F4{p[0], p[1], p[2], p[3]}), high(lanes::F4{p[4], p[5], 0, 0}) {}

    std::array<float, 6> values() const { return {low[0], low[1], low[2], low[3], high[0], high[1]}; }

    void store(std::array<float, 6>& p, unsigned count) const {
        const std::array<float, 6> v = values();
        std::copy_n(v.begin(), count, p.begin());
    }

    // Each phase moves by hz x its step per Hz, held to 1e-7..0.45, or by its fixed increment
    // where that is above 0. `plain`: the caller knows that no operator has a fixed increment and
    // that every hz x step lies inside the limits, so that it is the increment as it stands.
    template <bool plain = false>
    [[gnu::always_inline]] void advance(float hz, const std::array<lanes::F4, 2>& perHz,
                                        const std::array<lanes::F4, 2>& fixed, bool six) {
        using namespace lanes;
        // hz as it is in every lane: splat's added 0 would only turn a -0 into +0, which the
        // lower limit replaces anyway, and a plain step has no zero hz.
        const F4 x{hz, hz, hz, hz};
        const auto step = [&](F4 phase, F4 ratio, F4 fixedStep) {
            const F4 inc = plain ? x * ratio
                                 : select(fixedStep > 0.0f, fixedStep,
                                          minOf(splat(0.45f), maxOf(splat(1e-7f), x * ratio)));
            return wrapCycle(phase + inc);
        };
        low = step(low, perHz[0], fixed[0]);
        if (six) high = step(high, perHz[1], fixed[1]);
    }
};

// The phases of four frames, frame after frame, operator by operator into `out` (frame j of
// operator k at 4 k + j). Moved whole vectors at a time: written lane by lane, they would make the
// four-frame evaluation wait for each scalar store to drain before loading them as a vector.
template <bool mirrored>
[[gnu::always_inline]] inline void transposePhases(const std::array<OperatorPhases, 4>& frames,
                                                   std::array<float, 24>& out) {
    using lanes::F4;
    const auto pairs = [](F4 x, F4 y) { return __builtin_shufflevector(x, y, 0, 4, 1, 5); };
    const auto upperPairs = [](F4 x, F4 y) { return __builtin_shufflevector(x, y, 2, 6, 3, 7); };
    const auto lowHalves = [](F4 x, F4 y) { return __builtin_shufflevector(x, y, 0, 1, 4, 5); };
    const auto highHalves = [](F4 x, F4 y) { return __builtin_shufflevector(x, y, 2, 3, 6, 7); };
    const F4 a0 = pairs(frames[0].low, frames[1].low); // operators 0 and 1 of frames 0 and 1
    const F4 a1 = pairs(frames[2].low, frames[3].low);
    const F4 b0 = upperPairs(frames[0].low, frames[1].low); // operators 2 and 3
    const F4 b1 = upperPairs(frames[2].low, frames[3].low);
    // Operators 4 and 5; mirrored, they are operators 0 and 1.
    const F4 c0 = mirrored ? a0 : pairs(frames[0].high, frames[1].high);
    const F4 c1 = mirrored ? a1 : pairs(frames[2].high, frames[3].high);
    const std::array<F4, 6> byOperator{lowHalves(a0, a1),  highHalves(a0, a1), lowHalves(b0, b1),
                                       highHalves(b0, b1), lowHalves(c0, c1),  highHalves(c0, c1)};
    std::memcpy(out.data(), byOperator.data(), sizeof byOperator);
}

std::array<lanes::F4, 2> operatorLanes(const std::array<float, 6>& v) {
    return {lanes::F4{v[0], v[1], v[2], v[3]}, lanes::F4{v[4], v[5], 0, 0}};
}

// Whether the increments of the first `count` operators over `frames` frames of `hz` are all
// hz x perHz[k] as it stands: no fixed increment, and every product inside 1e-7..0.45. Rounding
// keeps the order of products, so the products of the lowest and the highest hz bound the others.
bool plainIncrements(const float* hz, std::size_t frames, const std::array<float, 6>& perHz,
                     const std::array<float, 6>& fixed, unsigned count) {
    using namespace lanes;
    if (frames == 0) return false;
    // Four frames at a time; NaN, which neither limit would keep, is looked for on its own.
    F4 low = splat(hz[0]), high = low;
    I4 nan{};
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        F4 x;
        std::memcpy(&x, hz + f, sizeof x);
        low = minOf(low, x);
        high = maxOf(high, x);
        nan |= x != x;
    }
    for (; f < frames; ++f) {
        low[0] = std::min(low[0], hz[f]);
        high[0] = std::max(high[0], hz[f]);
        nan[0] |= hz[f] != hz[f] ? -1 : 0;
    }
    if (any(nan)) return false;
    for (int l = 1; l < 4; ++l) {
        low[0] = std::min(low[0], low[l]);
        high[0] = std::max(high[0], high[l]);
    }
    for (unsigned k = 0; k < count; ++k) {
        const auto inside = [](float x) { return x >= 1e-7f && x <= 0.45f; };
        if (fixed[k] > 0 || !inside(low[0] * perHz[k]) || !inside(high[0] * perHz[k])) return false;
    }
    return true;
}

// Whether operators 4 and 5 of six move exactly as operators 0 and 1 over the block: the same
// phases, to the bit, and the same increments per Hz and fixed increments, so that every frame
// gives them the same phases again.
bool mirroredPhases(const OperatorPhases& p, const std::array<lanes::F4, 2>& steps,
                    const std::array<lanes::F4, 2>& fixed, unsigned count) {
    const auto pairsMatch = [](lanes::F4 high, lanes::F4 low) {
        const lanes::I4 h = lanes::asInt(high), l = lanes::asInt(low);
        return h[0] == l[0] && h[1] == l[1];
    };
    return count == 6 && pairsMatch(p.high, p.low) && pairsMatch(steps[1], steps[0]) &&
           pairsMatch(fixed[1], fixed[0]);
}

} // namespace

// What the four-frame loop of fmHybridBlock reads, and the phases and top output it leaves.
struct FmFrameJob {
    std::array<lanes::F4, 2> phases;        // the running phases (OperatorPhases' low and high)
    std::array<lanes::F4, 2> steps, fixed;  // as OperatorPhases::advance takes them
    alignas(16) std::array<float, 24> amp4; // operator k's amplitude of frame j at 4 k + j
    std::array<float, 6> gain;              // per-operator mode: each operator's level and velocity
    HybridOscState* state;
    const FmPlan* plan;
    bool ticking; // the per-operator envelopes move: each frame's amplitudes come from their ticks
    bool perOperator;
    bool plain;    // the increments need neither limits nor fixed steps (plainIncrements)
    bool mirrored; // operators 4 and 5 move as 0 and 1 (mirroredPhases)
    const float* hz;
    const float* depth;
    float* out;
    float weight, mix;
    std::size_t frames; // a multiple of 4
    float top;
};

namespace {

// `ticking`, `mirrored`: job.ticking and job.mirrored, as template arguments so that the frames do
// not test them. Mirrored, operators 4 and 5 take the phases of 0 and 1 and are not advanced.
template <unsigned count, typename Evaluator, bool plain, bool ticking, bool mirrored = false>
[[gnu::always_inline]] inline void frameLoopOf(FmFrameJob& job) {
    // The job's values in locals: the output stores might alias the job, which would make every
    // frame reload them.
    const float* const hz = job.hz;
    const float* const depth = job.depth;
    float* const out = job.out;
    const std::size_t frames = job.frames;
    const float weight = job.weight;
    const bool perOperator = job.perOperator;
    const float mix = job.mix;
    // The fixed-ratio mode's share, 0 x (1 - mix), is the same for every frame.
    const float fixedShare = 0.0f * (1 - mix);
    const std::array<lanes::F4, 2> steps = job.steps, fixed = job.fixed;
    OperatorPhases running(std::array<float, 6>{});
    running.low = job.phases[0];
    running.high = job.phases[1];
    // Without ticks the amplitudes hold for the whole block.
    std::array<F4, 6> amp = loadOperators(job.amp4.data());
    alignas(16) std::array<float, 24> phase4;
    alignas(16) std::array<float, 4> y;
    float top = job.top;
    for (std::size_t f = 0; f < frames; f += 4) {
        std::array<OperatorPhases, 4> now{running, running, running, running};
#pragma GCC unroll 4
        for (unsigned j = 0; j < 4; ++j) {
            now[j] = running;
            running.advance<plain>(hz[f + j], steps, fixed, count == 6 && !mirrored);
            if constexpr (ticking) {
                const FmPlan& p = *job.plan;
                for (unsigned k = 0; k < count; ++k) {
                    job.amp4[4 * k + j] =
                        job.gain[k] * job.state->operatorEnvelope[k].tick(p.envelope[k], p.rate);
                }
            }
        }
        if constexpr (ticking) amp = loadOperators(job.amp4.data());
        transposePhases<mirrored>(now, phase4);
        Evaluator::template run<mirrored>(phase4.data(), amp, depth + f, y.data(), &top);
        lanes::F4 sum, frameOut;
        std::memcpy(&frameOut, y.data(), sizeof frameOut);
        std::memcpy(&sum, out + f, sizeof sum);
        sum += weight * (perOperator ? fixedShare + mix * frameOut : frameOut);
        std::memcpy(out + f, &sum, sizeof sum);
    }
    job.phases = {running.low, mirrored ? running.low : running.high};
    job.top = top;
}

template <unsigned count, typename Evaluator> void frameLoop(FmFrameJob& job) {
    // Mirrored phases have a loop of their own only where they are common: six operators whose
    // envelopes hold (operators 4 and 5 start at the ratios of 0 and 1).
    if constexpr (count == 6) {
        if (job.mirrored && !job.ticking) {
            if (job.plain) {
                frameLoopOf<count, Evaluator, true, false, true>(job);
            } else {
                frameLoopOf<count, Evaluator, false, false, true>(job);
            }
            return;
        }
    }
    if (job.plain) {
        if (job.ticking) {
            frameLoopOf<count, Evaluator, true, true>(job);
        } else {
            frameLoopOf<count, Evaluator, true, false>(job);
        }
    } else if (job.ticking) {
        frameLoopOf<count, Evaluator, false, true>(job);
    } else {
        frameLoopOf<count, Evaluator, false, false>(job);
    }
}

template <unsigned... index>
constexpr std::array<FmEvaluateFrames, sizeof...(index)>
graphLoops(std::integer_sequence<unsigned, index...>) {
    return {frameLoop<graphOperators(index), GraphFrames<index>>...};
}

template <unsigned... algorithm>
constexpr std::array<FmEvaluateFrames, sizeof...(algorithm)>
formulaLoops(std::integer_sequence<unsigned, algorithm...>) {
    return {frameLoop<4, FormulaFrames<algorithm>>...};
}

constexpr auto graphFrameLoops = graphLoops(std::make_integer_sequence<unsigned, 16>{});
constexpr auto formulaFrameLoops = formulaLoops(std::make_integer_sequence<unsigned, 4>{});

} // namespace

FmPlan fmPlan(const HybridOscillator& target, const HybridOscillator& ramped, float rate) {
    FmPlan p;
    const bool six = target.fmSix >= 0.5f;
    p.count = six ? 6 : 4;
    const unsigned algorithm = target.algorithm % 8;
    p.mix = std::min(1.0f, std::max(0.0f, ramped.fmMode));
    p.feedback = 4 * ramped.feedback * turnsPerRadian;
    // A NaN feedback takes the feedback path, which carries it as before.
    const unsigned feedback = p.feedback != 0 ? 1 : 0;
    const bool formula = !six && target.algorithm <= 3;
    p.evaluate = formula ? formulaEvaluators[feedback][algorithm]
                         : graphEvaluators[feedback][2 * algorithm + (six ? 1 : 0)];
    if (feedback == 0) {
        p.evaluateFrames =
            formula ? formulaFrameLoops[algorithm] : graphFrameLoops[2 * algorithm + (six ? 1 : 0)];
    }
    // Operator k of the fixed-ratio mode runs at the note times these multiples of `ratio`
    // (operator 0 at the note).
    static constexpr std::array<float, 6> multiples{0, 1, 1.5f, 2, 3, 4};
    p.fixedRatioStep[0] = 1 / rate;
    for (unsigned k = 1; k < 6; ++k) p.fixedRatioStep[k] = multiples[k] * ramped.ratio / rate;
    for (unsigned k = 0; k < 6; ++k) {
        const FmOperator& op = ramped.operators[k];
        p.operatorRatio[k] = op.ratio / rate;
        p.operatorStep[k] = target.operators[k].fixed >= 0.5f ? sourceIncrement(op.frequency, rate) : 0.0f;
        p.level[k] = op.level;
        p.velocity[k] = op.velocity;
        p.envelope[k] = {op.attack, op.decay, op.sustain, op.release};
    }
    p.rate = rate;
    return p;
}

float fmFourOperator(HybridOscState& s, const FmPlan& p, float hz, float depth) {
    static constexpr std::array<float, 6> ones{1, 1, 1, 1, 1, 1};
    const float out = p.evaluate(p, s.phase, ones, depth, s.previous);
    for (unsigned k = 0; k < p.count; ++k) {
        advanceCycle(s.phase[k], std::min(0.45f, std::max(1e-7f, hz * p.fixedRatioStep[k])));
    }
    return out;
}

// The one-sample form of fmHybridBlock (the same operations, so the same values).
float fmHybridOperator(HybridOscState& s, const FmPlan& p, float hz, float legacyDepth, float depth,
                       float velocity) {
    const float mix = p.mix;
    const float fixedRatio = mix < 1 ? fmFourOperator(s, p, hz, legacyDepth) : 0;
    if (mix <= 0) return fixedRatio;
    std::array<float, 6> amp{};
    for (unsigned k = 0; k < p.count; ++k) {
        amp[k] = p.level[k] * (1 - p.velocity[k] + p.velocity[k] * velocity) *
                 s.operatorEnvelope[k].tick(p.envelope[k], p.rate);
    }
    const float perOperator = p.evaluate(p, s.operatorPhase, amp, depth, s.operatorPrevious);
    for (unsigned k = 0; k < p.count; ++k) {
        const float step = std::min(0.45f, std::max(1e-7f, hz * p.operatorRatio[k]));
        advanceCycle(s.operatorPhase[k], p.operatorStep[k] > 0 ? p.operatorStep[k] : step);
    }
    return fixedRatio * (1 - mix) + mix * perOperator;
}

namespace {

// What differs between the two modes in fourFrameRun.
struct FourFrames {
    std::array<lanes::F4, 2> steps, fixed;  // as OperatorPhases::advance takes them
    std::array<float, 6> perHz, fixedSteps; // the same, per operator
    const float* depth;
};

// One mode alone and no feedback: the whole fours of `frames`, four samples at a time, their
// phases, amplitudes and indices gathered first. Returns the frames rendered.
std::size_t fourFrameRun(HybridOscState& s, const FmPlan& p, const FourFrames& mode, OperatorPhases& running,
                         float& previous, const std::array<float, 6>& amp, const std::array<float, 6>& gain,
                         bool sustaining, const float* hz, float weight, std::size_t frames, float* out) {
    const bool perOperator = p.mix > 0;
    FmFrameJob job;
    job.phases = {running.low, running.high};
    job.steps = mode.steps;
    job.fixed = mode.fixed;
    for (unsigned k = 0; k < 6; ++k) {
        for (unsigned j = 0; j < 4; ++j) job.amp4[4 * k + j] = perOperator ? amp[k] : 1.0f;
    }
    job.gain = gain;
    job.state = &s;
    job.plan = &p;
    job.ticking = perOperator && !sustaining;
    job.perOperator = perOperator;
    job.hz = hz;
    job.depth = mode.depth;
    job.out = out;
    job.weight = weight;
    job.mix = p.mix;
    job.frames = frames / 4 * 4;
    job.plain = plainIncrements(hz, job.frames, mode.perHz, mode.fixedSteps, p.count);
    job.mirrored = mirroredPhases(running, mode.steps, mode.fixed, p.count);
    job.top = 0;
    if (job.frames > 0) {
        p.evaluateFrames(job);
        running.low = job.phases[0];
        running.high = job.phases[1];
        previous = job.top;
    }
    return job.frames;
}

} // namespace

[[gnu::flatten]] void fmHybridBlock(HybridOscState& s, const FmPlan& p, const float* hz,
                                    const float* legacyDepth, const float* depth, float velocity,
                                    float weight, std::size_t frames, float* out) {
    static constexpr std::array<float, 6> ones{1, 1, 1, 1, 1, 1};
    static constexpr std::array<lanes::F4, 2> notFixed{};
    const float mix = p.mix;
    const unsigned n = p.count;
    const bool six = n == 6;
    // The fixed-ratio mode.
    const auto fixedRatioSteps = operatorLanes(p.fixedRatioStep);
    OperatorPhases fixedRatioPhases(s.phase);
    float fixedRatioPrevious = s.previous;
    // The per-operator mode.
    const auto operatorSteps = operatorLanes(p.operatorRatio);
    const auto fixedSteps = operatorLanes(p.operatorStep);
    OperatorPhases phases(s.operatorPhase);
    float previous = s.operatorPrevious;
    std::array<float, 6> gain{};
    for (unsigned k = 0; k < n; ++k) gain[k] = p.level[k] * (1 - p.velocity[k] + p.velocity[k] * velocity);
    // An envelope holding its sustain stays there for the whole block (gates change between
    // blocks) and its tick returns the same level every sample: with all of them there, the
    // amplitudes are fixed and the envelopes are ticked once.
    bool sustaining = mix > 0;
    for (unsigned k = 0; k < n; ++k) sustaining = sustaining && s.operatorEnvelope[k].sustaining();
    std::array<float, 6> amp{};
    if (sustaining) {
        for (unsigned k = 0; k < n; ++k) amp[k] = gain[k] * s.operatorEnvelope[k].tick(p.envelope[k], p.rate);
    }
    std::size_t f = 0;
    if (p.evaluateFrames != nullptr && (mix <= 0 || mix >= 1)) {
        const bool perOperator = mix > 0;
        const FourFrames four{
            perOperator ? operatorSteps : fixedRatioSteps, perOperator ? fixedSteps : notFixed,
            perOperator ? p.operatorRatio : p.fixedRatioStep,
            perOperator ? p.operatorStep : std::array<float, 6>{}, perOperator ? depth : legacyDepth};
        f = fourFrameRun(s, p, four, perOperator ? phases : fixedRatioPhases,
                         perOperator ? previous : fixedRatioPrevious, amp, gain, sustaining, hz, weight,
                         frames, out);
    }
    for (; f < frames; ++f) {
        float fixedRatio = 0;
        if (mix < 1) {
            fixedRatio = p.evaluate(p, fixedRatioPhases.values(), ones, legacyDepth[f], fixedRatioPrevious);
            fixedRatioPhases.advance(hz[f], fixedRatioSteps, notFixed, six);
        }
        if (mix <= 0) {
            out[f] += weight * fixedRatio;
            continue;
        }
        if (!sustaining) {
            for (unsigned k = 0; k < n; ++k)
                amp[k] = gain[k] * s.operatorEnvelope[k].tick(p.envelope[k], p.rate);
        }
        const float perOperator = p.evaluate(p, phases.values(), amp, depth[f], previous);
        phases.advance(hz[f], operatorSteps, fixedSteps, six);
        out[f] += weight * (fixedRatio * (1 - mix) + mix * perOperator);
    }
    if (mix < 1) {
        fixedRatioPhases.store(s.phase, n);
        s.previous = fixedRatioPrevious;
    }
    if (mix > 0) {
        phases.store(s.operatorPhase, n);
        s.operatorPrevious = previous;
    }
}

float hybridWavetable(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                      const Wavetable& table, const Wavetable* previous, float fade, float warp,
                      float position, float f, float rate) {
    const float bend = ramped.wtBend;
    float p = s.wt;
    p += bend * p * (1 - p);
    float guard = 1; // how many times the warp multiplies the highest harmonic
    const unsigned mode = switchValue(target.warpMode, 4);
    if (mode != 0 && warp > 0) {
        const float a = std::min(warp, 1.0f);
        switch (mode) {
        case 1: {
            const float pivot = 0.5f + 0.45f * a;
            p = p < pivot ? p * 0.5f / pivot : 0.5f + (p - pivot) * 0.5f / (1 - pivot);
            guard = 1 / (1 - 0.9f * a);
            break;
        }
        case 2: {
            const float x = p * (1 + 3 * a);
            p = 1 - std::fabs(1 - (x - 2 * std::floor(x / 2)));
            guard = 1 + 3 * a;
            break;
        }
        default:
            p += 0.14f * a * sinTurn(p);
            guard = mode == 3 ? 1 + 0.88f * a : 1;
            break;
        }
    }
    const float levelHz = (std::fabs(bend) + 1) * guard * f;
    float y = sampleWavetable(table, p, position, levelHz, rate);
    if (previous != nullptr && fade < 1) {
        y = y * fade + sampleWavetable(*previous, p, position, levelHz, rate) * (1 - fade);
    }
    advanceCycle(s.wt, sourceIncrement(f, rate));
    return y;
}

} // namespace vora
