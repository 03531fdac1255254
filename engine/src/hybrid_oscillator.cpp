// Note start, analog, FM and wavetable sources of the hybrid oscillators.
#include <vora/hybrid_oscillator.h>

#include <algorithm>
#include <cmath>

namespace vora {
namespace {

constexpr float twoPi = 2 * pi;

// Phase increment per sample, held where the oscillators are defined: above 0 so that a phase
// always moves, below 0.45 so that no partial passes Nyquist by much. NaN becomes the minimum.
float increment(float hz, float rate) { return std::min(0.45f, std::max(1e-7f, hz / rate)); }

void advance(float& phase, float inc) {
    phase += inc;
    if (phase >= 1) phase -= 1;
}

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

// Operators from the top (n - 1) down, so every modulator is known before the operators it
// modulates; the top operator feeds back on its own previous output.
float evaluateGraph(unsigned algorithm, unsigned n, const std::array<float, 6>& phases,
                    const std::array<float, 6>& amp, float depth, float feedback, float& previous) {
    const FmGraph graph = fmGraph(algorithm, n);
    std::array<float, 6> value{};
    float sum = 0;
    unsigned carriers = 0;
    for (unsigned i = n; i-- > 0;) {
        float mod = 0;
        for (unsigned j = i + 1; j < n; ++j) {
            if (graph.input[i] & bit(j)) mod += value[j];
        }
        // Algorithm 2 stacks every modulator on operator 0; averaging them keeps the index
        // comparable to the other algorithms.
        if (algorithm % 8 == 2 && i == 0) mod /= static_cast<float>(n - 1);
        const float self = i == n - 1 ? 4 * feedback * previous : 0;
        value[i] = std::sin(twoPi * phases[i] + depth * mod + self) * amp[i];
        if (graph.carriers & bit(i)) {
            sum += value[i];
            ++carriers;
        }
    }
    previous = value[n - 1];
    return carriers >= 2 ? sum / static_cast<float>(carriers) : sum;
}

// The four-operator algorithms 0..3 as closed formulas (the first releases of the fixed-ratio
// mode had no graph); amp scales each operator.
float fourOperatorFormula(unsigned algorithm, const std::array<float, 6>& ph, const std::array<float, 6>& amp,
                          float d, float feedback, float& previous) {
    const float o4 = std::sin(twoPi * ph[3] + 4 * feedback * previous) * amp[3];
    previous = o4;
    switch (algorithm) {
    case 0:
        return amp[0] *
               std::sin(twoPi * ph[0] +
                        d * amp[1] * std::sin(twoPi * ph[1] + d * amp[2] * std::sin(twoPi * ph[2] + d * o4)));
    case 1:
        return (amp[0] * std::sin(twoPi * ph[0] + d * amp[1] * std::sin(twoPi * ph[1])) +
                amp[2] * std::sin(twoPi * ph[2] + d * o4)) /
               2;
    case 2:
        return amp[0] *
               std::sin(twoPi * ph[0] +
                        d * (o4 + amp[1] * std::sin(twoPi * ph[1]) + amp[2] * std::sin(twoPi * ph[2])) / 3);
    default:
        return (amp[0] * std::sin(twoPi * ph[0]) +
                0.25f * d * (o4 + amp[1] * std::sin(twoPi * ph[1]) + amp[2] * std::sin(twoPi * ph[2]))) /
               (1 + 0.75f * d);
    }
}

// The index is held to 0..16 for both modes: a negative index would reach a zero divisor in
// algorithm 3's normalisation (1 + 0.75 d at d = -4/3).
float clampDepth(float depth) { return std::min(16.0f, std::max(0.0f, depth)); }

bool sixOperators(const HybridOscillator& target) { return target.fmSix >= 0.5f; }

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

HybridAnalogOut hybridAnalog(HybridOscState& s, const HybridOscillator& target,
                             const HybridOscillator& ramped, const std::array<float, 4>& weights, float f,
                             float pw, float rate, float syncFraction) {
    if (syncFraction >= 0) {
        const float reset = syncFraction * increment(f, rate);
        s.analog.resetPhase(reset);
        s.unison[0].resetPhase(reset);
        s.unison[1].resetPhase(reset);
    }
    const unsigned voices = switchValue(target.unison, 3);
    HybridAnalogOut o;
    float mainHz = f;
    float detuneUp = 1;
    if (voices >= 2) {
        detuneUp = fastExp2(ramped.unisonDetune / 1200);
        if (voices == 2) mainHz = f * detuneUp;
    }
    const float before = s.analog.phase();
    const float main = s.analog.tickBlend(weights, mainHz, pw, rate);
    const float after = s.analog.phase();
    o.wrapped = after < before;
    o.wrapFraction = after / increment(mainHz, rate);
    if (voices <= 1) {
        o.out = main;
        return o;
    }
    const float down = s.unison[0].tickBlend(weights, f / detuneUp, pw, rate);
    if (voices == 2) {
        o.out = (main + down) / 2;
        o.side = (down - main) * ramped.stereo / 2;
        return o;
    }
    const float up = s.unison[1].tickBlend(weights, f * detuneUp, pw, rate);
    o.out = (main + down + up) / 3;
    o.side = (up - down) * ramped.stereo / 3;
    return o;
}

FmGraph fmGraph(unsigned algorithm, unsigned count) {
    const AlgorithmTable& t = algorithms[algorithm % 8];
    FmGraph g;
    const bool six = count >= 6;
    for (unsigned i = 0; i < 6; ++i) g.input[i] = t.four[i] | (six ? t.six[i] : 0);
    g.carriers = six ? t.carriersSix : t.carriersFour;
    return g;
}

float fmFourOperator(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                     float hz, float depth, float rate) {
    static constexpr std::array<float, 6> ones{1, 1, 1, 1, 1, 1};
    const bool six = sixOperators(target);
    const float d = clampDepth(depth);
    const float out =
        six || target.algorithm > 3
            ? evaluateGraph(target.algorithm, six ? 6 : 4, s.phase, ones, d, ramped.feedback, s.previous)
            : fourOperatorFormula(target.algorithm, s.phase, ones, d, ramped.feedback, s.previous);
    // Operator k runs at the note times these multiples of `ratio` (operator 0 at the note).
    static constexpr std::array<float, 6> multiples{0, 1, 1.5f, 2, 3, 4};
    advance(s.phase[0], increment(hz, rate));
    for (unsigned k = 1; k < (six ? 6u : 4u); ++k) {
        advance(s.phase[k], increment(hz * multiples[k] * ramped.ratio, rate));
    }
    return out;
}

float fmHybridOperator(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                       float hz, float legacyDepth, float depth, float velocity, float rate) {
    const float mix = std::min(1.0f, std::max(0.0f, ramped.fmMode));
    const float fixedRatio = mix < 1 ? fmFourOperator(s, target, ramped, hz, legacyDepth, rate) : 0;
    if (mix <= 0) return fixedRatio;

    const bool six = sixOperators(target);
    const unsigned n = six ? 6 : 4;
    std::array<float, 6> amp{};
    for (unsigned k = 0; k < n; ++k) {
        const FmOperator& op = ramped.operators[k];
        const ADSRSettings envelope{op.attack, op.decay, op.sustain, op.release};
        amp[k] = op.level * (1 - op.velocity + op.velocity * velocity) *
                 s.operatorEnvelope[k].tick(envelope, rate);
    }
    const float d = clampDepth(depth);
    const float perOperator =
        six || target.algorithm > 3
            ? evaluateGraph(target.algorithm, n, s.operatorPhase, amp, d, ramped.feedback, s.operatorPrevious)
            : fourOperatorFormula(target.algorithm, s.operatorPhase, amp, d, ramped.feedback,
                                  s.operatorPrevious);
    for (unsigned k = 0; k < n; ++k) {
        const FmOperator& op = ramped.operators[k];
        const float opHz = target.operators[k].fixed >= 0.5f ? op.frequency : hz * op.ratio;
        advance(s.operatorPhase[k], increment(opHz, rate));
    }
    return fixedRatio * (1 - mix) + mix * perOperator;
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
            p += 0.14f * a * std::sin(twoPi * p);
            guard = mode == 3 ? 1 + 0.88f * a : 1;
            break;
        }
    }
    const float levelHz = (std::fabs(bend) + 1) * guard * f;
    float y = sampleWavetable(table, p, position, levelHz, rate);
    if (previous != nullptr && fade < 1) {
        y = y * fade + sampleWavetable(*previous, p, position, levelHz, rate) * (1 - fade);
    }
    advance(s.wt, increment(f, rate));
    return y;
}

} // namespace vora
