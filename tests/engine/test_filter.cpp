#include "EngineFixture.h"
#include "engine/Filter.h"
#include "engine/Oscillators.h"

#include <gtest/gtest.h>
#include <SignalMeasure.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;

tx::FilterControls controls(int type, float cutoff, float resonance = 0.0f, float drive = 0.0f, float mix = 1.0f)
{
    tx::FilterControls c;
    c.on = true;
    c.type = type;
    c.cutoff = cutoff;
    c.resonance = resonance;
    c.drive = drive;
    c.mix = mix;
    return c;
}

// Runs the slot over a mono signal on both channels in control blocks; returns the left output.
std::vector<float> run(tx::FilterState& f, const tx::FilterControls& c, std::vector<float> x, float rate = kRate)
{
    std::vector<float> right = x;
    for (size_t o = 0; o < x.size(); o += 16)
    {
        const int n = int(std::min<size_t>(16, x.size() - o));
        tx::processFilterBlock(f, c, rate, x.data() + o, right.data() + o, n);
    }
    return x;
}

std::vector<float> sine(double frequency, size_t n, float amplitude = 0.5f, double rate = kRate)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / rate));
    return x;
}

// Steady-state gain in dB of the slot for a tone, measured on the second half of 0.5 s.
double gainDb(int type, float cutoff, double frequency, float resonance = 0.0f)
{
    tx::FilterState f;
    const size_t n = size_t(kRate / 2);
    const auto out = run(f, controls(type, cutoff, resonance), sine(frequency, n, 0.1f));
    const double level = measure::toneMagnitude(out.data() + n / 2, n / 2, frequency, kRate);
    return measure::toDb(level / 0.1);
}

struct SlopeCase
{
    int type;
    const char* name;
    double slopeDbPerOctave;
};

class LowPassSlope : public ::testing::TestWithParam<SlopeCase>
{
};

TEST_P(LowPassSlope, PassesBelowCutoffAndFallsByItsSlopeAbove)
{
    const auto c = GetParam();
    EXPECT_NEAR(gainDb(c.type, 1000.0f, 125.0), 0.0, 0.5) << c.name;
    const double twoUp = gainDb(c.type, 1000.0f, 4000.0);
    const double threeUp = gainDb(c.type, 1000.0f, 8000.0);
    // Two octaves above the cutoff the response lies about two slopes down (the bilinear
    // design falls a little faster towards Nyquist) and keeps falling by the slope.
    EXPECT_LT(twoUp, -2.0 * c.slopeDbPerOctave + 3.0) << c.name;
    EXPECT_GT(twoUp, -2.0 * c.slopeDbPerOctave - 6.0) << c.name;
    EXPECT_NEAR(threeUp - twoUp, -c.slopeDbPerOctave, 3.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Types, LowPassSlope,
                         ::testing::Values(SlopeCase{tx::kFilterSvfLp, "svf_lp", 12.0},
                                           SlopeCase{tx::kFilterLadderLp24, "ladder_lp24", 24.0},
                                           SlopeCase{tx::kFilterLadderLp12, "ladder_lp12", 12.0}));

TEST(Filter, BandHighAndNotchShapes)
{
    // Band-pass: unity at the centre, falling on both sides.
    EXPECT_NEAR(gainDb(tx::kFilterSvfBp, 1000.0f, 1000.0), 0.0, 0.5);
    // Two octaves away at damping 2: 8 / 17 of the input.
    EXPECT_NEAR(gainDb(tx::kFilterSvfBp, 1000.0f, 250.0), -6.6, 0.5);
    EXPECT_LT(gainDb(tx::kFilterSvfBp, 1000.0f, 4000.0), -6.0);
    // With resonance the band narrows but its peak stays at unity.
    EXPECT_NEAR(gainDb(tx::kFilterSvfBp, 1000.0f, 1000.0, 0.9f), 0.0, 0.5);
    EXPECT_LT(gainDb(tx::kFilterSvfBp, 1000.0f, 2000.0, 0.9f), -15.0);
    // High-pass: the mirror of the low-pass.
    EXPECT_NEAR(gainDb(tx::kFilterSvfHp, 1000.0f, 8000.0), 0.0, 0.5);
    EXPECT_NEAR(gainDb(tx::kFilterSvfHp, 1000.0f, 250.0), -24.6, 2.0);
    EXPECT_NEAR(gainDb(tx::kFilterSvfHp, 1000.0f, 125.0) - gainDb(tx::kFilterSvfHp, 1000.0f, 250.0), -12.0, 1.5);
    // Notch: deep at the cutoff, flat far from it.
    EXPECT_LT(gainDb(tx::kFilterSvfNotch, 1000.0f, 1000.0), -30.0);
    EXPECT_NEAR(gainDb(tx::kFilterSvfNotch, 1000.0f, 100.0), 0.0, 0.5);
    EXPECT_NEAR(gainDb(tx::kFilterSvfNotch, 1000.0f, 10000.0), 0.0, 0.5);
}

TEST(Filter, ResonanceRaisesTheLowPassPeak)
{
    EXPECT_NEAR(gainDb(tx::kFilterSvfLp, 1000.0f, 1000.0, 0.0f), -6.0, 0.5); // damping 2 is Q 0.5
    EXPECT_GT(gainDb(tx::kFilterSvfLp, 1000.0f, 1000.0, 0.9f), 12.0);
    EXPECT_GT(gainDb(tx::kFilterLadderLp24, 1000.0f, 1000.0, 0.8f), gainDb(tx::kFilterLadderLp24, 1000.0f, 1000.0, 0.0f) + 6.0);
}

TEST(Filter, CombPeaksAtItsTuningAndFormantAtItsVowel)
{
    // A comb tuned to 500 Hz reinforces 500 Hz and cancels 750 Hz.
    EXPECT_GT(gainDb(tx::kFilterComb, 500.0f, 500.0, 0.5f) - gainDb(tx::kFilterComb, 500.0f, 750.0, 0.5f), 10.0);
    // At 20 Hz the formant filter sits on the first vowel: 730 Hz passes, 1500 Hz does not.
    EXPECT_GT(gainDb(tx::kFilterFormant, 20.0f, 730.0) - gainDb(tx::kFilterFormant, 20.0f, 1500.0), 10.0);
    // At 20 kHz the last vowel (300 Hz first formant) is selected.
    EXPECT_GT(gainDb(tx::kFilterFormant, 20000.0f, 300.0) - gainDb(tx::kFilterFormant, 20000.0f, 730.0), 6.0);
}

TEST(Filter, DesignFollowsItsKnobs)
{
    tx::FilterState f;
    tx::setFilterCoefficients(f, tx::kFilterSvfLp, 1e9f, 2.0f, 1.0f, kRate);
    EXPECT_NEAR(f.g, std::tan(M_PI * 0.49), 1e-5 * f.g);
    EXPECT_NEAR(f.k, 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(f.ladderFeedback, 4.2f);
    EXPECT_FLOAT_EQ(f.driveGain, 10.0f);
    EXPECT_FLOAT_EQ(f.driveComp, 1.0f / std::sqrt(10.0f));
    for (float low : {1.0f, -5.0f, float(NAN)})
    {
        tx::setFilterCoefficients(f, tx::kFilterSvfLp, low, float(NAN), float(NAN), kRate);
        EXPECT_NEAR(f.g, std::tan(M_PI * 10.0 / kRate), 1e-5 * f.g) << low;
        EXPECT_FLOAT_EQ(f.k, 2.0f);
        EXPECT_FLOAT_EQ(f.driveGain, 1.0f);
    }
    tx::setFilterCoefficients(f, tx::kFilterComb, 20000.0f, 1.0f, 0.0f, kRate);
    EXPECT_FLOAT_EQ(f.combDelay, 2.4f);
    EXPECT_FLOAT_EQ(f.combFeedback, 0.98f);
    tx::setFilterCoefficients(f, tx::kFilterComb, 12.0f, 0.0f, 0.0f, kRate);
    EXPECT_FLOAT_EQ(f.combDelay, float(tx::combLineLength(kRate) - 3));
    // 1000 Hz sits 27 % of the way from the third vowel to the fourth.
    tx::setFilterCoefficients(f, tx::kFilterFormant, 1000.0f, 0.0f, 0.0f, kRate);
    const float blend = 4.0f * std::log(50.0f) / std::log(1000.0f) - 2.0f;
    EXPECT_NEAR(f.formantG[0], std::tan(float(M_PI) * (270.0f + blend * 300.0f) / kRate), 1e-6f);
    EXPECT_FLOAT_EQ(f.formantK[0], 0.25f);
}

TEST(Filter, KeyTrackingFollowsTheKeyboardAroundMiddleC)
{
    EXPECT_FLOAT_EQ(tx::keyTrackMultiplier(60.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(tx::keyTrackMultiplier(72.0f, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(tx::keyTrackMultiplier(48.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(tx::keyTrackMultiplier(84.0f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(tx::keyTrackMultiplier(100.0f, 0.0f), 1.0f);
}

std::vector<float> stressInput(int kind, size_t n, float cutoff, float rate)
{
    std::mt19937 rng(1234u + unsigned(kind));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n, 0.0f);
    const double toneHz = std::isfinite(cutoff) ? std::clamp(double(cutoff), 10.0, 0.45 * rate) : 1000.0;
    for (size_t i = 0; i < n; ++i)
    {
        switch (kind)
        {
        case 0: x[i] = u(rng); break;                              // white noise at full scale
        case 1: x[i] = (i % 4801 == 0) ? 1.0f : 0.0f; break;        // impulses
        case 2: x[i] = (i / 64) % 2 ? -1.0f : 1.0f; break;          // hard square
        default:                                                    // a full-scale tone at the cutoff
            x[i] = float(std::sin(2.0 * M_PI * toneHz * double(i) / rate));
        }
    }
    return x;
}

// Every type at maximum resonance, with and without drive, at the cutoff extremes and
// beyond, at two rates, with noise, impulses, a square and a tone on the resonance. The
// state-variable low- and high-pass are linear with a damping of 0.02: a resonant peak of 50
// times the input is their design, and about 64 times (the sum of their impulse response) is
// the most any input can draw from them. Every other type is normalised or saturates.
TEST(Filter, EveryTypeStaysFiniteAndBoundedAtMaximumResonanceAndDrive)
{
    const float cutoffs[] = {-100.0f, 10.0f, 1000.0f, 20000.0f, 1e12f, float(INFINITY), float(NAN)};
    const float rates[] = {44100.0f, 192000.0f};
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
    {
        const bool resonantLinear = type == tx::kFilterSvfLp || type == tx::kFilterSvfHp;
        const float bound = resonantLinear ? 65.0f : 4.0f;
        for (float drive : {0.0f, 1.0f})
            for (float rate : rates)
                for (float cutoff : cutoffs)
                    for (int kind = 0; kind < 4; ++kind)
                    {
                        tx::FilterState f;
                        tx::prepareFilterState(f, rate);
                        const auto x = stressInput(kind, size_t(rate / 4), cutoff, rate);
                        const auto out = run(f, controls(type, cutoff, 1.0f, drive), x, rate);
                        ASSERT_FALSE(measure::hasNonFiniteOrDenormal(out))
                            << "type " << type << " cutoff " << cutoff << " rate " << rate << " input " << kind;
                        ASSERT_LT(measure::peak(out), bound)
                            << "type " << type << " cutoff " << cutoff << " rate " << rate << " input " << kind;
                    }
    }
}

TEST(Filter, OffOrDryLeavesTheSignalBitForBitUnchanged)
{
    std::vector<float> x = stressInput(0, 4096, 1000.0f, kRate);
    x[3] = -0.0f;
    x[4] = 1e-40f; // a denormal passes as it is
    x[5] = 3.0f;
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
    {
        for (const bool on : {false, true})
        {
            tx::FilterState f;
            auto c = controls(type, 800.0f, 1.0f, 1.0f, on ? 0.0f : 1.0f);
            c.on = on;
            const auto out = run(f, c, x);
            ASSERT_EQ(std::memcmp(out.data(), x.data(), x.size() * sizeof(float)), 0) << "type " << type << " on " << on;
        }
    }
}

TEST(Filter, HalfMixIsHalfDryHalfFiltered)
{
    const auto x = stressInput(0, 2048, 1000.0f, kRate);
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
    {
        tx::FilterState wetState, halfState;
        const auto wet = run(wetState, controls(type, 1500.0f, 0.3f, 0.2f, 1.0f), x);
        const auto half = run(halfState, controls(type, 1500.0f, 0.3f, 0.2f, 0.5f), x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(half[i], 0.5f * (x[i] + wet[i]), 1e-5f) << "type " << type << " sample " << i;
    }
}

TEST(Filter, SilenceAfterSoundLeavesNoDenormals)
{
    // The test binary runs without flush-to-zero, like a host that forgets to set it.
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
        for (float cutoff : {10.0f, 200.0f, 12000.0f, 23000.0f})
            for (float resonance : {0.0f, 1.0f})
            {
                tx::FilterState f;
                auto x = sine(300.0, 4800, 0.9f);
                x.resize(size_t(kRate) * 2, 0.0f);
                const auto out = run(f, controls(type, cutoff, resonance, 0.5f), x);
                ASSERT_FALSE(measure::hasNonFiniteOrDenormal(out)) << type << " " << cutoff << " " << resonance;
                for (const auto& channel : f.memory)
                    ASSERT_FALSE(measure::hasNonFiniteOrDenormal(channel, 13)) << type << " " << cutoff;
                ASSERT_FALSE(measure::hasNonFiniteOrDenormal(f.comb[0])) << type;
            }
}

TEST(Filter, ResetSlotPlaysLikeAFreshOneWithoutClearingItsLines)
{
    // A comb that has filled its whole line at 192 kHz, then reset as at a voice start, must
    // sound exactly like a fresh slot: no echo of the old note.
    const float rate = 192000.0f;
    const auto loud = stressInput(0, size_t(rate), 30.0f, rate);
    auto next = sine(440.0, 20000, 0.5f, rate);
    next.insert(next.begin(), 5000, 0.0f);
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
    {
        const auto c = controls(type, 30.0f, 0.9f, 0.5f);
        tx::FilterState used, fresh;
        tx::prepareFilterState(used, rate);
        tx::prepareFilterState(fresh, rate);
        run(used, c, loud, rate);
        if (type == tx::kFilterComb)
        {
            ASSERT_EQ(used.combUsed, int(used.comb[0].size()));
        }
        tx::resetFilterState(used);
        EXPECT_EQ(used.combUsed, 0);
        const auto a = run(used, c, next, rate);
        const auto b = run(fresh, c, next, rate);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "type " << type;
        EXPECT_EQ(measure::peak(a.data(), 5000), 0.0f) << "silence stays silent after reset, type " << type;
    }
}

TEST(Filter, UnpreparedSlotIsUsableAndPreparedLinesFitTheRate)
{
    tx::FilterState f;
    EXPECT_EQ(f.comb[0].size(), size_t(4 + 48000 / 15));
    EXPECT_EQ(f.comb[1].size(), f.comb[0].size());
    // Rendering at a higher rate before prepare: the delay is held inside the line.
    const auto out = run(f, controls(tx::kFilterComb, 15.0f, 1.0f, 1.0f), stressInput(0, 48000, 15.0f, 192000.0f), 192000.0f);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out));
    EXPECT_LE(f.combDelay, float(f.comb[0].size() - 3));

    struct Case
    {
        double rate;
        int length;
    };
    for (const Case c : {Case{44100.0, 4 + 2940}, Case{192000.0, 4 + 12800}, Case{0.0, 4 + 3200},
                         Case{double(NAN), 4 + 3200}, Case{1e12, 4 + 51200}})
    {
        tx::prepareFilterState(f, c.rate);
        EXPECT_EQ(int(f.comb[0].size()), c.length) << c.rate;
        EXPECT_EQ(int(f.comb[1].size()), c.length) << c.rate;
        EXPECT_EQ(f.writeIndex, 0);
    }
}

TEST(Filter, SameCallsGiveIdenticalAudio)
{
    const auto x = stressInput(0, 8192, 1000.0f, kRate);
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
    {
        tx::FilterState a, b;
        const auto c = controls(type, 700.0f, 0.7f, 0.7f);
        const auto ya = run(a, c, x);
        const auto yb = run(b, c, x);
        ASSERT_EQ(std::memcmp(ya.data(), yb.data(), ya.size() * sizeof(float)), 0) << type;
    }
}

// The render's routing against a model built from the slot alone: each source rendered by
// itself straight to the output, then summed into the buses its route names, through
// filter 1 and (serial: after filter 1's output is added to its own input) filter 2.
struct RoutingCase
{
    const char* name;
    bool serial;
    int routeA, routeB;
    bool filter1On, filter2On;
};

using Buffers = std::vector<float>[2];

// The two slots of the patch: a resonant low-pass, then a high-pass.
struct SlotSetting
{
    int type;
    float cutoff, resonance;
};
constexpr SlotSetting kSlot1{tx::kFilterSvfLp, 700.0f, 0.4f};
constexpr SlotSetting kSlot2{tx::kFilterSvfHp, 1500.0f, 0.3f};

void routingPatch(tx::Engine& e, const RoutingCase& c)
{
    using enginetest::set;
    enginetest::plainPatch(e);
    set(e, "osc_a_pos", 2.0f / 3.0f);   // a saw: harmonics for both filters to shape
    set(e, "osc_a_pan", -0.4f);         // the channels differ
    set(e, "osc_b_on", 1.0f);
    set(e, "osc_b_pos", 2.0f / 3.0f);
    set(e, "osc_b_semi", 7.0f);
    set(e, "osc_b_rand_phase", 0.0f);
    set(e, "osc_b_level", 0.7f);
    set(e, "flt_routing", c.serial ? 0.0f : 1.0f);
    set(e, "osc_a_route", float(c.routeA));
    set(e, "osc_b_route", float(c.routeB));
    set(e, "flt_on", c.filter1On ? 1.0f : 0.0f);
    set(e, "flt_type", float(kSlot1.type));
    set(e, "flt_cutoff", kSlot1.cutoff);
    set(e, "flt_reso", kSlot1.resonance);
    set(e, "flt2_on", c.filter2On ? 1.0f : 0.0f);
    set(e, "flt2_type", float(kSlot2.type));
    set(e, "flt2_cutoff", kSlot2.cutoff);
    set(e, "flt2_reso", kSlot2.resonance);
}

enginetest::Stereo renderRouted(const RoutingCase& c, bool withA, bool withB, bool direct)
{
    auto e = enginetest::makeEngine();
    routingPatch(*e, c);
    enginetest::set(*e, "osc_a_on", withA ? 1.0f : 0.0f);
    enginetest::set(*e, "osc_b_on", withB ? 1.0f : 0.0f);
    if (direct)
    {
        enginetest::set(*e, "osc_a_route", float(tx::kRouteDirect));
        enginetest::set(*e, "osc_b_route", float(tx::kRouteDirect));
    }
    e->noteOn(60, 1.0f);   // key tracking leaves the cutoffs as they are at note 60
    return enginetest::render(*e, 4800, 300);
}

// Shares of a source's signal in filter 1, filter 2 and the direct path.
void routeShares(int route, bool serial, float share[3])
{
    share[0] = route == tx::kRouteFilter1 || (route == tx::kRouteBoth && serial) ? 1.0f : 0.0f;
    share[1] = route == tx::kRouteFilter2 ? 1.0f : 0.0f;
    if (route == tx::kRouteBoth && !serial)
        share[0] = share[1] = 0.5f;
    share[2] = route == tx::kRouteDirect ? 1.0f : 0.0f;
}

tx::FilterControls slotControls(bool on, const SlotSetting& slot)
{
    tx::FilterControls c = controls(slot.type, slot.cutoff, slot.resonance);
    c.on = on;
    return c;
}

void runSlot(const tx::FilterControls& c, std::vector<float>& left, std::vector<float>& right)
{
    tx::FilterState f;
    for (size_t o = 0; o < left.size(); o += 16)
        tx::processFilterBlock(f, c, kRate, left.data() + o, right.data() + o, int(std::min<size_t>(16, left.size() - o)));
}

enginetest::Stereo modelRouting(const RoutingCase& c)
{
    const enginetest::Stereo stems[2] = {renderRouted(c, true, false, true), renderRouted(c, false, true, true)};
    const int routes[2] = {c.routeA, c.routeB};
    const size_t n = stems[0].left.size();
    Buffers bus[3];   // filter 1, filter 2, direct; left and right
    for (auto& b : bus)
        b[0].assign(n, 0.0f), b[1].assign(n, 0.0f);
    for (int s = 0; s < 2; ++s)
    {
        float share[3];
        routeShares(routes[s], c.serial, share);
        for (int b = 0; b < 3; ++b)
            for (size_t i = 0; i < n; ++i)
            {
                bus[b][0][i] += share[b] * stems[s].left[i];
                bus[b][1][i] += share[b] * stems[s].right[i];
            }
    }
    runSlot(slotControls(c.filter1On, kSlot1), bus[0][0], bus[0][1]);
    if (c.serial)
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < n; ++i)
                bus[1][ch][i] += bus[0][ch][i];
    runSlot(slotControls(c.filter2On, kSlot2), bus[1][0], bus[1][1]);
    enginetest::Stereo out{bus[2][0], bus[2][1]};
    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<float>& o = ch == 0 ? out.left : out.right;
        for (size_t i = 0; i < n; ++i)
            o[i] += bus[1][ch][i] + (c.serial ? 0.0f : bus[0][ch][i]);
    }
    return out;
}

TEST(Filter, RenderedRoutingFeedsTheFiltersAsTheRoutesSay)
{
    constexpr int F1 = tx::kRouteFilter1, F2 = tx::kRouteFilter2, Both = tx::kRouteBoth, Direct = tx::kRouteDirect;
    const RoutingCase cases[] = {
        {"serial: filter 1 into filter 2", true, F1, F2, true, true},
        {"parallel: apart", false, F1, F2, true, true},
        {"serial: both goes to filter 1", true, Both, Direct, true, true},
        {"parallel: both halves", false, Both, Direct, true, true},
        {"serial into filter 2 that is off", true, F1, F2, true, false},
        {"parallel with filter 1 off", false, F1, F2, false, true},
        {"serial through filter 1 that is off", true, F2, Both, false, true},
    };
    for (const RoutingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const enginetest::Stereo rendered = renderRouted(c, true, true, false);
        const enginetest::Stereo model = modelRouting(c);
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<float>& r = ch == 0 ? rendered.left : rendered.right;
            const std::vector<float>& m = ch == 0 ? model.left : model.right;
            std::vector<float> diff(r.size());
            for (size_t i = 0; i < r.size(); ++i)
                diff[i] = r[i] - m[i];
            ASSERT_GT(measure::rms(m), 0.02) << "channel " << ch;
            EXPECT_LT(measure::rms(diff), 1e-5 * measure::rms(m)) << "channel " << ch;
        }
    }
}
} // namespace
