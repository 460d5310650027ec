/*
 * Checks the filter designs in two ways: by the gain measured on settled sines, and by
 * coefficients and state under extreme settings. A table gives the shelf, peak and pass designs
 * one signature, so the stability, frequency limit and decay tests run the same steps on each.
 * Each run designs into a fresh filter and then feeds it sample by sample, so no state carries
 * over from another design.
 */
#include "engine/fx/Biquad.h"

#include "SignalMeasure.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
// Steady-state gain in dB of a filter for a sine, measured after it has settled.
double sineGainDb(tx::Biquad bq, double frequency, double sampleRate)
{
    // The filter arrives by value, so the caller's state isn't advanced.
    const std::size_t n = std::size_t(sampleRate);  // one second
    auto x = signals::sine(frequency, sampleRate, n);
    for (auto& s : x)
        s = bq.process(s);
    // Only the second half is measured. At 48 kHz that is 24000 samples, a whole number of cycles
    // for each even frequency in Hz, so the RMS has no error from a partial cycle. The sqrt(0.5)
    // is the RMS of a unit sine, which makes unchanged input read 0 dB.
    const std::size_t settle = n / 2;
    return measure::toDb(measure::rms(x.data() + settle, n - settle) / std::sqrt(0.5));
}

// Both poles strictly inside the unit circle (the stability triangle of a1, a2).
bool polesInside(const tx::Biquad& bq) { return std::fabs(bq.a2) < 1.0f && std::fabs(bq.a1) < 1.0f + bq.a2; }

using Design = std::function<void(tx::Biquad&, float sr, float f, float gainDb)>;

struct NamedDesign
{
    const char* name;
    Design design;
};

// The pass filters ignore the gain argument, so varying it in the loops below changes only the
// shelves and the peak.
const NamedDesign kDesigns[] = {
    {"low shelf", [](tx::Biquad& b, float sr, float f, float g) { tx::designShelf(b, sr, f, g, true); }},
    {"high shelf", [](tx::Biquad& b, float sr, float f, float g) { tx::designShelf(b, sr, f, g, false); }},
    {"peak", [](tx::Biquad& b, float sr, float f, float g) { tx::designPeak(b, sr, f, g, 0.8f); }},
    {"low-pass", [](tx::Biquad& b, float sr, float f, float) { tx::designLowPass(b, sr, f, 0.70710678f); }},
    {"high-pass", [](tx::Biquad& b, float sr, float f, float) { tx::designHighPass(b, sr, f, 0.70710678f); }},
};
} // namespace

TEST(Biquad, DefaultPassesInputUnchanged)
{
    tx::Biquad bq;
    const auto x = signals::noise(1000);
    for (float s : x)
        ASSERT_EQ(bq.process(s), s);
}

TEST(Biquad, DesignsMeetTheirGainsAt48k)
{
    struct Case
    {
        const char* what;
        std::function<void(tx::Biquad&)> design;
        double frequency;
        double expectedDb;
    };
    const double sr = 48000.0;
    // A shelf has half its dB gain at the corner, and a Butterworth pass filter is at 1 / sqrt(2),
    // or -3.01 dB. For the stopband row, tan(30°) / tan(3.75°) is about 8.81, giving -37.8 dB. The
    // plain frequency ratio of 8 would give -36.1 dB, a difference well beyond the 0.35 dB
    // tolerance.
    const Case cases[] = {
        {"low shelf plateau", [&](tx::Biquad& b) { tx::designShelf(b, sr, 120, 12, true); }, 20, 12},
        {"low shelf corner is half the gain", [&](tx::Biquad& b) { tx::designShelf(b, sr, 120, 12, true); }, 120, 6},
        {"low shelf leaves highs", [&](tx::Biquad& b) { tx::designShelf(b, sr, 120, 12, true); }, 5000, 0},
        {"high shelf plateau", [&](tx::Biquad& b) { tx::designShelf(b, sr, 7000, -9, false); }, 20000, -9},
        {"high shelf corner", [&](tx::Biquad& b) { tx::designShelf(b, sr, 7000, -9, false); }, 7000, -4.5},
        {"high shelf leaves lows", [&](tx::Biquad& b) { tx::designShelf(b, sr, 7000, -9, false); }, 200, 0},
        {"peak centre", [&](tx::Biquad& b) { tx::designPeak(b, sr, 1000, 9, 0.8f); }, 1000, 9},
        {"peak cut centre", [&](tx::Biquad& b) { tx::designPeak(b, sr, 3000, -12, 0.8f); }, 3000, -12},
        {"peak far away", [&](tx::Biquad& b) { tx::designPeak(b, sr, 1000, 9, 0.8f); }, 20000, 0},
        {"low-pass corner", [&](tx::Biquad& b) { tx::designLowPass(b, sr, 2500, 0.70710678f); }, 2500, -3.01},
        {"low-pass passband", [&](tx::Biquad& b) { tx::designLowPass(b, sr, 2500, 0.70710678f); }, 100, 0},
        // A Butterworth through the bilinear transform: 1 / sqrt(1 + v^4), v = tan(pi f / sr) / tan(pi f0 / sr).
        {"low-pass stopband", [&](tx::Biquad& b) { tx::designLowPass(b, sr, 1000, 0.70710678f); }, 8000,
         -10.0 * std::log10(1.0 + std::pow(std::tan(M_PI * 8000 / sr) / std::tan(M_PI * 1000 / sr), 4.0))},
        {"high-pass corner", [&](tx::Biquad& b) { tx::designHighPass(b, sr, 120, 0.70710678f); }, 120, -3.01},
        {"high-pass passband", [&](tx::Biquad& b) { tx::designHighPass(b, sr, 120, 0.70710678f); }, 5000, 0},
    };
    for (const auto& c : cases)
    {
        tx::Biquad bq;
        c.design(bq);
        EXPECT_NEAR(sineGainDb(bq, c.frequency, sr), c.expectedDb, 0.35) << c.what;
    }
}

// At low device rates a frequency at or above Nyquist would put the poles outside the
// unit circle; every design holds its frequency below Nyquist instead.
TEST(Biquad, StableNearAndAboveNyquistAtLowRates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The Nyquist limits are 11025, 5512.5 and 4000 Hz, so 7000 Hz is a valid frequency at the
    // first rate and too high at the other two.
    const float rates[] = {22050.0f, 11025.0f, 8000.0f};
    const float frequencies[] = {7000.0f, 9000.0f, 10000.0f, 11000.0f, 11025.0f, 15000.0f, 20000.0f, 1e9f, inf, nan, 0.0f,
                                 -5.0f};
    // 200 dB lies beyond the largest legal boost and NaN is no gain at all; both must still yield
    // a stable filter.
    const float gains[] = {-15.0f, 0.0f, 15.0f, 200.0f, nan};
    auto input = signals::noise(2 * 22050);
    for (std::size_t i = 0; i < input.size(); i += 3000)
        input[i] = 1.0f;  // impulses on top of the noise
    for (const auto& d : kDesigns)
        for (float sr : rates)
            for (float f : frequencies)
                for (float g : gains)
                {
                    tx::Biquad bq;
                    d.design(bq, sr, f, g);
                    const std::string where = std::string(d.name) + " sr " + std::to_string(sr) + " f " +
                                              std::to_string(f) + " gain " + std::to_string(g);
                    // This also catches NaN coefficients, because a comparison with NaN is false.
                    ASSERT_TRUE(polesInside(bq)) << where;
                    float peak = 0.0f;
                    bool bad = false;
                    for (float s : input)
                    {
                        const float y = bq.process(s);
                        // Needed beside the peak: std::max(peak, NaN) returns peak, so a NaN
                        // output would go unnoticed there.
                        bad = bad || !std::isfinite(y);
                        peak = std::max(peak, std::fabs(y));
                    }
                    ASSERT_FALSE(bad) << where;
                    // The largest legal boost is 60 dB; noise plus impulses stays well inside that.
                    ASSERT_LT(peak, 3000.0f) << where;
                }
}

TEST(Biquad, FrequencyAboveTheLimitDesignsAtTheLimit)
{
    const float sr = 22050.0f;
    const float limit = float(tx::kMaxDesignFraction) * sr;
    for (const auto& d : kDesigns)
    {
        tx::Biquad atLimit, above;
        d.design(atLimit, sr, limit, 6.0f);
        // 15000 Hz is above the 11025 Hz Nyquist limit, so the design has to replace it with the
        // limit.
        d.design(above, sr, 15000.0f, 6.0f);
        // Exact equality holds only if the design clamps to the same float value as computed here
        // before it derives the coefficients.
        EXPECT_EQ(atLimit.b0, above.b0) << d.name;
        EXPECT_EQ(atLimit.a1, above.a1) << d.name;
        EXPECT_EQ(atLimit.a2, above.a2) << d.name;
    }
}

TEST(Biquad, DecayingStateFlushesWithoutDenormals)
{
    for (const auto& d : kDesigns)
    {
        tx::Biquad bq;
        d.design(bq, 22050.0f, 9000.0f, -15.0f);
        bq.process(1.0f);
        bool denormal = false;
        // Three seconds of silence let the response to the single impulse decay through the range
        // where denormals would appear.
        for (int i = 0; i < 22050 * 3; ++i)
        {
            const float y = bq.process(0.0f);
            bq.flushTiny();
            // The output was computed before the flush and the state is read after it, so both are
            // checked. The flag stays set because a denormal may last only a few samples in
            // mid-decay.
            denormal = denormal || measure::hasNonFiniteOrDenormal(&y, 1) ||
                       measure::hasNonFiniteOrDenormal(&bq.z1, 1) || measure::hasNonFiniteOrDenormal(&bq.z2, 1);
        }
        EXPECT_FALSE(denormal) << d.name;
        // The state must end at exactly zero, not at some tiny remainder.
        EXPECT_EQ(bq.z1, 0.0f) << d.name;
    }
}
