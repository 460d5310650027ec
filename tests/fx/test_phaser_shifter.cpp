// Phaser notches where the six allpass stages turn the signal half a cycle, swept over
// time; the frequency shifter moving a sine by the set amount with its image suppressed.
#include "engine/fx/FreqShifter.h"
#include "engine/fx/Phaser.h"

#include "FxParamBlock.h"
#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace tx::fxp;

// Level in dB (relative to the input amplitude) of a tone through the effect, measured
// over `window` samples ending at `end`.
template <typename Effect>
double toneLevelDb(Effect& fx, const tx::FxContext& ctx, double hz, double rate, std::size_t end, std::size_t window)
{
    const float amplitude = 0.05f;
    // The signal is exactly `end` samples long, so the measured window is its tail; `end` must not
    // be smaller than `window`, or the unsigned subtraction below wraps.
    std::vector<float> l = signals::sine(hz, rate, end, amplitude), r = l;
    fxtest::runChunked(fx, l.data(), r.data(), int(l.size()), ctx);
    return measure::toDb(measure::toneMagnitude(l.data() + (end - window), window, hz, rate) / amplitude);
}

struct PhaserFixture : ::testing::Test
{
    tx::Phaser ph;
    fxtest::ParamBlock p;
    void prepare(float rate)
    {
        // A new object restarts the sweep and empties the stages, which the cases rely on since
        // they name times counted from the start. Equal parts of dry and wet let an inverted wet
        // signal cancel completely.
        ph = tx::Phaser();
        ph.prepare(rate);
        p[phaFeedback] = 0.0f;
        p[phaMix] = 0.5f;
    }
};

TEST_F(PhaserFixture, DepthZeroNotchesAt220Hz)
{
    struct Case { double hz; double minDb; double maxDb; };
    // The -200 dB floor leaves the notch depth practically open, while the two other tones must
    // pass almost untouched.
    for (const Case c : {Case{220.0, -200.0, -40.0}, Case{120.0, -1.0, 0.1}, Case{3000.0, -4.0, 0.1}})
    {
        prepare(48000.0f);
        p[phaDepth] = 0.0f;
        // Measuring the last 16384 of 24000 samples leaves 7616, about 0.16 s, for the effect to
        // settle.
        const double db = toneLevelDb(ph, p.ctx, c.hz, 48000.0, 24000, 16384);
        EXPECT_GT(db, c.minDb) << c.hz;
        EXPECT_LT(db, c.maxDb) << c.hz;
    }
}

TEST_F(PhaserFixture, NotchSweepsUpToItsTopAndIsHeldBelowNyquist)
{
    // At 0.5 Hz the left sweep peaks at 0.5 s (220 Hz x 2^4.5, about 4978 Hz) and bottoms
    // at 1.5 s (220 Hz); at 8 kHz the top is held at 0.45 x 8000 = 3600 Hz.
    struct Case { float rate; double hz; double seconds; bool notched; };
    // Each 48 kHz tone is also measured at the opposite end of the sweep, where it must pass, so a
    // notch that never moved would fail. At 22050 Hz the limit is about 9922 Hz and does not touch
    // the 4978 Hz top.
    const Case cases[] = {
        {48000.0f, 4978.0, 0.5, true},  {48000.0f, 4978.0, 1.5, false},
        {48000.0f, 220.0, 1.5, true},   {48000.0f, 220.0, 0.5, false},
        {8000.0f, 3600.0, 0.5, true},   {22050.0f, 4978.0, 0.5, true},
    };
    for (const Case& c : cases)
    {
        prepare(c.rate);
        p[phaRate] = 0.5f;
        p[phaDepth] = 1.0f;
        const std::size_t centre = std::size_t(c.seconds * c.rate);
        // The window is 20 ms, 960 samples at 48 kHz, centred on a turning point, where the sweep
        // moves slowest and the notch almost stands still.
        const std::size_t window = std::size_t(0.02 * c.rate);
        const double db = toneLevelDb(ph, p.ctx, c.hz, c.rate, centre + window / 2, window);
        if (c.notched)
            EXPECT_LT(db, -25.0) << c.hz << " Hz at " << c.seconds << " s, " << c.rate;
        else
            EXPECT_GT(db, -8.0) << c.hz << " Hz at " << c.seconds << " s, " << c.rate;
    }
}

TEST(FreqShifter, MovesASineByTheShiftAndSuppressesTheImage)
{
    struct Case { double in; float shift; };
    // Both the shifted tone and its mirror image stay between 0 and 24 kHz in each case: 12000 Hz
    // by -5000 gives 7000 with its image at 17000.
    const Case cases[] = {{500.0, 100.0f}, {500.0, -100.0f}, {2000.0, 1500.0f}, {3000.0, -2000.0f}, {6000.0, 800.0f},
                          {12000.0, -5000.0f}, {150.0, 40.0f}};
    for (const Case& c : cases)
    {
        tx::FreqShifter fs;
        fs.prepare(48000.0f);
        fxtest::ParamBlock p;
        p[fshShift] = c.shift;
        p[fshFeedback] = 0.0f;
        p[fshMix] = 1.0f;
        // The 28672 samples that remain resolve about 1.7 Hz, well under the 40 Hz that separates
        // the closest tones.
        const std::size_t n = 32768, skip = 4096;
        std::vector<float> l = signals::sine(c.in, 48000.0, n, 0.5f), r = l;
        fxtest::runChunked(fs, l.data(), r.data(), int(n), p.ctx);
        const double wanted = measure::toneMagnitude(l.data() + skip, n - skip, c.in + c.shift, 48000.0) / 0.5;
        const double image = measure::toneMagnitude(l.data() + skip, n - skip, c.in - c.shift, 48000.0) / 0.5;
        // This is what is left of the unshifted input tone, not a channel; both names are measured
        // on l.
        const double left = measure::toneMagnitude(l.data() + skip, n - skip, c.in, 48000.0) / 0.5;
        EXPECT_NEAR(measure::toDb(wanted), 0.0, 0.5) << c.in << " by " << c.shift;
        EXPECT_LT(measure::toDb(image), -40.0) << c.in << " by " << c.shift;
        EXPECT_LT(measure::toDb(left), -35.0) << c.in << " by " << c.shift;
    }
}

TEST(FreqShifter, ZeroShiftOnAFreshRackIsAnAllpassCopyOneSampleLate)
{
    tx::FreqShifter fs;
    fs.prepare(48000.0f);
    fxtest::ParamBlock p;
    p[fshShift] = 0.0f;
    p[fshFeedback] = 0.0f;
    p[fshMix] = 1.0f;
    const std::vector<float> x = signals::sine(700.0, 48000.0, 16384, 0.5f);
    std::vector<float> l = x, r = x;
    fxtest::runChunked(fs, l.data(), r.data(), int(x.size()), p.ctx);
    // The samples must differ because the phase is turned, while level and frequency below stay
    // those of the input.
    EXPECT_NE(l, x);
    EXPECT_NEAR(measure::rms(l.data() + 4096, 12288), measure::rms(x.data() + 4096, 12288), 1e-3);
    EXPECT_NEAR(measure::zeroCrossingFrequency(l.data() + 4096, 12288, 48000.0), 700.0, 0.5);
}
} // namespace
