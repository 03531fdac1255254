// The public face of the engine: every call goes to the SynthCore it owns.
#include <vora/synth.h>

#include "synth_core.h"

namespace vora {

// The core clamps the rate to 8000–192000 Hz (a non-finite rate gives 44100) and builds the
// built-in wavetable here, so constructing a Synth never belongs on the audio thread.
Synth::Synth(float rate) : core_(std::make_unique<SynthCore>(rate)) {}
// Defined here, where SynthCore is a complete type, as the unique_ptr's deleter requires.
Synth::~Synth() = default;

void Synth::noteOn(int note, float velocity, int channel) { core_->noteOn(note, velocity, channel); }
void Synth::noteOff(int note, int channel) { core_->noteOff(note, channel); }
void Synth::sustain(bool on, int channel) { core_->sustain(on, channel); }
void Synth::pitchBend(int value, int channel) { core_->pitchBend(value, channel); }
void Synth::modWheel(float value, int channel) { core_->modWheel(value, channel); }
void Synth::pressure(float value, int channel) { core_->pressure(value, channel); }
void Synth::panic() { core_->panic(); }
void Synth::panicChannel(int channel) { core_->panicChannel(channel); }
void Synth::resetVoicesAndEffects() { core_->resetVoicesAndEffects(); }
int Synth::activeVoices() const { return core_->activeVoices(); }
EnvelopeDisplay Synth::envelopeDisplay() const { return core_->envelopeDisplay(); }
// A non-finite tempo is ignored; any other is clamped to 40–240 BPM.
void Synth::setTempo(float bpm) { core_->setTempo(bpm); }
void Synth::transportStart() { core_->transportStart(); }
void Synth::transportPosition(double beat) { core_->transportPosition(beat); }
void Synth::setSourceMix(float synth, float noise) { core_->setSourceMix(synth, noise); }
void Synth::render(float* stereo, std::size_t frames) { core_->render(stereo, frames); }
void Synth::setPreset(Preset p) { core_->setPreset(p); }
const Preset& Synth::preset() const { return core_->preset(); }
// A null table selects the built-in one; an invalid table returns false and leaves the current one
// playing.
bool Synth::setWavetable(const Wavetable* table) { return core_->setWavetable(table); }
// Count is capped at sampleBankCapacity, null entries become the built-in table, and a null array
// removes every bank.
void Synth::setWavetableBanks(const Wavetable* const* tables, unsigned count) {
    core_->setWavetableBanks(tables, count);
}
// Passing a different bank stops every running grain, tails included; passing the same pointer
// does nothing.
void Synth::setGranularBank(const GranularBank* bank) { core_->setGranularBank(bank); }
float Synth::rate() const { return core_->rate(); }
float Synth::tempo() const { return core_->tempo(); }
const Preset& Synth::current() const { return core_->current(); }
std::array<float, 3> Synth::engineWeights() const { return core_->engineWeights(); }
// Out-of-range slots are clamped, so slot -3 reads slot 0.
const Voice& Synth::voice(int slot) const { return core_->voice(slot); }
const Transition& Synth::transition(int slot) const { return core_->transition(slot); }

} // namespace vora
