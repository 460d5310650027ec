// Distortion: aliasing kept down by the oversampling, the dry path aligned with the wet
// path, the crusher's steps and hold, the DC blocker, and mix 0 passing the input.
#include "engine/fx/Distortion.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace tx::fxp;
constexpr double kRate = 48000.0;

struct DistortionFixture : ::testing::Test
{
    tx::Distortion dist;
    fxtest::ParamBlock p;

    void SetUp() override
    {
        dist = tx::Distortion();
        dist.prepare(float(kRate));
        dist.reset();
        p[distTone] = 20000.0f;
        p[distMix] = 1.0f;
    }

    std::vector<float> run(std::vector<float> x)
    {
        std::vector<float> right = x;
        fxtest::runChunked(dist, x.data(), right.data(), int(x.size()), p.ctx);
        return x;
    }
};

// The same shaper at the base rate, without oversampling: what aliasing would be.
std::vector<float> naiveShaper(const std::vector<float>& x, int mode, float drive)
{
    const float gain = std::pow(10.0f, drive * 36.0f / 20.0f), comp = 1.0f / (1.2f * drive + 1.0f);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = (mode == tx::Distortion::kHard ? std::min(std::max(gain * x[i], -1.0f), 1.0f) : std::tanh(gain * x[i])) * comp;
    return y;
}

TEST_F(DistortionFixture, OversamplingSuppressesTheFoldedHarmonics)
{
    // A 7 kHz sine: its 5th and 7th harmonics (35 and 49 kHz) would fold back to 13 kHz
    // and 1 kHz at 48 kHz; at 96 kHz they lie in the half-band filters' stop band.
    struct Case { int mode; float drive; double maxAliasDb; double minGainDb; };
    const Case cases[] = {
        {tx::Distortion::kSoft, 0.5f, -90.0, 60.0},
        {tx::Distortion::kHard, 0.3f, -65.0, 30.0},
    };
    const std::size_t n = 16384, skip = 2048;
    const std::vector<float> x = signals::sine(7000.0, kRate, n + skip, 0.5f);
    for (const Case& c : cases)
    {
        SetUp();
        p[distMode] = float(c.mode);
        p[distDrive] = c.drive;
        const std::vector<float> y = run(x);
        const std::vector<float> naive = naiveShaper(x, c.mode, c.drive);
        for (double alias : {13000.0, 1000.0})
        {
            const double ours = measure::toDb(measure::toneMagnitude(y.data() + skip, n, alias, kRate));
            const double plain = measure::toDb(measure::toneMagnitude(naive.data() + skip, n, alias, kRate));
            EXPECT_GT(plain, -50.0) << alias;  // the naive shaper aliases strongly
            EXPECT_LT(ours, c.maxAliasDb) << "mode " << c.mode << ", " << alias << " Hz";
            EXPECT_LT(ours, plain - c.minGainDb) << "mode " << c.mode << ", " << alias << " Hz";
        }
        // The real third harmonic below Nyquist stays.
        EXPECT_GT(measure::toDb(measure::toneMagnitude(y.data() + skip, n, 21000.0, kRate)), -40.0);
    }
}

TEST_F(DistortionFixture, DryAndWetAlignedSoHalfMixDoesNotCombFilter)
{
    // A clean, nearly linear setting: half dry, half wet. The wet path lags 22.5 samples;
    // an unaligned dry path would notch 1067 Hz, 3200 Hz and 5333 Hz completely.
    p[distMode] = float(tx::Distortion::kSoft);
    p[distDrive] = 0.0f;
    p[distMix] = 0.5f;
    for (double f : {200.0, 1066.67, 2133.3, 3200.0, 5333.3, 8000.0})
    {
        SetUp();
        p[distMix] = 0.5f;
        const std::size_t n = 8192, skip = 2048;
        const std::vector<float> y = run(signals::sine(f, kRate, n + skip, 0.05f));
        const double gain = measure::toneMagnitude(y.data() + skip, n, f, kRate) / 0.05;
        EXPECT_GT(measure::toDb(gain), -1.0) << f << " Hz";
        EXPECT_LT(measure::toDb(gain), 0.2) << f << " Hz";
    }
}

// The oversampled shaper written out plainly: zero-stuff, filter, shape both values,
// filter, keep the second; then the blocker, the tone low-pass and a full wet mix.
std::vector<float> plainOversampled(const std::vector<float>& x, int mode, const std::vector<float>& drivePerChunk, float toneHz)
{
    tx::HalfbandFir up, down;
    tx::designHalfbandFir(up);
    tx::designHalfbandFir(down);
    float lp = 0.0f, dcIn = 0.0f, dcOut = 0.0f;
    const float t = std::exp(-2.0f * float(M_PI) * toneHz / float(kRate));
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const float drive = drivePerChunk[i / tx::kFxChunk];
        const float g = std::pow(10.0f, drive * 36.0f / 20.0f), c = 1.0f / (1.2f * drive + 1.0f), k = 9.0f * drive + 1.0f;
        auto f = [&](float u) {
            switch (mode)
            {
            case 1: return std::min(std::max(g * u, -1.0f), 1.0f) * c;
            case 2: return 0.8f * std::sin(k * u * float(M_PI) / 2.0f);
            case 3: return (u > 0.0f ? std::tanh(g * u) : std::tanh(0.45f * g * u) / 0.7f) * c;
            case 5: return std::fabs(std::tanh(g * u)) * c * 1.6f;
            default: return std::tanh(g * u) * c;
            }
        };
        const float u1 = up.process(2.0f * x[i]);
        const float u2 = up.process(0.0f);
        down.process(f(u1));
        float v = down.process(f(u2));
        if (mode == 3 || mode == 5)
        {
            const float b = v - dcIn + 0.995f * dcOut;
            dcIn = v;
            dcOut = b;
            v = b;
        }
        lp += (v - lp) * (1.0f - t);
        y[i] = lp;
    }
    return y;
}

TEST_F(DistortionFixture, EveryOversampledModeMatchesThePlainAlgorithm)
{
    // The drive changes from chunk to chunk, as modulation makes it.
    const std::vector<float> x = signals::noise(64 * 40, 0.6f, 17);
    std::vector<float> drives(40);
    for (std::size_t k = 0; k < drives.size(); ++k)
        drives[k] = 0.5f + 0.45f * float(std::sin(0.7 * double(k)));
    for (int mode : {0, 1, 2, 3, 5})
    {
        SetUp();
        p[distMode] = float(mode);
        std::vector<float> l = x, r = x;
        for (std::size_t c = 0; c < x.size(); c += tx::kFxChunk)
        {
            p[distDrive] = drives[c / tx::kFxChunk];
            dist.process(l.data() + c, r.data() + c, tx::kFxChunk, p.ctx);
        }
        const std::vector<float> expected = plainOversampled(x, mode, drives, 20000.0f);
        float worst = 0.0f;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::max(worst, std::fabs(l[i] - expected[i]));
        EXPECT_LT(worst, 2e-5f) << "mode " << mode;
    }
}

TEST_F(DistortionFixture, MixZeroPassesTheInputInEveryMode)
{
    const std::vector<float> x = signals::noise(4096, 0.8f, 5);
    for (int mode = 0; mode <= 6; ++mode)  // 6 is not a mode and acts as soft
    {
        SetUp();
        p[distMode] = float(mode);
        p[distDrive] = 0.9f;
        p[distMix] = 0.0f;
        EXPECT_EQ(run(x), x) << "mode " << mode;
    }
}

TEST_F(DistortionFixture, CrusherHoldsAndQuantises)
{
    p[distMode] = float(tx::Distortion::kCrush);
    struct Case { float drive; int hold; float steps; };
    for (const Case c : {Case{1.0f, 24, 8.0f}, Case{0.005f, 1, std::exp2(16.0f - 13.0f * 0.005f)}})
    {
        SetUp();
        p[distMode] = float(tx::Distortion::kCrush);
        p[distDrive] = c.drive;
        const std::vector<float> x = signals::sine(313.0, kRate, 2000, 0.9f);
        int changes = 0;
        float held = dist.crushHeld[0];
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            float l = x[i], r = x[i];
            dist.process(&l, &r, 1, p.ctx);
            const float q = dist.crushHeld[0] * c.steps;
            EXPECT_NEAR(q, std::round(q), 1e-2f);
            if (dist.crushHeld[0] != held)
            {
                ++changes;
                held = dist.crushHeld[0];
                EXPECT_EQ((i + 1) % std::size_t(c.hold), 0u) << "new sample at " << i;
                EXPECT_FLOAT_EQ(held, std::round(x[i] * c.steps) / c.steps);
            }
        }
        EXPECT_GT(changes, int(x.size()) / c.hold / 2);
    }
}

TEST_F(DistortionFixture, TubeAndRectifyCarryNoDcAfterTheBlocker)
{
    for (int mode : {int(tx::Distortion::kTube), int(tx::Distortion::kRectify)})
    {
        SetUp();
        p[distMode] = float(mode);
        p[distDrive] = 0.8f;
        const std::size_t n = 48000, skip = 24000;
        const std::vector<float> y = run(signals::sine(220.0, kRate, n, 0.7f));
        double mean = 0.0;
        for (std::size_t i = skip; i < n; ++i)
            mean += y[i];
        mean /= double(n - skip);
        EXPECT_LT(std::fabs(mean), 0.01 * measure::rms(y.data() + skip, n - skip)) << "mode " << mode;
    }
}
} // namespace
