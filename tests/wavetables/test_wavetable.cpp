/*
 * Checks the playable wavetable: which harmonics each mip level keeps, how rows are laid out in
 * memory, and which level is chosen for a playback increment. The factory bank supplies real
 * tables, and small hand-made ones cover silence, DC and non-finite input. Rows are turned back
 * into harmonic amplitudes with the forward FFT. The limit of 1024 >> level harmonics links the
 * content tests to the level choice, so changing it on one side breaks the other.
 */
#include "engine/wavetables/Fft.h"
#include "engine/wavetables/Wavetable.h"
#include "engine/wavetables/WavetableBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// Harmonic amplitudes 0..1024 of one row (2048-sample cycle).
std::vector<double> rowHarmonics(const float* row)
{
    std::vector<Complex> v(tx::kFrameSize);
    for (int i = 0; i < tx::kFrameSize; ++i)
        v[size_t(i)] = row[i];
    tx::fftInPlace(v, false);
    std::vector<double> h(tx::kFrameSize / 2 + 1);
    // The forward FFT gives a unit sine the magnitude n / 2, so 2 / n turns it back into 1. Entry
    // 0 comes out at twice the row's mean.
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = 2.0 * std::abs(v[k]) / tx::kFrameSize;
    return h;
}

// Returns 0 when nothing lies above the limit, as at level 0, where harmonic 1024 is already the
// last entry.
double maxAbove(const std::vector<double>& h, int harmonic)
{
    double m = 0.0;
    for (size_t k = size_t(harmonic) + 1; k < h.size(); ++k)
        m = std::max(m, h[k]);
    return m;
}

TEST(Wavetable, EveryLevelOfEveryFactoryTableKeepsOnlyItsHarmonics)
{
    const auto bank = tx::sharedWavetableBank();
    for (const auto& table : bank->tables)
    {
        // Every frame would take a while; first, middle and last show the builder's rule.
        for (int f : {0, table->numFrames / 2, table->numFrames - 1})
        {
            for (int level = 0; level < tx::kNumLevels; ++level)
            {
                const auto h = rowHarmonics(table->row(f, level));
                // Each level halves the range: level 3 keeps harmonics up to 128, level 10 just
                // the first.
                const int limit = 1024 >> level;
                EXPECT_LT(maxAbove(h, limit), 1e-5) << table->name << " frame " << f << " level " << level;
                EXPECT_LT(h[0], 1e-5) << "no DC in " << table->name;
            }
        }
    }
}

TEST(Wavetable, WrapSampleRepeatsTheFirstOnEveryRow)
{
    const auto bank = tx::sharedWavetableBank();
    for (const auto& table : bank->tables)
        for (int f = 0; f < table->numFrames; ++f)
            for (int level = 0; level < tx::kNumLevels; ++level)
            {
                const float* row = table->row(f, level);
                // The extra sample at index 2048 lets a reader interpolate past 2047 without
                // wrapping its index.
                ASSERT_EQ(row[tx::kFrameSize], row[0]) << table->name << " " << f << " " << level;
            }
}

TEST(Wavetable, LayoutPutsFrameLevelAndSampleWhereReadersExpectThem)
{
    const auto table = tx::sharedWavetableBank()->getTable(1);
    ASSERT_EQ(table->data.size(), size_t(table->numFrames) * 11 * 2049);
    // Frames are the outer order and levels the inner: frame 3, level 7 is row 40, starting at
    // sample 40 * 2049 = 81960.
    EXPECT_EQ(table->row(3, 7), table->data.data() + (3 * 11 + 7) * 2049);
}

TEST(Wavetable, TopLevelsHoldOnlyTheFundamental)
{
    const auto basic = tx::sharedWavetableBank()->getTable(0);
    for (int f = 0; f < basic->numFrames; ++f)
    {
        const auto h10 = rowHarmonics(basic->row(f, 10));
        EXPECT_GT(h10[1], 0.1);
        EXPECT_LT(maxAbove(h10, 1), 1e-6);
    }
    // Level 9 has room for two harmonics, but a square has no even ones, so the second stays
    // empty.
    const auto square9 = rowHarmonics(basic->row(3, 9));
    EXPECT_GT(square9[1], 0.1);
    EXPECT_LT(square9[2], 1e-6);
}

TEST(Wavetable, FromSpectraWithNoOrSilentSpectra)
{
    const auto none = tx::Wavetable::fromSpectra("none", {});
    EXPECT_EQ(none->numFrames, 0);
    EXPECT_TRUE(none->data.empty());

    // A silent table has no peak to divide by, and its samples must be exactly zero.
    const auto zero = tx::Wavetable::fromSpectra("zero", {tx::HarmonicSpectrum(1025)});
    ASSERT_EQ(zero->numFrames, 1);
    for (float x : zero->data)
        ASSERT_EQ(x, 0.0f);
}

TEST(Wavetable, FromFramesDropsDcAndKeepsTheShape)
{
    const auto dc = tx::Wavetable::fromFrames("dc", {std::vector<float>(2048, 0.7f)});
    for (float x : dc->data)
        ASSERT_NEAR(x, 0.0f, 1e-6f);

    std::vector<float> sine(2048);
    for (int i = 0; i < 2048; ++i)
        sine[size_t(i)] = 0.25f + 0.5f * float(std::sin(2.0 * M_PI * 3.0 * i / 2048.0));
    // The 0.25 offset is removed and the 0.5 amplitude scaled to 1, so the row is compared with a
    // plain unit sine.
    const auto t = tx::Wavetable::fromFrames("sine", {sine});
    const float* row = t->row(0, 0);
    for (int i = 0; i < 2048; i += 97)
        EXPECT_NEAR(row[i], std::sin(2.0 * M_PI * 3.0 * i / 2048.0), 1e-5) << i;
}

TEST(Wavetable, NonFiniteFrameSamplesNeverReachTheTable)
{
    std::vector<float> frame(2048, 0.0f);
    frame[10] = NAN;
    frame[20] = INFINITY;
    frame[30] = 1.0f;
    const auto t = tx::Wavetable::fromFrames("bad", {frame});
    for (float x : t->data)
        ASSERT_TRUE(std::isfinite(x));
}

// The increment is in cycles per output sample, so harmonic h passes Nyquist once h * increment
// exceeds 0.5.
struct MipCase
{
    double increment;
    int level;
};

TEST(Wavetable, MipLevelForIncrements)
{
    // The expected level is the lowest one whose top harmonic stays within Nyquist. At 0.25 level
    // 9 just fits, 2 * 0.25 = 0.5; at 0.3 it does not, which leaves level 10. Larger increments
    // stay at 10, the last level, while zero, negative and NaN give 0.
    const MipCase cases[] = {
        {0.0, 0},          {-1.0, 0},       {NAN, 0},          {0.5 / 1024.0, 0}, {0.5 / 1024.0 * 1.0001, 1},
        {0.5 / 512.0, 1},  {0.5 / 256.0, 2}, {0.5 / 8.0, 7},   {0.25, 9},         {0.3, 10},
        {0.5, 10},         {4.0, 10},        {INFINITY, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tx::mipLevelFor(c.increment), c.level) << c.increment;
}

TEST(Wavetable, MipLevelNeverLetsTheTopHarmonicPassNyquist)
{
    // Steps of 1% land between the exact boundaries tested above. This checks one side only: a
    // level higher than needed would pass here and is caught by the fixed cases.
    for (double increment = 1e-5; increment < 0.25; increment *= 1.01)
    {
        const int level = tx::mipLevelFor(increment);
        const double topHarmonic = double(1024 >> level);
        EXPECT_LE(topHarmonic * increment, 0.5 + 1e-12) << increment;
    }
}
} // namespace
