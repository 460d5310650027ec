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
