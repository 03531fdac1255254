// Effects: bypass, drive law, ping-pong delay timing and feedback, delay-time glide, the comb
// lengths of the reverb and bounded output.
#include <vora/dsp.h>
#include <vora/effects.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vora {
namespace {

// 44100 Hz makes the default 11025-sample delay exactly 0.25 s.
constexpr float rate = 44100;

struct Settings {
    float drive = 0;
    float time = 0.25f;
    float feedback = 0;
    float wet = 0.1f;
    float reverb = 0;
    float decay = 0.76f;
    float damping = 0.65f;
    float driveBlend = 0;
};

class EffectsTest : public ::testing::Test {
  protected:
    // Too large for comfort on a stack (about 420 KB), as it is in the engine.
    std::unique_ptr<Effects> fx = std::make_unique<Effects>();
    Settings s;

    std::pair<float, float> tick(float l, float r) {
        fx->tick(l, r, s.drive, s.time, s.feedback, s.wet, s.reverb, rate, s.decay, s.damping, s.driveBlend);
        return {l, r};
    }
    // Plays an impulse on the left, then silence; returns both channels.
    std::vector<std::pair<float, float>> impulse(int samples) {
        std::vector<std::pair<float, float>> out;
        out.push_back(tick(1, 0));
        for (int i = 1; i < samples; ++i) out.push_back(tick(0, 0));
        return out;
    }
    void settle(int samples) {
        for (int i = 0; i < samples; ++i) tick(0, 0);
    }
};

std::vector<float> noise(std::size_t n, float scale) {
    std::vector<float> out(n);
    std::uint32_t state = 0x2545f491u;
    for (float& x : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        x = scale * (static_cast<float>(state) / 2147483648.0f - 1.0f);
    }
    return out;
}

TEST_F(EffectsTest, BypassPassesFramesUnchangedAndFreezesTheTail) {
    // Two chains with the same echo in flight; one is bypassed for a while in between.
    auto other = std::make_unique<Effects>();
    s.feedback = 0.5f;
    s.wet = 0.5f;
    s.reverb = 0.4f;
    const auto input = noise(3000, 0.5f);
    std::vector<float> withPause, straight;
    for (int i = 0; i < 1000; ++i) {
        tick(input[i], -input[i]);
        float l = input[i], r = -input[i];
        other->tick(l, r, s.drive, s.time, s.feedback, s.wet, s.reverb, rate, s.decay, s.damping,
                    s.driveBlend);
    }

    const Settings on = s;
    s.wet = 0;
    s.reverb = 0;
    s.time = 0.5f; // a new time must not glide while bypassed
    const float delayBefore = fx->delaySamples();
    for (float x : noise(5000, 0.8f)) {
        const auto [l, r] = tick(x, 0.5f * x);
        ASSERT_EQ(l, x);
        ASSERT_EQ(r, 0.5f * x);
    }
    EXPECT_EQ(fx->delaySamples(), delayBefore);

    s = on;
    for (int i = 1000; i < 3000; ++i) {
        const auto [l, r] = tick(input[i], -input[i]);
        float ol = input[i], orr = -input[i];
        other->tick(ol, orr, s.drive, s.time, s.feedback, s.wet, s.reverb, rate, s.decay, s.damping,
                    s.driveBlend);
        ASSERT_EQ(l, ol) << i;
        ASSERT_EQ(r, orr) << i;
    }
}

// On the first frame the delay and reverb are still empty, so the output is tanh of the driven
// input alone.
TEST_F(EffectsTest, DriveLaw) {
    struct Case {
        float drive;
        float blend;
        float x;
    };
    const Case cases[] = {{0, 1, 0.5f}, {0, 1, -2},          {0, 0.5f, 2}, {0, 0, 3},
                          {1, 1, 0.3f}, {0.5f, 0.7f, -0.8f}, {4, 1, 0.3f}, {-1, 1, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("drive " + std::to_string(c.drive) + " blend " + std::to_string(c.blend) + " x " +
                     std::to_string(c.x));
        fx = std::make_unique<Effects>();
        s.drive = c.drive;
        s.driveBlend = c.blend;
        const float g = 1 + 6 * std::min(std::max(c.drive, 0.0f), 1.0f);
        const float driven = c.x + (std::tanh(g * c.x) / std::sqrt(g) - c.x) * c.blend;
        const auto [l, r] = tick(c.x, -c.x);
        EXPECT_NEAR(l, std::tanh(driven), 1e-6f);
        EXPECT_NEAR(r, -std::tanh(driven), 1e-6f);
    }
}

// Echo heights are read back through the output tanh: tap = atanh(out) / wet.
float echo(float out, float wet) { return std::atanh(out) / wet; }

TEST_F(EffectsTest, PingPongEchoesAlternateAndHalve) {
    s.feedback = 0.5f;
    const auto out = impulse(33076);
    const int d = 11025;
    EXPECT_NEAR(echo(out[d].first, s.wet), 1, 1e-4f) << "first echo on the left";
    EXPECT_NEAR(out[d].second, 0, 1e-6f);
    EXPECT_NEAR(echo(out[2 * d].second, s.wet), 0.5f, 1e-4f) << "second on the right";
    EXPECT_NEAR(out[2 * d].first, 0, 1e-6f);
    EXPECT_NEAR(echo(out[3 * d].first, s.wet), 0.25f, 1e-4f) << "third on the left again";
    EXPECT_NEAR(out[3 * d].second, 0, 1e-6f);
    for (int i = 1; i < d; ++i) ASSERT_NEAR(out[i].first, 0, 1e-6f) << i;
}

TEST_F(EffectsTest, FeedbackIsLimited) {
    struct Case {
        float feedback;
        float used;
    };
    for (const Case& c : {Case{0.95f, 0.85f}, Case{0.85f, 0.85f}, Case{0.3f, 0.3f}, Case{-0.5f, 0}}) {
        SCOPED_TRACE("feedback " + std::to_string(c.feedback));
        fx = std::make_unique<Effects>();
        s.feedback = c.feedback;
        const auto out = impulse(22051);
        EXPECT_NEAR(echo(out[22050].second, s.wet), c.used, 1e-4f);
    }
}

TEST_F(EffectsTest, DelayTimeLimits) {
    struct Case {
        float time;
        int delay; // samples
    };
    for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{2, 44098}, Case{0.5f, 22050}}) {
        SCOPED_TRACE("time " + std::to_string(c.time));
        fx = std::make_unique<Effects>();
        s.time = c.time;
        settle(200000); // let the glide arrive
        EXPECT_NEAR(fx->delaySamples(), static_cast<float>(c.delay), 0.01f);
        const auto out = impulse(c.delay + 2);
        EXPECT_NEAR(echo(out[c.delay].first, s.wet), 1, 2e-3f);
        EXPECT_NEAR(out[c.delay - 1].first, c.delay == 1 ? std::tanh(1.0f) : 0, 1e-3f);
        EXPECT_NEAR(out[c.delay + 1].first, 0, 1e-3f);
    }
}

TEST_F(EffectsTest, DelayTimeGlidesAboutTwoThirdsIn2000Samples) {
    EXPECT_EQ(fx->delaySamples(), 11025);
    s.time = 0.5f;
    settle(2000);
    const float moved = (fx->delaySamples() - 11025) / 11025;
    EXPECT_NEAR(moved, 1 - std::exp(-1.0f), 0.01f);
}

// An impulse into each channel comes back from the four combs at their fixed lengths.
TEST_F(EffectsTest, ReverbCombsAnswerAtTheirLengths) {
    s.wet = 0;
    s.reverb = 0.5f;
    std::vector<std::pair<float, float>> out;
    out.push_back(tick(1, 1));
    for (int i = 1; i <= 2100; ++i) out.push_back(tick(0, 0));
    const std::vector<int> left{1557, 1617, 1783, 1999}, right{1580, 1640, 1806, 2022};
    const float combEcho = std::tanh(0.2f * s.reverb);
    for (int i = 1; i <= 2100; ++i) {
        const bool inLeft = std::find(left.begin(), left.end(), i) != left.end();
        const bool inRight = std::find(right.begin(), right.end(), i) != right.end();
        ASSERT_NEAR(out[i].first, inLeft ? combEcho : 0, 1e-6f) << i;
        ASSERT_NEAR(out[i].second, inRight ? combEcho : 0, 1e-6f) << i;
    }
}

TEST_F(EffectsTest, LoudInputStaysBoundedAndFinite) {
    s = Settings{1, 0.02f, 0.85f, 0.7f, 0.65f, 0.92f, 0, 1};
    const auto input = noise(100000, 20);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto [l, r] = tick(input[i], input[(i * 7) % input.size()]);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        ASSERT_LE(std::fabs(l), 1);
        ASSERT_LE(std::fabs(r), 1);
    }
}

TEST_F(EffectsTest, ResetSilencesTailsButKeepsDelayTime) {
    s.feedback = 0.8f;
    s.reverb = 0.6f;
    s.time = 0.1f;
    for (float x : noise(20000, 0.7f)) tick(x, x);
    const float delay = fx->delaySamples();
    fx->reset();
    EXPECT_EQ(fx->delaySamples(), delay);
    for (int i = 0; i < 50000; ++i) {
        const auto [l, r] = tick(0, 0);
        ASSERT_NEAR(l, 0, 1e-12f) << i;
        ASSERT_NEAR(r, 0, 1e-12f) << i;
    }
}

// Before the first echo and comb return the output is the soft clip of the input alone, so it
// must be fastTanh of it to the bit: small and large magnitudes, both signs, the edges of the
// clip's formulas and past its end.
TEST_F(EffectsTest, OutputClipIsTheFastTanhToTheBit) {
    s.reverb = 0.3f;
    std::vector<float> input{0.1f, -0.1249f, 0.125f, -0.3f, 2.5f, -8.9f, 9.0f, -40.0f, 1e30f};
    for (float x : noise(900, 12)) input.push_back(x);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto [l, r] = tick(input[i], -input[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(fastTanh(input[i]))) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(fastTanh(-input[i]))) << i;
    }
}

// A block processed at once gives what ticking its frames one by one gives, to the bit, for
// block lengths that split the effect's internal stretches unevenly.
TEST(EffectsBlock, ProcessingABlockEqualsTickingItsFrames) {
    struct Case {
        const char* name;
        Settings s;
    };
    const Case cases[] = {
        {"drive alone", Settings{0.7f, 0.25f, 0, 0, 0, 0.76f, 0.65f, 1}},
        {"delay with feedback", Settings{0, 0.01f, 0.8f, 0.6f, 0, 0.76f, 0.65f, 0}},
        {"everything", Settings{0.4f, 0.003f, 0.5f, 0.4f, 0.5f, 0.9f, 0.3f, 0.6f}},
    };
    const auto input = noise(2 * 6000, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto framewise = std::make_unique<Effects>();
        auto blockwise = std::make_unique<Effects>();
        std::vector<float> a = input, b = input;
        for (std::size_t f = 0; f < a.size() / 2; ++f) {
            framewise->tick(a[2 * f], a[2 * f + 1], c.s.drive, c.s.time, c.s.feedback, c.s.wet, c.s.reverb,
                            rate, c.s.decay, c.s.damping, c.s.driveBlend);
        }
        std::size_t length = 1;
        for (std::size_t done = 0; done < b.size() / 2;) {
            const std::size_t n = std::min(length, b.size() / 2 - done);
            blockwise->process(b.data() + 2 * done, n, c.s.drive, c.s.time, c.s.feedback, c.s.wet, c.s.reverb,
                               rate, c.s.decay, c.s.damping, c.s.driveBlend);
            done += n;
            length = length * 7 % 301 + 1; // 1, 8, 57, 100, ...
        }
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << i;
    }
}

} // namespace
} // namespace vora
