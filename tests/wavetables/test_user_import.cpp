/*
 * Exercises the path from raw audio to a user table: choosing a framing method, detecting the
 * period, cutting cycles and normalising. Synthetic tones with known periods and seeded noise
 * stand in for recordings, so frame counts and periods can be worked out by hand. Results are
 * mostly judged through harmonicsOfFrame, where entry 0 is the fundamental, and through allFinite.
 * A refused import shows up as a table with no frames.
 */
#include "engine/wavetables/FrameTools.h"
#include "engine/wavetables/PeriodDetector.h"
#include "engine/wavetables/UserTableImport.h"

#include <gtest/gtest.h>
#include <SignalMeasure.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Phase starts at zero, so sample 0 is itself a rising zero crossing. One cycle lasts rate /
// frequency samples.
std::vector<float> tone(double frequency, double rate, size_t n, float amplitude = 0.8f)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / rate));
    return x;
}

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = u(rng);
    return x;
}

// Also true for a table without frames, so callers check the frame count separately.
bool allFinite(const tx::UserTable& t)
{
    for (const auto& f : t.frames)
        if (f.size() != 2048u || measure::hasNonFiniteOrDenormal(f))
            return false;
    return true;
}

TEST(UserImport, ChoosesItsMethodBySampleCountAndHint)
{
    struct Case
    {
        const char* what;
        size_t samples;
        int hint;
        size_t frames;
    };
    // Without a usable hint, an exact multiple of 2048 up to 256 frames is split as it stands,
    // fewer than 4096 samples become one cycle, and other lengths are pitch tracked into 64
    // frames. A usable hint divides the samples instead: 1800 / 600 = 3 frames, while 300 frames'
    // worth is cut to 256.
    const Case cases[] = {
        {"256 whole frames", 2048 * 256, 0, 256},
        {"257 whole frames go to pitch tracking", 2048 * 257, 0, 64},
        {"two whole frames", 4096, 0, 2},
        {"just below two frames is one cycle", 4095, 0, 1},
        {"just above is pitch tracked", 4097, 0, 64},
        {"a hint above the count is ignored", 4096, 5000, 2},
        {"a hint frames the samples", 1800, 600, 3},
        {"a negative hint is ignored", 4096, -3, 2},
        {"a hint of 2048 on 300 frames is capped", 2048 * 300, 2048, 256},
    };
    for (const auto& c : cases)
    {
        const auto x = tone(441.0, 44100.0, c.samples);
        const auto t = tx::userTableFromAudio("t", x, 44100.0, c.hint);
        EXPECT_EQ(t.frames.size(), c.frames) << c.what;
        EXPECT_EQ(t.name, "t");
        EXPECT_TRUE(allFinite(t)) << c.what;
    }
}

TEST(UserImport, WholeFramesAreCopiedUnchangedUpToNormalisation)
{
    std::vector<float> x;
    for (int f = 1; f <= 3; ++f)
    {
        // Frame f holds harmonics 1 to f at equal strength, so the three frames differ and a
        // swapped or shifted copy would be noticed.
        auto frame = tx::frameFromHarmonics(std::vector<float>(size_t(f), 0.5f));
        x.insert(x.end(), frame.begin(), frame.end());
    }
    const auto t = tx::userTableFromAudio("t", x, 48000.0, 0);
    ASSERT_EQ(t.frames.size(), 3u);
    // One factor, read from the first frame, must fit all three; scaling frames separately would
    // fail here. Sample 512 is the peak of the first frame's sine, which keeps the divisor well
    // away from zero.
    const float scale = t.frames[0][512] / x[512];
    for (size_t f = 0; f < 3; ++f)
        for (size_t i = 0; i < 2048; i += 37)
            ASSERT_NEAR(t.frames[f][i], x[f * 2048 + i] * scale, 1e-5f);
}

TEST(UserImport, PitchTrackingCutsOneCycleAtARisingZeroCrossing)
{
    for (double rate : {44100.0, 192000.0})
    {
        // One and a half seconds gives 66150 or 288000 samples. Neither is a multiple of 2048, so
        // the import goes to pitch tracking and not to whole frames.
        const auto x = tone(440.0, rate, size_t(rate * 1.5));
        const auto t = tx::userTableFromAudio("t", x, rate, 0);
        ASSERT_EQ(t.frames.size(), 64u) << rate;
        for (const auto& frame : t.frames)
        {
            // With two cycles in a frame the energy would move from h[0] to h[1].
            const auto h = tx::harmonicsOfFrame(frame, 4);
            ASSERT_GT(h[0], 0.9f) << "each frame is one cycle of the tone at " << rate;
            ASSERT_LT(h[1], 0.02f);
            // One sample of a 100-sample cycle is 0.063 of phase.
            ASSERT_LT(std::abs(frame[0]), 0.07f) << "starts at a zero crossing";
            // Sample 100 is 100 / 2048 of a cycle, where a unit sine is about 0.3, so the start
            // error allowed above cannot turn its sign.
            ASSERT_GT(frame[100], 0.0f) << "and rises";
        }
    }
}

TEST(UserImport, DetectPeriodOfSteadyTones)
{
    struct Case
    {
        double frequency, rate;
    };
    for (const Case c : {Case{440.0, 44100.0}, Case{100.0, 48000.0}, Case{1500.0, 96000.0}, Case{55.0, 192000.0}})
    {
        // The 60 ms window must hold several cycles of the lowest tone: at 192 kHz it is 11520
        // samples, and a 55 Hz cycle takes about 3491.
        const int n = int(c.rate * 0.06);
        const auto x = tone(c.frequency, c.rate, size_t(n));
        EXPECT_NEAR(tx::detectPeriod(x.data(), n, c.rate), c.rate / c.frequency, 0.02 * c.rate / c.frequency)
            << c.frequency << " Hz at " << c.rate;
    }
}

// Everything that must not become a table, and the edges of the period search.
TEST(UserImport, EdgeCasesAreRefusedOrBounded)
{
    const std::vector<float> silence(44100, 0.0f);
    EXPECT_EQ(tx::detectPeriod(silence.data(), 2646, 44100.0), 0.0);
    EXPECT_TRUE(tx::userTableFromAudio("s", silence, 44100.0, 0).frames.empty()) << "silence is refused";
    EXPECT_TRUE(tx::userTableFromAudio("s", std::vector<float>(2048, 0.0f), 44100.0, 0).frames.empty());
    EXPECT_TRUE(tx::userTableFromAudio("s", std::vector<float>(1000, 0.5f), 44100.0, 0).frames.empty())
        << "a constant is silence once its DC is gone";

    const auto x = tone(440.0, 44100.0, 8192);
    EXPECT_TRUE(tx::userTableFromAudio("h", x, 44100.0, 1).frames.empty()) << "a hint of 1 is refused";
    EXPECT_TRUE(tx::userTableFromFrames("h", x, 1).frames.empty());
    EXPECT_TRUE(tx::userTableFromFrames("h", x, 0).frames.empty());
    EXPECT_TRUE(tx::userTableFromFrames("h", x, -4).frames.empty());
    EXPECT_TRUE(tx::userTableFromAudio("e", {}, 44100.0, 0).frames.empty());
    EXPECT_TRUE(tx::userTableFromAudio("e", {}, 44100.0, 2048).frames.empty());

    // The samples are a good tone, so the rate alone has to cause the refusal.
    for (double rate : {0.0, -44100.0, double(NAN), double(INFINITY)})
    {
        EXPECT_EQ(tx::detectPeriod(x.data(), 2646, rate), 0.0) << rate;
        EXPECT_TRUE(tx::userTableFromSample("r", x, rate, 64).frames.empty()) << rate;
    }

    // A window of fewer than 50 samples at 44.1 kHz cannot hold the search range.
    EXPECT_EQ(tx::detectPeriod(x.data(), 49, 44100.0), 0.0);
    // A length of 100 is enough for the search, so the null pointer alone must give 0.
    EXPECT_EQ(tx::detectPeriod(nullptr, 100, 44100.0), 0.0);

    // A period longer than the search allows (20 Hz) gives none or one inside the range.
    const auto slow = tone(20.0, 44100.0, 2646);
    // A 20 Hz cycle is 2205 samples at this rate, beyond the 1260 accepted below.
    const double t = tx::detectPeriod(slow.data(), 2646, 44100.0);
    EXPECT_TRUE(t == 0.0 || (t >= 22.0 && t <= 1260.0)) << t;
    // A tone too low to track is still imported, in contrast to silence.
    const auto slowTable = tx::userTableFromAudio("slow", tone(20.0, 44100.0, 44100), 44100.0, 0);
    EXPECT_EQ(slowTable.frames.size(), 64u);
    EXPECT_TRUE(allFinite(slowTable));

    // Frame counts are capped.
    EXPECT_EQ(tx::userTableFromSample("c", tone(440.0, 44100.0, 44100), 44100.0, 1000).frames.size(), 256u);
    // A request for 0 frames is raised to 1.
    EXPECT_EQ(tx::userTableFromSample("c", tone(440.0, 44100.0, 44100), 44100.0, 0).frames.size(), 1u);
    // 600 samples in frames of 2 would make 300.
    EXPECT_EQ(tx::userTableFromFrames("c", tone(440.0, 44100.0, 600), 2).frames.size(), 256u);
}

TEST(UserImport, NonFiniteSamplesNeverReachATable)
{
    auto x = tone(440.0, 44100.0, 20000);
    // The step is odd, so the index alternates between even and odd and both infinities and NaNs
    // are planted, 21 bad samples in all.
    for (size_t i = 0; i < x.size(); i += 997)
        x[i] = (i % 2) ? NAN : INFINITY;
    // Hint 0 leads to pitch tracking, as 20000 is not a multiple of 2048; the other two take the
    // hinted framing.
    for (int hint : {0, 600, 2048})
    {
        const auto t = tx::userTableFromAudio("n", x, 44100.0, hint);
        EXPECT_FALSE(t.frames.empty()) << hint;
        EXPECT_TRUE(allFinite(t)) << hint;
    }
    const auto cycle = tx::userTableFromAudio("n", std::vector<float>(300, NAN), 44100.0, 0);
    EXPECT_TRUE(cycle.frames.empty()) << "all non-finite is silence";
}

TEST(UserImport, PeriodAlwaysStaysInsideTheSearchRange)
{
    // Tones across and beyond the range, noise, clicks and a tone above 2 kHz whose dips lie
    // at the bottom of the range: none may yield a period that empties a cycle or reaches
    // beyond the window.
    const double rate = 44100.0;
    const int n = 2646;
    std::vector<std::vector<float>> signals;
    for (double f = 25.0; f < 20000.0; f *= 1.37)
        signals.push_back(tone(f, rate, size_t(n)));
    for (unsigned seed = 1; seed <= 5; ++seed)
        signals.push_back(noise(size_t(n), seed));
    // Clicks 21 samples apart repeat just below the shortest accepted period of 22, so the
    // detector must answer with something longer or with 0.
    std::vector<float> clicks(size_t(n), 0.0f);
    for (int i = 0; i < n; i += 21)
        clicks[size_t(i)] = 1.0f;
    signals.push_back(clicks);
    for (const auto& s : signals)
    {
        const double t = tx::detectPeriod(s.data(), n, rate);
        ASSERT_TRUE(std::isfinite(t));
        // The upper bound is half the window, 1323 samples, so that two cycles fit in it.
        ASSERT_TRUE(t == 0.0 || (t >= 22.0 && t <= n / 2)) << t;
    }
}

TEST(UserImport, LeadingSilenceIsSkipped)
{
    // Together with the tone this makes 50000 samples, again not a multiple of 2048, so pitch
    // tracking runs. A frame cut from the silent lead would fail the fundamental check below.
    std::vector<float> x(20000, 0.0f);
    const auto t = tone(300.0, 44100.0, 30000);
    x.insert(x.end(), t.begin(), t.end());
    const auto table = tx::userTableFromAudio("l", x, 44100.0, 0);
    ASSERT_EQ(table.frames.size(), 64u);
    for (const auto& frame : table.frames)
        ASSERT_GT(tx::harmonicsOfFrame(frame, 1)[0], 0.9f);
}

TEST(UserImport, ShortSpanBecomesOneCycle)
{
    // 5000 samples at 96 kHz: the 60 ms window (5760) does not fit, so the whole audible
    // part is one cycle.
    const auto x = tone(19.2, 96000.0, 5000);
    const auto t = tx::userTableFromAudio("s", x, 96000.0, 0);
    ASSERT_EQ(t.frames.size(), 1u);
    EXPECT_TRUE(allFinite(t));
}
} // namespace
