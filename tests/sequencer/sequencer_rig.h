// A private instrument and transport for sequencer tests: three engines, a sample layer with its
// own sample, the master chain, the rolls, the drums, a preview engine, and a song with its mixer.
#pragma once

#include "sequencer/sequencer.h"
#include "sequencer/song_live.h"
#include "sequencer/song_steps.h"
#include "shell/instrument.h"

#include <vora/factory_bank.h>
#include <vora/synth.h>

#include <cmath>
#include <memory>
#include <vector>

// Owns all the state that sequencer and instrument reach through raw pointers. The constructor
// points them at these members, so a Rig must stay where it was built. Deleting the copy
// constructor also leaves it with no implicit move.
struct Rig {
    std::array<std::unique_ptr<vora::Synth>, 3> engines;
    SampleLayer samples;
    std::vector<float> pcm;
    TapeSettings tapeSettings;
    TapeProcessor tape;
    ExtraEffects extraSettings;
    ExtraProcessor extra;
    PianoRoll master;
    std::array<PianoRoll, 2> extraRolls;
    PianoRoll audition;
    bool auditionActive = false;
    DrumPattern drums;
    DrumSamples drumSamples;
    DrumEngine drumEngine;
    DrumTransport drumTransport;
    int click = 0;
    std::unique_ptr<vora::Synth> previewEngine = std::make_unique<vora::Synth>(48000.0f);
    PreviewMelody preview;
    TapeSettings previewTapeSettings;
    TapeProcessor previewTape;
    SongArrangement arrangement;
    std::unique_ptr<SongMaterial> material = std::make_unique<SongMaterial>();
    SongPlayback playback;
    SongMixer mixer;
    std::array<float, 4> xyGains{1, 1, 1, 1};
    std::array<GrainGenerator, 3> generators{};
    GrainPreview grainPreview;
    Sequencer sequencer;
    Instrument instrument;

    // With effects, engine t takes factory preset 20 + 17 * t (20, 37 and 54), with delay and
    // reverb mixed in and only engine 2 arpeggiating, and the tape, extra effects and sample gain
    // are raised. Without effects, every engine takes preset 0 and the sample gain is 0.
    explicit Rig(bool effects) {
        for (int t = 0; t < 3; ++t) {
            engines[t] = std::make_unique<vora::Synth>(48000.0f);
            vora::Preset sound = vora::qel::factoryPreset(effects ? 20 + 17 * t : 0);
            if (effects) {
                sound.delayMix = 0.3f;
                sound.reverbMix = 0.25f;
                sound.arpEnabled = t == 2;
            }
            engines[t]->setPreset(sound);
        }
        // The sample layer's source is a 20000-sample sine of amplitude 0.4 that advances 0.03
        // radians per sample, a period of about 209 samples.
        pcm.resize(20000);
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = 0.4f * std::sin(0.03f * static_cast<float>(i));
        if (effects) {
            tapeSettings.mix = 0.6f;
            tapeSettings.hiss = 0.2f;
            extraSettings.crusher = 0.3f;
            extraSettings.tremolo = 0.4f;
        }
        sequencer.master = &master;
        sequencer.extra = {&extraRolls[0], &extraRolls[1]};
        sequencer.audition = &audition;
        sequencer.auditionActive = &auditionActive;
        sequencer.drums = &drums;
        sequencer.drumTransport = &drumTransport;
        instrument.drumEngine = &drumEngine;
        instrument.drumPattern = &drums;
        instrument.drumSamples = &drumSamples;
        sequencer.clickFrames = &click;
        instrument.engines = {engines[0].get(), engines[1].get(), engines[2].get()};
        instrument.sampleLayer = &samples;
        // The instrument's sample views pcm's buffer directly, so pcm must not be resized once the
        // Rig is built.
        instrument.sample = {pcm.data(), static_cast<unsigned>(pcm.size())};
        instrument.sampleGain = effects ? 0.5f : 0.0f;
        instrument.clickFrames = &click;
        instrument.tapeProcessor = &tape;
        instrument.tape = &tapeSettings;
        instrument.extraProcessor = &extra;
        instrument.extraFx = &extraSettings;
        sequencer.preview = &preview;
        instrument.previewEngine = previewEngine.get();
        instrument.previewTape = &previewTape;
        instrument.previewTapeSettings = &previewTapeSettings;
        sequencer.song = &arrangement;
        sequencer.songMaterial = material.get();
        sequencer.songPlayback = &playback;
        sequencer.mixer = &mixer;
        sequencer.generators = &generators;
        sequencer.grainPreview = &grainPreview;
        instrument.mixer = &mixer;
        instrument.xyGains = &xyGains;
        // The base sounds are taken after setPreset, so songBase[t] equals what engine t was given
        // above.
        for (int t = 0; t < 3; ++t)
            playback.songBase[static_cast<std::size_t>(t)] = engines[static_cast<std::size_t>(t)]->preset();
    }
    Rig(const Rig&) = delete;

    // Sets the preview engine's sound and arms the preview by loading its countdown with
    // previewFramesTotal frames.
    void startPreview(int factorySound) {
        previewEngine->setPreset(vora::qel::factoryPreset(factorySound));
        previewTapeSettings.mix = 0.5f; // the preview's own tape, not the master's
        preview.previewRemaining = previewFramesTotal;
    }

    // Renders `frames` frames with chunks no longer than `nextLimit()` returns.
    template <class Limit> std::vector<float> render(int frames, Limit nextLimit) {
        // Interleaved stereo: frame i occupies out[2i] and out[2i+1].
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        for (int done = 0; done < frames;) {
            // The returned count, not the requested length, advances done, so a chunk the renderer
            // shortens is continued from where it stopped. For example, 1000 frames at limit 512
            // ask for 512 first and then for at most the remaining 488.
            const int count = renderSequencedChunk(sequencer, instrument, out.data() + 2 * done,
                                                   std::min(frames - done, nextLimit()));
            // A count below 1 would repeat forever, so rendering stops and the frames not reached
            // stay zero.
            if (count < 1) break;
            done += count;
        }
        return out;
    }
    std::vector<float> render(int frames) {
        return render(frames, [] { return chunkFrames; });
    }
};

// Fills rolls of 2, 1 and 3 bars, taking 192 steps per bar, so the extra rolls wrap at points
// other than the master's loop.
inline void writeRolls(Rig& rig) {
    rig.master.bpm = 133;
    rig.master.resizeBars(2);
    rig.extraRolls[0].resizeBars(1);
    rig.extraRolls[1].resizeBars(3);
    for (int step = 0; step < 2 * 192; step += 12) {
        // Every 12 steps the master gets two notes, pitch 48 + step % 24 and 60 + step % 7; step
        // 36 gives 60 and 61.
        rig.master.notes[static_cast<std::size_t>(step)][48 + step % 24] = {100, 7};
        rig.master.notes[static_cast<std::size_t>(step)][60 + step % 7] = {70, 30};
    }
    for (int step = 0; step < 192; step += 8)
        rig.extraRolls[0].notes[static_cast<std::size_t>(step)][36 + step % 5] = {120, 5};
    // From step 5 and then every 48 steps, a chord on 57, 61 and 64.
    for (int step = 5; step < 3 * 192; step += 48)
        for (int chord : {0, 4, 7})
            rig.extraRolls[1].notes[static_cast<std::size_t>(step)][57 + chord] = {90, 40};
}
