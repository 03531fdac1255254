// Renders a broad, fixed set of playing scenarios through the engine and writes every output
// sample to a file, or compares two such files: the check that a change of the engine's inner
// workings leaves its output alone. Build it against the old and the new library, render with
// both, compare.
//
//   zanto_render_scenarios render OUT    every scenario into OUT (raw floats, named sections)
//   zanto_render_scenarios compare A B   per scenario: identical bytes, or the largest difference
//
// Only the public engine headers are used, so the same source builds against an older library.
#include <vora/factory_bank.h>
#include <vora/granular_bank.h>
#include <vora/synth.h>
#include <vora/wavetable.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vora::OscSource;
using vora::Preset;

// The sample rate of every Synth rendered here. It matches the rate the bank slots declare.
constexpr float rate = 48000;

// The frame counts between events are odd on purpose, so that blocks start everywhere.
struct Player {
    vora::Synth synth{rate};
    // Two floats per frame, appended span after span over the whole scenario.
    std::vector<float> out;

    // Blocks are 317 + done % 211 frames, so sizes run from 317 to 527: the first is 317, the
    // second 423. The last block is cut to what remains, so each later event falls at a different
    // offset within a block.
    void play(std::size_t frames) {
        std::vector<float> chunk(2 * frames);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(frames - done, 317 + done % 211);
            synth.render(chunk.data() + 2 * done, n);
            done += n;
        }
        // chunk was sized for the whole span, so it is appended once, after all blocks.
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
};

// Two slots of one second each, slot k starting at k * capacity. Each holds a sine whose phase
// wobbles with a slower sine, and the second slot's base is 300 radians per second higher.
vora::GranularBankPtr makeBank() {
    vora::GranularBankPtr bank = vora::makeGranularBank();
    constexpr unsigned frames = 48000;
    bank->count = 2;
    for (unsigned slot = 0; slot < 2; ++slot) {
        bank->frames[slot] = frames;
        bank->rates[slot] = 48000;
        bank->offsets[slot] = slot * vora::GranularBank::capacity;
        for (unsigned i = 0; i < frames; ++i) {
            const float t = static_cast<float>(i) / 48000.0f;
            bank->samples[bank->offsets[slot] + i] =
                0.5f *
                std::sin((1643.842f + 300.0f * static_cast<float>(slot)) * t + 2.0f * std::sin(18.85f * t));
        }
    }
    return bank;
}

// Built on the first call and kept for the program's life, so the pointer every Synth receives
// stays valid across scenarios.
const vora::GranularBank& sharedBank() {
    static const vora::GranularBankPtr bank = makeBank();
    return *bank;
}

// A chord held, more notes than voices (steals), a release into tails, a sound change under
// held notes, bend, wheel and pressure, then silence while the tails and effects ring out.
void standardScore(Player& p, const Preset& sound, const Preset& changed) {
    vora::Synth& s = p.synth;
    s.setGranularBank(&sharedBank());
    s.setTempo(133);
    s.setPreset(sound);
    // A short lead-in, so the first chord does not begin on frame 0.
    p.play(331);
    // Six notes from 48 to 68 in steps of 4, with velocities rising from 0.5 to 0.9.
    for (int k = 0; k < 6; ++k) s.noteOn(48 + 4 * k, 0.5f + 0.08f * static_cast<float>(k), 0);
    p.play(9001);
    // Five more, from 50 to 70 in steps of 5, while the first six still hold: eleven in all.
    for (int k = 0; k < 5; ++k) s.noteOn(50 + 5 * k, 0.9f, 1); // steals
    p.play(4003);
    s.pitchBend(3000, 0);
    s.modWheel(0.7f, 0);
    s.pressure(0.4f, 1);
    p.play(2999);
    // The second preset arrives with all eleven notes still held.
    s.setPreset(changed);
    p.play(7001);
    // Each note-off uses the same third argument as its note-on.
    for (int k = 0; k < 6; ++k) s.noteOff(48 + 4 * k, 0);
    p.play(3001);
    // Sustain goes on before the second group's note-offs and off again only after the last note
    // starts.
    s.sustain(true, 1);
    for (int k = 0; k < 5; ++k) s.noteOff(50 + 5 * k, 1);
    s.noteOn(62, 0.6f, 2);
    p.play(5003);
    s.sustain(false, 1);
    s.noteOff(62, 2);
    // About half a second for tails and effects. The whole score spans 55346 frames.
    p.play(24007);
}

// Sets gain to 0.5, whatever it was before.
Preset quiet(Preset p) {
    p.gain = 0.5f;
    return p;
}

// Unused sources get level 0, and only the third oscillator uses bank 1.
Preset hybridWith(OscSource a, OscSource b = OscSource::Off, OscSource c = OscSource::Off) {
    Preset p;
    p.hybrid = true;
    const OscSource sources[3] = {a, b, c};
    for (unsigned n = 0; n < 3; ++n) {
        p.osc[n].source = sources[n];
        p.osc[n].level = sources[n] == OscSource::Off ? 0.0f : 0.8f;
        p.osc[n].bank = n == 2 ? 1 : 0;
    }
    return quiet(p);
}

Preset fm(unsigned algorithm, bool six, float mode, float feedback) {
    Preset p = hybridWith(OscSource::FM);
    auto& o = p.osc[0];
    o.algorithm = algorithm;
    o.fmSix = six ? 1.0f : 0.0f;
    o.fmMode = mode;
    o.feedback = feedback;
    o.depth = 3;
    for (unsigned k = 0; k < 6; ++k) {
        o.operators[k].level = 0.9f - 0.1f * static_cast<float>(k);
        o.operators[k].ratio = 1.0f + static_cast<float>(k) * 0.5f;
        o.operators[k].attack = 0.01f * static_cast<float>(k);
        o.operators[k].decay = 0.2f;
        o.operators[k].sustain = 0.6f;
        o.operators[k].velocity = 0.3f;
    }
    o.operators[5].fixed = 1;
    p.filterType = algorithm % 4;
    return p;
}

struct Scenario {
    // The key of the section in the output file. compare matches sections by this name.
    std::string name;
    std::function<void(Player&)> run;
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    // Both presets are captured by value, so each scenario plays its own copies.
    const auto add = [&](std::string name, Preset a, Preset b) {
        list.push_back({std::move(name), [a, b](Player& p) { standardScore(p, a, b); }});
    };
    // Each factory preset changes to the next, and the last wraps to the first.
    for (int i = 0; i < vora::qel::factorySoundCount; ++i) {
        const Preset next = vora::qel::factoryPreset((i + 1) % vora::qel::factorySoundCount);
        add("factory " + std::to_string(i), vora::qel::factoryPreset(i), next);
        // Legacy presets are added only for i below 72, each changing to legacy preset i + 1.
        if (i < 72)
            add("legacy " + std::to_string(i), vora::qel::legacyFactoryPreset(i),
                vora::qel::legacyFactoryPreset(i + 1));
    }
    // 8 algorithms x 2 x 3 modes x 2 feedbacks gives 96 scenarios. Each changes to depth 5 at
    // ratio 3.
    for (unsigned algorithm = 0; algorithm < 8; ++algorithm) {
        for (int six = 0; six < 2; ++six) {
            for (float mode : {0.0f, 1.0f, 0.4f}) {
                for (float feedback : {0.0f, 0.3f}) {
                    Preset a = fm(algorithm, six != 0, mode, feedback);
                    Preset b = a;
                    b.osc[0].depth = 5;
                    b.osc[0].ratio = 3;
                    add("fm alg " + std::to_string(algorithm) + " six " + std::to_string(six) + " mode " +
                            std::to_string(mode) + " fb " + std::to_string(feedback),
                        a, b);
                }
            }
        }
    }
    // Every source alone and in layers, with a source change under held notes.
    const OscSource all[] = {OscSource::Analog,   OscSource::FM,    OscSource::Wavetable,
                             OscSource::Granular, OscSource::Pluck, OscSource::Additive};
    // 36 ordered pairs. When a equals b, the first sound has that source alone, and the second
    // sound always adds Granular as the third source.
    for (OscSource a : all) {
        for (OscSource b : all) {
            Preset first = hybridWith(a, b == a ? OscSource::Off : b);
            Preset second = hybridWith(b, a, OscSource::Granular);
            add("sources " + std::to_string(static_cast<int>(a)) + " " + std::to_string(static_cast<int>(b)),
                first, second);
        }
    }
    // Analog details: waves, unison, stereo, drift, sync, ring, sub, noise, every filter.
    for (int wave = 0; wave < 4; ++wave) {
        // 4 waves x 3 unison settings gives 12 scenarios. Drift is set only when unison is above
        // 1.
        for (float unison : {1.0f, 2.0f, 3.0f}) {
            Preset p = hybridWith(OscSource::Analog, OscSource::Analog, OscSource::FM);
            p.osc[0].wave = static_cast<vora::Wave>(wave);
            p.osc[0].unison = unison;
            p.osc[0].stereo = 0.6f;
            p.osc[0].drift = unison > 1 ? 5.0f : 0.0f;
            p.osc[1].wave = static_cast<vora::Wave>((wave + 1) % 4);
            p.osc[1].sync = 1;
            p.osc[1].tune = 7;
            p.osc[2].ring = 0.5f;
            p.subLevel = 0.4f;
            p.noiseLevel = 0.2f;
            p.noiseColor = static_cast<unsigned>(wave);
            p.filterType = static_cast<unsigned>(wave);
            p.filterDrive = 0.3f * static_cast<float>(wave % 2);
            p.resonance = 0.7f;
            Preset q = p;
            // The change moves the filter type two steps on and sets the cutoff to 900.
            q.filterType = static_cast<unsigned>((wave + 2) % 4);
            q.cutoff = 900;
            add("analog wave " + std::to_string(wave) + " unison " + std::to_string(unison), p, q);
        }
    }
    // Matrix routes from every source to a spread of targets, with the LFOs moving.
    for (int source = 1; source <= 10; ++source) {
        Preset p = hybridWith(OscSource::Analog, OscSource::FM, OscSource::Wavetable);
        p.osc[2].scan = 0.3f;
        p.osc[0].pwm = 0.2f;
        p.lfoShape = static_cast<vora::LfoShape>(source % 5);
        for (int r = 0; r < 8; ++r) {
            // Targets start at source x 7 and step by 11, wrapped by the target count: source 1
            // gives 7, 18, 29 and so on.
            const int target = (source * 7 + r * 11) % vora::modTargetCount;
            p.matrix[static_cast<std::size_t>(r)] = {static_cast<vora::ModSource>(source),
                                                     static_cast<vora::ModTarget>(target),
                                                     0.3f - 0.07f * static_cast<float>(r)};
        }
        p.lfo2Shape = static_cast<unsigned>(source);
        // Even sources sync their LFOs to tempo.
        if (source % 2 == 0) {
            // Tempo-synced LFOs.
            p.lfoSync = {1, 1, 1};
            p.lfo4Sync = 1;
            p.lfoGrid = {static_cast<unsigned>(source), 3, 7};
        }
        Preset q = p;
        // The change inverts route 0's depth and adds route 9, from Lfo4 to cutoff.
        q.matrix[0].depth = -0.5f;
        q.matrix[9] = {vora::ModSource::Lfo4, vora::ModTarget::Cutoff, 0.4f};
        add("matrix " + std::to_string(source), p, q);
        // The same routes on a default preset, changing to the hybrid q.
        Preset classic = quiet(Preset{});
        classic.matrix = p.matrix;
        add("classic matrix " + std::to_string(source), classic, q);
    }
    // The classic engines, voice modes, glide and the arpeggiator.
    for (int type = 0; type < 3; ++type) {
        // 3 types x 3 voice modes gives 9 scenarios. Glide is set only outside mode 0, and hard
        // sync only for type 0.
        for (int mode = 0; mode < 3; ++mode) {
            Preset p = quiet(Preset{});
            p.type = static_cast<vora::SynthType>(type);
            p.voiceMode = static_cast<vora::VoiceMode>(mode);
            p.glide = mode > 0 ? 0.05f : 0.0f;
            p.hardSync = type == 0;
            p.filterType = static_cast<unsigned>(mode);
            Preset q = p;
            q.arpEnabled = true;
            q.arpFigure = static_cast<unsigned>(type);
            // The change moves to the next type and turns the arpeggiator on, with a figure chosen
            // by type.
            q.type = static_cast<vora::SynthType>((type + 1) % 3);
            add("classic " + std::to_string(type) + " mode " + std::to_string(mode), p, q);
        }
    }
    // Effects and macros.
    {
        Preset p = hybridWith(OscSource::FM, OscSource::Analog);
        p.chorus = 0.6f;
        p.delayMix = 0.4f;
        p.reverbMix = 0.4f;
        p.drive = 0.5f;
        p.movement = 0.6f;
        p.bite = 0.4f;
        p.space = 0.5f;
        p.brightness = 0.8f;
        Preset q = p;
        // The change turns hybrid off and keeps the same effects and macros.
        q.hybrid = false;
        add("effects and macros", p, q);
    }
    // A silent engine: the LFOs run and nothing sounds.
    list.push_back({"idle", [](Player& p) {
                        // A default preset with only route 0, from Lfo2 to cutoff.
                        Preset s;
                        s.matrix[0] = {vora::ModSource::Lfo2, vora::ModTarget::Cutoff, 0.3f};
                        p.synth.setPreset(s);
                        // One second with no note, then a short note, two seconds of release, a
                        // preset change while silent, and a last note.
                        p.play(48000);
                        p.synth.noteOn(60, 0.7f, 0);
                        p.play(1001);
                        p.synth.noteOff(60, 0);
                        p.play(96000);
                        p.synth.setPreset(Preset{});
                        p.play(30011);
                        p.synth.noteOn(64, 0.7f, 0);
                        p.play(20011);
                    }});
    return list;
}

// Each section is a 32-bit name length, the name, a 64-bit float count and the floats, all in host
// byte order and in scenario order.
int render(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 1;
    for (const Scenario& s : scenarios()) {
        // A fresh Player per scenario, so no engine state carries from one scenario to the next.
        Player p;
        s.run(p);
        const auto nameLength = static_cast<std::uint32_t>(s.name.size());
        const auto count = static_cast<std::uint64_t>(p.out.size());
        std::fwrite(&nameLength, sizeof nameLength, 1, file);
        std::fwrite(s.name.data(), 1, nameLength, file);
        std::fwrite(&count, sizeof count, 1, file);
        std::fwrite(p.out.data(), sizeof(float), p.out.size(), file);
    }
    // Returns 0 only when the file closes cleanly. A failed open also returns 1.
    return std::fclose(file) == 0 ? 0 : 1;
}

// Reads sections until a read fails; a file that cannot be opened gives an empty map. The caps on
// name length (4096) and count (1 << 28) keep a bad header from driving a huge allocation.
std::map<std::string, std::vector<float>> load(const char* path) {
    std::map<std::string, std::vector<float>> sections;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return sections;
    std::uint32_t nameLength = 0;
    while (std::fread(&nameLength, sizeof nameLength, 1, file) == 1 && nameLength < 4096) {
        std::string name(nameLength, ' ');
        std::uint64_t count = 0;
        if (std::fread(name.data(), 1, nameLength, file) != nameLength) break;
        if (std::fread(&count, sizeof count, 1, file) != 1 || count > (1u << 28)) break;
        // A repeated name reuses the same map entry.
        std::vector<float>& samples = sections[name];
        samples.resize(count);
        if (std::fread(samples.data(), sizeof(float), count, file) != count) break;
    }
    std::fclose(file);
    return sections;
}

// Names are looked up from the first file only. Names found only in the second file show up just
// as a difference in section count.
int compare(const char* a, const char* b) {
    const auto left = load(a);
    const auto right = load(b);
    int different = 0;
    double worst = 0;
    for (const auto& [name, x] : left) {
        const auto found = right.find(name);
        if (found == right.end() || found->second.size() != x.size()) {
            std::printf("%-40s missing or of another length\n", name.c_str());
            ++different;
            continue;
        }
        const std::vector<float>& y = found->second;
        // Exact bit equality is checked first. Only sections that differ get the sample-by-sample
        // scan, done in double.
        if (std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0) continue;
        double largest = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            largest = std::max(largest, std::fabs(double{x[i]} - y[i]));
        std::printf("%-40s differs, largest difference %.3g\n", name.c_str(), largest);
        worst = std::max(worst, largest);
        ++different;
    }
    std::printf("%zu scenarios, %d differ, largest difference %.3g\n", left.size(), different, worst);
    // Fails on an empty first file, on differing section counts, or on any difference.
    return left.empty() || left.size() != right.size() || different > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Any other argument list prints the usage and exits with 2.
    if (argc == 3 && std::strcmp(argv[1], "render") == 0) return render(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s render OUT | compare A B\n", argv[0]);
    return 2;
}
