#pragma once

#include "engine/Engine.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Small helpers shared by the engine tests: an engine prepared for a rate, parameters by
// id, and rendering into plain vectors.
namespace enginetest
{
inline std::unique_ptr<tx::Engine> makeEngine(double sampleRate = 48000.0)
{
    auto e = std::make_unique<tx::Engine>();
    e->prepareEngine(sampleRate);
    return e;
}

inline int idx(const char* id)
{
    const int i = paramIndex(id);
    EXPECT_GE(i, 0) << id;
    return i;
}

inline void set(tx::Engine& e, const char* id, float value) { e.setParam(idx(id), value); }

struct Stereo
{
    std::vector<float> left, right;
};

// Renders n samples in stretches of `stretch` samples.
inline Stereo render(tx::Engine& e, int n, int stretch = 512)
{
    Stereo out{std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
    for (int o = 0; o < n; o += stretch)
    {
        const int b = std::min(stretch, n - o);
        e.renderEngine(out.left.data() + o, out.right.data() + o, b);
    }
    return out;
}

// A plain test patch: oscillator A straight to the output at unity, no filter, no
// random phase, a square-cornered envelope.
inline void plainPatch(tx::Engine& e)
{
    set(e, "master", 0.0f);
    set(e, "osc_a_rand_phase", 0.0f);
    set(e, "osc_a_level", 1.0f);
    set(e, "osc_a_route", 3.0f); // direct
    set(e, "flt_on", 0.0f);
    set(e, "env1_attack", 0.0f);
    set(e, "env1_sustain", 1.0f);
    set(e, "env1_release", 0.001f);
    e.prepareEngine(e.sampleRate); // master gain at its target at once
}

// Index of mod slot n (0..31) parameters.
inline int modSrc(int slot) { return tx::kModSlotBase + tx::kModSlotStride * slot; }
inline int modDst(int slot) { return modSrc(slot) + 1; }
inline int modAmt(int slot) { return modSrc(slot) + 2; }

// Destination choice index of a parameter id (position in the destination map).
inline int destinationOf(const char* id)
{
    const auto& d = modDestinations();
    const int p = idx(id);
    for (size_t i = 1; i < d.size(); ++i)
        if (d[i] == p)
            return int(i);
    ADD_FAILURE() << id << " is not a destination";
    return 0;
}
} // namespace enginetest
