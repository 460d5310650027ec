/*
 * Runs a stereo buffer in place through twelve effects, in an order that can be changed while
 * audio is running. Processing splits the buffer into chunks, replaces unusable context values,
 * takes a snapshot of the requested order and calls each effect that is switched on. The requested
 * order lives in atomics and the order in use in a plain array that changes only between chunks.
 * Until prepare has run, the output is silence.
 */
#include "engine/fx/FxRack.h"

#include "engine/fx/FxMath.h"
#include "params/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tx
{
namespace
{
// Highest and lowest rates the rack sizes its lines for; outside them a device rate
// is certainly an error, and sizing for it would exhaust memory or divide by zero.
constexpr float kMinRate = 1000.0f;
constexpr float kMaxRate = 768000.0f;

// The negated comparison sends not-a-number to the 48000 fallback along with zero and negative
// rates. Finite positive rates are clamped instead, so 500 becomes 1000.
float safeRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return 48000.0f;
    return std::min(std::max(rate, kMinRate), kMaxRate);
}

bool validIndex(int e) { return e >= 0 && e < kNumFx; }
} // namespace

FxRack::FxRack()
{
    sineTable();  // built here, never on the audio thread
    const std::vector<ParamSpec>& specs = paramSpecs();
    for (int o = 0; o < kNumFxParams; ++o)
        defaults[o] = specs[std::size_t(kFxParamBase + o)].defaultValue;
    for (int i = 0; i < kNumFx; ++i)
    {
        order[i].store(i, std::memory_order_relaxed);
        runOrder[i] = i;
    }
}

// Effects get the corrected rate, not the caller's. Nothing here locks while the effects resize
// their lines, so this must not overlap process.
void FxRack::prepare(float rate)
{
    sampleRate = safeRate(rate);
    distortion.prepare(sampleRate);
    fracture.prepare(sampleRate);
    chorus.prepare(sampleRate);
    flanger.prepare(sampleRate);
    phaser.prepare(sampleRate);
    hyper.prepare(sampleRate);
    freqShifter.prepare(sampleRate);
    resonator.prepare(sampleRate);
    delay.prepare(sampleRate);
    reverb.prepare(sampleRate);
    eq.prepare(sampleRate);
    compressor.prepare(sampleRate);
    prepared = true;
    reset();
}

void FxRack::reset()
{
    distortion.reset();
    fracture.reset();
    chorus.reset();
    flanger.reset();
    phaser.reset();
    hyper.reset();
    freqShifter.reset();
    resonator.reset();
    delay.reset();
    reverb.reset();
    eq.reset();
    compressor.reset();
}

// Reads kNumFx entries and checks none of them. The slots are stored one at a time, so a reader
// can see a mixture of old and new; takeOrder deals with that.
void FxRack::setOrder(const int* indices)
{
    for (int i = 0; i < kNumFx; ++i)
        order[i].store(indices[i], std::memory_order_relaxed);
}

// Returns the requested order, which may differ from the one in use until the next chunk adopts
// it.
void FxRack::getOrder(int* indices) const
{
    for (int i = 0; i < kNumFx; ++i)
        indices[i] = order[i].load(std::memory_order_relaxed);
}

// Adopts the requested order unless an effect appears twice. Changing 0, 1, 2 to 1, 0, 2 passes
// through 1, 1, 2, which is rejected, so the previous order runs for one more chunk. An
// out-of-range entry does not cause a rejection; its slot is skipped when the chunk runs.
void FxRack::takeOrder()
{
    int snapshot[kNumFx];
    bool seen[kNumFx] = {};
    for (int i = 0; i < kNumFx; ++i)
    {
        const int e = order[i].load(std::memory_order_relaxed);
        snapshot[i] = e;
        if (!validIndex(e))
            continue;
        if (seen[e])
            return;  // caught between two writes: keep the last complete order
        seen[e] = true;
    }
    // Copying only after the whole scan means an early return leaves the order in use untouched.
    std::memcpy(runOrder, snapshot, sizeof(runOrder));
}

void FxRack::process(float* left, float* right, int count, const FxContext& ctx)
{
    if (count <= 0 || ctx.params == nullptr)
        return;
    if (!prepared)
    {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        return;
    }
    FxContext chunk = ctx;
    // At 120 bpm and 48 kHz this is 1/24000 of a quarter note, so a chunk starting 24000 samples
    // into the call sees a position one quarter note later.
    const double beatsPerSample = double(finiteOr(ctx.bpm, 120.0f)) / 60.0 / double(sampleRate);
    for (int c = 0; c < count; c += kFxChunk)
    {
        chunk.ppq = ctx.ppq + beatsPerSample * double(c);
        // Only the first piece can continue a chunk that an earlier call began; the later pieces
        // start their own.
        chunk.chunkOffset = c == 0 ? ctx.chunkOffset : 0;
        processChunk(left + c, right + c, std::min(kFxChunk, count - c), chunk);
    }
}

void FxRack::processChunk(float* left, float* right, int count, const FxContext& given)
{
    // A value that is not a number would stay in the lines for good; the effect sees its
    // default instead.
    FxContext ctx = given;
    float safe[kNumFxParams];
    bool allFinite = true;
    for (int o = 0; o < kNumFxParams; ++o)
        allFinite = allFinite && std::isfinite(given.params[o]);
    if (!allFinite)
    {
        for (int o = 0; o < kNumFxParams; ++o)
            safe[o] = std::isfinite(given.params[o]) ? given.params[o] : defaults[o];
        // The replacement array lives on this call's stack, so an effect must not keep the pointer
        // after it returns.
        ctx.params = safe;
    }
    ctx.bpm = finiteOr(ctx.bpm, 120.0f);
    ctx.ppq = std::isfinite(ctx.ppq) ? ctx.ppq : 0.0;
    // A count without a list would send an effect through a null pointer, so the two are made to
    // agree before the upper limit is applied.
    if (ctx.notes == nullptr || ctx.noteCount < 0)
        ctx.noteCount = 0;
    ctx.noteCount = std::min(ctx.noteCount, kNoteStackSize);
    // While the switch is off processFracture does not run, so the published flag would otherwise
    // stay at its last value.
    if (ctx.params[fxp::frcOn] < 0.5f)
        fractureActive.store(false, std::memory_order_relaxed);
    takeOrder();
    for (int i = 0; i < kNumFx; ++i)
    {
        const int e = runOrder[i];
        if (!validIndex(e))
            continue;
        // The rack index has to be translated into a block offset: the flanger is case 3 in
        // runEffect, while its switch flaOn sits at 53.
        if (!(ctx.params[fxParamOffset(e)] >= 0.5f))
            continue;
        runEffect(e, left, right, count, ctx);
    }
}

// The case numbers are the values stored in the order arrays and passed to fxParamOffset.
// Renumbering one alone would let one effect's switch control another.
void FxRack::runEffect(int rackIndex, float* left, float* right, int count, const FxContext& ctx)
{
    switch (rackIndex)
    {
    case 0: processDistortion(left, right, count, ctx); break;
    case 1: processFracture(left, right, count, ctx); break;
    case 2: processChorus(left, right, count, ctx); break;
    case 3: processFlanger(left, right, count, ctx); break;
    case 4: processPhaser(left, right, count, ctx); break;
    case 5: processHyper(left, right, count, ctx); break;
    case 6: processFreqShift(left, right, count, ctx); break;
    case 7: processResonator(left, right, count, ctx); break;
    case 8: processDelay(left, right, count, ctx); break;
    case 9: processReverb(left, right, count, ctx); break;
    case 10: processEq(left, right, count, ctx); break;
    case 11: processCompressor(left, right, count, ctx); break;
    default: break;
    }
}

void FxRack::processDistortion(float* left, float* right, int count, const FxContext& ctx)
{
    distortion.process(left, right, count, ctx);
}

void FxRack::processFracture(float* left, float* right, int count, const FxContext& ctx)
{
    // The random state is passed by reference, so the draws carry on from chunk to chunk instead
    // of repeating.
    fracture.process(left, right, count, ctx, rng);
    // The step and the flag are separate relaxed stores, so a reader on another thread may briefly
    // pair a new step with the old flag.
    fractureStep.store(fracture.step, std::memory_order_relaxed);
    fractureActive.store(fracture.repeating, std::memory_order_relaxed);
}

void FxRack::processChorus(float* left, float* right, int count, const FxContext& ctx)
{
    chorus.process(left, right, count, ctx);
}

void FxRack::processFlanger(float* left, float* right, int count, const FxContext& ctx)
{
    flanger.process(left, right, count, ctx);
}

void FxRack::processPhaser(float* left, float* right, int count, const FxContext& ctx)
{
    phaser.process(left, right, count, ctx);
}

void FxRack::processHyper(float* left, float* right, int count, const FxContext& ctx)
{
    hyper.process(left, right, count, ctx);
}

void FxRack::processFreqShift(float* left, float* right, int count, const FxContext& ctx)
{
    freqShifter.process(left, right, count, ctx);
}

void FxRack::processResonator(float* left, float* right, int count, const FxContext& ctx)
{
    resonator.process(left, right, count, ctx);
}

void FxRack::processDelay(float* left, float* right, int count, const FxContext& ctx)
{
    delay.process(left, right, count, ctx);
}

void FxRack::processReverb(float* left, float* right, int count, const FxContext& ctx)
{
    reverb.process(left, right, count, ctx);
}

void FxRack::processEq(float* left, float* right, int count, const FxContext& ctx)
{
    eq.process(left, right, count, ctx);
}

void FxRack::processCompressor(float* left, float* right, int count, const FxContext& ctx)
{
    compressor.process(left, right, count, ctx);
}
} // namespace tx
