// The sound browser's sounds: every genre and new sound is its base factory sound with exactly
// its listed changes, the factory categories map onto the bank, and stepping wraps.
#include "library/sound_library.h"

#include <vora/factory_bank.h>
#include <vora/preset.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vora::OscSource;
using vora::Wave;
using vora::qel::factoryName;
using vora::qel::factoryPreset;

// A library sound is a preset plus the tape settings librarySound writes through its out
// parameter, so changes can address either side as p. or e.
struct Sound {
    vora::Preset p;
    TapeSettings e;
};

// One expected change: the field's name for the trace, its value, how to read it, and how to
// copy it from one sound to another (to compare everything else with the base).
struct Change {
    const char* field;
    float expected;
    // Reads the field as float, so enum, int and float fields all compare through the same
    // EXPECT_FLOAT_EQ.
    float (*get)(const Sound&);
    // Copies the field from the built sound into the expected one, so after every take any
    // remaining difference lies outside the listed changes.
    void (*take)(Sound& to, const Sound& from);
};

// Converts the expected value to float once, letting a row mix doubles, ints and enum values.
template <typename T>
Change makeChange(const char* field, T value, float (*get)(const Sound&),
                  void (*take)(Sound&, const Sound&)) {
    return {field, static_cast<float>(value), get, take};
}

// Stringizes the field path for the trace and builds both accessors as capture-free lambdas, which
// convert to the plain function pointers Change holds; CHANGE(p.cutoff, 350) reads and copies
// s.p.cutoff.
#define CHANGE(field, value)                                                                                 \
    makeChange(                                                                                              \
        #field, value, [](const Sound& s) { return static_cast<float>(s.field); },                           \
        [](Sound& to, const Sound& from) { to.field = from.field; })
// Expands to four changes, one per amplitude envelope stage, in attack, decay, sustain, release
// order.
#define AMP(a, d, s, r)                                                                                      \
    CHANGE(p.amp.attack, a), CHANGE(p.amp.decay, d), CHANGE(p.amp.sustain, s), CHANGE(p.amp.release, r)

// A row of the expected table: the browser category and index, the factory sound it starts from,
// and every field it sets.
struct Entry {
    int category;
    int index;
    int base;
    std::vector<Change> changes;
};

// New sounds 8..11: one layered recipe whose figures move with x = index - 8.
Entry layered(int index, float attack, float release, Wave wave, float ratio, OscSource third, float position,
              float tapeMix) {
    // All four rows share category 6 and base 78; from index 8 to 11 attack rises by 0.16, release
    // by 0.38, the FM ratio by 0.5 and the third oscillator's position by 0.12, while wave and
    // third source alternate. Index 11 sets tape mix 0.33 and the others set it to 0, which
    // differs from the caller's 0.91 and so is checked too.
    return {6,
            index,
            78,
            {CHANGE(p.amp.attack, attack),
             CHANGE(p.amp.release, release),
             CHANGE(p.reverbMix, 0.29),
             CHANGE(p.osc[0].source, OscSource::Analog),
             CHANGE(p.osc[0].wave, wave),
             CHANGE(p.osc[0].level, 0.45),
             CHANGE(p.osc[0].unison, 2),
             CHANGE(p.osc[0].stereo, 0.35),
             CHANGE(p.osc[1].source, OscSource::FM),
             CHANGE(p.osc[1].level, 0.24),
             CHANGE(p.osc[1].ratio, ratio),
             CHANGE(p.osc[1].depth, 1.8),
             CHANGE(p.osc[2].source, third),
             CHANGE(p.osc[2].level, 0.45),
             CHANGE(p.osc[2].position, position),
             CHANGE(p.osc[2].scan, 0.11),
             CHANGE(p.osc[2].grainSize, 0.13),
             CHANGE(p.osc[2].grainSpray, 0.28),
             CHANGE(p.osc[2].stereo, 0.65),
             CHANGE(e.mix, tapeMix)}};
}

// Built once on first call; genre sounds of category 5 come first with indices 0 to 15, then new
// sounds of category 6 with 0 to 17, the order the first test checks row by row. An empty change
// list means the entry must equal its sanitized base exactly, tape included.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        {5, 0, 60, {AMP(0.003, 0.19, 0.12, 0.16)}},
        {5, 1, 13, {}},
        {5,
         2,
         17,
         {CHANGE(p.osc[0].unison, 3), CHANGE(p.osc[0].unisonDetune, 22), CHANGE(p.osc[0].stereo, 0.7)}},
        {5, 3, 59, {CHANGE(p.drive, 0.35), CHANGE(p.filterType, 1)}},
        {5, 4, 24, {}},
        {5, 5, 58, {CHANGE(e.mix, 0.65), CHANGE(e.tone, 0.32), CHANGE(e.wow, 0.4), CHANGE(e.hiss, 0.12)}},
        {5, 6, 16, {}},
        {5, 7, 57, {}},
        {5, 8, 18, {}},
        {5, 9, 49, {}},
        {5, 10, 87, {CHANGE(p.amp.release, 2.5), CHANGE(p.reverbMix, 0.48)}},
        {5, 11, 78, {CHANGE(p.amp.attack, 0.8), CHANGE(p.amp.release, 2), CHANGE(p.reverbMix, 0.42)}},
        {5, 12, 47, {}},
        {5, 13, 82, {CHANGE(p.delayFeedback, 0.58), CHANGE(p.delayMix, 0.42), CHANGE(e.mix, 0.45)}},
        {5, 14, 73, {}},
        {5,
         15,
         84,
         {CHANGE(p.osc[1].source, OscSource::FM), CHANGE(p.osc[1].level, 0.26), CHANGE(p.osc[1].ratio, 2.75),
          CHANGE(p.osc[1].depth, 2.5), CHANGE(p.osc[2].source, OscSource::Wavetable),
          CHANGE(p.osc[2].level, 0.2), CHANGE(p.osc[2].scan, 0.18)}},

        {6,
         0,
         24,
         {CHANGE(p.cutoff, 350), CHANGE(p.voiceMode, vora::VoiceMode::Legato), CHANGE(p.glide, 0.07),
          CHANGE(p.subLevel, 0.45), CHANGE(p.filterType, 1)}},
        {6,
         1,
         18,
         {CHANGE(p.lfoRate, 1.35), CHANGE(p.delayMix, 0.22), CHANGE(p.osc[0].pwm, 0.28),
          CHANGE(p.osc[0].unison, 3), CHANGE(p.osc[0].stereo, 0.62)}},
        {6,
         2,
         58,
         {CHANGE(p.chorus, 0.35), AMP(0.004, 0.6, 0.24, 0.7), CHANGE(p.osc[0].ratio, 1.25),
          CHANGE(p.osc[0].depth, 1.6)}},
        {6,
         3,
         56,
         {CHANGE(p.reverbMix, 0.39), CHANGE(p.osc[0].algorithm, 4), CHANGE(p.osc[0].ratio, 3.5),
          CHANGE(p.osc[0].feedback, 0.22)}},
        {6,
         4,
         64,
         {CHANGE(p.amp.attack, 0.75), CHANGE(p.reverbMix, 0.44), CHANGE(p.osc[0].scan, 0.48),
          CHANGE(p.osc[0].wtBend, 0.4)}},
        {6,
         5,
         69,
         {CHANGE(p.cutoff, 670), CHANGE(p.filterEnv, 2.8), CHANGE(p.osc[0].warpMode, 2),
          CHANGE(p.osc[0].warp, 0.32)}},
        {6,
         6,
         87,
         {CHANGE(p.reverbMix, 0.38), CHANGE(p.osc[0].grainSize, 0.15), CHANGE(p.osc[0].grainSpray, 0.44),
          CHANGE(p.osc[0].stereo, 0.85), CHANGE(e.mix, 0.52)}},
        {6,
         7,
         78,
         {CHANGE(p.amp.attack, 0.42), CHANGE(p.reverbMix, 0.35), CHANGE(p.osc[0].unison, 2),
          CHANGE(p.osc[1].ratio, 2.75), CHANGE(p.osc[2].wtBend, -0.4)}},
        layered(8, 0.05f, 0.8f, Wave::Saw, 1.5f, OscSource::Wavetable, 0.12f, 0),
        layered(9, 0.21f, 1.18f, Wave::Triangle, 2.0f, OscSource::Granular, 0.24f, 0),
        layered(10, 0.37f, 1.56f, Wave::Saw, 2.5f, OscSource::Wavetable, 0.36f, 0),
        layered(11, 0.53f, 1.94f, Wave::Triangle, 3.0f, OscSource::Granular, 0.48f, 0.33f),
        {6,
         12,
         13,
         {CHANGE(p.cutoff, 280), AMP(0.003, 0.18, 0.25, 0.12), CHANGE(p.drive, 0.23),
          CHANGE(p.delayMix, 0.15)}},
        {6,
         13,
         57,
         {CHANGE(p.chorus, 0.38), AMP(0.006, 0.8, 0.25, 0.85), CHANGE(p.reverbMix, 0.27),
          CHANGE(p.osc[0].ratio, 2.5), CHANGE(p.osc[0].depth, 2.3)}},
        {6,
         14,
         65,
         {AMP(0.003, 0.32, 0.12, 0.28), CHANGE(p.delayMix, 0.24), CHANGE(p.osc[0].position, 0.37),
          CHANGE(p.osc[0].scan, 0.34), CHANGE(p.osc[0].wtBend, 0.28)}},
        {6,
         15,
         82,
         {CHANGE(p.amp.attack, 0.34), CHANGE(p.reverbMix, 0.38), CHANGE(p.osc[0].grainSize, 0.19),
          CHANGE(p.osc[0].grainSpray, 0.55), CHANGE(p.osc[0].grainReverse, 1),
          CHANGE(p.osc[0].stereo, 0.78)}},
        {6,
         16,
         77,
         {CHANGE(p.chorus, 0.31), AMP(0.025, 0.42, 0.58, 0.7), CHANGE(p.osc[0].unison, 2),
          CHANGE(p.osc[1].ratio, 1.75), CHANGE(p.osc[2].position, 0.68), CHANGE(p.osc[2].scan, 0.27)}},
        {6,
         17,
         80,
         {AMP(0.52, 0.55, 0.76, 1.4), CHANGE(p.reverbMix, 0.32), CHANGE(p.osc[0].grainSize, 0.11),
          CHANGE(p.osc[1].source, OscSource::Analog), CHANGE(p.osc[1].wave, Wave::Triangle),
          CHANGE(p.osc[1].level, 0.3), CHANGE(p.osc[2].source, OscSource::Wavetable),
          CHANGE(p.osc[2].level, 0.26), CHANGE(p.osc[2].position, 0.42), CHANGE(e.mix, 0.26)}},
    };
    return table;
}

// Exact equality over all six tape fields, so any write to a field shows.
bool sameTape(const TapeSettings& a, const TapeSettings& b) {
    return a.mix == b.mix && a.saturation == b.saturation && a.tone == b.tone && a.wow == b.wow &&
           a.flutter == b.flutter && a.hiss == b.hiss;
}

// Tape settings no entry would choose, so that every field an entry leaves alone is visible.
constexpr TapeSettings callerTape{0.91f, 0.92f, 0.93f, 0.94f, 0.95f, 0.96f};

// For each row, the built sound must carry every listed value, and once those fields are copied
// across it must equal the sanitized base with the caller's tape everywhere else.
TEST(SoundLibrary, EveryGenreAndNewSoundIsItsBaseWithExactlyItsChanges) {
    // The table covers both categories completely and in order.
    ASSERT_EQ(entries().size(), genrePresets.size() + newSoundNames.size());
    for (std::size_t row = 0; row < entries().size(); ++row) {
        const Entry& entry = entries()[row];
        SCOPED_TRACE("category " + std::to_string(entry.category) + " index " + std::to_string(entry.index));
        // Row position alone decides the expected category and index, so a row out of order or
        // missing fails here before its sound is compared.
        const bool genre = row < genrePresets.size();
        EXPECT_EQ(entry.category, genre ? genreCategory : newSoundCategory);
        EXPECT_EQ(entry.index, static_cast<int>(genre ? row : row - genrePresets.size()));
        EXPECT_EQ(genre ? genrePresets[entry.index].base : newSoundBases[entry.index], entry.base);

        // The tape starts at callerTape so that an entry leaving tape alone can be told from one
        // setting it to a default.
        Sound got{{}, callerTape};
        got.p = librarySound(entry.category, entry.index, got.e);
        Sound expected{vora::sanitize(factoryPreset(entry.base)), callerTape};
        for (const Change& change : entry.changes) {
            SCOPED_TRACE(change.field);
            EXPECT_FLOAT_EQ(change.get(got), change.expected);
            // The copy happens even when the check above fails, so a wrong listed value is
            // reported once and not again by the whole-sound comparison.
            change.take(expected, got);
        }
        EXPECT_TRUE(got.p == expected.p) << "a field outside the listed changes differs from the base sound";
        EXPECT_TRUE(sameTape(got.e, expected.e)) << "a tape field outside the listed changes was touched";
    }
}

// Categories below the genre category split the factory bank into consecutive runs: each starts
// where the previous ended, builds exactly the sanitized factory sound without touching the tape,
// carries its factory name, and together they cover every factory sound.
TEST(SoundLibrary, FactoryCategoriesWalkTheBankInOrder) {
    int next = 0;
    for (int category = 0; category < genreCategory; ++category) {
        const SoundCategory& c = soundCategories[category];
        EXPECT_EQ(c.first, next);
        for (int index = 0; index < c.count; ++index, ++next) {
            SCOPED_TRACE("factory sound " + std::to_string(next));
            TapeSettings tape = callerTape;
            EXPECT_TRUE(librarySound(category, index, tape) == vora::sanitize(factoryPreset(next)));
            EXPECT_TRUE(sameTape(tape, callerTape));
            EXPECT_STREQ(librarySoundName(category, index), factoryName(next));
        }
    }
    EXPECT_EQ(next, vora::qel::factorySoundCount);
}

// Out-of-range selections clamp instead of failing: an index past the end gives the category's
// last sound, a negative index its first, and a category below 0 or above 6 gives the first or
// last category. The {0, 56} row shows category 0 holds 56 sounds.
TEST(SoundLibrary, NamesHoldTheSelectionIntoRange) {
    const struct {
        int category;
        int index;
        std::string name;
    } cases[] = {
        {0, 0, factoryName(0)},        {4, 7, factoryName(87)},      {3, 0, "Zanto Stack"},
        {0, 56, factoryName(55)}, // past the category's end: its last sound, never the next category's
        {-1, 3, factoryName(3)},       {5, 0, "HOUSE - ORGAN STAB"}, {5, 15, "EXPERIMENTAL - GRAIN FM"},
        {5, -1, "HOUSE - ORGAN STAB"}, {6, 0, "NIGHT DRIVE SUB"},    {6, 11, "ZANTO CINEMA"},
        {6, 18, "LANTERN BLOOM"},      {7, 0, "NIGHT DRIVE SUB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("category " + std::to_string(c.category) + " index " + std::to_string(c.index));
        EXPECT_EQ(librarySoundName(c.category, c.index), c.name);
    }
    // An out-of-range selection also builds the sound it names.
    TapeSettings a, b;
    // Index 99 clamps to 17, the last new sound, in the built sound as well as the name.
    EXPECT_TRUE(librarySound(6, 99, a) == librarySound(6, 17, b));
}

// Categories step modulo seven after an out-of-range category is clamped: 2 − 9 = −7 wraps to 0, 3
// + 14 = 17 wraps to 3, and 9 clamps to 6 before +1 wraps to 0.
TEST(SoundLibrary, StepsWrap) {
    const struct {
        int category;
        int d;
        int expected;
    } categorySteps[] = {{0, 1, 1}, {6, 1, 0}, {0, -1, 6}, {3, 14, 3}, {2, -9, 0}, {-3, 0, 0}, {9, 1, 0}};
    for (const auto& c : categorySteps) {
        SCOPED_TRACE("category " + std::to_string(c.category) + " step " + std::to_string(c.d));
        EXPECT_EQ(libraryCategoryStep(c.category, c.d), c.expected);
    }
    // Sounds step modulo their category's size after clamping: category 0 holds 56, so 0 − 57
    // wraps to 55; category 6 holds 18, so 0 − 1 gives 17; index 100 clamps to the last sound
    // before +1 wraps to 0.
    const struct {
        int category;
        int index;
        int d;
        int expected;
    } soundSteps[] = {
        {0, 55, 1, 0}, {0, 0, -1, 55}, {0, 0, -57, 55}, {1, 3, 2, 5},   {4, 7, 9, 0},
        {5, 15, 1, 0}, {6, 17, 1, 0},  {6, 0, -1, 17},  {1, 100, 1, 0}, {9, 0, -1, 17},
    };
    for (const auto& c : soundSteps) {
        SCOPED_TRACE("category " + std::to_string(c.category) + " index " + std::to_string(c.index) +
                     " step " + std::to_string(c.d));
        EXPECT_EQ(librarySoundStep(c.category, c.index, c.d), c.expected);
    }
}

} // namespace
