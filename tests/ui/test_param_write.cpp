/*
 * Checks that setParamNotifyingHost clamps a value to the parameter's range and reports each write
 * to the host as one closed gesture, with a recorder listening in the host's place.
 */
#include "KitProbes.h"
#include "UiFixture.h"

#include "ui/ParamWrite.h"

namespace
{
class ParamWrite : public UiFixture
{
};

TEST_F(ParamWrite, OneGesturePerWriteWithTheValueSnappedIntoRange)
{
    kitprobe::HostRecorder host(*processor);
    const int master = paramIndex("master");
    const int table = paramIndex("osc_a_table");

    ui::setParamNotifyingHost(processor->parameters, master, 100.0f);
    EXPECT_EQ(value("master"), 6.0f);
    ui::setParamNotifyingHost(processor->parameters, master, -12.5f);
    EXPECT_NEAR(value("master"), -12.5f, 1e-4f);
    ui::setParamNotifyingHost(processor->parameters, table, 3.0f);
    EXPECT_EQ(value("osc_a_table"), 3.0f);
    ui::setParamNotifyingHost(processor->parameters, table, 40.0f);
    EXPECT_EQ(value("osc_a_table"), 5.0f);

    // Two writes make two gestures, even though one of them had to be clamped.
    EXPECT_EQ(host.begins[master], 2);
    EXPECT_EQ(host.ends[master], 2);
    EXPECT_EQ(host.begins[table], 2);
    EXPECT_EQ(host.openGestures, 0);
    EXPECT_EQ(host.changes.size(), 2u) << "nothing else is written";

    // Indices outside the parameter list are ignored, so the total stays at two writes for each of
    // two parameters.
    ui::setParamNotifyingHost(processor->parameters, -1, 1.0f);
    ui::setParamNotifyingHost(processor->parameters, 9999, 1.0f);
    EXPECT_EQ(host.totalChanges(), 4);
}
} // namespace
