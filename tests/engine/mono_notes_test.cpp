// Held-key memory of Mono and Legato: last-note priority, press counts, pedal latching and the
// full-table rule.
#include <vora/mono_notes.h>

#include <gtest/gtest.h>

namespace vora {
namespace {

// The latest entry as {note, channel}, or {-1, -1} when nothing is held.
std::pair<int, int> latestKey(const MonoNotes& m) {
    const MonoNotes::Note* n = m.latest();
    return n ? std::pair{n->note, n->channel} : std::pair{-1, -1};
}

TEST(MonoNotes, LastPressedKeyWinsAndEarlierKeysReturn) {
    MonoNotes m;
    EXPECT_EQ(m.latest(), nullptr);
    m.press(60, 0, 0.5f);
    m.press(64, 0, 0.6f);
    m.press(67, 0, 0.7f);
    EXPECT_EQ(latestKey(m), std::pair(67, 0));
    EXPECT_FLOAT_EQ(m.latest()->velocity, 0.7f);

    EXPECT_TRUE(m.release(67, 0, false));
    EXPECT_EQ(latestKey(m), std::pair(64, 0));
    // Releasing a key that is not the latest leaves the priority alone.
    EXPECT_TRUE(m.release(60, 0, false));
    EXPECT_EQ(latestKey(m), std::pair(64, 0));
    EXPECT_TRUE(m.release(64, 0, false));
    EXPECT_EQ(m.latest(), nullptr);
}

TEST(MonoNotes, SameNoteOnAnotherChannelIsAnotherKey) {
    MonoNotes m;
    m.press(60, 1, 1);
    m.press(60, 2, 1);
    EXPECT_TRUE(m.release(60, 2, false));
    EXPECT_EQ(latestKey(m), std::pair(60, 1));
    EXPECT_FALSE(m.release(60, 2, false));
    EXPECT_FALSE(m.release(61, 1, false));
    EXPECT_EQ(latestKey(m), std::pair(60, 1));
}

TEST(MonoNotes, RepeatedPressesNeedAsManyReleases) {
    MonoNotes m;
    m.press(60, 0, 0.2f);
    m.press(62, 0, 1);
    m.press(60, 0, 0.9f); // the second press makes the key the latest again, with its velocity
    ASSERT_NE(m.latest(), nullptr);
    EXPECT_EQ(m.latest()->note, 60);
    EXPECT_EQ(m.latest()->presses, 2u);
    EXPECT_FLOAT_EQ(m.latest()->velocity, 0.9f);

    m.release(60, 0, false);
    EXPECT_EQ(latestKey(m), std::pair(60, 0));
    EXPECT_EQ(m.latest()->presses, 1u);
    m.release(60, 0, false);
    EXPECT_EQ(latestKey(m), std::pair(62, 0));
}

TEST(MonoNotes, PressCountSaturates) {
    MonoNotes m;
    for (int i = 0; i < 70000; ++i) m.press(60, 0, 1);
    EXPECT_EQ(m.latest()->presses, 65535u);
}

TEST(MonoNotes, PedalLatchesReleasedKeysUntilPedalUp) {
    MonoNotes m;
    m.press(60, 3, 1);
    m.release(60, 3, true);
    ASSERT_NE(m.latest(), nullptr);
    EXPECT_TRUE(m.latest()->latched);
    EXPECT_EQ(m.latest()->presses, 0u);

    m.press(64, 3, 1);
    m.release(64, 3, true);
    EXPECT_EQ(latestKey(m), std::pair(64, 3));

    // Pressing a latched key again holds it for real.
    m.press(60, 3, 1);
    EXPECT_EQ(latestKey(m), std::pair(60, 3));
    EXPECT_FALSE(m.latest()->latched);
    EXPECT_EQ(m.latest()->presses, 1u);

    // Another channel's pedal does not free this channel's keys.
    m.unlatch(4);
    EXPECT_EQ(latestKey(m), std::pair(60, 3));
    // Pedal up frees the latched 64 but keeps the held 60.
    m.unlatch(3);
    m.release(60, 3, false);
    EXPECT_EQ(m.latest(), nullptr);
}

TEST(MonoNotes, FullTableOverwritesOldestEntry) {
    MonoNotes m;
    for (int note = 0; note < MonoNotes::capacity; ++note) m.press(note, 0, 1);
    m.press(0, 0, 1); // refreshes note 0: note 1 is now the oldest
    m.press(60, 9, 1);

    EXPECT_EQ(latestKey(m), std::pair(60, 9));
    EXPECT_FALSE(m.release(1, 0, false)) << "the oldest entry should have been overwritten";
    EXPECT_EQ(m.latest()->presses, 1u) << "a reused entry starts at one press";
    int inUse = 0;
    for (const auto& n : m.notes()) inUse += n.presses > 0;
    EXPECT_EQ(inUse, MonoNotes::capacity);
    EXPECT_TRUE(m.release(0, 0, false));
    EXPECT_TRUE(m.release(2, 0, false));
}

TEST(MonoNotes, RemoveAndClear) {
    MonoNotes m;
    m.press(60, 1, 1);
    m.press(62, 2, 1);
    m.press(64, 1, 1);
    m.release(64, 1, true);
    m.remove(1);
    EXPECT_EQ(latestKey(m), std::pair(62, 2));
    for (const auto& n : m.notes()) EXPECT_FALSE(n.channel == 1 && (n.presses > 0 || n.latched));

    m.clear();
    EXPECT_EQ(m.latest(), nullptr);
    m.press(70, 0, 1);
    EXPECT_EQ(m.latest()->age, 1u) << "clear restarts the age count";
}

} // namespace
} // namespace vora
