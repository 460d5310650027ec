/*
 * Checks the parameters the processor registers with the host against the table returned by
 * paramSpecs(). The first test walks both lists by index, so the order is part of what it fixes,
 * while the others find a parameter by id and cast it to its concrete JUCE class to reach its
 * range, label or choices. Nothing here changes a value, so each value read is the one set at
 * construction.
 */
#include "PreparedProcessorFixture.h"

#include "processor/ParameterLayout.h"

#include <cmath>

using LayoutTest = PreparedProcessorFixture;

TEST_F(LayoutTest, HostParametersFollowTheTableByIdNameAndDefault)
{
    const std::vector<ParamSpec>& specs = paramSpecs();
    const auto& hostParams = processor->getParameters();
    // Both sizes are asserted before the loop, which would otherwise index past the end of a
    // shorter list.
    ASSERT_EQ(specs.size(), size_t(tx::kNumParams));
    ASSERT_EQ(hostParams.size(), tx::kNumParams);
    for (int i = 0; i < tx::kNumParams; ++i)
    {
        const ParamSpec& d = specs[size_t(i)];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(hostParams[i]);
        ASSERT_NE(p, nullptr) << d.id;
        EXPECT_EQ(p->getParameterID(), juce::String(d.id));
        EXPECT_EQ(p->getVersionHint(), 1) << d.id;
        EXPECT_EQ(p->getName(100), juce::String(d.name));
        // Pointer identity: paramObjects holds the host's own parameter objects in the same order,
        // so one index serves the table, the host list and rawValues.
        EXPECT_EQ(processor->paramObjects[size_t(i)], p);
        // Raw values are in the parameter's own range: at construction, the default.
        const float expected = d.kind == ParamKind::Float ? d.defaultValue : std::trunc(d.defaultValue);
        // (through the normalised form, so within float rounding of it)
        EXPECT_NEAR(processor->rawValues[size_t(i)]->load(), expected, 2e-6f * (d.max - d.min)) << d.id;
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
    }
    EXPECT_EQ(hostParams[0]->getName(100), juce::String(specs[0].name));
    EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(hostParams[0])->getParameterID(), "master");
    // Pins one position deep in the list, so an insertion or removal before it shows up here.
    EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(hostParams[330])->getParameterID(), "mod32_amt");
}

TEST_F(LayoutTest, FloatRangesSkewAndLabels)
{
    auto* master = dynamic_cast<juce::AudioParameterFloat*>(processor->paramObjects[size_t(paramIndex("master"))]);
    ASSERT_NE(master, nullptr);
    EXPECT_FLOAT_EQ(master->range.start, -48.0f);
    EXPECT_FLOAT_EQ(master->range.end, 6.0f);
    EXPECT_FLOAT_EQ(master->get(), -6.0f);
    EXPECT_EQ(master->getLabel(), "dB");
    // The range is skewed: its halfway position gives 0 dB, whereas a linear mapping of -48 to 6
    // would give -21 dB there.
    EXPECT_NEAR(master->range.convertFrom0to1(0.5f), 0.0f, 1e-4f);

    auto* glide = dynamic_cast<juce::AudioParameterFloat*>(processor->paramObjects[size_t(paramIndex("glide"))]);
    ASSERT_NE(glide, nullptr);
    EXPECT_NEAR(glide->range.convertFrom0to1(0.5f), 0.2f, 1e-5f);

    // The host's mapping is the descriptor's own, over the whole range.
    for (size_t i = 0; i < paramSpecs().size(); ++i)
    {
        const ParamSpec& d = paramSpecs()[i];
        if (d.kind != ParamKind::Float)
            continue;
        auto* p = processor->paramObjects[i];
        // The tolerance scales with the range: for master it is 0.0001 * 54, or 0.0054 dB. The
        // points include both ends, where a wrong skew alone would not show.
        for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f})
            EXPECT_NEAR(p->convertFrom0to1(t), d.fromNormalised(t), 1e-4f * (d.max - d.min)) << d.id;
        if (d.unit.empty())
            EXPECT_TRUE(p->getLabel().isEmpty()) << d.id;
        else
            EXPECT_EQ(p->getLabel(), juce::String(d.unit)) << d.id;
    }
}

TEST_F(LayoutTest, IntBoolAndChoiceParameters)
{
    struct IntCase
    {
        const char* id;
        int min, max, def;
    };
    for (const IntCase& c : {IntCase{"bend_range", 0, 24, 2}, IntCase{"sub_oct", -3, 0, -1}})
    {
        auto* p = dynamic_cast<juce::AudioParameterInt*>(processor->paramObjects[size_t(paramIndex(c.id))]);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->getRange().getStart(), c.min);
        EXPECT_EQ(p->getRange().getEnd(), c.max);
        EXPECT_EQ(p->get(), c.def);
        EXPECT_TRUE(p->getLabel().isEmpty());
    }

    auto* aOn = dynamic_cast<juce::AudioParameterBool*>(processor->paramObjects[size_t(paramIndex("osc_a_on"))]);
    auto* bOn = dynamic_cast<juce::AudioParameterBool*>(processor->paramObjects[size_t(paramIndex("osc_b_on"))]);
    ASSERT_NE(aOn, nullptr);
    ASSERT_NE(bOn, nullptr);
    EXPECT_TRUE(aOn->get());
    EXPECT_FALSE(bOn->get());

    auto* key = dynamic_cast<juce::AudioParameterChoice*>(processor->paramObjects[size_t(paramIndex("chord_key"))]);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->choices, juce::StringArray({"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}));
    // Index 9 counts from zero, so the default key is A. The raw value below holds the same index
    // as a float.
    EXPECT_EQ(key->getIndex(), 9);
    EXPECT_FLOAT_EQ(value("chord_key"), 9.0f);
    EXPECT_TRUE(key->getLabel().isEmpty());

    auto* dst = dynamic_cast<juce::AudioParameterChoice*>(processor->paramObjects[size_t(paramIndex("mod1_dst"))]);
    ASSERT_NE(dst, nullptr);
    // None takes position 0, so choice k pairs with modDestinations()[k] from 1 upwards, as the
    // last check shows for k = 1.
    ASSERT_EQ(dst->choices.size(), 99);
    EXPECT_EQ(dst->choices[0], "None");
    EXPECT_EQ(dst->choices[1], juce::String(paramSpecs()[size_t(modDestinations()[1])].name));
}
