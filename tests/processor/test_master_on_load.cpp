// A new sound plays its first note at its own level: every load sets the master gain at
// once, while a knob or automation change of the master still glides.
#include "PreparedProcessorFixture.h"

#include "SignalMeasure.h"

#include <functional>

namespace
{
// A loud sound (master +6 dB) and a quiet one (master about -16.5 dB) of the factory set.
constexpr const char* kGenre = "Deep House";
constexpr const char* kLoud = "Honey Bassline";
constexpr const char* kQuiet = "Honey Groove";
constexpr int kMeasuredBlocks = 8;
} // namespace

class MasterOnLoadTest : public PreparedProcessorFixture
{
protected:
    int indexOf(const char* name) const
    {
        const int i = processor->presetLibrary.indexOf(kGenre, name);
        EXPECT_GE(i, 0) << name;
        return i;
    }

    // A few samples with the sound as it stands, so the engine takes its level.
    void settle() { render(16); }

    // The peak of a note struck at the first sample, over its first blocks.
    float firstNotePeak()
    {
        float peak = 0.0f;
        for (int b = 0; b < kMeasuredBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                addBytes(midi, 0, 0x90, 45, 100);
            const juce::AudioBuffer<float> out = render(kBlock, midi);
            for (int ch = 0; ch < 2; ++ch)
                peak = std::max(peak, measure::peak(out.getReadPointer(ch), size_t(kBlock)));
        }
        return peak;
    }

    // What a fresh instance plays with the quiet sound alone.
    float freshQuietPeak()
    {
        restart();
        EXPECT_TRUE(processor->loadPresetAtIndex(indexOf(kQuiet)));
        processor->prepareToPlay(kRate, kBlock);
        settle();
        const float peak = firstNotePeak();
        restart();
        return peak;
    }
};

TEST_F(MasterOnLoadTest, EveryLoadPlaysItsFirstNoteAtItsOwnLevel)
{
    const float reference = freshQuietPeak();
    ASSERT_GT(reference, 0.01f);

    struct Case
    {
        const char* path;
        std::function<void(TonnixProcessor&, int loud, int quiet)> loudThenQuiet;
    };
    const auto settleWith = [this] { settle(); };
    const Case cases[] = {
        {"preset", [&](TonnixProcessor& p, int loud, int quiet) {
             p.loadPresetAtIndex(loud);
             settleWith();
             p.loadPresetAtIndex(quiet);
         }},
        {"host state", [&](TonnixProcessor& p, int loud, int quiet) {
             p.loadPresetAtIndex(quiet);
             const juce::String quietState = p.saveStateJson();
             p.loadPresetAtIndex(loud);
             settleWith();
             p.setStateInformation(quietState.toRawUTF8(), int(quietState.getNumBytesAsUTF8()));
         }},
        {"A/B", [&](TonnixProcessor& p, int loud, int quiet) {
             p.loadPresetAtIndex(quiet);
             p.toggleAB();   // B starts as a copy of the quiet sound
             p.loadPresetAtIndex(loud);
             settleWith();
             p.toggleAB();   // back to A: the quiet sound
         }},
        {"undo of a load", [&](TonnixProcessor& p, int loud, int quiet) {
             p.loadPresetAtIndex(quiet);
             p.loadPresetAtIndex(loud);
             settleWith();
             p.undoManager.undo();
         }},
        {"redo of a load", [&](TonnixProcessor& p, int loud, int quiet) {
             p.loadPresetAtIndex(loud);
             p.loadPresetAtIndex(quiet);
             p.undoManager.undo();
             settleWith();
             p.undoManager.redo();
         }},
    };
    for (const Case& c : cases)
    {
        c.loudThenQuiet(*processor, indexOf(kLoud), indexOf(kQuiet));
        ASSERT_EQ(processor->getPresetInfo().name, kQuiet) << c.path;
        EXPECT_NEAR(measure::toDb(firstNotePeak()), measure::toDb(reference), 0.1) << c.path;
        restart();
    }
}

TEST_F(MasterOnLoadTest, AKnobChangeStillGlides)
{
    const float reference = freshQuietPeak();
    ASSERT_TRUE(processor->loadPresetAtIndex(indexOf(kLoud)));
    settle();
    const float loudMaster = value("master");
    // The quiet sound's parameters, with the master reaching it as a knob would.
    ASSERT_TRUE(processor->loadPresetAtIndex(indexOf(kQuiet)));
    const float quietMaster = value("master");
    setValue("master", loudMaster);
    settle();
    setValue("master", quietMaster);
    EXPECT_GT(measure::toDb(firstNotePeak()), measure::toDb(reference) + 1.0);
}
