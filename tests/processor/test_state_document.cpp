/*
 * Checks the processor's state document: the JSON text that saveStateJson() writes,
 * loadStateJson() reads, and the host carries as bytes through getStateInformation() and
 * setStateInformation(). The round-trip tests save, call restart(), restore and compare, so the
 * document itself has to supply the values. Other tests load hand-written documents with missing,
 * odd or damaged members and check what value each ends up as. Several also look into the engine,
 * because a load must reach the tables and effect order used for sound as well as the stored
 * copies.
 */
#include "PreparedProcessorFixture.h"

#include "SignalMeasure.h"
#include "engine/wavetables/WavetableBank.h"
#include "processor/TableCodec.h"

#include <cmath>

namespace
{
// Builds the "fxOrder" array for effects in index order. The ", " separator matters, since the
// result goes into a text that is compared character for character.
juce::String defaultFxOrderText()
{
    juce::StringArray ids;
    for (int i = 0; i < tx::kNumFx; ++i)
        ids.add("\"" + juce::String(fxId(i)) + "\"");
    return "[" + ids.joinIntoString(", ") + "]";
}

// Wraps raw JSON members in a valid state document. The text is spliced in unchecked, so callers
// supply complete members without a leading comma; an empty string adds no comma, giving
// {"format": "tonnix-state", "version": 2}.
juce::String stateWith(const juce::String& members)
{
    return "{\"format\": \"tonnix-state\", \"version\": 2" + (members.isEmpty() ? juce::String() : ", " + members) + "}";
}

// Makes every frame different, so that swapped or lost frames show. Frame f holds f + 1 cycles at
// (f + 1) / frames of the amplitude: sineTable(2, 0.5f) gives one cycle at 0.25, then two cycles
// at 0.5. The last frame therefore sets the table's peak.
tx::UserTable sineTable(int frames, float amplitude)
{
    tx::UserTable t;
    t.name = "Sines";
    for (int f = 0; f < frames; ++f)
    {
        std::vector<float> frame(size_t(tx::kFrameSize));
        for (int s = 0; s < tx::kFrameSize; ++s)
            frame[size_t(s)] = amplitude * float(f + 1) / float(frames)
                               * std::sin(juce::MathConstants<float>::twoPi * float(s * (f + 1)) / float(tx::kFrameSize));
        t.frames.push_back(std::move(frame));
    }
    return t;
}
} // namespace

class StateTest : public PreparedProcessorFixture
{
protected:
    // Gives a void var if the text does not parse or has no "extra" member, so lookups on the
    // result then find nothing.
    juce::var extraOf(const juce::String& text) { return juce::JSON::parse(text).getProperty("extra", {}); }

    // Everything a document can change, as one comparable text.
    juce::String snapshot()
    {
        const PresetInfo info = processor->getPresetInfo();
        // The preset index is not part of the saved JSON, so it has to be added here for a change
        // of index to show.
        return processor->saveStateJson() + "|" + info.name + "|" + info.genre + "|" + info.category + "|"
               + info.macroNames.joinIntoString(",") + "|" + juce::String(processor->getCurrentPresetIndex());
    }

    // Plays one note over eight blocks and checks both channels. A failing ASSERT leaves only this
    // helper, and the calling test carries on.
    void renderIsFinite()
    {
        juce::MidiBuffer midi;
        addBytes(midi, 0, 0x90, 60, 110);
        for (int b = 0; b < 8; ++b)
        {
            const auto out = render(kBlock, midi);
            // The note-on belongs to the first block alone; without this, every block would start
            // the note again.
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_FALSE(measure::hasNonFiniteOrDenormal(out.getReadPointer(ch), kBlock));
        }
    }
};

TEST_F(StateTest, DefaultStateTextIsExact)
{
    // Parameters at their defaults are left out, as are unset tables and default LFO shapes, while
    // the effect order and four macro names are written even when untouched. Key order and spacing
    // count too.
    const juce::String expected =
        "{\"format\": \"tonnix-state\", \"version\": 2, \"params\": {}, \"extra\": {\"tables\": {}, "
        "\"lfoShapes\": {}, \"fxOrder\": "
        + defaultFxOrderText()
        + "}, \"preset\": {\"name\": \"Init\", \"genre\": \"\", \"category\": \"\", \"macros\": [\"\", \"\", \"\", \"\"]}}";
    EXPECT_EQ(processor->saveStateJson(), expected);
}

TEST_F(StateTest, HostBytesRoundTripExactly)
{
    setValue("master", -3.0f);
    setValue("osc_a_table", 2.0f);
    processor->setUserTable(1, sineTable(3, 0.8f));
    processor->setLfoShape(2, {{0.0f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.5f}, {1.0f, -0.5f, -0.3f}});
    // The reverse of index order, a full permutation of 0 to 11, so no position except by chance
    // of a reset could match the default.
    const int order[12] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    processor->setFxOrder(order);

    juce::MemoryBlock first;
    processor->getStateInformation(first);
    EXPECT_TRUE(processor->saveStateJson().contains("\"master\": -3.0"));   // floats keep a decimal

    restart();
    processor->setStateInformation(first.getData(), int(first.getSize()));
    juce::MemoryBlock second;
    processor->getStateInformation(second);
    EXPECT_EQ(first, second);

    // The VST3 client appends private bytes after the document; only the JSON is read.
    restart();
    juce::MemoryBlock withTrailer(first);
    // The length comes from sizeof because the text starts with zero bytes, where strlen would
    // stop at 0. Subtracting 1 leaves out the literal's own terminator.
    const char trailer[] = "\0\0\0\0\0\0\0\0\x01\x02\xff\xfeJUCEPrivateData";
    withTrailer.append(trailer, sizeof(trailer) - 1);
    processor->setStateInformation(withTrailer.getData(), int(withTrailer.getSize()));
    juce::MemoryBlock third;
    processor->getStateInformation(third);
    EXPECT_EQ(first, third);

    // A negative size reads up to the first zero byte.
    restart();
    // The zeros at the start of the trailer guarantee that this unbounded read comes to an end
    // before the private bytes.
    processor->setStateInformation(withTrailer.getData(), -1);
    EXPECT_EQ(processor->saveStateJson(), first.toString());
}

TEST_F(StateTest, ParameterValuesOfEveryKind)
{
    // Within tolerance of the default: not written, and back at the default after a load.
    const ParamSpec& master = paramSpecs()[size_t(paramIndex("master"))];
    // The range of master is -48 to 6, so this moves it by 0.000054, well inside the writer's
    // tolerance of 0.00001 of the range, which is 0.00054.
    setValue("master", master.defaultValue + 0.000001f * (master.max - master.min));
    setValue("bend_range", 7.0f);
    setValue("osc_b_on", 1.0f);
    // Storing straight into the raw value skips any snapping. The save below must name choice 2,
    // so the writer truncates 2.7, whereas a loaded 2.7 for bend_range is rounded to 3.
    processor->rawValues[size_t(paramIndex("chord_key"))]->store(2.7f);   // as a host could leave it
    const juce::var params = juce::JSON::parse(processor->saveStateJson()).getProperty("params", {});
    EXPECT_FALSE(params.hasProperty("master"));
    EXPECT_DOUBLE_EQ(double(params.getProperty("bend_range", {})), 7.0);
    EXPECT_DOUBLE_EQ(double(params.getProperty("osc_b_on", {})), 1.0);
    EXPECT_EQ(params.getProperty("chord_key", {}).toString(), juce::String(paramSpecs()[size_t(paramIndex("chord_key"))].choices[2].id));

    struct Case
    {
        const char* member;   // JSON text of one "params" member
        const char* id;
        float expected;
    };
    const auto& keySpec = paramSpecs()[size_t(paramIndex("chord_key"))];
    // Takes the id from the spec table, so the test follows a renamed choice. The position, 4, is
    // the value expected after loading.
    const juce::String keyE = "\"chord_key\": \"" + juce::String(keySpec.choices[4].id) + "\"";
    const Case cases[] = {
        {"\"chord_key\": 3", "chord_key", 3.0f},              // a number selects by position
        {"\"chord_key\": \"no-such-key\"", "chord_key", 9.0f}, // unmatched id: default
        {"\"chord_key\": 99", "chord_key", 11.0f},             // snapped into the range
        {"\"bend_range\": 2.7", "bend_range", 3.0f},
        {"\"bend_range\": \"12\"", "bend_range", 12.0f},       // a numeric text by its value
        {"\"osc_b_on\": true", "osc_b_on", 1.0f},
        {"\"master\": 100", "master", 6.0f},
        {"\"master\": -12.5", "master", -12.5f},
        {"\"master\": 1e308", "master", 6.0f},                 // finite beyond float: snapped
        {"\"master\": -1e308", "master", -48.0f},
        {"\"master\": \"1e308\"", "master", 6.0f},
        {"\"bend_range\": 1e300", "bend_range", 24.0f},
        {"\"chord_key\": 1e308", "chord_key", 11.0f},
        {"\"chord_key\": -1e308", "chord_key", 0.0f},
        {"\"osc_b_on\": 1e308", "osc_b_on", 1.0f},
        {"\"master\": 1e999", "master", -6.0f},                // non-finite: the default
        {"\"master\": \"nan\"", "master", -6.0f},              // a text that is no number: the default
        {"\"master\": \"-inf\"", "master", -6.0f},
        {"\"unknown_param\": 5", "master", -6.0f},
    };
    // No restart is needed between cases: each document names one parameter, and a load puts the
    // missing ones back to their defaults. That is also why the unknown parameter's case can
    // expect master at -6.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(processor->loadStateJson(stateWith("\"params\": {" + juce::String(c.member) + "}"))) << c.member;
        EXPECT_FLOAT_EQ(value(c.id), c.expected) << c.member;
        EXPECT_TRUE(std::isfinite(processor->rawValues[size_t(paramIndex("master"))]->load()));
    }
    // Kept out of the case table because its text is built at run time, while the table holds
    // plain pointers to literals.
    ASSERT_TRUE(processor->loadStateJson(stateWith("\"params\": {" + keyE + "}")));
    EXPECT_FLOAT_EQ(value("chord_key"), 4.0f);

    // Missing members return to their defaults.
    setValue("bend_range", 9.0f);
    ASSERT_TRUE(processor->loadStateJson(stateWith({})));
    // Parameters that are not of the Float kind are expected at the whole-number part of their
    // default. The allowance scales with the range: for master it is 0.000002 * 54, about 0.0001.
    for (size_t i = 0; i < paramSpecs().size(); ++i)
        EXPECT_NEAR(processor->rawValues[i]->load(), paramSpecs()[i].kind == ParamKind::Float
                                                         ? paramSpecs()[i].defaultValue
                                                         : std::trunc(paramSpecs()[i].defaultValue),
                    2e-6f * (paramSpecs()[i].max - paramSpecs()[i].min)) << paramSpecs()[i].id;
}

TEST_F(StateTest, FormatOnlyDocumentResetsEverything)
{
    processor->setUserTable(0, sineTable(2, 0.5f));
    processor->setLfoShape(0, {{0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}});
    const int order[12] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11};
    processor->setFxOrder(order);
    setValue("master", -1.0f);
    ASSERT_TRUE(processor->loadStateJson("{\"format\": \"tonnix-state\"}"));
    // Taken before restart(), so that the state after the reset can be compared with that of a
    // newly started processor.
    const juce::String fresh = PreparedProcessorFixture::processor->saveStateJson();
    restart();
    EXPECT_EQ(fresh, processor->saveStateJson());
    EXPECT_EQ(processor->getUserTable(0).name, "User");
    EXPECT_TRUE(processor->getUserTable(0).frames.empty());
    // With no user table left, the display falls back to the bank table that osc_a_table selects.
    EXPECT_EQ(processor->engine.tableForDisplay(0), processor->engine.bank->tableAt(int(value("osc_a_table"))));
}

TEST_F(StateTest, TablesAreStoredRelativeToTheirPeak)
{
    processor->setUserTable(0, sineTable(2, 0.5f));
    // A silent table has a peak of zero, which cannot serve as a divisor; the expected scale
    // further down is a small floor of 0.000001 instead.
    tx::UserTable silent;
    silent.name = "Quiet";
    silent.frames.assign(1, std::vector<float>(size_t(tx::kFrameSize), 0.0f));
    processor->setUserTable(2, silent);

    const juce::var tables = extraOf(processor->saveStateJson()).getProperty("tables", {});
    // Slots 0, 1 and 2 are stored as "a", "b" and "c", and a slot without a table is not written.
    EXPECT_FALSE(tables.hasProperty("b"));
    EXPECT_NEAR(double(tables["a"].getProperty("scale", {})), 0.5, 1e-6);
    EXPECT_EQ(int(tables["a"].getProperty("frames", {})), 2);
    EXPECT_EQ(tables["a"].getProperty("name", {}).toString(), "Sines");
    EXPECT_NEAR(double(tables["c"].getProperty("scale", {})), 0.000001, 1e-12);
    juce::MemoryOutputStream zeros;
    ASSERT_TRUE(juce::Base64::convertFromBase64(zeros, tables["c"].getProperty("data", {}).toString()));
    // Samples are stored in two bytes each, so one frame takes twice kFrameSize bytes.
    ASSERT_EQ(zeros.getDataSize(), size_t(2 * tx::kFrameSize));
    for (size_t i = 0; i < zeros.getDataSize(); ++i)
        ASSERT_EQ(static_cast<const char*>(zeros.getData())[i], 0);

    // Reloaded to 16-bit precision relative to the peak.
    const tx::UserTable before = processor->getUserTable(0);
    const juce::String text = processor->saveStateJson();
    restart();
    ASSERT_TRUE(processor->loadStateJson(text));
    const tx::UserTable after = processor->getUserTable(0);
    ASSERT_EQ(after.frames.size(), before.frames.size());
    // One 16-bit step at this table's scale of 0.5 is 0.5 / 32767, about 0.000015. The bound
    // allows that much, plus a little for float rounding.
    for (size_t f = 0; f < before.frames.size(); ++f)
        for (size_t s = 0; s < before.frames[f].size(); ++s)
            ASSERT_NEAR(after.frames[f][s], before.frames[f][s], 0.5f / 32767.0f + 1e-7f);
    EXPECT_NE(processor->engine.activeUserTable[0].load(), nullptr);
}

TEST_F(StateTest, TableMembersFromDocuments)
{
    // Holds exactly two frames, the limit against which the declared counts below are tested.
    const juce::String twoFrames = encodeTableData(sineTable(2, 1.0f), 1.0f);
    struct Case
    {
        juce::String member;
        int frames;
        const char* name;
    };
    // The number of frames loaded is the smaller of the declared count and what the data holds,
    // and never below zero: 3 gives 2, 1 gives 1, 1e12 gives 2 and -4 gives 0. A bad member still
    // lets the document load, and a name survives even when its data is unusable.
    const Case cases[] = {
        {"{\"name\": \"T\", \"frames\": 3, \"scale\": 1.0, \"data\": \"" + twoFrames + "\"}", 2, "T"},
        {"{\"name\": \"T\", \"frames\": 1, \"scale\": 1.0, \"data\": \"" + twoFrames + "\"}", 1, "T"},
        {"{\"name\": \"T\", \"frames\": 0, \"data\": \"" + twoFrames + "\"}", 0, "T"},
        {"{\"name\": \"T\", \"frames\": 2}", 0, "T"},
        {"{\"frames\": 2, \"data\": \"" + twoFrames + "\"}", 2, "User"},
        {"{\"name\": \"Bad\", \"frames\": 2, \"data\": \"!!!not base64!!!\"}", 0, "Bad"},
        {"{\"name\": \"Huge\", \"frames\": 1e12, \"data\": \"" + twoFrames + "\"}", 2, "Huge"},
        {"{\"name\": \"Neg\", \"frames\": -4, \"data\": \"" + twoFrames + "\"}", 0, "Neg"},
        {"{\"name\": \"S\", \"frames\": 2, \"scale\": 1e999, \"data\": \"" + twoFrames + "\"}", 2, "S"},
        {"\"not an object\"", 0, "User"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(processor->loadStateJson(stateWith("\"extra\": {\"tables\": {\"b\": " + c.member + "}}")));
        const tx::UserTable t = processor->getUserTable(1);
        EXPECT_EQ(int(t.frames.size()), c.frames) << c.member.substring(0, 60);
        EXPECT_EQ(t.name, std::string(c.name));
        // The engine must have a table to play exactly when frames were loaded; an empty one
        // leaves the slot without a user table.
        EXPECT_EQ(processor->engine.activeUserTable[1].load() != nullptr, c.frames > 0);
        for (const auto& frame : t.frames)
            for (float x : frame)
                ASSERT_TRUE(std::isfinite(x));
    }
}

TEST_F(StateTest, LfoShapesAndEffectOrderAreRepaired)
{
    // Points are sorted by x and the outer ones moved to 0 and 1, so lfo1's x values 1, 0.5, 0.2
    // become 0, 0.5, 1. Points without exactly three numbers are unusable, and a single point
    // makes no shape, so lfo3 and lfo4 fall back to the default.
    const juce::String doc = stateWith(
        "\"extra\": {\"lfoShapes\": {"
        "\"lfo1\": [[1, 0.5, 0], [0.5, -1, 0.25], [0.2, 1, 0]],"
        "\"lfo3\": [[0, 1], [0.5, 0, 0, 0]],"
        "\"lfo4\": [[0.5, 0.5, 0]],"
        "\"lfo5\": [[0, 1e999, 0], [0.5, 0.25, 0], [1, 0.5, 0], [0.7, 9, 0]]},"
        "\"fxOrder\": [\"delay\", \"delay\", \"no-such-effect\", 7]}");
    ASSERT_TRUE(processor->loadStateJson(doc));

    const auto lfo1 = processor->getLfoShape(0);
    ASSERT_EQ(lfo1.size(), 3u);
    EXPECT_EQ(lfo1[0], (tx::LfoPoint{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(lfo1[1], (tx::LfoPoint{0.5f, -1.0f, 0.25f}));
    EXPECT_EQ(lfo1[2], (tx::LfoPoint{1.0f, 0.5f, 0.0f}));
    EXPECT_TRUE(tx::isDefaultLfoShape(processor->getLfoShape(2)));
    EXPECT_TRUE(tx::isDefaultLfoShape(processor->getLfoShape(3)));
    // The points left have x at 0.5, 0.7 and 1; the first moves to 0, and the 9 becomes 1.
    const auto lfo5 = processor->getLfoShape(4);   // the non-finite point is dropped, y clamped
    ASSERT_EQ(lfo5.size(), 3u);
    EXPECT_EQ(lfo5[1], (tx::LfoPoint{0.7f, 1.0f, 0.0f}));

    int order[12];
    processor->getFxOrder(order);
    const int delay = fxIndex("delay");
    EXPECT_EQ(order[0], delay);
    // The first "delay" is kept, the repeat and the unknown entries are dropped, and the missing
    // effects follow in index order. Here next skips delay's own index: if that were 3, positions
    // 1 to 4 would hold 0, 1, 2 and 4.
    for (int i = 1, next = 0; i < 12; ++i, ++next)
    {
        if (next == delay)
            ++next;
        EXPECT_EQ(order[i], next);
    }
    // The repaired order must also reach the engine, not just the processor's stored copy.
    int rack[12];
    processor->engine.fx.getOrder(rack);
    EXPECT_TRUE(std::equal(order, order + 12, rack));

    // Written back exactly as stored.
    const juce::var extra = extraOf(processor->saveStateJson());
    EXPECT_TRUE(extra["lfoShapes"].hasProperty("lfo1"));
    EXPECT_FALSE(extra["lfoShapes"].hasProperty("lfo3"));
    EXPECT_EQ(extra["fxOrder"][0].toString(), "delay");
}

TEST_F(StateTest, PresetDescriptionFromStateAndPresetDocuments)
{
    ASSERT_TRUE(processor->loadStateJson(stateWith(
        "\"preset\": {\"name\": \"Glass\", \"genre\": \"Ambient\", \"category\": \"Pad\", "
        "\"macros\": [\"m1\", \"m2\", \"m3\", \"m4\", \"m5\", \"m6\"]}")));
    PresetInfo info = processor->getPresetInfo();
    EXPECT_EQ(info.name, "Glass");
    EXPECT_EQ(info.genre, "Ambient");
    EXPECT_EQ(info.category, "Pad");
    // There are four macro names: a longer list is cut, and the two-name list below is filled up
    // with empty ones.
    EXPECT_EQ(info.macroNames, juce::StringArray({"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(processor->getCurrentPresetIndex(), -1);

    processor->currentPresetIndex = 5;
    // A preset document carries its description at the top level instead of under "preset", and
    // loading it leaves the current index alone.
    ASSERT_TRUE(processor->loadStateJson("{\"format\": \"tonnix-preset\", \"name\": \"Drop\", \"genre\": \"Dubstep\", "
                                         "\"category\": \"Bass\", \"macros\": [\"a\", \"b\"]}"));
    info = processor->getPresetInfo();
    EXPECT_EQ(info.name, "Drop");
    EXPECT_EQ(info.macroNames, juce::StringArray({"a", "b", "", ""}));
    EXPECT_EQ(processor->getCurrentPresetIndex(), 5);

    ASSERT_TRUE(processor->loadStateJson(stateWith({})));
    info = processor->getPresetInfo();
    EXPECT_EQ(info.name, "Init");
    EXPECT_TRUE(info.genre.isEmpty());
    EXPECT_EQ(info.macroNames, PresetInfo::emptyMacroNames());
}

TEST_F(StateTest, NamesOfEveryScriptSurviveTheHostState)
{
    // These cover accents, CJK and symbols beyond U+FFFF, which need a surrogate pair when escaped
    // in JSON. Plain char pointers rely on u8 literals being made of char, as they are before
    // C++20.
    const char* const names[] = {u8"🎹 Keys", u8"東京 夜", u8"Élan Crème ñ", u8"𝄞 Ünï 音 🎛️"};
    for (const char* utf8 : names)
    {
        const juce::String text = juce::String::fromUTF8(utf8);
        // The raw pointer is owned once a juce::var takes it; the objects are reference counted,
        // so nothing is deleted by hand.
        auto* preset = new juce::DynamicObject();
        preset->setProperty("name", text);
        preset->setProperty("genre", text + " G");
        preset->setProperty("category", text + " C");
        preset->setProperty("macros", juce::Array<juce::var>{text, "", text + "2", ""});
        auto* root = new juce::DynamicObject();
        root->setProperty("format", "tonnix-state");
        root->setProperty("preset", juce::var(preset));
        ASSERT_TRUE(processor->loadStateJson(juce::JSON::toString(juce::var(root), true)));
        // Set after the load, because a document without tables would clear the slot again.
        tx::UserTable table = sineTable(1, 0.5f);
        table.name = utf8;
        processor->setUserTable(2, table);

        juce::MemoryBlock first;
        processor->getStateInformation(first);
        restart();
        processor->setStateInformation(first.getData(), int(first.getSize()));
        const PresetInfo info = processor->getPresetInfo();
        EXPECT_EQ(info.name, text);
        EXPECT_EQ(info.genre, text + " G");
        EXPECT_EQ(info.category, text + " C");
        // Empty names must keep their places: text, empty, text2, empty joins to "text||text2|".
        EXPECT_EQ(info.macroNames.joinIntoString("|"), text + "||" + text + "2|");
        EXPECT_EQ(processor->getUserTable(2).name, std::string(utf8));

        juce::MemoryBlock second;
        processor->getStateInformation(second);
        EXPECT_EQ(first, second) << utf8;
    }
}

TEST_F(StateTest, BadDocumentsChangeNothing)
{
    setValue("master", -9.0f);
    processor->setUserTable(0, sineTable(1, 0.7f));
    processor->setLfoShape(1, {{0.0f, 0.2f, 0.0f}, {1.0f, -0.2f, 0.0f}});
    // The current "extra" is put into the document because a load resets whatever it lacks;
    // otherwise the table and LFO shape set above would be lost before the snapshot.
    ASSERT_TRUE(processor->loadStateJson(stateWith("\"params\": {\"master\": -9.0}, \"preset\": {\"name\": \"Kept\"}, "
                                                   "\"extra\": " + juce::JSON::toString(extraOf(processor->saveStateJson()), true))));
    // Set after the load, so the snapshot starts from an index that a stray reset would visibly
    // change.
    processor->currentPresetIndex = 3;
    const juce::String before = snapshot();

    const juce::String good = processor->saveStateJson();
    // Balanced brackets and the right format name leave the nesting depth as the reason to refuse
    // this one.
    const juce::String deep = "{\"format\": \"tonnix-state\", \"x\": " + juce::String::repeatedString("[", 100000)
                              + juce::String::repeatedString("]", 100000) + "}";
    // Well-formed JSON with the right format name, so its 33 MiB of padding is the reason for
    // refusal.
    juce::String hugeBlob = "{\"format\": \"tonnix-state\", \"pad\": \"";
    hugeBlob << juce::String::repeatedString("x", 33 * 1024 * 1024) << "\"}";
    const juce::String cases[] = {
        {},
        "not json at all",
        "{\"format\": \"tonnix-state\"",                 // truncated
        good.substring(0, good.length() / 2),
        "{\"format\": \"Tonnix-State\"}",
        "{\"format\": \"tonnix-bank\", \"params\": {\"master\": 0}}",
        "{\"format\": 7}",
        "[\"tonnix-state\"]",
        "{\"format\": nan}",
        deep,
        hugeBlob,
    };
    for (const juce::String& text : cases)
    {
        EXPECT_FALSE(processor->loadStateJson(text)) << text.substring(0, 40);
        // Compared after each document, so a failure names the one that changed something. The
        // message is cut to 40 characters because two of the texts are huge.
        EXPECT_EQ(snapshot(), before) << text.substring(0, 40);
    }

    // The same through the host's restore, including bytes that are not UTF-8.
    const char garbage[] = {'{', '"', 'f', char(0xff), char(0xc3), '}', 0x01, 0x02};
    processor->setStateInformation(garbage, int(sizeof(garbage)));
    // Null data and a size of zero must both count as nothing to restore; unlike a negative size,
    // zero does not mean reading up to a terminator.
    processor->setStateInformation(nullptr, 100);
    processor->setStateInformation(good.toRawUTF8(), 0);
    processor->setStateInformation(deep.toRawUTF8(), int(deep.getNumBytesAsUTF8()));
    EXPECT_EQ(snapshot(), before);
    renderIsFinite();
}

TEST_F(StateTest, RestoreGivesEveryParameterItsExactValue)
{
    // Values as a host leaves them: anywhere on the normalised scale.
    juce::Random random(7);
    // The seed is fixed, so a failure can be repeated with the same values.
    for (auto* p : processor->paramObjects)
        p->setValueNotifyingHost(random.nextFloat());
    // Read back after the host's change, so these are the real values that each parameter settled
    // on, not the normalised ones.
    std::vector<float> saved;
    for (auto* raw : processor->rawValues)
        saved.push_back(raw->load());
    juce::MemoryBlock bytes;
    processor->getStateInformation(bytes);

    restart();
    processor->setStateInformation(bytes.getData(), int(bytes.getSize()));
    for (size_t i = 0; i < saved.size(); ++i)
    {
        const ParamSpec& d = paramSpecs()[i];
        // Values within the writer's tolerance of the default come back as the default.
        if (std::abs(saved[i] - d.defaultValue) <= 0.00001f * (d.max - d.min))
            continue;
        // Compared without a tolerance: the saved text must carry enough digits to give back the
        // identical float. Values near the default were skipped above; a master of -6.0003, for
        // example, returns as -6.
        EXPECT_EQ(processor->rawValues[i]->load(), saved[i]) << d.id;
    }
}
