#include "CountingNew.h"
#include "test_arp_helpers.h"

using namespace enginetest;

namespace
{
// Everything the chord memory and the arpeggiator do on the audio thread, from the very
// first note after construction, allocates nothing: their tables are built with the engine.
TEST(ChordAllocation, NotesChordsAndArpeggiatorAllocateNothing)
{
    auto e = makeEngine(48000.0);
    set(*e, "chord_on", 1.0f);    // in key: A minor triads
    set(*e, "chord_size", 2.0f);  // ninths
    std::vector<float> l(512), r(512);

    allocationcount::Watch watch;
    e->noteOn(60, 1.0f);
    e->noteOn(64, 0.5f);
    e->renderEngine(l.data(), r.data(), 512);
    e->noteOff(60);
    e->param[tx::kChordBase + 3] = 1.0f; // fixed shapes
    e->noteOn(50, 1.0f);
    e->param[tx::kArpBase] = 1.0f;
    for (int i = 0; i < 40; ++i)
        e->renderEngine(l.data(), r.data(), 512);
    e->param[tx::kArpBase + 6] = 1.0f;
    e->noteOn(72, 1.0f);
    e->noteOff(72);
    e->noteOff(64);
    e->noteOff(50);
    e->renderEngine(l.data(), r.data(), 512);
    e->param[tx::kArpBase + 6] = 0.0f;
    e->renderEngine(l.data(), r.data(), 512);
    e->noteOn(55, 1.0f);
    e->param[tx::kArpBase] = 0.0f;
    e->renderEngine(l.data(), r.data(), 512);
    e->allNotesOff();
    e->renderEngine(l.data(), r.data(), 512);
    EXPECT_EQ(watch.count(), 0);
}
} // namespace

namespace
{
// The voice render allocates nothing either, whatever runs: every source, both filters of
// every type, the matrix in full, notes starting and ending, blocks of every length.
TEST(RenderAllocation, EverySourceFilterTypeAndRouteAllocatesNothing)
{
    auto e = makeEngine(48000.0);
    for (const char* osc : {"osc_a_", "osc_b_", "osc_c_"})
    {
        const std::string p(osc);
        set(*e, (p + "on").c_str(), 1.0f);
        set(*e, (p + "unison").c_str(), 7.0f);
        set(*e, (p + "warp1").c_str(), 5.0f);  // mirror
        set(*e, (p + "warp1_amt").c_str(), 0.4f);
        set(*e, (p + "warp2").c_str(), 10.0f); // fm_b
        set(*e, (p + "warp2_amt").c_str(), 0.3f);
    }
    set(*e, "sub_on", 1.0f);
    set(*e, "noise_on", 1.0f);
    set(*e, "flt2_on", 1.0f);
    set(*e, "flt_drive", 0.5f);
    for (int slot = 0; slot < tx::kNumModSlots; ++slot)
    {
        e->setParam(modSrc(slot), float(1 + slot % 21));
        e->setParam(modDst(slot), float(1 + (7 * slot) % 90));
        e->setParam(modAmt(slot), 0.2f);
    }
    std::vector<float> l(512), r(512);
    for (int n = 0; n < 12; ++n)
        e->noteOn(40 + 3 * n, 0.9f);
    e->renderEngine(l.data(), r.data(), 512); // first use of every table on this path

    allocationcount::Watch watch;
    for (int type = 0; type < tx::kNumFilterTypes; ++type)
    {
        set(*e, "flt_type", float(type));
        set(*e, "flt2_type", float((type + 3) % tx::kNumFilterTypes));
        set(*e, "flt_routing", float(type % 2));
        for (int length : {512, 37, 16, 5, 1})
            e->renderEngine(l.data(), r.data(), length);
        e->noteOff(40 + 3 * type);
        e->noteOn(90 - type, 0.5f);
    }
    e->allNotesOff();
    e->renderEngine(l.data(), r.data(), 512);
    EXPECT_EQ(watch.count(), 0);
}
} // namespace
