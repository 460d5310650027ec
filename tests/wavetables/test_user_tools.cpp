/*
 * Covers the tools that edit and store user tables: building frames from harmonic amplitudes and
 * reading them back, morphing, smoothing, normalising, resampling, converting to a playable
 * wavetable, and reading a frame size out of WAV bytes. Most inputs come from sineFrame, whose
 * spectrum is known, and results are checked either sample by sample or by turning the frame back
 * into harmonics. Much of the rest feeds in bad counts, lengths and non-finite samples to pin the
 * limits: 2048 samples a frame and 256 frames a table.
 */
#include "engine/wavetables/ClmHint.h"
#include "engine/wavetables/FrameTools.h"
#include "engine/wavetables/UserTable.h"

#include <gtest/gtest.h>
#include <SignalMeasure.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// The harmonic is counted from 1, while the amplitude list is indexed from 0. Passing 0 would
// write outside the vector.
std::vector<float> sineFrame(int harmonic, float amplitude = 1.0f)
{
    std::vector<float> h(size_t(harmonic), 0.0f);
    h[size_t(harmonic - 1)] = amplitude;
    return tx::frameFromHarmonics(h);
}

TEST(UserTools, HarmonicsToFrameAndBackRoundTrip)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> random64(64);
    for (auto& a : random64)
        a = u(rng);
    const std::vector<std::vector<float>> cases = {{1.0f}, {0.0f, 0.5f, 0.0f, 0.25f}, random64};
    for (const auto& amplitudes : cases)
    {
        const auto frame = tx::frameFromHarmonics(amplitudes);
        ASSERT_EQ(frame.size(), 2048u);
        const auto back = tx::harmonicsOfFrame(frame, 64);
        ASSERT_EQ(back.size(), 64u);
        // The read-back asks for 64 harmonics whatever the input's length, so the entries past its
        // end must come back as zero.
        for (size_t k = 0; k < 64; ++k)
            EXPECT_NEAR(back[k], k < amplitudes.size() ? amplitudes[k] : 0.0f, 1e-5f) << "harmonic " << k + 1;
    }
}

TEST(UserTools, FrameFromOneHarmonicIsAFullScaleRisingSine)
{
    const auto frame = sineFrame(1);
    EXPECT_NEAR(frame[0], 0.0f, 1e-6f);
    EXPECT_GT(frame[1], 0.0f);
    EXPECT_NEAR(frame[512], 1.0f, 1e-5f);
    EXPECT_NEAR(frame[1536], -1.0f, 1e-5f);
}

TEST(UserTools, FrameFromHarmonicsIgnoresWhatCannotBePlayed)
{
    EXPECT_EQ(measure::peak(tx::frameFromHarmonics({})), 0.0f);
    // In a 2048-sample frame harmonic 1024 has two samples per cycle, and a sine starting at zero
    // is zero at both of them. It is therefore dropped along with everything tested above it.
    std::vector<float> beyond(1100, 0.0f);
    beyond[1023] = 1.0f; // harmonic 1024
    beyond[1099] = 1.0f;
    EXPECT_EQ(measure::peak(tx::frameFromHarmonics(beyond)), 0.0f);
    // The bad amplitudes are harmonics 1 and 3. The good one between them, harmonic 2, has to
    // survive at index 1.
    const auto withNan = tx::frameFromHarmonics({NAN, 0.5f, INFINITY});
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(withNan));
    EXPECT_NEAR(tx::harmonicsOfFrame(withNan, 3)[1], 0.5f, 1e-5f);
}

TEST(UserTools, HarmonicsOfFrameCountIsBounded)
{
    const auto frame = sineFrame(3);
    EXPECT_TRUE(tx::harmonicsOfFrame(frame, -5).empty());
    // The count is capped at 1024 before anything of the requested size is returned.
    const auto all = tx::harmonicsOfFrame(frame, 1 << 30);
    EXPECT_EQ(all.size(), 1024u);
    EXPECT_EQ(all[1023], 0.0f);
    // A shorter frame is zero-padded, a longer one cut.
    EXPECT_EQ(tx::harmonicsOfFrame(std::vector<float>(10, 1.0f), 4).size(), 4u);
    EXPECT_EQ(tx::harmonicsOfFrame(std::vector<float>(5000, 1.0f), 4).size(), 4u);
}

TEST(UserTools, MorphFillBlendsTheSpectraOfFirstAndLastFrame)
{
    tx::UserTable table;
    table.frames = {sineFrame(1), sineFrame(2, 0.3f), sineFrame(3)};
    // Frame j mixes the outer spectra with t = j / 4. Frame 1 should hold 0.75 of harmonic 1 and
    // 0.25 of harmonic 3, so the ratio tested below is 0.25 / (0.75 + 0.25) = 0.25.
    tx::morphFill(table, 5);
    ASSERT_EQ(table.frames.size(), 5u);
    for (int j = 0; j < 5; ++j)
    {
        const double t = j / 4.0;
        const auto h = tx::harmonicsOfFrame(table.frames[size_t(j)], 4);
        // One peak normalises the table, so compare shapes: harmonic 3 against harmonic 1,
        // and the middle frame of the old table leaves no trace.
        EXPECT_NEAR(h[0] + h[2] > 0 ? h[2] / (h[0] + h[2]) : 0.0, t, 1e-4) << "frame " << j;
        EXPECT_LT(h[1], 1e-5f);
    }
    EXPECT_NEAR(measure::peak(table.frames[0]), 1.0f, 1e-5f);
}

TEST(UserTools, MorphFillCounts)
{
    struct Case
    {
        int requested;
        size_t made;
    };
    // Requests are held between 2 and 256, because a morph needs both a first and a last frame.
    for (const Case c : {Case{1, 2}, Case{2, 2}, Case{64, 64}, Case{1000, 256}, Case{-3, 2}})
    {
        tx::UserTable table;
        table.frames = {sineFrame(1)};
        tx::morphFill(table, c.requested);
        ASSERT_EQ(table.frames.size(), c.made) << c.requested;
        // A one-frame table morphs into copies of that frame.
        for (const auto& f : table.frames)
            for (size_t i = 0; i < f.size(); i += 101)
                ASSERT_NEAR(f[i], table.frames[0][i], 1e-5f);
    }
    // The minimum of two frames does not apply here: with no frame to start from, the table stays
    // empty.
    tx::UserTable empty;
    tx::morphFill(empty, 10);
    EXPECT_TRUE(empty.frames.empty());
}

TEST(UserTools, SmoothFrameRunsItsPassesOfTheOneTwoOneKernel)
{
    struct Case
    {
        float amount;
        float centre; // an impulse's centre after the passes: C(2p, p) / 4^p
    };
    // The centres reveal the number of passes: 1/2 is one pass, 6/16 is two, and 3432 / 16384 is
    // C(14, 7) / 4^7, so seven. A negative amount runs none and leaves the impulse at 1.
    const Case cases[] = {{0.0f, 0.5f}, {0.3f, 0.375f}, {1.0f, 3432.0f / 16384.0f}, {-0.5f, 1.0f}};
    for (const auto& c : cases)
    {
        std::vector<float> frame(2048, 0.0f);
        frame[1000] = 1.0f;
        tx::smoothFrame(frame, c.amount);
        EXPECT_NEAR(frame[1000], c.centre, 1e-6f) << c.amount;
        // The kernel weights 1/4, 1/2 and 1/4 add up to 1, so passes move energy about without
        // changing the sum. A wrong edge would lose some of it.
        double sum = 0.0;
        for (float x : frame)
            sum += x;
        EXPECT_NEAR(sum, 1.0, 1e-5) << "smoothing keeps the frame's sum";
    }
    // Circular: an impulse at sample 0 spreads to the last sample.
    std::vector<float> edge(2048, 0.0f);
    edge[0] = 1.0f;
    tx::smoothFrame(edge, 0.0f);
    EXPECT_FLOAT_EQ(edge[2047], 0.25f);
    // Smoothing is a low-pass: a high harmonic loses far more than a low one.
    auto low = sineFrame(4), high = sineFrame(400);
    // One pass scales harmonic k by cos²(πk / 2048). At amount 0.3 there are two passes, which
    // leave harmonic 400 at about 0.45 of its height and harmonic 4 almost whole.
    tx::smoothFrame(low, 0.3f);
    tx::smoothFrame(high, 0.3f);
    EXPECT_GT(measure::peak(low), 0.99f);
    EXPECT_LT(measure::peak(high), 0.5f);
    // Absurd amounts stay bounded and finite.
    auto big = sineFrame(1);
    tx::smoothFrame(big, 1e30f);
    tx::smoothFrame(big, NAN);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(big));
}

TEST(UserTools, NormaliseRemovesDcAndScalesTheTableByOnePeak)
{
    tx::UserTable table;
    auto loud = sineFrame(1, 0.5f), quiet = sineFrame(2, 0.1f);
    for (auto& x : loud)
        x += 0.3f;
    table.frames = {loud, quiet};
    // The 0.3 offset must go before the peak is taken. The loud frame then peaks at 0.5, the
    // shared factor is 2, and the quiet frame goes from 0.1 to 0.2. With the offset still in, the
    // peak would read 0.8 and both results would be too small.
    tx::normaliseUserTable(table);
    double mean = 0.0;
    for (float x : table.frames[0])
        mean += x;
    EXPECT_NEAR(mean / 2048.0, 0.0, 1e-6);
    EXPECT_NEAR(measure::peak(table.frames[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(measure::peak(table.frames[1]), 0.2f, 1e-5f);

    // A zero peak must not be used as a divisor; the table stays silent.
    tx::UserTable zero;
    zero.frames = {std::vector<float>(2048, 0.0f)};
    tx::normaliseUserTable(zero);
    EXPECT_EQ(measure::peak(zero.frames[0]), 0.0f);

    tx::UserTable constant;
    // Once its mean is removed a constant has nothing left but rounding error, which must not be
    // scaled up to full level.
    constant.frames = {std::vector<float>(2048, 0.4f)};
    tx::normaliseUserTable(constant);
    EXPECT_NEAR(measure::peak(constant.frames[0]), 0.0f, 1e-7f);

    tx::UserTable broken;
    broken.frames = {sineFrame(1)};
    broken.frames[0][7] = NAN;
    broken.frames[0][8] = -INFINITY;
    tx::normaliseUserTable(broken);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(broken.frames[0]));
}

TEST(UserTools, ResampleCubicTreatsTheInputAsOnePeriod)
{
    std::vector<float> cycle(100);
    for (int i = 0; i < 100; ++i)
        cycle[size_t(i)] = float(std::sin(2.0 * M_PI * i / 100.0));
    // The end of the cycle is interpolated towards sample 0, so the last outputs follow the sine
    // too. Clamping at the last input sample would bend them.
    const auto out = tx::resampleCubic(cycle.data(), 100, 2048);
    ASSERT_EQ(out.size(), 2048u);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR(out[size_t(i)], std::sin(2.0 * M_PI * i / 2048.0), 2e-3) << i;

    // Three samples are fewer than the four points that define a cubic, so the neighbours have to
    // wrap round even in the middle.
    const std::vector<float> constant(3, 0.25f);
    for (float x : tx::resampleCubic(constant.data(), 3, 64))
        ASSERT_NEAR(x, 0.25f, 1e-6f);
    const float one = 0.5f;
    EXPECT_EQ(tx::resampleCubic(&one, 1, 16), std::vector<float>(16, 0.5f));
    // With no input there is still a result of the requested length, filled with zeros.
    EXPECT_EQ(tx::resampleCubic(nullptr, 0, 8), std::vector<float>(8, 0.0f));
}

TEST(UserTable, DefaultsAndCopies)
{
    tx::UserTable a;
    EXPECT_EQ(a.name, "User");
    EXPECT_TRUE(a.frames.empty());
    a.name = "Mine";
    a.frames = {sineFrame(1)};
    tx::UserTable b;
    b = a;
    EXPECT_EQ(b.name, "Mine");
    EXPECT_EQ(b.frames, a.frames);
    tx::UserTable c;
    // Nothing is read from b after this, since the move leaves its contents unspecified.
    c = std::move(b);
    EXPECT_EQ(c.frames.size(), 1u);
}

TEST(UserTable, ToWavetableIsBoundedAndPlayable)
{
    tx::UserTable none;
    EXPECT_EQ(none.toWavetable(), nullptr);

    tx::UserTable many;
    many.name = "Many";
    many.frames.assign(300, sineFrame(2));
    auto playable = many.toWavetable();
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(playable->name, "Many");
    EXPECT_EQ(playable->numFrames, 256);

    tx::UserTable odd;
    // Three kinds of irregular frame in one table: a short cycle, an empty frame, and a full one
    // that gets a NaN below.
    odd.frames = {std::vector<float>(100, 0.0f), {}, sineFrame(1)};
    for (int i = 0; i < 100; ++i)
        odd.frames[0][size_t(i)] = float(std::sin(2.0 * M_PI * i / 100.0));
    odd.frames[2][5] = NAN;
    playable = odd.toWavetable();
    ASSERT_EQ(playable->numFrames, 3);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(playable->data));
    // The 100-sample cycle plays as one cycle of the fundamental.
    EXPECT_NEAR(playable->row(0, 0)[512], 1.0f, 0.01f);
    // The empty frame becomes a silent row and is not dropped, so the frames after it keep their
    // index.
    EXPECT_EQ(measure::peak(playable->row(1, 0), 2048), 0.0f);
}

TEST(UserTable, SanitiseBringsAStoredTableWithinItsLimits)
{
    tx::UserTable t;
    // Four frames over the limit, with a short non-finite frame, an empty one and a single
    // infinity among those that are kept.
    t.frames.assign(260, std::vector<float>(2048, 0.0f));
    t.frames[0] = std::vector<float>(10, NAN);
    t.frames[1].clear();
    t.frames[2][3] = INFINITY;
    tx::sanitiseUserTable(t);
    ASSERT_EQ(t.frames.size(), 256u);
    for (const auto& f : t.frames)
    {
        ASSERT_EQ(f.size(), 2048u);
        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(f));
    }
}

// Builds just enough of a WAV file to hold one clm chunk. The RIFF size stays 0, and the chunk
// size fills only the lowest of its four little-endian bytes, so the text may be at most 255 bytes
// long.
std::vector<std::uint8_t> wavWithClm(const std::string& text, size_t padBefore = 0)
{
    std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    bytes.insert(bytes.end(), padBefore, 'x');
    const char head[] = {'c', 'l', 'm', ' ', char(text.size()), 0, 0, 0};
    bytes.insert(bytes.end(), head, head + 8);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), 16, 0);
    return bytes;
}

TEST(ClmHint, FrameSizeFromTheChunkText)
{
    struct Case
    {
        std::string text;
        size_t padBefore;
        int expected;
    };
    // The number after the marker is returned as written, sign included, so callers have to deal
    // with negative values; one too large for an int becomes the largest int. A result of 0 means
    // no size was found.
    const Case cases[] = {
        {"<!>2048 10000000 wavetable", 0, 2048},
        {"<!>  256 more text", 0, 256},
        {"no marker here", 0, 0},
        {"<!>abc", 0, 0},
        {"<!>-5", 0, -5},
        {"<!>99999999999999", 0, 2147483647},
        {"<!>1024", 70000, 0}, // beyond the first 64 KiB
    };
    for (const auto& c : cases)
    {
        const auto bytes = wavWithClm(c.text, c.padBefore);
        EXPECT_EQ(tx::clmFrameSizeFromBytes(bytes.data(), bytes.size()), c.expected) << c.text;
    }
    // A chunk without the marker is skipped for a later one that has it.
    auto two = wavWithClm("plain");
    const auto second = wavWithClm("<!>512");
    // Skipping 12 bytes leaves out the second RIFF/WAVE header, so the result reads as one file
    // with two clm chunks.
    two.insert(two.end(), second.begin() + 12, second.end());
    EXPECT_EQ(tx::clmFrameSizeFromBytes(two.data(), two.size()), 512);
    EXPECT_EQ(tx::clmFrameSizeFromBytes(nullptr, 100), 0);
    // Ten bytes do not even cover the 12-byte file header.
    EXPECT_EQ(tx::clmFrameSizeFromBytes(two.data(), 10), 0);
}
} // namespace
