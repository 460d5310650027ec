/*
 * Plays notes through whole engines, and calls the oscillator, noise, sub, pan and routing
 * functions directly with buffers of its own, to check pitch, level, warps, routing and
 * repeatability. An engine test builds a new engine, lays a patch over it, starts a note and
 * measures what it renders. A direct test keeps the phase, cache or random state itself and passes
 * it in. The expected values come from formulas written out here or from a second engine run
 * beside the first. Such pairs must render equal lengths, or their phases stop lining up.
 */
#include "EngineFixture.h"
#include "SignalMeasure.h"

#include "engine/Oscillators.h"
#include "engine/wavetables/Fft.h"
#include "engine/wavetables/Wavetable.h"
#include "engine/wavetables/WavetableBank.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstring>

using namespace enginetest;

namespace
{
// Holds the note and returns only the left channel. It sends no note-off, so a caller that wants
// the voice gone must release it and render its tail.
std::vector<float> playNote(tx::Engine& e, int note, int skip, int length, int stretch = 512)
{
    e.noteOn(note, 1.0f);
    // This render is thrown away: it moves the engine past the attack. With skip 0 the returned
    // samples include the onset.
    render(e, skip, stretch);
    return render(e, length, stretch).left;
}

// Largest component, relative to the fundamental, that is not a harmonic of f0 below
// Nyquist: what aliasing leaves behind. Blackman-Harris window, so leakage stays far down.
double worstAliasDb(const std::vector<float>& x, double f0, double rate)
{
    // The one caller passes 65536 samples at 48 kHz, so a bin is about 0.73 Hz and the 6-bin
    // margin used below about 4.4 Hz.
    const size_t n = x.size();
    std::vector<std::complex<double>> v(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        v[i] = {double(x[i]) * w, 0.0};
    }
    tx::fftInPlace(v, false);
    const double binHz = rate / double(n);
    auto nearHarmonic = [&](size_t bin) {
        const double f = double(bin) * binHz;
        const double k = std::round(f / f0);
        // Harmonics at or above Nyquist are not accepted, so their folded images count as aliases.
        // For note 96 (2093 Hz) the 11th, at 23023 Hz, is accepted; the 12th, at 25116 Hz, would
        // fold to 22884 Hz and be counted.
        return k >= 1.0 && k * f0 < rate / 2.0 && std::abs(f - k * f0) <= 6.0 * binHz;
    };
    double fundamental = 0.0, worst = 0.0;
    // The input is real, so the upper half of the spectrum mirrors the lower and is left out. Bins
    // at or below 20 Hz count for neither side, which keeps a DC offset from passing as an alias.
    for (size_t b = 1; b < n / 2; ++b)
    {
        const double m = std::abs(v[b]);
        if (std::abs(double(b) * binHz - f0) <= 6.0 * binHz)
            fundamental = std::max(fundamental, m);
        else if (!nearHarmonic(b) && double(b) * binHz > 20.0)
            worst = std::max(worst, m);
    }
    return measure::toDb(worst / fundamental);
}

// Loads each voice with three 16-copy oscillators, warps in both slots, sub, noise and filter
// settings. B is modulated by A and C by B, so the order in which the oscillators render matters
// to the sound. Unlike the other patches here it does not start from plainPatch, so whatever it
// leaves unset keeps the engine's own value.
void heavyPatch(tx::Engine& e)
{
    for (const char* osc : {"osc_a_", "osc_b_", "osc_c_"})
    {
        const std::string p(osc);
        set(e, (p + "on").c_str(), 1.0f);
        set(e, (p + "unison").c_str(), 16.0f);
        set(e, (p + "detune").c_str(), 0.4f);
        set(e, (p + "table").c_str(), 1.0f);
        set(e, (p + "pos").c_str(), 0.5f);
    }
    set(e, "osc_a_warp1", 1.0f);  // sync
    set(e, "osc_a_warp1_amt", 0.5f);
    set(e, "osc_a_warp2", 7.0f);  // fold
    set(e, "osc_a_warp2_amt", 0.4f);
    set(e, "osc_b_warp1", 9.0f);  // fm by A
    set(e, "osc_b_warp1_amt", 0.3f);
    set(e, "osc_b_warp2", 5.0f);  // mirror
    set(e, "osc_b_warp2_amt", 0.6f);
    set(e, "osc_c_warp1", 4.0f);  // pwm
    set(e, "osc_c_warp1_amt", 0.7f);
    set(e, "osc_c_warp2", 19.0f); // rm by B
    set(e, "osc_c_warp2_amt", 0.5f);
    set(e, "sub_on", 1.0f);
    set(e, "noise_on", 1.0f);
    set(e, "flt_type", 4.0f);     // ladder
    set(e, "flt_cutoff", 2000.0f);
    set(e, "flt_reso", 0.6f);
    set(e, "flt2_on", 1.0f);
    set(e, "flt2_type", 7.0f);    // formant
    set(e, "flt2_cutoff", 800.0f);
}
} // namespace

// The notes run from 27.5 Hz to 7040 Hz. One cent is about 0.06 percent, or 0.016 Hz at the lowest
// note.
TEST(Oscillators, PitchWithinOneCentAcrossTheKeyboard)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int note : {21, 33, 45, 57, 60, 69, 81, 93, 105, 117})
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, note " << note);
            auto e = makeEngine(rate);
            plainPatch(*e);
            // Skips 50 ms, then measures a full second, so even the lowest note gives about 27
            // periods to average over.
            const auto out = playNote(*e, note, int(rate / 20), int(rate));
            const double f = measure::zeroCrossingFrequency(out, rate);
            EXPECT_NEAR(measure::centsBetween(f, measure::midiToHz(note)), 0.0, 1.0);
        }
}

// The three offsets add up in cents: an octave down, a fifth up and 50 cents make -450, so the 440
// Hz key should sound at about 339.3 Hz.
TEST(Oscillators, OffsetsShiftThePitch)
{
    auto e = makeEngine(48000.0);
    plainPatch(*e);
    set(*e, "osc_a_oct", -1.0f);
    set(*e, "osc_a_semi", 7.0f);
    set(*e, "osc_a_fine", 50.0f);
    const auto out = playNote(*e, 69, 2400, 48000);
    EXPECT_NEAR(measure::centsBetween(measure::zeroCrossingFrequency(out, 48000.0), 440.0), -1200 + 700 + 50, 1.0);
}

TEST(Oscillators, HighSawsStaySixtyDecibelsAboveTheirAliases)
{
    // From 2093 Hz to 4186 Hz only 11 down to 5 harmonics fit below 24 kHz, so a table level that
    // is too bright shows at once as folded partials.
    for (int note : {96, 100, 104, 108})
    {
        auto e = makeEngine(48000.0);
        plainPatch(*e);
        set(*e, "osc_a_pos", 2.0f / 3.0f); // the saw frame of Basic Shapes
        const auto out = playNote(*e, note, 2048, 65536);
        EXPECT_LT(worstAliasDb(out, measure::midiToHz(note), 48000.0), -60.0) << note;
    }
}

TEST(Oscillators, UnisonLevelAndSpread)
{
    auto e = makeEngine(48000.0);
    plainPatch(*e);
    set(*e, "osc_a_level", 0.5f);
    // Measured at level 0.5 and used twice: against the raw table row, then as the unit for the
    // sixteen-copy sum.
    const float single = measure::peak(playNote(*e, 60, 2400, 4800));
    // One copy at full level: the table's own sine peak (the table is normalised as a whole).
    const float sinePeak = measure::peak(e->bank->tableAt(0)->row(0, 0), tx::kFrameSize);
    EXPECT_NEAR(single, 0.5f * sinePeak, 0.01f);

    // Sixteen in-phase copies without detune or width: each at level / 4, so 4x in sum.
    auto u = makeEngine(48000.0);
    plainPatch(*u);
    set(*u, "osc_a_level", 0.5f);
    set(*u, "osc_a_unison", 16.0f);
    set(*u, "osc_a_detune", 0.0f);
    set(*u, "osc_a_width", 0.0f);
    // The expected peak is twice the table's sine peak, so a limiter or saturation on the way to
    // the output would make this fail.
    EXPECT_NEAR(measure::peak(playNote(*u, 60, 2400, 4800)), 4.0f * single, 0.02f);

    // Full width: the outer copies sit hard left and right.
    float l, r;
    // Hard left gives the gains sqrt 2 and 0, the centre 1 and 1. The squares add up to 2 in both,
    // so power stays the same across the pan range.
    tx::panGains(-1.0f, l, r);
    EXPECT_NEAR(l, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(r, 0.0f, 1e-6f);
    tx::panGains(0.0f, l, r);
    EXPECT_NEAR(l, 1.0f, 1e-6f);
    EXPECT_NEAR(r, 1.0f, 1e-6f);
}

// Runs each warp type in either slot at amounts 0, 0.5 and 1, with a new engine for each run so
// that no phase or feedback block carries over.
TEST(Oscillators, WarpCases)
{
    struct WarpCase
    {
        int type;
        const char* name;
    };
    const WarpCase cases[] = {{1, "sync"},   {2, "bend_plus"}, {3, "bend_minus"}, {4, "pwm"},  {5, "mirror"},
                              {6, "quantize"}, {7, "fold"},   {8, "asym"},       {9, "fm_a"}, {10, "fm_b"},
                              {11, "fm_c"},  {12, "fm_sub"},  {13, "fm_noise"},  {14, "am_a"}, {15, "am_b"},
                              {16, "am_c"},  {17, "am_sub"},  {18, "rm_a"},      {19, "rm_b"}, {20, "rm_c"},
                              {21, "rm_sub"}};
    // The warp sources run at level 0 in the reference too, so a difference from it can come only
    // from the warp. B and C start at a fixed phase because the outputs are compared for equality,
    // and B sits 7 semitones up so that it differs from A.
    auto base = [](tx::Engine& e) {
        plainPatch(e);
        set(e, "osc_a_pos", 2.0f / 3.0f);
        set(e, "osc_b_on", 1.0f);
        set(e, "osc_b_level", 0.0f); // a source that is heard only through the warp
        set(e, "osc_b_semi", 7.0f);
        set(e, "osc_b_rand_phase", 0.0f);
        set(e, "osc_c_on", 1.0f);
        set(e, "osc_c_level", 0.0f);
        set(e, "osc_c_rand_phase", 0.0f);
        set(e, "sub_on", 1.0f);
        set(e, "sub_level", 0.0f);
        set(e, "noise_on", 1.0f);
        set(e, "noise_level", 0.0f);
    };
    auto plain = makeEngine();
    base(*plain);
    const auto reference = playNote(*plain, 57, 0, 4800);

    for (const WarpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int slot = 0; slot < 2; ++slot)
        {
            const std::string type = slot == 0 ? "osc_a_warp1" : "osc_a_warp2";
            // Amount 0 does nothing at all, source included.
            auto off = makeEngine();
            base(*off);
            set(*off, type.c_str(), float(c.type));
            const auto same = playNote(*off, 57, 0, 4800);
            // Equality without tolerance: a slot with a type but no amount must leave the samples
            // alone, not merely come close.
            ASSERT_EQ(same, reference);

            for (float amount : {0.5f, 1.0f})
            {
                auto on = makeEngine();
                base(*on);
                set(*on, type.c_str(), float(c.type));
                set(*on, (type + "_amt").c_str(), amount);
                const auto out = playNote(*on, 57, 0, 4800);
                EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out));
                EXPECT_LT(measure::peak(out), 1.6f);
                // At full amount quantize holds the two silent points of the saw, and a
                // self ring modulation has only its own (silent) start to multiply by.
                const bool silentByDesign = amount == 1.0f && (c.type == 6 || c.type == 18);
                // At amount 1 quantize keeps exp2(1) = 2 steps, so it reads only phases 0 and 0.5.
                // Ring modulation by itself multiplies by its previous block, which starts at 0
                // and so stays 0. Self amplitude modulation (14) needs no exception, since a
                // source of 0 still gives it the factor 0.5.
                if (!silentByDesign)
                {
                    EXPECT_GT(measure::rms(out), 0.01);
                    EXPECT_NE(out, reference);
                }
            }
        }
    }
}

namespace
{
// A one-frame table whose every level is the ramp 2x - 1: a read at phase x gives 2x - 1, so
// the output shows the warped phase itself.
std::shared_ptr<tx::Wavetable> rampTable()
{
    // One frame makes the table position irrelevant, and equal levels make the chosen level
    // irrelevant, so only the phase can change what is read.
    auto t = std::make_shared<tx::Wavetable>();
    t->name = "Ramp";
    t->numFrames = 1;
    t->data.resize(size_t(tx::kTableFrameStride));
    // The ramp is not wrapped at the frame's end: a sample at s = kFrameSize is 1, not -1, so
    // interpolation near phase 1 stays on the line. The data must hold kNumLevels rows of
    // kTableRowLength samples, as the index runs over all of them.
    for (int level = 0; level < tx::kNumLevels; ++level)
        for (int s = 0; s < tx::kTableRowLength; ++s)
            t->data[size_t(level * tx::kTableRowLength + s)] = 2.0f * float(s) / float(tx::kFrameSize) - 1.0f;
    return t;
}

// One warp slot as the formulas take it. An amount that is not above 0 switches the slot off
// whatever its type.
struct Warp
{
    int type;
    float amount;
};

// These three tests rely on each family's type numbers being consecutive. FM ends at noise, while
// AM and RM end at the sub.
bool isFm(int type) { return type >= tx::kWarpFmA && type <= tx::kWarpFmNoise; }
bool isAm(int type) { return type >= tx::kWarpAmA && type <= tx::kWarpAmSub; }
bool isRm(int type) { return type >= tx::kWarpRmA && type <= tx::kWarpRmSub; }

// One sample of a single copy reading the ramp, by the warp formulas: phase warps of slot 1
// then slot 2, the read, the mirror blend, then the amplitude warps in slot order.
float warpedRamp(const Warp (&slots)[2], float x, float source)
{
    const auto frac = [](float y) { return y - std::floor(y); };
    const auto read = [](float y) { return 2.0f * y - 1.0f; };
    float mirror = 0.0f;
    // First pass: only phase warps act, each on the phase the slot before it left. Amplitude types
    // fall through untouched, and mirror is only noted for later.
    for (const Warp& w : slots)
    {
        const float a = w.amount;
        if (!(a > 0.0f))
            continue;
        // Sync runs the phase faster and wraps it: at amount 0.5 the factor is 4.5, so 0.3 becomes
        // 1.35 and reads at 0.35.
        if (w.type == tx::kWarpSync)
            x = frac(x * (1.0f + 7.0f * a));
        else if (w.type == tx::kWarpBendPlus || w.type == tx::kWarpBendMinus)
        {
            // Both bends keep phases 0 and 1 in place. Plus at 0.5 gives m = 3 and moves 0.25 to
            // about 0.571; minus at 1 gives m = -0.86 and moves 0.5 to about 0.123. As m stays
            // above -1, the divisor stays positive for phases in the cycle.
            const float m = w.type == tx::kWarpBendPlus ? 6.0f * a : -0.86f * a;
            x = x * (1.0f + m) / (1.0f + m * x);
        }
        else if (w.type == tx::kWarpPwm)
        {
            // The first h of the cycle reads the first half of the wave, the rest the second half.
            // At amount 0.5 h is 0.26, so 0.13 reads at 0.25 and 0.63 at 0.75. At full amount h is
            // still 0.02, so the division holds.
            const float h = 0.5f - 0.48f * a;
            x = x < h ? 0.5f * x / h : 0.5f + 0.5f * (x - h) / (1.0f - h);
        }
        else if (w.type == tx::kWarpQuantize)
        {
            // The step count falls as the amount rises: 64 at 0.5, 32 at 0.6, 2 at 1. With 32
            // steps phase 0.1 is held at 3/32 = 0.09375. At 0.25 the count is about 362, not a
            // whole number.
            const float q = std::exp2(1.0f + 10.0f * (1.0f - a));
            x = std::floor(x * q) / q;
        }
        else if (isFm(w.type))
            x = frac(x + 2.0f * a * source);
        else if (w.type == tx::kWarpMirror)
            mirror = a;
    }
    // The mirror blend waits until here because it needs the final phase, so mirror in slot 1
    // still sees a phase warp from slot 2. If both slots are mirror, the later amount counts.
    float v = read(x);
    // The mirrored read goes up the table and back down within one cycle. At amount 0.7 and phase
    // 0.25 the plain read is -0.5 and the mirrored one 0, which blends to -0.15.
    if (mirror > 0.0f)
        v += mirror * (read(x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x) - v);
    // Second pass, on the value just read. AM maps the source from -1..1 to 0..1, RM uses it
    // signed: at amount 1 a source of -1 gives AM the factor 0 and RM the factor -1, and at 0.5 a
    // silent source gives 0.75 and 0.5.
    for (const Warp& w : slots)
    {
        const float a = w.amount;
        if (!(a > 0.0f))
            continue;
        if (w.type == tx::kWarpFold)
            v = std::sin(0.5f * float(M_PI) * v * (1.0f + 5.0f * a));
        else if (w.type == tx::kWarpAsym && v < 0.0f)
            v *= 1.0f - 0.9f * a;
        else if (isAm(w.type))
            v *= 1.0f - a + a * (0.5f + 0.5f * source);
        else if (isRm(w.type))
            v *= 1.0f - a + a * source;
    }
    return v;
}

// The factor on the increment that picks the band-limited level.
float mipFactorFormula(const Warp& w)
{
    // For sync and pwm this is the steepest speed of the warped phase: sync at 0.5 gives 4.5, and
    // pwm gives 0.5 / h, which is 25 at full amount. Quantize and the amplitude warps leave the
    // increment as it is.
    const float a = w.amount;
    switch (w.type)
    {
    case tx::kWarpSync: return 1.0f + 7.0f * a;
    case tx::kWarpBendPlus: return 1.0f + 4.0f * a;
    case tx::kWarpBendMinus: return 1.0f + 3.0f * a;
    case tx::kWarpPwm: return 1.0f / (1.0f - 0.96f * a);
    case tx::kWarpMirror: return 1.0f + a;
    default: return isFm(w.type) ? 1.0f + 6.0f * a : 1.0f;
    }
}
} // namespace

TEST(Oscillators, WarpsFollowTheirFormulas)
{
    // One block of a single copy at 16 phases across the cycle, the warp sources reading a
    // block of their own; every type at three amounts in either slot, and pairs whose order
    // matters.
    std::vector<std::array<Warp, 2>> cases;
    for (int type = tx::kWarpSync; type < tx::kNumWarpTypes; ++type)
        for (const float amount : {0.25f, 0.6f, 1.0f})
        {
            cases.push_back({Warp{type, amount}, Warp{tx::kWarpNone, 0.0f}});
            cases.push_back({Warp{tx::kWarpNone, 0.0f}, Warp{type, amount}});
        }
    // Some pairs are there in both orders, since swapping them changes the result. Others put an
    // amplitude warp or mirror before a phase warp, to show that the phase pass still runs first.
    const std::array<Warp, 2> pairs[] = {
        {Warp{tx::kWarpSync, 0.5f}, Warp{tx::kWarpBendPlus, 0.4f}}, {Warp{tx::kWarpBendPlus, 0.4f}, Warp{tx::kWarpSync, 0.5f}},
        {Warp{tx::kWarpFold, 0.3f}, Warp{tx::kWarpAsym, 0.8f}},     {Warp{tx::kWarpAsym, 0.8f}, Warp{tx::kWarpFold, 0.3f}},
        {Warp{tx::kWarpPwm, 0.5f}, Warp{tx::kWarpMirror, 0.7f}},    {Warp{tx::kWarpMirror, 0.7f}, Warp{tx::kWarpQuantize, 0.5f}},
        {Warp{tx::kWarpRmA + 1, 0.6f}, Warp{tx::kWarpFmA, 0.4f}},   {Warp{tx::kWarpAmSub, 0.5f}, Warp{tx::kWarpBendMinus, 0.9f}},
    };
    cases.insert(cases.end(), std::begin(pairs), std::end(pairs));

    // Each case's parameters hold only a raw pointer to this table, so it must outlive the loop.
    const auto table = rampTable();
    // The source changes from sample to sample, so reading it at a wrong index would show in the
    // FM, AM and RM cases.
    float source[tx::kControlBlock];
    for (int j = 0; j < tx::kControlBlock; ++j)
        source[j] = 0.9f * std::cos(0.7f * float(j));
    constexpr float kRate = 48000.0f, kFrequency = 3000.0f;   // 1/16 cycle a sample
    // Starting at 0.03 keeps the sampled phases off the jumps at 0 and 0.5, where rounding alone
    // could flip a read. The sixteenth phase is 0.9675, so the reference phase below needs no
    // wrap.
    constexpr double kStart = 0.03;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "warps " << c[0].type << " at " << c[0].amount << ", " << c[1].type
                                          << " at " << c[1].amount);
        tx::OscBlockParams p;
        p.table = table.get();
        for (int s = 0; s < 2; ++s)
        {
            p.warpType[s] = c[s].type;
            p.warpAmount[s] = c[s].amount;
            p.warpSource[s] = source;
        }
        double phase[tx::kMaxUnison] = {kStart};
        float left[tx::kControlBlock] = {}, right[tx::kControlBlock] = {}, mono[tx::kControlBlock] = {};
        // A new cache for each case, so nothing worked out for the previous parameters can be
        // reused.
        tx::UnisonCache cache;
        tx::renderWavetableOsc(phase, p, kFrequency, kRate, left, right, mono, tx::kControlBlock, cache);
        double x = kStart;
        const Warp slots[2] = {c[0], c[1]};
        for (int j = 0; j < tx::kControlBlock; ++j)
        {
            EXPECT_NEAR(mono[j], warpedRamp(slots, float(x), source[j]), 2e-5f) << "phase " << x;
            x += double(kFrequency) / double(kRate);
        }
        for (const Warp& w : slots)
            if (w.type != tx::kWarpNone)
            {
                // The tolerance scales with the factor, which reaches 25 for pwm, since a fixed
                // one would be too strict there or too loose near 1.
                EXPECT_NEAR(tx::warpMipFactor(w.type, w.amount), mipFactorFormula(w), 1e-5f * mipFactorFormula(w))
                    << "mip factor of " << w.type;
            }
    }
}

// Four octaves, 12 semitones and a bend of 24 ask for 84 semitones above note 127, about 1.6 MHz
// or 36 cycles a sample. Subtracting 1 once would not bring such a phase back into the cycle.
TEST(Oscillators, PhaseWrapsAtAnyIncrement)
{
    auto e = makeEngine(44100.0);
    plainPatch(*e);
    set(*e, "osc_a_oct", 4.0f);
    set(*e, "osc_a_semi", 12.0f);
    set(*e, "osc_a_warp1", 1.0f);
    set(*e, "osc_a_warp1_amt", 1.0f);
    set(*e, "bend_range", 24.0f);
    e->pitchBend = 1.0f;
    const auto out = playNote(*e, 127, 0, 4096);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out));
    EXPECT_LE(measure::peak(out), 1.01f);
    // The stored phase must lie in 0 up to but not including 1, as it is where the next block
    // starts.
    for (double p : e->voices[0].unisonPhase[0])
    {
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 1.0);
    }
}

TEST(Oscillators, SelfModulationIgnoresHowTheRenderIsSplit)
{
    // Feedback FM reads the previous control block; short stretches (MIDI splits) must give
    // the same sound as whole ones.
    auto make = [] {
        auto e = makeEngine();
        plainPatch(*e);
        set(*e, "osc_a_warp1", 9.0f); // fm_a: A modulated by itself
        set(*e, "osc_a_warp1_amt", 0.4f);
        set(*e, "osc_b_on", 1.0f);
        set(*e, "osc_b_rand_phase", 0.0f);
        set(*e, "osc_a_warp2", 19.0f); // rm_b: B is later, so its previous block
        set(*e, "osc_a_warp2_amt", 0.5f);
        e->noteOn(45, 1.0f);
        return e;
    };
    // Both engines get the same patch and note, and differ only in how the 4800 samples are asked
    // for.
    auto whole = make();
    auto split = make();
    const auto a = render(*whole, 4800, 512);
    std::vector<float> b(4800), scratch(4800);
    int o = 0, k = 0;
    while (o < 4800)
    {
        // Stretches of 5 and 11 add up to 16, so every second call starts partway through a
        // 16-sample group. Feedback taken from the previous call instead of the previous control
        // block would differ here.
        const int n = std::min(k % 2 == 0 ? 5 : 11, 4800 - o);
        split->renderEngine(b.data() + o, scratch.data() + o, n);
        o += n;
        ++k;
    }
    for (size_t i = 0; i < a.left.size(); ++i)
        ASSERT_NEAR(a.left[i], b[i], 1e-5f) << i;
}

TEST(Oscillators, APreviousNoteDoesNotLeakIntoTheNext)
{
    auto patch = [](tx::Engine& e) {
        plainPatch(e);
        set(e, "osc_a_warp1", 9.0f);
        set(e, "osc_a_warp1_amt", 0.6f);
        set(e, "flt_on", 1.0f);
        set(e, "osc_a_route", 0.0f);
        set(e, "flt_type", 6.0f); // comb: its line must start empty again
        set(e, "flt_reso", 0.9f);
    };
    auto fresh = makeEngine();
    patch(*fresh);
    const auto first = playNote(*fresh, 60, 0, 1024);

    auto used = makeEngine();
    patch(*used);
    // Fills the voice's feedback block and the comb line with another note; the samples themselves
    // are not needed.
    playNote(*used, 72, 0, 9600);
    used->noteOff(72);
    render(*used, 9600);
    // The old voice must have ended first, or its tail would add to the second note and the
    // comparison would say nothing about the reset.
    ASSERT_EQ(used->activeVoiceCount(), 0);
    const auto again = playNote(*used, 60, 0, 1024);
    EXPECT_EQ(again, first);
}

TEST(Oscillators, RoutingTable)
{
    struct RouteCase
    {
        int route;
        bool parallel;
        float f1, f2, direct;
    };
    // Route 2 sends everything to filter 1 unless the filters run in parallel, when each gets
    // half. Route numbers outside the table, 7 and -2, also go to filter 1.
    const RouteCase cases[] = {{0, false, 1, 0, 0}, {1, false, 0, 1, 0},   {2, false, 1, 0, 0}, {2, true, 0.5f, 0.5f, 0},
                               {3, true, 0, 0, 1},  {7, false, 1, 0, 0},   {-2, true, 1, 0, 0}};
    for (const RouteCase& c : cases)
    {
        tx::VoiceBuses b;
        std::memset(&b, 0, sizeof(b));
        // The right channel carries twice the left, so swapped channels show. The checks read the
        // last of the four samples, so a routine that stops early fails too.
        float l[4] = {1, 1, 1, 1}, r[4] = {2, 2, 2, 2};
        tx::routeToFilters(c.route, c.parallel, l, r, b, 4);
        EXPECT_EQ(b.f1Left[3], c.f1) << c.route;
        EXPECT_EQ(b.f1Right[3], 2 * c.f1) << c.route;
        EXPECT_EQ(b.f2Left[3], c.f2) << c.route;
        EXPECT_EQ(b.directRight[3], 2 * c.direct) << c.route;
    }
}

TEST(Oscillators, SubAndNoiseSources)
{
    std::uint32_t rng = tx::kRandomSeed;
    float state[2][3] = {};
    std::vector<float> l(10000), r(10000), mono(10000);
    int clicks = 0;
    // Type 3 is sparse clicks: most samples are 0, and between 4 and 39 of the 10000 may differ
    // from it.
    for (int o = 0; o < 10000; o += 16)
        tx::renderNoise(state, 3, 1.0f, 0.0f, rng, l.data() + o, r.data() + o, mono.data() + o, std::min(16, 10000 - o));
    for (float x : l)
        clicks += x != 0.0f ? 1 : 0;
    EXPECT_GT(clicks, 3);
    EXPECT_LT(clicks, 40);
    EXPECT_LE(measure::peak(l), 1.5f);

    for (int type = 0; type < 4; ++type)
    {
        // Cleared between types, so what one type left behind cannot count in the next one's peak.
        std::fill(l.begin(), l.end(), 0.0f);
        for (int o = 0; o < 10000; o += 16)
            tx::renderNoise(state, type, 1.0f, 0.0f, rng, l.data() + o, r.data() + o, mono.data() + o, 16 - (o + 16 > 10000 ? o + 16 - 10000 : 0));
        EXPECT_FALSE(measure::hasNonFiniteOrDenormal(l)) << type;
        EXPECT_LT(measure::peak(l), 2.0f) << type;
    }

    // A sub above 0.45 of the rate runs at 0.45 of the rate: period 20/9 samples.
    double phase = 0.0;
    std::vector<float> sl(16), sr(16), sm(16);
    // The cap is 21600 Hz, 0.45 cycle a sample, so 16 samples make 7.2 cycles and leave phase 0.2.
    // Without the cap 30000 Hz would make exactly 10 cycles and leave 0.
    tx::renderSub(phase, 2, 30000.0f, 1.0f, 0.0f, 48000.0f, sl.data(), sr.data(), sm.data(), 16);
    EXPECT_NEAR(phase, std::fmod(16 * 0.45, 1.0), 1e-5);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(sm));
}

TEST(Oscillators, NothingNonFiniteOrDenormalLeavesTheVoices)
{
    auto e = makeEngine(96000.0);
    heavyPatch(*e);
    set(*e, "flt_reso", 1.0f);
    set(*e, "flt_drive", 1.0f);
    set(*e, "flt2_reso", 1.0f);
    set(*e, "noise_type", 2.0f);
    e->setParam(modSrc(0), 5.0f);
    e->setParam(modDst(0), float(destinationOf("flt_cutoff")));
    e->setParam(modAmt(0), 1.0f);
    set(*e, "lfo1_rate", 40.0f);
    // Sixteen notes from 20 to 125, so the filters and warps run at both ends of the keyboard at
    // once.
    for (int n = 0; n < 16; ++n)
        e->noteOn(20 + 7 * n, 1.0f);
    auto out = render(*e, 48000, 333);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out.left));
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out.right));
    e->allNotesOff();
    // The second after the release matters most for denormals, as decaying filter and envelope
    // state passes through very small values on its way to 0.
    out = render(*e, 96000, 333);
    EXPECT_FALSE(measure::hasNonFiniteOrDenormal(out.left));
    EXPECT_EQ(e->activeVoiceCount(), 0);
}

TEST(Determinism, SameCallsGiveBitIdenticalAudioAndSnapshots)
{
    // Each run builds its own engine, so equal results also need every random draw to start from
    // the same state in a new engine.
    auto run = [](std::vector<float>& snapshot) {
        auto e = makeEngine();
        heavyPatch(*e);
        set(*e, "lfo2_shape", 5.0f);
        set(*e, "lfo2_rate", 9.0f);
        e->setParam(modSrc(3), 6.0f);
        e->setParam(modDst(3), float(destinationOf("osc_a_pos")));
        e->setParam(modAmt(3), 0.7f);
        e->setParam(modSrc(4), 21.0f);
        e->setParam(modDst(4), float(destinationOf("osc_b_pan")));
        e->setParam(modAmt(4), 1.0f);
        std::vector<float> all;
        for (int i = 0; i < 6; ++i)
        {
            e->noteOn(48 + 5 * i, 0.5f + 0.08f * float(i));
            const auto out = render(*e, 1500, 300);
            all.insert(all.end(), out.left.begin(), out.left.end());
            all.insert(all.end(), out.right.begin(), out.right.end());
        }
        // The snapshot writes through a bare pointer, so the vector must have its full size, one
        // float for each parameter, before the call.
        snapshot.assign(tx::kNumParams, 0.0f);
        e->snapshotForUi(snapshot.data());
        return all;
    };
    std::vector<float> s1, s2;
    const auto a = run(s1);
    const auto b = run(s2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(s1, s2);
    // Two silent runs would also be equal; this rules them out.
    EXPECT_GT(measure::rms(a), 0.01);
}

TEST(Oscillators, CopyPansFollowTheEqualPowerLaw)
{
    // Each copy sits at clamp(spread x width + pan): with two copies at width 0.5 they sit at
    // pan -+0.5, and their left and right levels follow cos and sin of the pan angle x sqrt 2.
    struct PanCase
    {
        float pan;
        int voices;
        float width;
    };
    for (const PanCase c : {PanCase{-1.0f, 1, 0.0f}, PanCase{-0.3f, 1, 0.0f}, PanCase{0.0f, 1, 0.0f},
                            PanCase{0.8f, 1, 0.0f}, PanCase{1.0f, 1, 0.0f}, PanCase{0.25f, 2, 0.5f},
                            PanCase{0.9f, 5, 1.0f}})
    {
        SCOPED_TRACE(::testing::Message() << "pan " << c.pan << " voices " << c.voices << " width " << c.width);
        auto e = makeEngine();
        plainPatch(*e);
        set(*e, "osc_a_pan", c.pan);
        set(*e, "osc_a_unison", float(c.voices));
        set(*e, "osc_a_width", c.width);
        set(*e, "osc_a_detune", 0.0f); // copies in phase: the sum is one wave at the summed gains
        e->noteOn(57, 1.0f);
        const auto out = render(*e, 4800);
        double expectLeft = 0.0, expectRight = 0.0;
        for (int i = 0; i < c.voices; ++i)
        {
            // Five copies spread to -1, -0.5, 0, 0.5 and 1. With width 1 and pan 0.9 they land at
            // -0.1, 0.4, 0.9, 1 and 1, the last two held by the clamp.
            const float spread = c.voices == 1 ? 0.0f : 2.0f * float(i) / float(c.voices - 1) - 1.0f;
            float l, r;
            tx::panGains(std::clamp(spread * c.width + c.pan, -1.0f, 1.0f), l, r);
            expectLeft += l / std::sqrt(double(c.voices));
            expectRight += r / std::sqrt(double(c.voices));
        }
        const double peakLeft = measure::peak(out.left), peakRight = measure::peak(out.right);
        // Both sides are divided by the louder channel, so the table's peak and the voice's level
        // cancel and only the pan law is compared.
        const double peakMax = std::max(peakLeft, peakRight);
        ASSERT_GT(peakMax, 0.1);
        EXPECT_NEAR(peakLeft / peakMax, expectLeft / std::max(expectLeft, expectRight), 1e-5);
        EXPECT_NEAR(peakRight / peakMax, expectRight / std::max(expectLeft, expectRight), 1e-5);
    }
}

TEST(Oscillators, AWarpHearsSilenceFromASourceThatStopped)
{
    // Oscillator A ring-modulated by B at amount 0.5: while B plays, A is shaped; once B is
    // off, B's block (and, a block later, its previous block) is silence and A plays at half
    // its level, sample for sample.
    auto patch = [](tx::Engine& e, bool withB) {
        plainPatch(e);
        set(e, "osc_a_pos", 2.0f / 3.0f);
        // Both engines share the settings above this line, so the one without B is the unmodulated
        // sound of the same A.
        if (!withB)
            return;
        set(e, "osc_a_warp1", 19.0f); // rm_b: B comes later, so A reads B's previous block
        set(e, "osc_a_warp1_amt", 0.5f);
        set(e, "osc_b_on", 1.0f);
        set(e, "osc_b_level", 0.0f);
        set(e, "osc_b_semi", 5.0f);
    };
    auto ringed = makeEngine();
    patch(*ringed, true);
    auto alone = makeEngine();
    patch(*alone, false);
    ringed->noteOn(57, 1.0f);
    alone->noteOn(57, 1.0f);
    // Both engines render the same number of samples in each stage, which keeps the two A
    // oscillators in phase for the sample-by-sample comparison after the switch.
    const auto whileOn = render(*ringed, 2400);
    const auto aloneBefore = render(*alone, 2400);
    EXPECT_GT(measure::rms(whileOn.left), 0.01);
    EXPECT_NE(whileOn.left, aloneBefore.left);

    set(*ringed, "osc_b_on", 0.0f);
    const auto afterOff = render(*ringed, 4800);
    const auto aloneAfter = render(*alone, 4800);
    // The first two control blocks are skipped because B's last sound may still be read there.
    // After that the ring factor is 1 - 0.5 + 0.5 x 0 = 0.5.
    for (size_t i = 2 * tx::kControlBlock; i < afterOff.left.size(); ++i)
        ASSERT_NEAR(afterOff.left[i], 0.5f * aloneAfter.left[i], 1e-6f) << i;
}
