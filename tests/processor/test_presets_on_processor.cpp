/*
 * Exercises saving, loading, stepping, A/B comparison, undo and host restore of sounds through the
 * processor's public calls, then checks the resulting state, files and audio. Whole sounds are
 * compared by the text of saveStateJson, so a single string comparison covers everything that text
 * holds, while a few tests measure rendered peaks to show that the audio follows. Library entries
 * are addressed by index, and -1 stands for a sound that is not a library entry. The tests build
 * their presets in the fixture's folder and depend on starting with no user presets there, since
 * some of them count the files.
 */
#include "PreparedProcessorFixture.h"

#include "SignalMeasure.h"

#include <thread>

#if JUCE_LINUX
namespace juce
{
// The framework's own message dispatch: the processor tests build without modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace
{
// Must be removed from its broadcaster before it goes out of scope, because the broadcaster keeps
// only a bare pointer to it.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Every frame holds the same rising ramp: sample 0 is -1, the middle sample is 0 and the last one
// stays just below 1. Tests tell tables apart by name and frame count, not by content.
tx::UserTable rampTable(const char* name, int frames)
{
    tx::UserTable t;
    t.name = name;
    for (int f = 0; f < frames; ++f)
    {
        std::vector<float> frame(size_t(tx::kFrameSize));
        for (int s = 0; s < tx::kFrameSize; ++s)
            frame[size_t(s)] = float(s) / float(tx::kFrameSize) * 2.0f - 1.0f;
        t.frames.push_back(std::move(frame));
    }
    return t;
}
} // namespace

// Helpers that fill the library with presets of known level and measure how loud an entry plays,
// so that a test can tell from the sound alone which entry was loaded.
class PresetsTest : public PreparedProcessorFixture
{
protected:
    // Saves presets named after the letters into one genre; returns their library indices
    // in library order.
    juce::Array<int> saveLetters(const juce::String& letters, const juce::String& genre = "Test")
    {
        for (int i = 0; i < letters.length(); ++i)
        {
            // Gives each letter a master of its own, 1 dB apart: "abcde" is saved at -20, -19,
            // -18, -17 and -16.
            setValue("master", -20.0f + float(i));
            EXPECT_TRUE(processor->savePreset(letters.substring(i, i + 1), genre, "Lead").isNotEmpty());
        }
        // Looked up only after the last save, so that all the indices refer to the same finished
        // list even if a save moves earlier entries.
        juce::Array<int> shown;
        for (int i = 0; i < letters.length(); ++i)
            shown.add(processor->presetLibrary.indexOf(genre, letters.substring(i, i + 1)));
        return shown;
    }

    juce::String currentName() { return processor->getPresetInfo().name; }

    // The peak of a note struck just after the entry is loaded, over its first blocks. The
    // note is silenced and its tail rendered away afterwards.
    float notePeakAfterLoading(int index)
    {
        EXPECT_TRUE(processor->loadPresetAtIndex(index));
        // A few samples without a note let the engine take over the loaded level before the note
        // is struck, so the peak does not include a change from the previous sound.
        render(16);
        juce::MidiBuffer midi;
        addBytes(midi, 0, 0x90, 48, 100);
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            const juce::AudioBuffer<float> out = render(kBlock, midi);
            // The buffer is reused for each block; without this the note would be struck again in
            // all eight.
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                peak = std::max(peak, measure::peak(out.getReadPointer(ch), size_t(kBlock)));
        }
        // Controller 120 is All Sound Off. The blocks rendered after it let the effects' tails
        // fade, so that a following measurement starts from silence.
        addBytes(midi, 0, 0xb0, 120, 0);
        render(kBlock, midi);
        for (int b = 0; b < 400; ++b)
            render();
        return peak;
    }

    // Negative when a is the quieter of the two. b must not be zero.
    static double dbBetween(float a, float b) { return measure::toDb(double(a) / double(b)); }
};

TEST_F(PresetsTest, StartsAsInitWithoutIndex)
{
    const PresetInfo info = processor->getPresetInfo();
    EXPECT_EQ(info.name, "Init");
    EXPECT_TRUE(info.genre.isEmpty() && info.category.isEmpty());
    EXPECT_EQ(info.macroNames, PresetInfo::emptyMacroNames());
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);
    EXPECT_EQ(processor->getActiveSlot(), 0);
}

TEST_F(PresetsTest, SaveWritesTheGenreFolderAndTakesOverTheDescription)
{
    ChangeCounter changes;
    processor->presetChangeBroadcaster.addChangeListener(&changes);
    // The broadcaster passes its messages on asynchronously, so they are dispatched by hand here.
    // The listener is removed before the first ASSERT, which could leave the test early and
    // destroy the counter while still registered.
    const juce::String path = processor->savePreset("Night Drive", "Synthwave", "Lead");
    processor->presetChangeBroadcaster.dispatchPendingMessages();
    processor->presetChangeBroadcaster.removeChangeListener(&changes);

    ASSERT_TRUE(path.isNotEmpty());
    const juce::File file(path);
    EXPECT_EQ(file, folder.getChildFile("Synthwave").getChildFile("Night Drive.txpreset"));
    const juce::var doc = juce::JSON::parse(file.loadFileAsString());
    EXPECT_EQ(doc["format"].toString(), "tonnix-preset");
    EXPECT_EQ(doc["author"].toString(), "User");
    EXPECT_EQ(doc["name"].toString(), "Night Drive");
    EXPECT_TRUE(doc["extra"].hasProperty("fxOrder"));
    EXPECT_EQ(doc["macros"].size(), 4);
    // CR LF line ends are expected on every platform.
    EXPECT_TRUE(file.loadFileAsString().contains("\r\n"));

    const PresetInfo info = processor->getPresetInfo();
    EXPECT_EQ(info.name, "Night Drive");
    EXPECT_EQ(info.genre, "Synthwave");
    EXPECT_EQ(info.category, "Lead");
    EXPECT_EQ(processor->getCurrentPresetIndex(), processor->presetLibrary.indexOf("Synthwave", "Night Drive"));
    // Needed beside the equality above, which would also hold if both sides were -1.
    EXPECT_GE(processor->getCurrentPresetIndex(), 0);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(PresetsTest, LoadOutsideTheLibraryFailsWithoutAnUndoStep)
{
    const int size = int(processor->presetLibrary.presets.size());
    // One index below the range, the first one past the end, and one well beyond it.
    for (int index : {-1, size, size + 10})
        EXPECT_FALSE(processor->loadPresetAtIndex(index));
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);
    // An empty shown list leaves nothing to step to.
    EXPECT_FALSE(processor->stepPreset(1, {}));
}

TEST_F(PresetsTest, StepWrapsAroundTheShownList)
{
    const juce::Array<int> shown = saveLetters("abcde");
    // Saving makes the new entry current, so the walk starts at "e", the last of the five: +1
    // wraps to "a", -1 wraps back to "e", and another -1 gives "d".
    ASSERT_EQ(processor->getCurrentPresetIndex(), shown[4]);

    ASSERT_TRUE(processor->stepPreset(1, shown));
    EXPECT_EQ(processor->getCurrentPresetIndex(), shown[0]);
    EXPECT_EQ(currentName(), "a");
    ASSERT_TRUE(processor->stepPreset(-1, shown));
    EXPECT_EQ(processor->getCurrentPresetIndex(), shown[4]);
    ASSERT_TRUE(processor->stepPreset(-1, shown));
    EXPECT_EQ(currentName(), "d");

    // The current sound outside the shown list: +1 gives the first, -1 the last.
    const juce::Array<int> others = {shown[1], shown[2]};
    processor->loadPresetAtIndex(shown[4]);
    ASSERT_TRUE(processor->stepPreset(1, others));
    EXPECT_EQ(currentName(), "b");
    // The step above made "b" current, which is in the short list. Without loading "e" again, -1
    // would wrap from "b" to "c" and give the expected name without testing a sound outside the
    // list.
    processor->loadPresetAtIndex(shown[4]);
    ASSERT_TRUE(processor->stepPreset(-1, others));
    EXPECT_EQ(currentName(), "c");
}

TEST_F(PresetsTest, SavedPresetBringsBackItsTablesShapesAndOrder)
{
    processor->setUserTable(2, rampTable("Ramp", 2));
    processor->setLfoShape(6, {{0.0f, 0.5f, 0.0f}, {1.0f, -0.5f, 0.0f}});
    const int order[12] = {5, 4, 3, 2, 1, 0, 6, 7, 8, 9, 10, 11};
    processor->setFxOrder(order);
    ASSERT_TRUE(processor->savePreset("Keep", "Test", "Pad").isNotEmpty());
    const int index = processor->getCurrentPresetIndex();

    // A state with nothing but its format resets the sound. The check that the table is gone
    // proves that what is found later came from the preset file.
    ASSERT_TRUE(processor->loadStateJson("{\"format\": \"tonnix-state\"}"));
    ASSERT_TRUE(processor->getUserTable(2).frames.empty());
    ASSERT_TRUE(processor->loadPresetAtIndex(index));
    EXPECT_EQ(processor->getUserTable(2).name, "Ramp");
    EXPECT_EQ(processor->getUserTable(2).frames.size(), 2u);
    EXPECT_EQ(processor->getLfoShape(6)[0].y, 0.5f);
    int now[12];
    processor->getFxOrder(now);
    EXPECT_TRUE(std::equal(order, order + 12, now));
    EXPECT_EQ(processor->getCurrentPresetIndex(), index);
}

TEST_F(PresetsTest, OneUndoTakesAWholeLoadBack)
{
    const juce::Array<int> shown = saveLetters("p");
    // The sound before the load: an edited parameter, a user table, a drawn shape, an order
    // and a description of its own.
    ASSERT_TRUE(processor->loadStateJson("{\"format\": \"tonnix-state\", \"preset\": {\"name\": \"Before\"}}"));
    // Drops the steps recorded so far, so that the history starts with the edits below.
    processor->undoManager.clearUndoHistory();
    setValue("master", -30.0f);
    setValue("osc_a_on", 0.0f);
    processor->setUserTable(0, rampTable("Mine", 3));
    processor->setLfoShape(3, {{0.0f, 0.1f, 0.0f}, {1.0f, 0.9f, 0.0f}});
    const int order[12] = {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    processor->setFxOrder(order);
    // Closes the transaction of the edits. Otherwise the load could join it, and one undo would
    // take back the edits too.
    processor->undoManager.beginNewTransaction();
    const juce::String before = processor->saveStateJson();

    ASSERT_TRUE(processor->loadPresetAtIndex(shown[0]));
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Load preset");
    EXPECT_EQ(currentName(), "p");
    // Shows that the load changed something; the comparison after the undo would otherwise prove
    // nothing.
    EXPECT_NE(processor->saveStateJson(), before);

    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_EQ(processor->saveStateJson(), before);
    EXPECT_EQ(currentName(), "Before");
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);
    EXPECT_EQ(processor->getUserTable(0).name, "Mine");
    EXPECT_FLOAT_EQ(value("master"), -30.0f);
    // The engine must have its table again as well, not only the processor's description of the
    // sound.
    EXPECT_NE(processor->engine.activeUserTable[0].load(), nullptr);

    ASSERT_TRUE(processor->undoManager.redo());
    EXPECT_EQ(currentName(), "p");
    EXPECT_EQ(processor->getCurrentPresetIndex(), shown[0]);
    // "p" was saved before any user table was set, so redoing its load has to empty the slot.
    EXPECT_TRUE(processor->getUserTable(0).frames.empty());
}

TEST_F(PresetsTest, CompareSlotsAndCopy)
{
    setValue("master", -12.0f);
    const juce::String original = processor->saveStateJson();

    // The first switch fills B with the current sound: nothing audible changes.
    ASSERT_TRUE(processor->toggleAB());
    EXPECT_EQ(processor->getActiveSlot(), 1);
    EXPECT_EQ(processor->saveStateJson(), original);
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "A/B");

    // Edits B only, so that the two slots hold different sounds.
    setValue("master", -2.0f);
    processor->setLfoShape(0, {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    const juce::String edited = processor->saveStateJson();
    ASSERT_TRUE(processor->toggleAB());   // back to A: the sound when B was first pressed
    EXPECT_EQ(processor->getActiveSlot(), 0);
    EXPECT_EQ(processor->saveStateJson(), original);
    ASSERT_TRUE(processor->undoManager.undo());   // one step back to the edited sound
    EXPECT_EQ(processor->saveStateJson(), edited);
    // Returns to A, which the copy below relies on.
    ASSERT_TRUE(processor->undoManager.redo());

    setValue("master", -40.0f);
    processor->copyToOtherSlot();   // A active: overwrites B, changes nothing else
    EXPECT_EQ(processor->getActiveSlot(), 0);
    const juce::String copied = processor->saveStateJson();
    // B last held the sound with the master at -2 dB. Finding -40 dB there shows that the copy
    // replaced it.
    ASSERT_TRUE(processor->toggleAB());
    EXPECT_EQ(processor->saveStateJson(), copied);
}

TEST_F(PresetsTest, HostRestoreIsNoUndoStep)
{
    const juce::Array<int> shown = saveLetters("q");
    setValue("master", -30.0f);
    processor->undoManager.beginNewTransaction();
    // Copying the tree first writes changed parameter values into it through the undo manager,
    // which records a step. Called by hand because no message loop runs the timer here.
    processor->parameters.copyState();   // what the parameter tree's timer does
    ASSERT_TRUE(processor->undoManager.canUndo());

    const juce::String restored = "{\"format\": \"tonnix-state\", \"params\": {\"master\": -10.0}, "
                                  "\"preset\": {\"name\": \"Restored\"}}";
    processor->setStateInformation(restored.toRawUTF8(), int(restored.getNumBytesAsUTF8()));
    // Values the restore had left out of the tree would be written now and appear as a new undo
    // step.
    processor->parameters.copyState();   // the timer, later
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_FLOAT_EQ(value("master"), -10.0f);

    // A preset load and A/B after it keep their own steps, and undo back to the restore.
    ASSERT_TRUE(processor->loadPresetAtIndex(shown[0]));
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "Load preset");
    ASSERT_TRUE(processor->toggleAB());
    EXPECT_EQ(processor->undoManager.getUndoDescription(), "A/B");
    // The first undo takes back the A/B switch, the second the preset load. The restore itself
    // must not be a third step.
    ASSERT_TRUE(processor->undoManager.undo());
    ASSERT_TRUE(processor->undoManager.undo());
    EXPECT_FLOAT_EQ(value("master"), -10.0f);
    EXPECT_EQ(currentName(), "Restored");
    EXPECT_FALSE(processor->undoManager.canUndo());

#if JUCE_LINUX
    // A host that restores on a thread of its own: the history is cleared on the message
    // thread, after the restore's values are in the tree.
    ASSERT_TRUE(processor->undoManager.redo());
    ASSERT_TRUE(processor->undoManager.canUndo());
    std::thread hostThread([&] { processor->setStateInformation(restored.toRawUTF8(), int(restored.getNumBytesAsUTF8())); });
    hostThread.join();
    // With true the call returns at once when the queue is empty, and its false result ends the
    // loop.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
    processor->parameters.copyState();
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_EQ(currentName(), "Restored");
#endif
}

TEST_F(PresetsTest, NamesOfEveryScriptSurviveSavingListingAndReloading)
{
    // The strings are UTF-8 bytes and have to pass through fromUTF8 to become a juce::String.
    // Plain char pointers can hold u8 literals only up to C++17; from C++20 on these are of type
    // char8_t.
    struct Case
    {
        const char* name;
        const char* genre;
        const char* category;
        const char* macro;
        const char* table;
    };
    const Case cases[] = {
        {u8"🎹 Keys", "G", "Keys", u8"🎛 Drive", u8"🌊 Wave"},
        {u8"東京 Nights", u8"シティポップ", "Pad", u8"明るさ", u8"波形"},
        {u8"Élan Crème", u8"Français", "Lead", u8"Brillance é", u8"Crème"},
    };
    for (const auto& c : cases)
    {
        const juce::String name = juce::String::fromUTF8(c.name), genre = juce::String::fromUTF8(c.genre);
        const juce::String macro = juce::String::fromUTF8(c.macro);
        // Reference counted: the juce::var made from the pointer below takes ownership, so it must
        // not be deleted here.
        auto* preset = new juce::DynamicObject();
        preset->setProperty("name", "Before");
        // Names at both ends with two empty ones between them show that positions are kept. Joined
        // with "|", the four read as the macro, three bars and the macro again.
        preset->setProperty("macros", juce::Array<juce::var>{macro, "", "", macro});
        auto* state = new juce::DynamicObject();
        state->setProperty("format", "tonnix-state");
        state->setProperty("preset", juce::var(preset));
        ASSERT_TRUE(processor->loadStateJson(juce::JSON::toString(juce::var(state), true)));
        processor->setUserTable(0, rampTable(c.table, 1));

        const juce::String path = processor->savePreset(name, genre, c.category);
        ASSERT_TRUE(path.isNotEmpty()) << c.name;
        const int index = processor->getCurrentPresetIndex();
        ASSERT_GE(index, 0) << c.name;
        // A copy, not a reference, because saving again below may change the list it comes from.
        const PresetEntry listed = processor->presetLibrary.presets[size_t(index)];
        EXPECT_EQ(listed.name, name);
        EXPECT_EQ(listed.genre, genre);
        EXPECT_EQ(listed.file, path);

        // Saved again under the name the browser shows: the same file.
        EXPECT_EQ(processor->savePreset(listed.name, listed.genre, c.category), path);
        EXPECT_EQ(processor->getCurrentPresetIndex(), index);

        ASSERT_TRUE(processor->loadStateJson("{\"format\": \"tonnix-state\"}"));
        ASSERT_TRUE(processor->loadPresetAtIndex(index));
        const PresetInfo loaded = processor->getPresetInfo();
        EXPECT_EQ(loaded.name, name);
        EXPECT_EQ(loaded.genre, genre);
        EXPECT_EQ(loaded.macroNames.joinIntoString("|"), macro + "|||" + macro);
        EXPECT_EQ(processor->getUserTable(0).name, std::string(c.table));
    }
    // Each case was saved twice, yet only one file per case may exist: three files after six
    // saves.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true, "*.txpreset").size(), int(std::size(cases)));
}

TEST_F(PresetsTest, SavingUnderAFactoryNamePointsAtTheNewEntry)
{
    const juce::String name = "Dancefloor Hit", genre = "90s Rave";
    ASSERT_TRUE(processor->loadPresetAtIndex(processor->presetLibrary.indexOf(genre, name)));
    // Read before the edit below, as the expected level difference at the end depends on it.
    const float factoryMaster = value("master");
    setValue("master", -30.0f);

    const juce::String path = processor->savePreset(name, genre, "Stab");
    ASSERT_TRUE(path.isNotEmpty());
    const int saved = processor->getCurrentPresetIndex();
    ASSERT_GE(saved, 0);
    EXPECT_FALSE(processor->presetLibrary.presets[size_t(saved)].isFactory);
    EXPECT_EQ(processor->presetLibrary.presets[size_t(saved)].file, path);

    // Two entries now share genre and name, so a lookup by name cannot tell them apart. The
    // factory one is found by its flag.
    int factory = -1;
    for (size_t i = 0; i < processor->presetLibrary.presets.size(); ++i)
    {
        const PresetEntry& e = processor->presetLibrary.presets[i];
        if (e.isFactory && e.genre == genre && e.name == name)
            factory = int(i);
    }
    ASSERT_GE(factory, 0);

    // The saved sound plays 30 dB below 0 dB master, the factory sound at its own master.
    const float savedPeak = notePeakAfterLoading(saved);
    EXPECT_NEAR(value("master"), -30.0f, 1.0e-4f);
    const float factoryPeak = notePeakAfterLoading(factory);
    ASSERT_GT(factoryPeak, 0.01f);
    // Both entries are the same sound apart from the master, so their peaks differ by the masters
    // alone: with a factory master of -6 dB the saved one would be 24 dB quieter.
    EXPECT_NEAR(dbBetween(savedPeak, factoryPeak), -30.0 - double(factoryMaster), 0.5);
}

// The two names differ only in the colon. Each must keep a file and a library entry of its own,
// whichever is saved last.
TEST_F(PresetsTest, NamesThatMakeTheSameFileNameKeepTheirOwnSounds)
{
    setValue("master", -30.0f);
    const juce::String first = processor->savePreset("Bass: One", "User", "Bass");
    setValue("master", -6.0f);
    const juce::String second = processor->savePreset("Bass One", "User", "Bass");
    ASSERT_TRUE(first.isNotEmpty() && second.isNotEmpty());
    EXPECT_NE(juce::File(first), juce::File(second));
    EXPECT_TRUE(juce::File(first).existsAsFile());

    const int one = processor->presetLibrary.indexOf("User", "Bass: One");
    const int other = processor->presetLibrary.indexOf("User", "Bass One");
    ASSERT_GE(one, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(processor->presetLibrary.presets[size_t(one)].file, first);

    const float quiet = notePeakAfterLoading(one);
    EXPECT_NEAR(value("master"), -30.0f, 1.0e-4f);
    const float loud = notePeakAfterLoading(other);
    ASSERT_GT(loud, 0.01f);
    // Masters of -30 and -6 dB lie 24 dB apart. If both entries led to one file, the difference
    // would be near 0.
    EXPECT_NEAR(dbBetween(quiet, loud), -24.0, 0.5);

    // Saving the first again replaces its own file and nothing else.
    setValue("master", -18.0f);
    EXPECT_EQ(processor->savePreset("Bass: One", "User", "Bass"), first);
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true, "*.txpreset").size(), 2);
    // Indices are looked up again because the save may have rebuilt the list. The expected
    // difference is -18 minus -6, or -12 dB, which also shows that "Bass One" kept its level.
    const float middle = notePeakAfterLoading(processor->presetLibrary.indexOf("User", "Bass: One"));
    const float loudAgain = notePeakAfterLoading(processor->presetLibrary.indexOf("User", "Bass One"));
    EXPECT_NEAR(dbBetween(middle, loudAgain), -12.0, 0.5);
}
