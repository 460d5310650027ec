#include "engine/wavetables/Fft.h"
#include "engine/wavetables/WavetableBank.h"

#include <gtest/gtest.h>
#include <SignalMeasure.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <thread>
#include <vector>

namespace
{
float levelZeroPeak(const tx::Wavetable& t, int frame)
{
    return measure::peak(t.row(frame, 0), tx::kFrameSize);
}

// Number of downward jumps in one cycle, read circularly (a band-limited jump spans a few
// samples and may straddle the cycle's end).
int risingThenFallingJumps(const float* row)
{
    const int n = tx::kFrameSize;
    auto falling = [row, n](int i) { return row[(i + 1) % n] - row[i % n] < -0.3f; };
    int drops = 0;
    for (int i = 0; i < n; ++i)
        if (falling(i) && !falling((i + n - 1) % n))
            ++drops;
    return drops;
}

TEST(FactoryBank, HoldsTheFiveTablesInChoiceOrder)
{
    struct Expected
    {
        const char* name;
        int frames;
    };
    const Expected expected[] = {
        {"Basic Shapes", 4}, {"Harmonic Sweep", 32}, {"Pulse Width", 64}, {"Vowels", 5}, {"Sync Sweep", 64}};
    const auto bank = tx::sharedWavetableBank();
    ASSERT_EQ(bank->tables.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(bank->tables[i]->name, expected[i].name);
        EXPECT_EQ(bank->tables[i]->numFrames, expected[i].frames);
        EXPECT_EQ(bank->tables[i]->data.size(), size_t(expected[i].frames) * tx::kTableFrameStride);
    }
}

TEST(FactoryBank, EachTableIsPeakNormalisedAcrossItsFrames)
{
    const auto bank = tx::sharedWavetableBank();
    for (const auto& t : bank->tables)
    {
        float peak = 0.0f;
        for (int f = 0; f < t->numFrames; ++f)
            peak = std::max(peak, levelZeroPeak(*t, f));
        EXPECT_NEAR(peak, 1.0f, 1e-6f) << t->name;
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(t->data)) << t->name;
    }
    // One peak per table: the sine is divided by the saw's and square's overshoot.
    const auto& basic = *bank->tables[0];
    EXPECT_LT(levelZeroPeak(basic, 0), 0.95f);
    EXPECT_GT(levelZeroPeak(basic, 0), 0.8f);
}

TEST(FactoryBank, IsBuiltOncePerProcessAndSharedByEveryCaller)
{
    const auto first = tx::sharedWavetableBank();
    std::vector<std::shared_ptr<tx::WavetableBank>> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = tx::sharedWavetableBank(); });
    for (auto& t : threads)
        t.join();
    for (const auto& b : seen)
    {
        EXPECT_EQ(b.get(), first.get());
        EXPECT_EQ(b->tables[2].get(), first->tables[2].get());
    }
}

TEST(FactoryBank, GetTableClampsItsIndex)
{
    const auto bank = tx::sharedWavetableBank();
    EXPECT_EQ(bank->getTable(-1)->name, "Basic Shapes");
    EXPECT_EQ(bank->getTable(3)->name, "Vowels");
    EXPECT_EQ(bank->getTable(5)->name, "Sync Sweep");
    EXPECT_EQ(bank->getTable(1000)->name, "Sync Sweep");
    EXPECT_EQ(bank->tableAt(-7), bank->tables[0].get());
    EXPECT_EQ(bank->tableAt(99), bank->tables[4].get());
}

TEST(FactoryBank, BasicShapesHaveTheirWaveforms)
{
    const auto& t = *tx::sharedWavetableBank()->tables[0];
    const float* sine = t.row(0, 0);
    const float* tri = t.row(1, 0);
    const float* saw = t.row(2, 0);
    const float* square = t.row(3, 0);
    // Sine and triangle start at 0 and rise, peaking a quarter of the way in.
    EXPECT_NEAR(sine[0], 0.0f, 1e-6f);
    EXPECT_GT(sine[512], 0.8f);
    EXPECT_NEAR(tri[0], 0.0f, 1e-3f);
    EXPECT_GT(tri[512], tri[256]);
    EXPECT_NEAR(tri[512], -tri[1536], 1e-4f);
    // Saw rises through the first half, jumps down in the middle and rises back to 0.
    EXPECT_GT(saw[900], saw[400]);
    EXPECT_GT(saw[1000], 0.8f);
    EXPECT_LT(saw[1048], -0.8f);
    EXPECT_EQ(risingThenFallingJumps(saw), 1);
    // Square: positive first half, negative second half.
    EXPECT_GT(square[512], 0.7f);
    EXPECT_LT(square[1536], -0.7f);
}

TEST(FactoryBank, HarmonicSweepAddsHarmonicsFrameByFrame)
{
    const auto& t = *tx::sharedWavetableBank()->tables[1];
    auto harmonics = [&](int frame) {
        std::vector<std::complex<double>> v(2048);
        for (int i = 0; i < 2048; ++i)
            v[size_t(i)] = t.row(frame, 0)[i];
        tx::fftInPlace(v, false);
        std::vector<double> h(1025);
        for (size_t k = 0; k < h.size(); ++k)
            h[k] = 2.0 * std::abs(v[k]) / 2048.0;
        return h;
    };
    // Frame 0 is a sine.
    const auto h0 = harmonics(0);
    EXPECT_GT(h0[1], 0.1);
    EXPECT_LT(*std::max_element(h0.begin() + 2, h0.end()), 1e-6);
    // Frame 15: b = 1024^(15/31), about 28.6: harmonics up to 28 in full at 1/k, the 29th
    // faded by the fraction, none above.
    const auto h15 = harmonics(15);
    const double b = std::exp(std::log(1024.0) * 15.0 / 31.0);
    EXPECT_NEAR(h15[10] / h15[1], 0.1, 1e-4);
    EXPECT_NEAR(h15[29] / h15[1], (b - 28.0) / 29.0, 1e-4);
    EXPECT_LT(h15[30] / h15[1], 1e-6);
    // The last frame reaches the top harmonic of level 0.
    const auto h31 = harmonics(31);
    EXPECT_NEAR(h31[1000] / h31[1], 1.0 / 1000.0, 1e-5);
}

TEST(FactoryBank, PulseWidthNarrowsAcrossTheFrames)
{
    const auto& t = *tx::sharedWavetableBank()->tables[2];
    auto highFraction = [&](int frame) {
        const float* row = t.row(frame, 0);
        const float mid = 0.5f * (*std::max_element(row, row + 2048) + *std::min_element(row, row + 2048));
        int high = 0;
        for (int i = 0; i < 2048; ++i)
            high += row[i] > mid ? 1 : 0;
        return double(high) / 2048.0;
    };
    EXPECT_NEAR(highFraction(0), 0.5, 0.02);
    EXPECT_NEAR(highFraction(63), 0.02, 0.01);
    EXPECT_LT(highFraction(40), highFraction(20));
}

TEST(FactoryBank, SyncSweepRestartsOnceThenEightTimesPerCycle)
{
    const auto& t = *tx::sharedWavetableBank()->tables[4];
    EXPECT_EQ(risingThenFallingJumps(t.row(0, 0)), 1);
    EXPECT_EQ(risingThenFallingJumps(t.row(63, 0)), 8);
    // Frame 0 drops at the end of its cycle: it rises over the whole of it.
    const float* f0 = t.row(0, 0);
    EXPECT_LT(f0[10], f0[1024]);
    EXPECT_LT(f0[1024], f0[2030]);
}

TEST(FactoryBank, VowelsDifferFromEachOther)
{
    const auto& t = *tx::sharedWavetableBank()->tables[3];
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
        {
            double diff = 0.0;
            for (int i = 0; i < 2048; ++i)
                diff = std::max(diff, double(std::abs(t.row(a, 0)[i] - t.row(b, 0)[i])));
            EXPECT_GT(diff, 0.05) << a << " vs " << b;
        }
}
} // namespace
