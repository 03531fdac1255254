// Wavetables and the sample pool as the engine sees them: refusal of invalid tables, bank
// installation and selection, and replacement of the granular bank while grains run.
#include "synth_test_support.h"

#include <vora/granular_bank.h>
#include <vora/wavetable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vora {
namespace {

using test::renderLeft;

std::unique_ptr<Wavetable> negatedTable() {
    auto table = std::make_unique<Wavetable>(*builtinWavetable());
    for (float& x : table->data) x = -x;
    return table;
}

Preset wavetableSound() {
    Preset p = test::sinePreset();
    p.type = SynthType::Wavetable;
    p.wtPosition = 0.4f;
    return p;
}

// Installs `p` and lets its ramp finish.
void install(Synth& synth, const Preset& p) {
    synth.setPreset(p);
    renderLeft(synth, 1000);
}

std::vector<float> play(Synth& synth, std::size_t frames) {
    synth.noteOn(45, 1, 0);
    synth.noteOn(52, 0.7f, 0);
    return renderLeft(synth, frames);
}

TEST(SynthBanks, InvalidTablesAreRefusedAndChangeNothing) {
    const std::unique_ptr<Wavetable> negated = negatedTable();
    std::vector<std::pair<std::string, std::function<void(Wavetable&)>>> faults{
        {"seven frames", [](Wavetable& t) { t.frameCount = 7; }},
        {"a sample at 1.5", [](Wavetable& t) { t.data[1000] = 1.5f; }},
        {"a NaN sample", [](Wavetable& t) { t.data[20000] = std::numeric_limits<float>::quiet_NaN(); }},
        {"a wrong magic", [](Wavetable& t) { t.magic ^= 1; }},
    };
    auto reference = std::make_unique<Synth>(test::rate);
    install(*reference, wavetableSound());
    const std::vector<float> expected = play(*reference, 2400);
    for (auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        auto bad = std::make_unique<Wavetable>(*negated);
        fault(*bad);
        auto synth = std::make_unique<Synth>(test::rate);
        install(*synth, wavetableSound());
        EXPECT_FALSE(synth->setWavetable(bad.get()));
        EXPECT_EQ(play(*synth, 2400), expected);
    }
}

TEST(SynthBanks, SetWavetableSwitchesTheClassicTable) {
    const std::unique_ptr<Wavetable> negated = negatedTable();
    auto synth = std::make_unique<Synth>(test::rate);
    auto reference = std::make_unique<Synth>(test::rate);
    for (Synth* s : {synth.get(), reference.get()}) install(*s, wavetableSound());
    ASSERT_TRUE(synth->setWavetable(negated.get()));
    const std::vector<float> a = play(*synth, 2400);
    const std::vector<float> b = play(*reference, 2400);
    ASSERT_GT(test::peak(b, 0, b.size()), 0.05f);
    // Everything after the table is odd in its input, so the upside-down table plays the exact
    // negative.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], -b[i]) << i;
    ASSERT_TRUE(synth->setWavetable(nullptr)) << "null restores the built-in table";
}

TEST(SynthBanks, BanksTakeEffectAtTheNextPresetAndWtBankPicksTheTable) {
    const std::unique_ptr<Wavetable> negated = negatedTable();
    const std::vector<const Wavetable*> banks{negated.get(), nullptr, negated.get()};
    auto synth = std::make_unique<Synth>(test::rate);
    auto reference = std::make_unique<Synth>(test::rate);
    Preset p = wavetableSound();
    for (Synth* s : {synth.get(), reference.get()}) install(*s, p);
    const std::vector<float> before = play(*reference, 2400);
    EXPECT_EQ(play(*synth, 1200), std::vector<float>(before.begin(), before.begin() + 1200));
    synth->setWavetableBanks(banks.data(), static_cast<unsigned>(banks.size()));
    const std::vector<float> rest = renderLeft(*synth, 1200);
    EXPECT_EQ(rest, std::vector<float>(before.begin() + 1200, before.end()))
        << "installing alone changes nothing";

    struct Case {
        unsigned wtBank;
        float sign; // of the output against the built-in table's
    };
    for (const Case& c : {Case{0, -1}, Case{1, 1}, Case{2, -1}, Case{7, -1}}) {
        SCOPED_TRACE(c.wtBank); // slot 1 is a null entry (built-in), 7 is not installed (slot 0)
        auto fresh = std::make_unique<Synth>(test::rate);
        fresh->setWavetableBanks(banks.data(), static_cast<unsigned>(banks.size()));
        p.wtBank = c.wtBank;
        install(*fresh, p); // the bank fade is over too
        const std::vector<float> out = play(*fresh, 2400);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], c.sign * before[i]) << i;
    }
}

// More tables claimed than the engine's 41 slots: only 41 entries are read (the sanitizer build
// checks that the array's end is never passed).
TEST(SynthBanks, AtMost41BanksAreRead) {
    const std::vector<const Wavetable*> tables(41, builtinWavetable());
    auto synth = std::make_unique<Synth>(test::rate);
    synth->setWavetableBanks(tables.data(), 50);
    Preset p = wavetableSound();
    p.wtBank = 40;
    synth->setPreset(p);
    EXPECT_GT(test::peak(play(*synth, 2400), 0, 2400), 0.05f);
    synth->setWavetableBanks(nullptr, 12); // removes them all
    EXPECT_GT(test::peak(play(*synth, 2400), 0, 2400), 0.05f);
}

// A granular sound keeps grains running inside the bank's samples; replacing the bank must
// leave no grain pointing into the old one, which its owner may free at once.
TEST(SynthBanks, ReplacingTheGranularBankLeavesNoGrainInTheOldOne) {
    const auto makeBank = [] {
        GranularBankPtr bank = makeGranularBank();
        bank->count = 2;
        bank->frames[1] = 48000;
        bank->rates[1] = 48000;
        for (unsigned i = 0; i < 48000; ++i) bank->samples[i] = std::sin(static_cast<float>(i) * 0.031f);
        return bank;
    };
    GranularBankPtr first = makeBank();
    GranularBankPtr second = makeBank();
    ASSERT_TRUE(first && second);
    Preset p = test::hybridSinePreset();
    p.osc[0].source = OscSource::Granular;
    p.osc[0].bank = 1;
    p.osc[0].grainSize = 0.25f;
    p.noiseLevel = 0.3f;
    p.noiseColor = 3;
    p.noiseBank = 1;
    auto synth = std::make_unique<Synth>(test::rate);
    synth->setGranularBank(first.get());
    synth->setPreset(p);
    for (int note : {48, 55, 60}) synth->noteOn(note, 1, 0);
    renderLeft(*synth, 4800);
    synth->setGranularBank(second.get());
    first.reset();
    const std::vector<float> out = renderLeft(*synth, 9600);
    EXPECT_GT(test::peak(out, 4800, 9600), 0.01f) << "new grains start from the new bank";
    synth->setGranularBank(nullptr);
    second.reset();
    EXPECT_GT(test::peak(renderLeft(*synth, 9600), 4800, 9600), 0.01f) << "the built-in source takes over";
}

} // namespace
} // namespace vora
