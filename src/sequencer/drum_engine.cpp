// The drum voices. Each synthesized part is one sine body whose pitch may sweep down, plus noise
// split by a one-pole filter into a low "colour" and the high rest, plus (for the hats and the
// cymbal) a square ring of two detuned phases; its amplitude falls by a fixed factor per frame.
#include "sequencer/drum_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int kits = 2;

// Body frequency (Hz) and decay time constant (s) of each part, indexed [kit][part].
constexpr float baseFreq[kits][drumParts] = {{48, 177, 386, 412, 840, 1200, 142, 580},
                                             {51, 190, 467, 527, 1050, 1660, 171, 720}};
constexpr float baseDecay[kits][drumParts] = {{0.46f, 0.14f, 0.044f, 0.23f, 0.16f, 0.035f, 0.28f, 0.57f},
                                              {0.22f, 0.20f, 0.035f, 0.19f, 0.14f, 0.026f, 0.23f, 0.48f}};

// How far the pitch of a swept body starts above its base (as a multiple of it), and how fast
// the sweep ends (1 / its length in seconds).
constexpr float kickSweep[kits] = {2.8f, 4.2f};
constexpr float tomSweep = 1.05f;
constexpr float kickSweepRate = 42;
constexpr float otherSweepRate = 22;

// Output gains: the synthesized voices run hotter inside than a full-scale sample.
constexpr float synthGain = 0.29f;
constexpr float sampleGain = 0.4f;

// The clap's bursts: the first 32 ms alternate loud and quiet every 1/180 s, then the room tail.
constexpr float clapBurstTime = 0.032f;
constexpr float clapBurstRate = 180;

constexpr float twoPi = static_cast<float>(DrumEngine::tau);

float wrap(float phase) { return phase >= 1 ? phase - std::floor(phase) : phase; }

float semitones(float tune) { return std::exp2(tune / 12); }

} // namespace

void DrumEngine::trigger(int index, const DrumPattern& pattern, float velocity) {
    if (index < 0 || index >= drumParts) return;
    // The closed hat chokes the open hat, as one pair of cymbals would; not the other way round.
    if (index == partIndex(DrumPart::ClosedHat)) voices[partIndex(DrumPart::OpenHat)].amplitude = 0;
    const int kit = std::clamp(pattern.kit, 0, kits - 1);
    const DrumTrack& track = pattern.tracks[static_cast<std::size_t>(index)];
    Voice& voice = voices[static_cast<std::size_t>(index)];
    voice = Voice{};
    voice.amplitude = velocity;
    voice.frequency = baseFreq[kit][index] * semitones(track.tune);
    const double frames =
        static_cast<double>(baseDecay[kit][index]) * sampleRate * (track.decay * 1.5 + 0.25);
    voice.decay = static_cast<float>(std::exp(-1.0 / frames));
}

void DrumEngine::step(int tick, const DrumPattern& pattern) {
    if (!pattern.enabled || tick < 0 || tick >= maxDrumTicks) return;
    const auto t = static_cast<std::size_t>(tick);
    for (int i = 0; i < drumParts; ++i) {
        const DrumTrack& track = pattern.tracks[static_cast<std::size_t>(i)];
        if (track.hits[t]) trigger(i, pattern, track.accents[t] ? 1.0f : unaccentedVelocity);
    }
}

float DrumEngine::noise() {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return (static_cast<float>(random >> 16) - 32768.0f) / 32768.0f;
}

namespace {

// One frame of a synthesized part from the noise value `n`. Inlined with `which` known, the
// switch and the work a part does not use (the body sine of the hats, clap and cymbal) drop out.
[[gnu::always_inline]] inline float synthFrame(DrumPart which, int kit, float tone, float n,
                                               DrumEngine::Voice& v, int sampleRate) {
    v.low += (tone * 0.34f + 0.06f) * (n - v.low);
    const float sweepRate = which == DrumPart::Kick ? kickSweepRate : otherSweepRate;
    const float e = std::max(1 - v.age * sweepRate, 0.0f);
    v.age += 1.0f / static_cast<float>(sampleRate);
    const float depth = which == DrumPart::Kick ? kickSweep[kit] : which == DrumPart::Tom ? tomSweep : 0;
    v.phase = wrap(v.phase + v.frequency * (1 + depth * e * e) / static_cast<float>(sampleRate));
    const auto body = [&] { return std::sin(twoPi * v.phase); };
    const float high = n - v.low;
    // The snare's and the tom's overtone is a sine of the wrapped body phase, so it restarts with
    // every cycle of the body: a buzzy partial locked to it (1.48 and 1.63 times its frequency).
    switch (which) {
    case DrumPart::Kick:
        return std::tanh(body() * (1 + 1.2f * static_cast<float>(kit))) + e * high * 0.15f * tone;
    case DrumPart::Snare:
        return (0.55f * body() + 0.25f * std::sin(9.299114f * v.phase)) * e + (0.65f * tone + 0.35f) * high;
    case DrumPart::ClosedHat:
    case DrumPart::OpenHat:
    case DrumPart::Cymbal: {
        // Two square waves a tritone (the square root of 2) apart, multiplied: a clangorous ring.
        v.metallic = wrap(v.metallic + v.frequency * 1.4142f / static_cast<float>(sampleRate));
        const float q = (v.phase < 0.5f) == (v.metallic < 0.5f) ? 1.0f : -1.0f;
        return kit == 0 ? 0.52f * q + 0.48f * high : 0.8f * high + 0.2f * q;
    }
    case DrumPart::Clap: {
        const bool quiet = static_cast<int>(v.age * clapBurstRate) % 2 == 1;
        return high * (v.age < clapBurstTime ? (quiet ? 0.28f : 1.0f) : 0.32f);
    }
    case DrumPart::Rim:
        return 0.1f * high + 0.5f * body() + (v.phase < 0.22f ? 0.4f : -0.112f);
    case DrumPart::Tom:
        return body() + 0.25f * std::sin(10.241592f * v.phase);
    }
    return 0;
}

// `frames` frames of one synthesized part added into interleaved stereo; noise[f] is the value
// the shared source gave it in frame f. Its state stays in registers, apart from the output.
template <DrumPart which>
void synthRun(DrumEngine::Voice& voice, int kit, float tone, float level, float volume, float leftGain,
              float rightGain, const float* noise, int frames, int sampleRate, float* stereo) {
    DrumEngine::Voice v = voice;
    for (int f = 0; f < frames; ++f) {
        const float g =
            synthFrame(which, kit, tone, noise[f], v, sampleRate) * v.amplitude * level * volume * synthGain;
        stereo[2 * f] += g * leftGain;
        stereo[2 * f + 1] += g * rightGain;
        v.amplitude *= v.decay;
    }
    voice = v;
}

// synthRun of each part, in the order of DrumPart.
using PartRun = void (*)(DrumEngine::Voice&, int, float, float, float, float, float, const float*, int, int,
                         float*);
constexpr PartRun partRuns[drumParts] = {synthRun<DrumPart::Kick>,      synthRun<DrumPart::Snare>,
                                         synthRun<DrumPart::ClosedHat>, synthRun<DrumPart::OpenHat>,
                                         synthRun<DrumPart::Clap>,      synthRun<DrumPart::Rim>,
                                         synthRun<DrumPart::Tom>,       synthRun<DrumPart::Cymbal>};

} // namespace

DrumEngine::PartMixes DrumEngine::partMixes(const DrumPattern& pattern, const DrumSamples* samples) const {
    PartMixes parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const DrumTrack& track = pattern.tracks[i];
        PartMix& part = parts[i];
        const DrumSample* sample = samples != nullptr ? &(*samples)[i] : nullptr;
        if (sample != nullptr && !sample->pcm.empty()) {
            part.sample = sample;
            part.cursorStep = static_cast<double>(sample->rate) / sampleRate * semitones(track.tune);
        }
        part.volumeLevel = pattern.volume * track.level;
        part.level = track.level;
        part.tone = track.tone;
        part.leftGain = 1 - std::max(track.pan, 0.0f);
        part.rightGain = 1 + std::min(track.pan, 0.0f);
    }
    return parts;
}

void DrumEngine::mix(float& left, float& right, const DrumPattern& pattern, const DrumSamples* samples) {
    float frame[2] = {left, right};
    render(frame, 1, pattern, samples);
    left = frame[0];
    right = frame[1];
}

void DrumEngine::render(float* stereo, int frames, const DrumPattern& pattern, const DrumSamples* samples) {
    if (!pattern.enabled || pattern.volume == 0) return;
    const PartMixes parts = partMixes(pattern, samples);
    for (int start = 0; start < frames; start += passFrames)
        renderPass(stereo + 2 * start, std::min(frames - start, passFrames), parts, pattern);
}

// The pass part after part: each part adds to every frame in the order of DrumPart, and the shared
// noise is drawn ahead in the order a frame-by-frame mix draws it (part after part within each
// frame), so the sum is the same whatever the pass length. A voice that falls silent stays silent
// (its amplitude no longer changes), which gives each part's ringing frames before it runs.
void DrumEngine::renderPass(float* stereo, int frames, const PartMixes& parts, const DrumPattern& pattern) {
    const int kit = std::clamp(pattern.kit, 0, kits - 1);
    std::array<int, drumParts> ringing{};
    int longest = 0;
    for (int i = 0; i < drumParts; ++i) {
        if (parts[static_cast<std::size_t>(i)].sample != nullptr) continue;
        const Voice& v = voices[static_cast<std::size_t>(i)];
        float amplitude = v.amplitude;
        int f = 0;
        for (; f < frames && !(amplitude < silentAmplitude); ++f) amplitude *= v.decay;
        ringing[static_cast<std::size_t>(i)] = f;
        longest = std::max(longest, f);
    }
    float noiseAhead[drumParts][passFrames];
    for (int f = 0; f < longest; ++f)
        for (int i = 0; i < drumParts; ++i)
            if (f < ringing[static_cast<std::size_t>(i)]) noiseAhead[i][f] = noise();
    for (int i = 0; i < drumParts; ++i) {
        Voice& v = voices[static_cast<std::size_t>(i)];
        const PartMix& part = parts[static_cast<std::size_t>(i)];
        if (part.sample == nullptr) {
            partRuns[i](v, kit, part.tone, part.level, pattern.volume, part.leftGain, part.rightGain,
                        noiseAhead[i], ringing[static_cast<std::size_t>(i)], sampleRate, stereo);
            continue;
        }
        const double length = static_cast<double>(part.sample->pcm.size());
        for (int f = 0; f < frames && !(v.amplitude < silentAmplitude); ++f) {
            if (v.cursor >= length) {
                v.amplitude = 0;
                break;
            }
            const float g =
                part.volumeLevel * v.amplitude * interpolatedDrumSample(*part.sample, v.cursor) * sampleGain;
            v.cursor += part.cursorStep;
            stereo[2 * f] += g * part.leftGain;
            stereo[2 * f + 1] += g * part.rightGain;
            v.amplitude *= v.decay;
        }
    }
}

void resetDrums(DrumEngine& engine, DrumTransport& transport) {
    engine.reset();
    transport = DrumTransport{};
}

// Every pattern length (1 to 4 bars) divides 12 bars, so wrapping the free-running drum clock there
// changes no step while keeping it from overflowing in a very long session.
constexpr int drumClockWrap = 12 * drumTicksPerBar;

int nextDrumTick(DrumTransport& transport, bool songEnabled, int songTick) {
    const int tick = songEnabled ? songTick : (transport.lastDrumTick + 1) % drumClockWrap;
    transport.lastDrumTick = tick;
    transport.drumsStarted = true;
    return tick;
}

void stepDrums(DrumEngine& engine, DrumTransport& transport, int slot, int offset,
               const DrumPattern& pattern) {
    if (slot != transport.previousDrumSlot || (slot >= 1 && offset == 0)) engine.reset();
    transport.previousDrumSlot = slot;
    if (slot < 0) {
        transport.drumDisplayTick = -1;
        return;
    }
    const int ticks = std::max(pattern.ticks(), 1);
    const int t = (offset % ticks + ticks) % ticks;
    transport.drumDisplayTick = t;
    engine.step(t, pattern);
}
