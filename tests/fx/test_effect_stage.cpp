// The engine's effect stage: which matrix sources reach the effect parameters, how
// their offsets add and clamp, that the rack hears the modulated values, and the chunks the
// render runs it in.
#include "engine/Engine.h"
#include "params/ParamTable.h"

#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kLfo1Shape = tx::kLfoBase;

// Choice index of a modulation destination (the matrix's "dst" value) for a parameter id.
int destinationChoice(const char* id)
{
    const std::vector<int>& d = modDestinations();
    for (std::size_t k = 1; k < d.size(); ++k)
        if (d[k] == paramIndex(id))
            return int(k);
    return -1;
}

void route(tx::Engine& e, int slot, int source, const char* dest, float amount)
{
    const int base = tx::kModSlotBase + tx::kModSlotStride * slot;
    e.setParam(base, float(source));
    e.setParam(base + 1, float(destinationChoice(dest)));
    e.setParam(base + 2, amount);
}

std::unique_ptr<tx::Engine> makeEngine()
{
    auto e = std::make_unique<tx::Engine>();
    e->prepareEngine(48000.0);
    e->setParam(kLfo1Shape, 4.0f);  // square: never 0
    e->setParam(tx::kMacroBase, 0.5f);
    return e;
}

TEST(EffectStage, OnlyGlobalSourcesModulateEffectParameters)
{
    struct Case { int source; bool reaches; };
    const Case cases[] = {
        {1, false}, {4, false},                 // envelopes
        {13, false}, {14, false}, {21, false},  // velocity, note, note random
        {5, true}, {12, true},                  // LFO 1, LFO 8
        {15, true}, {16, true}, {17, true}, {20, true},  // wheel, aftertouch, macros
    };
    const int mixOffset = paramIndex("dist_mix") - tx::kFxParamBase;
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->setParam(tx::kLfoBase + tx::kLfoStride * 7, 4.0f);
        e->setParam(tx::kMacroBase + 3, 0.5f);
        e->modWheel = 0.5f;
        e->aftertouch = 0.5f;
        route(*e, 0, c.source, "dist_mix", -0.4f);
        std::vector<float> l(128), r(128);
        e->renderEngine(l.data(), r.data(), 128);
        if (c.reaches)
        {
            EXPECT_NE(e->fxModOffset[mixOffset], 0.0f) << "source " << c.source;
        }
        else
        {
            EXPECT_EQ(e->fxModOffset[mixOffset], 0.0f) << "source " << c.source;
        }
        float snapshot[tx::kNumParams];
        e->snapshotForUi(snapshot);
        EXPECT_EQ(snapshot[paramIndex("dist_mix")], e->fxModOffset[mixOffset]);
    }
}

TEST(EffectStage, OffsetsAreSourceTimesAmountAndAdd)
{
    auto e = makeEngine();
    e->modWheel = 0.25f;
    route(*e, 0, 17, "cho_depth", 0.5f);    // macro 1 at 0.5
    route(*e, 3, 15, "cho_depth", -0.2f);   // the wheel at 0.25
    route(*e, 7, 17, "fsh_mix", 0.0f);      // amount 0
    route(*e, 9, 17, "osc_a_pos", 1.0f);    // not an effect parameter
    std::vector<float> l(64), r(64);
    e->renderEngine(l.data(), r.data(), 64);
    EXPECT_FLOAT_EQ(e->fxModOffset[paramIndex("cho_depth") - tx::kFxParamBase], 0.5f * 0.5f - 0.25f * 0.2f);
    EXPECT_EQ(e->fxModOffset[paramIndex("fsh_mix") - tx::kFxParamBase], 0.0f);
    int nonZero = 0;
    for (float o : e->fxModOffset)
        nonZero += o != 0.0f;
    EXPECT_EQ(nonZero, 1);
}

// Renders a held note through the distortion and returns the left output.
std::vector<float> renderDistorted(float mix, bool modulated)
{
    auto e = makeEngine();
    e->setParam(paramIndex("dist_on"), 1.0f);
    e->setParam(paramIndex("dist_drive"), 1.0f);
    e->setParam(paramIndex("dist_mix"), mix);
    if (modulated)
    {
        e->setParam(tx::kMacroBase, 1.0f);
        route(*e, 0, 17, "dist_mix", 0.15f);
        route(*e, 1, 17, "dist_mix", 0.15f);
    }
    e->noteOn(48, 1.0f);
    std::vector<float> l(4096), r(4096);
    e->renderEngine(l.data(), r.data(), 4096);
    return l;
}

TEST(EffectStage, SummedOffsetsClampAtTheParameterRange)
{
    // Norm 0.9 plus 0.3 gives the parameter's maximum: the same sound as mix 1.
    const std::vector<float> clamped = renderDistorted(0.9f, true);
    EXPECT_GT(measure::rms(clamped), 1e-3);
    EXPECT_EQ(clamped, renderDistorted(1.0f, false));
    EXPECT_NE(clamped, renderDistorted(0.9f, false));
}

TEST(EffectStage, RackHearsTheModulatedValue)
{
    // dist_mix 0 passes the voices unchanged; a route that lifts it changes the sound.
    auto plain = makeEngine();
    auto routed = makeEngine();
    for (tx::Engine* e : {plain.get(), routed.get()})
    {
        e->setParam(paramIndex("dist_on"), 1.0f);
        e->setParam(paramIndex("dist_drive"), 1.0f);
        e->setParam(paramIndex("dist_mix"), 0.0f);
        e->noteOn(52, 1.0f);
    }
    routed->setParam(tx::kMacroBase, 1.0f);
    route(*routed, 2, 17, "dist_mix", 1.0f);
    std::vector<float> l1(2048), r1(2048), l2(2048), r2(2048);
    plain->renderEngine(l1.data(), r1.data(), 2048);
    routed->renderEngine(l2.data(), r2.data(), 2048);
    std::vector<float> diff(2048);
    for (std::size_t i = 0; i < diff.size(); ++i)
        diff[i] = l1[i] - l2[i];
    EXPECT_GT(measure::rms(diff), 0.1 * measure::rms(l1));
}
// The rack's chunks through the render. A held note at 120 bpm with the host playing and
// master at 0 dB: the output is the rack's work on the voices alone, which the same engine
// renders with the effect switched off.
struct ChunkPatch
{
    const char* onSwitch;
    double ppq0;
};

std::unique_ptr<tx::Engine> chunkEngine(const ChunkPatch& patch, bool effectOn)
{
    auto e = makeEngine();
    e->setParam(paramIndex("master"), 0.0f);
    e->setParam(paramIndex("frc_grid"), 2.0f);    // 1/16: a grid line every 6000 samples
    e->setParam(paramIndex("frc_chance"), 1.0f);  // every line repeats a slice
    e->setParam(paramIndex("dist_drive"), 1.0f);
    e->setParam(paramIndex("dist_mix"), 0.0f);
    e->setParam(paramIndex(patch.onSwitch), effectOn ? 1.0f : 0.0f);
    e->prepareEngine(48000.0);   // the master gain at its target
    e->bpm = 120.0f;
    e->hostPlaying = true;
    e->ppq = patch.ppq0;
    e->noteOn(57, 1.0f);
    return e;
}

struct Rendered
{
    std::vector<float> left, right;
};

// Renders `total` samples in calls of `call` samples; between calls, `between` may change
// the engine.
template <typename Between>
Rendered renderCalls(tx::Engine& e, int total, int call, Between between)
{
    Rendered out{std::vector<float>(std::size_t(total)), std::vector<float>(std::size_t(total))};
    for (int o = 0; o < total; o += call)
    {
        if (o > 0)
            between(e);
        e.renderEngine(out.left.data() + o, out.right.data() + o, std::min(call, total - o));
    }
    return out;
}

// A rack of its own over the dry voices as one stream of 64-sample chunks, each with the
// song position of its first sample and the effect parameters `params(chunk start)` gives.
template <typename Params>
Rendered rackOverChunks(const Rendered& dry, double ppq0, Params params)
{
    tx::FxRack rack;
    rack.prepare(48000.0f);
    Rendered out = dry;
    for (int c = 0; c < int(dry.left.size()); c += tx::kFxChunk)
    {
        const std::vector<float> values = params(c);
        tx::FxContext ctx;
        ctx.params = values.data();
        ctx.bpm = 120.0f;
        ctx.hostPlaying = true;
        ctx.ppq = ppq0 + 120.0 * double(c) / 60.0 / 48000.0;
        const int n = std::min(tx::kFxChunk, int(dry.left.size()) - c);
        rack.process(out.left.data() + c, out.right.data() + c, n, ctx);
    }
    return out;
}

std::vector<float> fxParams(const tx::Engine& e)
{
    return std::vector<float>(e.param + tx::kFxParamBase, e.param + tx::kFxParamBase + tx::kNumFxParams);
}

int firstDifference(const Rendered& a, const Rendered& b)
{
    int i = 0;
    while (i < int(a.left.size()) && a.left[std::size_t(i)] == b.left[std::size_t(i)])
        ++i;
    return i;
}

TEST(EffectStage, AStretchRunsInChunksWithTheirOwnSongPosition)
{
    // One call of 100 samples runs chunks of 64 and 36, and two calls of 100 run chunks of 64,
    // 64 (the second begun in the first call), 64 and 8: each chunk at its own song position,
    // so a grid line inside a chunk (sample 80 in the one call, sample 110 in the two) is where
    // the fracture repeats its slice.
    struct Case
    {
        int total, call, gridLine;
    };
    for (const Case c : {Case{100, 100, 80}, Case{200, 100, 110}, Case{200, 37, 150}})
    {
        SCOPED_TRACE(::testing::Message() << c.total << " samples in calls of " << c.call);
        const ChunkPatch patch{"frc_on", 0.25 - double(c.gridLine) / 24000.0};
        const auto keep = [](tx::Engine&) {};
        auto wetEngine = chunkEngine(patch, true);
        auto dryEngine = chunkEngine(patch, false);
        const Rendered wet = renderCalls(*wetEngine, c.total, c.call, keep);
        const Rendered dry = renderCalls(*dryEngine, c.total, c.call, keep);
        const std::vector<float> params = fxParams(*wetEngine);
        const Rendered reference = rackOverChunks(dry, patch.ppq0, [&](int) { return params; });
        EXPECT_EQ(wet.left, reference.left);
        EXPECT_EQ(wet.right, reference.right);
        EXPECT_NEAR(double(firstDifference(wet, dry)), double(c.gridLine - 1), 1.0);
    }
}

TEST(EffectStage, AChunkBegunInOneCallKeepsItsModulationInTheNext)
{
    // Macro 1 lifts the distortion's mix from 0 to 1 between two calls of 100 samples: the
    // chunk of samples 64..127 took mix 0 at its start and keeps it; the chunk at 128 takes 1.
    const ChunkPatch patch{"dist_on", 0.0};
    auto routed = chunkEngine(patch, true);
    auto dryEngine = chunkEngine(patch, false);
    routed->setParam(tx::kMacroBase, 0.0f);
    route(*routed, 0, 17, "dist_mix", 1.0f);
    const Rendered wet = renderCalls(*routed, 200, 100, [](tx::Engine& e) { e.setParam(tx::kMacroBase, 1.0f); });
    const Rendered dry = renderCalls(*dryEngine, 200, 100, [](tx::Engine&) {});
    std::vector<float> before = fxParams(*routed), after = before;
    after[std::size_t(paramIndex("dist_mix") - tx::kFxParamBase)] = 1.0f;
    const Rendered reference = rackOverChunks(dry, patch.ppq0, [&](int c) { return c < 128 ? before : after; });
    EXPECT_EQ(wet.left, reference.left);
    EXPECT_EQ(wet.right, reference.right);
    EXPECT_EQ(firstDifference(wet, dry), 128);
}

struct NoteEvent
{
    int time;
    int note;   // negative: the note-off of -note
};

// A song through the engine in host calls of `callSize` samples, each split at its events
// as the processor splits it.
std::vector<float> renderInCalls(tx::Engine& e, int total, int callSize, const std::vector<NoteEvent>& events)
{
    std::vector<float> l(static_cast<size_t>(total)), r(static_cast<size_t>(total));
    size_t next = 0;
    for (int start = 0; start < total; start += callSize)
    {
        const int end = std::min(total, start + callSize);
        int p = start;
        for (; next < events.size() && events[next].time < end; ++next)
        {
            const int t = events[next].time;
            if (t > p)
                e.renderEngine(l.data() + p, r.data() + p, t - p);
            p = std::max(p, t);
            if (events[next].note >= 0)
                e.noteOn(events[next].note, 0.8f);
            else
                e.noteOff(-events[next].note);
        }
        if (p < end)
            e.renderEngine(l.data() + p, r.data() + p, end - p);
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

TEST(EffectStage, OutputDoesNotDependOnTheHostsBufferSize)
{
    // The song's notes fall at the same times whatever the calls.
    const std::vector<NoteEvent> song = {{0, 57}, {7001, 64}, {20000, 69}, {31234, -57}, {45000, -64}, {52500, -69}};
    const int total = 72000;
    struct Patch
    {
        const char* name;
        bool wholeRack;
    };
    for (const Patch patch : {Patch{"LFO 2 on the EQ's mid gain and the delay mix", false}, Patch{"the whole rack", true}})
    {
        std::vector<float> outputs[4];
        const int callSizes[4] = {16, 64, 500, 2048};
        for (int k = 0; k < 4; ++k)
        {
            auto e = makeEngine();
            e->setParam(paramIndex("eq_on"), 1.0f);
            e->setParam(paramIndex("dly_on"), 1.0f);
            for (int fx = 0; fx < tx::kNumFx && patch.wholeRack; ++fx)
                e->setParam(tx::kFxParamBase + fxParamOffset(fx), 1.0f);
            e->setParam(paramIndex("lfo2_rate"), 6.0f);
            route(*e, 0, 6, "eq_mid", 0.5f);
            route(*e, 1, 6, "dly_mix", 0.4f);
            outputs[k] = renderInCalls(*e, total, callSizes[k], song);
        }
        const double level = measure::rms(outputs[1]);
        ASSERT_GT(level, 0.01) << patch.name;
        for (int k : {0, 2, 3})
        {
            std::vector<float> diff(outputs[k].size());
            for (size_t i = 0; i < diff.size(); ++i)
                diff[i] = outputs[k][i] - outputs[1][i];
            EXPECT_LT(measure::toDb(measure::rms(diff) / level), -100.0) << patch.name << ", calls of " << callSizes[k];
        }
    }
}
} // namespace
