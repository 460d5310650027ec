// Matrix routes to the LFO rates and to the arpeggiator's gate and swing act: a voice LFO's
// rate follows the voice's modulation, a global LFO's rate and the arpeggiator's timing the
// global sources. Each is measured in the sound it makes.
#include "EngineFixture.h"

#include "params/MusicalTables.h"

#include <cmath>
#include <functional>

using namespace enginetest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSourceLfo1 = 5;
constexpr int kSourceVelocity = 13;
constexpr int kSourceWheel = 15;
constexpr int kSourceMacro1 = 17;
constexpr float kSquare = 4.0f;

void route(tx::Engine& e, int slot, int source, const char* destination, float amount)
{
    e.setParam(modSrc(slot), float(source));
    e.setParam(modDst(slot), float(destinationOf(destination)));
    e.setParam(modAmt(slot), amount);
}

// The normalised step that takes a parameter from one value to another.
float amountBetween(const char* id, float from, float to)
{
    const ParamSpec& d = paramSpecs()[size_t(idx(id))];
    return d.toNormalised(to) - d.toNormalised(from);
}

// Per unit of `unit` samples: whether `pick` holds for that stretch of the left output.
template <typename Pick>
std::vector<bool> perUnit(const std::vector<float>& x, int unit, Pick pick)
{
    std::vector<bool> flags;
    for (size_t o = 0; o + size_t(unit) <= x.size(); o += size_t(unit))
        flags.push_back(pick(o));
    return flags;
}

// Sample positions where the flags turn on.
std::vector<int> rises(const std::vector<bool>& flags, int unit)
{
    std::vector<int> at;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] && (i == 0 || !flags[i - 1]))
            at.push_back(int(i) * unit);
    return at;
}

double meanSpacing(const std::vector<int>& at)
{
    return at.size() < 2 ? 0.0 : double(at.back() - at.front()) / double(at.size() - 1);
}

bool silent(const std::vector<float>& x, size_t from, int count)
{
    for (size_t i = from; i < from + size_t(count); ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// Seconds between the silences a square voice LFO cuts into a held note, with or without a
// velocity route that doubles the LFO's rate.
double voiceLfoPeriod(bool routed)
{
    auto e = makeEngine(kRate);
    plainPatch(*e);
    set(*e, "lfo1_shape", kSquare);
    set(*e, "lfo1_rate", 2.0f);
    route(*e, 0, kSourceLfo1, "osc_a_level", -1.0f);   // level 0 while the square is up
    if (routed)
        route(*e, 1, kSourceVelocity, "lfo1_rate", amountBetween("lfo1_rate", 2.0f, 4.0f));
    e->noteOn(69, 1.0f);
    const Stereo out = render(*e, int(2.0 * kRate));
    const auto quiet = perUnit(out.left, tx::kControlBlock,
                               [&](size_t o) { return silent(out.left, o, tx::kControlBlock); });
    return meanSpacing(rises(quiet, tx::kControlBlock)) / kRate;
}

// Seconds between the stretches in which a square global LFO switches the compressor's
// makeup gain in (measured against the same engine with the compressor off).
double globalLfoPeriod(bool routed)
{
    std::vector<float> outs[2];
    for (int withCompressor = 0; withCompressor < 2; ++withCompressor)
    {
        auto e = makeEngine(kRate);
        plainPatch(*e);
        set(*e, "cmp_on", float(withCompressor));
        set(*e, "cmp_amount", 0.0f);
        set(*e, "cmp_gain", -12.0f);
        set(*e, "cmp_mix", 1.0f);
        set(*e, "lfo1_shape", kSquare);
        set(*e, "lfo1_rate", 2.0f);
        route(*e, 0, kSourceLfo1, "cmp_mix", 1.0f);   // mix 1 while the square is up, else 0
        if (routed)
        {
            set(*e, "macro1", 1.0f);
            route(*e, 1, kSourceMacro1, "lfo1_rate", amountBetween("lfo1_rate", 2.0f, 4.0f));
        }
        e->noteOn(69, 1.0f);
        outs[withCompressor] = render(*e, int(2.0 * kRate)).left;
    }
    const auto wet = perUnit(outs[1], tx::kFxChunk, [&](size_t o) {
        return !std::equal(outs[1].begin() + long(o), outs[1].begin() + long(o) + tx::kFxChunk, outs[0].begin() + long(o));
    });
    return meanSpacing(rises(wet, tx::kFxChunk)) / kRate;
}

// Onsets of the arpeggiator's steps over one held note, and how long each sounds.
struct ArpNotes
{
    std::vector<int> onsets;
    double meanLength = 0.0;
};

ArpNotes arpNotes(const std::function<void(tx::Engine&)>& configure)
{
    auto e = makeEngine(kRate);
    plainPatch(*e);
    set(*e, "arp_on", 1.0f);
    set(*e, "arp_gate", 0.5f);
    set(*e, "env1_release", 0.001f);
    configure(*e);
    e->noteOn(57, 1.0f);
    const Stereo out = render(*e, int(1.5 * kRate));
    const auto sounding = perUnit(out.left, tx::kControlBlock,
                                  [&](size_t o) { return !silent(out.left, o, tx::kControlBlock); });
    ArpNotes notes;
    notes.onsets = rises(sounding, tx::kControlBlock);
    int on = 0;
    for (bool s : sounding)
        on += s ? 1 : 0;
    notes.meanLength = notes.onsets.empty() ? 0.0 : double(on * tx::kControlBlock) / double(notes.onsets.size());
    return notes;
}

double arpStepSamples()
{
    const int division = int(paramSpecs()[size_t(idx("arp_div"))].defaultValue);
    return double(tempoDivisionBars(division)) * 4.0 * 60.0 / 120.0 * kRate;
}
} // namespace

TEST(ModulatedTiming, AVoiceLfoRateFollowsTheVoicesModulation)
{
    EXPECT_NEAR(voiceLfoPeriod(false), 0.5, 0.005);
    EXPECT_NEAR(voiceLfoPeriod(true), 0.25, 0.0025);   // the period halves
}

TEST(ModulatedTiming, AGlobalLfoRateFollowsTheGlobalSources)
{
    EXPECT_NEAR(globalLfoPeriod(false), 0.5, 0.005);
    EXPECT_NEAR(globalLfoPeriod(true), 0.25, 0.0025);
}

TEST(ModulatedTiming, ArpGateAndSwingFollowTheGlobalSources)
{
    const double step = arpStepSamples();
    const ArpNotes plain = arpNotes([](tx::Engine&) {});
    ASSERT_GE(plain.onsets.size(), 4u);
    EXPECT_NEAR(plain.onsets[1] - plain.onsets[0], step, tx::kControlBlock);
    EXPECT_NEAR(plain.onsets[2] - plain.onsets[1], step, tx::kControlBlock);

    // Macro 1 takes the gate from 0.5 to 0.25 of a step: each note is a quarter step shorter.
    const ArpNotes shorter = arpNotes([](tx::Engine& e) {
        set(e, "macro1", 1.0f);
        route(e, 0, kSourceMacro1, "arp_gate", amountBetween("arp_gate", 0.5f, 0.25f));
    });
    EXPECT_NEAR(plain.meanLength - shorter.meanLength, 0.25 * step, 2.0 * tx::kControlBlock);

    // The wheel at half travel swings every second step by a quarter step.
    const ArpNotes swung = arpNotes([](tx::Engine& e) {
        e.modWheel = 0.5f;
        route(e, 0, kSourceWheel, "arp_swing", 1.0f);
    });
    ASSERT_GE(swung.onsets.size(), 4u);
    EXPECT_NEAR(swung.onsets[1] - swung.onsets[0], 1.25 * step, tx::kControlBlock);
    EXPECT_NEAR(swung.onsets[2] - swung.onsets[1], 0.75 * step, tx::kControlBlock);
}
