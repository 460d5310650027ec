/*
 * Loads the built VST3 bundle through JUCE's plug-in host and checks what a host sees of it:
 * description, parameters, audio, state and program list. The fixture scans the bundle before each
 * test, load() makes a prepared instance, and play() feeds it a chord and collects the samples.
 * State travels as the plug-in's JSON text inside the host's XML, which hostStateFor builds and
 * pluginStateIn unwraps. The bundle has to be built before these tests run, because they use the
 * finished binary and not the classes behind it.
 */
#include "params/Limits.h"
#include "params/ParamSpec.h"
#include "params/ParamTable.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>
#include <map>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The VST3 client's parameter id for one of ours.
juce::String vst3IdFor(const std::string& id)
{
    // The id is a hash of our string id with the top bit cleared, which keeps it in the 31-bit
    // range VST3 leaves to plug-ins. It is returned as decimal text so that it can be compared
    // with getParameterID().
    return juce::String(juce::uint32(juce::String(id).hashCode()) & 0x7fffffffu);
}

// The host-side state wrapper of JUCE's VST3 host around the plug-in's own bytes.
juce::MemoryBlock hostStateFor(const juce::String& pluginState)
{
    juce::XmlElement state("VST3PluginState");
    const juce::MemoryBlock bytes(pluginState.toRawUTF8(), pluginState.getNumBytesAsUTF8());
    // This is MemoryBlock's own Base64 form, which starts with the size, so it must be read back
    // with fromBase64Encoding and not with a standard decoder.
    state.createNewChildElement("IComponent")->addTextElement(bytes.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(state, out);
    return out;
}

// The plug-in's own bytes inside the host-side wrapper.
juce::String pluginStateIn(const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize()));
    // Bytes that are not such a wrapper give an empty string, so the content checks of the caller
    // fail without a null access.
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    // Up to the first zero byte: the client appends private data after the document.
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                  int(std::find(static_cast<const char*>(bytes.getData()),
                                                static_cast<const char*>(bytes.getData()) + bytes.getSize(), '\0')
                                      - static_cast<const char*>(bytes.getData())));
}

// What the framework's parameter classes report as the normalised default.
float normalisedDefault(const ParamSpec& d)
{
    switch (d.kind)
    {
    case ParamKind::Float:
        return d.toNormalised(d.defaultValue);
    case ParamKind::Int:
        // Both limits and the default are cut to whole numbers first. A default of 3 in a range of
        // 1 to 5 gives (3 - 1) / (5 - 1) = 0.5.
        return (std::trunc(d.defaultValue) - std::trunc(d.min)) / (std::trunc(d.max) - std::trunc(d.min));
    case ParamKind::Bool:
        return d.defaultValue > 0.5f ? 1.0f : 0.0f;
    case ParamKind::Choice:
        break;
    }
    // Choices are spread evenly from 0 to 1, so index 2 of 5 gives 2 / 4 = 0.5. A single choice
    // would divide by zero and gives 0 instead.
    return d.choices.size() > 1 ? std::trunc(d.defaultValue) / float(d.choices.size() - 1) : 0.0f;
}

// The names of the plug-in's program lists as a host reads them through the component.
std::vector<std::vector<juce::String>> programLists(juce::AudioPluginInstance& plugin)
{
    // getExtensions calls back into this visitor with the VST3 client. For any other kind of
    // plug-in the pointer stays null and the function returns no lists.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    Steinberg::Vst::IComponent* component = visitor.component;
    if (component == nullptr)
        return {};
    // A successful queryInterface adds a reference, which is why units is released at the end. The
    // component pointer is only borrowed from the client and is not released.
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (component->queryInterface(Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**>(&units)) != Steinberg::kResultOk
        || units == nullptr)
        return {};
    std::vector<std::vector<juce::String>> lists;
    for (Steinberg::int32 l = 0; l < units->getProgramListCount(); ++l)
    {
        Steinberg::Vst::ProgramListInfo info{};
        if (units->getProgramListInfo(l, info) != Steinberg::kResultOk)
            continue;
        std::vector<juce::String> names;
        for (Steinberg::int32 k = 0; k < info.programCount; ++k)
        {
            Steinberg::Vst::String128 name{};
            // A name that cannot be read is kept as an empty string, so the other names stay at
            // their program index.
            names.push_back(units->getProgramName(info.id, k, name) == Steinberg::kResultOk
                                ? juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name)))
                                : juce::String());
        }
        lists.push_back(names);
    }
    units->release();
    return lists;
}

// Every test gets its own JUCE set-up and its own scan of the bundle, so no plug-in instance or
// state carries over from one test to the next.
class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File bundle(MORVANE_VST3_PATH);
        ASSERT_TRUE(bundle.exists()) << MORVANE_VST3_PATH;
        format.findAllTypesForFile(types, bundle.getFullPathName());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests and load()
        // can use types[0] without checking.
        ASSERT_EQ(types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], kRate, kBlock, error);
        // ASSERT_NE cannot be used here because it returns without a value. Callers therefore have
        // to assert on the pointer before they use it.
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
        {
            // No inputs and a stereo output are set before prepareToPlay, so the instance is
            // prepared for the same channels as the two-channel buffers used below.
            instance->setPlayConfigDetails(0, 2, kRate, kBlock);
            instance->prepareToPlay(kRate, kBlock);
        }
        return instance;
    }

    // A short phrase: a chord, then its release.
    static std::vector<float> play(juce::AudioPluginInstance& plugin, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer(2, kBlock);
            buffer.clear();
            juce::MidiBuffer midi;
            // The offsets 7 * note % 512 are 336, 385, 420 and 448, so the four notes start at
            // different samples inside the first block.
            if (b == 0)
                for (int note : {48, 55, 60, 64})
                    midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 7 * note % kBlock);
            if (b == blocks / 2)
                for (int note : {48, 55, 60, 64})
                    midi.addEvent(juce::MidiMessage::noteOff(1, note), 100);
            plugin.processBlock(buffer, midi);
            // Channels are appended one after the other and not interleaved: each block adds 512
            // left samples and then 512 right ones.
            for (int ch = 0; ch < 2; ++ch)
                out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + kBlock);
        }
        return out;
    }

    // Declared first so that JUCE is initialised before the format and the descriptions exist, and
    // shut down only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace

TEST_F(Vst3HostTest, HostSeesTheInstrument)
{
    const juce::PluginDescription& d = *types[0];
    EXPECT_EQ(d.name, "Morvane");
    EXPECT_EQ(d.manufacturerName, "Ostwyn");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_TRUE(d.category.contains("Instrument"));
    EXPECT_TRUE(d.category.contains("Synth"));
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);

    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Morvane");
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
}

TEST_F(Vst3HostTest, AllParametersByIdInTableOrderWithNamesAndDefaults)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::map<juce::String, std::pair<int, juce::AudioProcessorParameter*>> byId;
    const auto& hosted = plugin->getParameters();
    // The position counts every hosted parameter, including those that fail the cast and are left
    // out of the map.
    for (int i = 0; i < hosted.size(); ++i)
        if (auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*>(hosted[i]))
            byId[p->getParameterID()] = {i, p};
    // The VST3 client may add parameters of its own, so the table size is just a lower limit.
    EXPECT_GE(hosted.size(), tx::kNumParams);

    int lastPosition = -1;
    for (const ParamSpec& d : paramSpecs())
    {
        const auto found = byId.find(vst3IdFor(d.id));
        ASSERT_NE(found, byId.end()) << d.id;
        const auto [position, p] = found->second;
        // Other parameters may sit between ours, so positions have to rise but need not be
        // consecutive. Starting from -1 accepts position 0 for the first one.
        EXPECT_GT(position, lastPosition) << d.id << " is out of table order";
        lastPosition = position;
        EXPECT_EQ(p->getName(1024), juce::String(d.name)) << d.id;
        EXPECT_NEAR(p->getDefaultValue(), normalisedDefault(d), 1e-5f) << d.id;
        // Nothing has been restored or changed on this instance, so its current values must still
        // be the defaults.
        EXPECT_NEAR(p->getValue(), normalisedDefault(d), 1e-5f) << d.id;
        EXPECT_TRUE(p->isAutomatable()) << d.id;
    }
}

TEST_F(Vst3HostTest, RendersFiniteBlocksOfTheRightSize)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const std::vector<float> out = play(*plugin, 16);
    ASSERT_EQ(out.size(), size_t(16 * 2 * kBlock));
    float peak = 0.0f;
    for (float x : out)
    {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::abs(x));
    }
    // The lower limit of 0.001 is -60 dB and rules out silence; the upper one of 4.0 is about +12
    // dB and catches a runaway level.
    EXPECT_GT(peak, 0.001f);
    EXPECT_LT(peak, 4.0f);
}

TEST_F(Vst3HostTest, StateBytesRestoreTheSameSoundInASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A sound away from the defaults, with a drawn LFO shape and a changed effect order.
    const juce::String document =
        "{\"format\": \"tonnix-state\", \"version\": 2, \"params\": {\"master\": -9.5, \"osc_b_on\": 1.0, "
        "\"osc_b_semi\": 7.0, \"flt_cutoff\": 2400.0, \"cho_on\": 1.0, \"dly_on\": 1.0, "
        "\"lfo1_shape\": \"custom\", \"mod1_src\": \"lfo1\", \"mod1_dst\": \"flt_cutoff\", \"mod1_amt\": 0.4}, "
        "\"extra\": {\"lfoShapes\": {\"lfo1\": [[0, -1, 0], [0.2, 1, 0.5], [1, -1, -0.5]]}, "
        "\"fxOrder\": [\"delay\", \"chorus\"]}, \"preset\": {\"name\": \"Restored\"}}";
    const juce::MemoryBlock crafted = hostStateFor(document);
    first->setStateInformation(crafted.getData(), int(crafted.getSize()));
    juce::MemoryBlock bytes;
    first->getStateInformation(bytes);
    const juce::String saved = pluginStateIn(bytes);
    // These are plain text searches, so the order of keys, the spacing and the ".0" of whole
    // numbers in the written document all matter.
    EXPECT_TRUE(saved.startsWith("{\"format\": \"tonnix-state\""));
    EXPECT_TRUE(saved.contains("\"Restored\""));
    EXPECT_TRUE(saved.contains("\"lfo1\""));
    EXPECT_TRUE(saved.contains("\"osc_b_semi\": 7.0"));

    // The second instance gets the bytes the first one wrote and not the crafted document, so the
    // plug-in's own output is what has to survive the round trip.
    second->setStateInformation(bytes.getData(), int(bytes.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(pluginStateIn(again), saved);

    // Neither instance has rendered a block before this. Playing just one of them first would
    // leave different voice or effect tails behind and break the exact comparison.
    const std::vector<float> a = play(*first, 24);
    const std::vector<float> b = play(*second, 24);
    ASSERT_EQ(a.size(), b.size());
    float peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a[i], b[i]) << "sample " << i;
        peak = std::max(peak, std::abs(a[i]));
    }
    // Two silent renders would be equal as well, so the match only counts if something was heard.
    EXPECT_GT(peak, 0.001f);

    // The restored sound is not the default one.
    auto fresh = load();
    ASSERT_NE(fresh, nullptr);
    // The block count has to equal that of the first render, since std::equal reads as many
    // samples from c as a holds.
    const std::vector<float> c = play(*fresh, 24);
    EXPECT_FALSE(std::equal(a.begin(), a.end(), c.begin()));
}

TEST_F(Vst3HostTest, OneProgramNamedAfterTheCurrentSound)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    using Lists = std::vector<std::vector<juce::String>>;
    EXPECT_EQ(programLists(*plugin), (Lists{{"Init"}}));

    const juce::MemoryBlock named = hostStateFor(
        "{\"format\": \"tonnix-state\", \"preset\": {\"name\": \"Glass Choir\", \"genre\": \"Ambient\"}}");
    plugin->setStateInformation(named.getData(), int(named.getSize()));
    // The document has no params, so the preset name alone is enough to rename the program.
    EXPECT_EQ(programLists(*plugin), (Lists{{"Glass Choir"}}));

    // A sound whose name is empty still lists a named program.
    const juce::MemoryBlock unnamed = hostStateFor("{\"format\": \"tonnix-state\", \"preset\": {\"name\": \"\"}}");
    plugin->setStateInformation(unnamed.getData(), int(unnamed.getSize()));
    // The empty name gives Init again; the name of the sound restored before, Glass Choir, must
    // not linger.
    EXPECT_EQ(programLists(*plugin), (Lists{{"Init"}}));
}

TEST_F(Vst3HostTest, ARestoredSoundPlaysItsFirstNoteAtItsOwnLevel)
{
    const juce::MemoryBlock loud = hostStateFor("{\"format\": \"tonnix-state\", \"params\": {\"master\": 6.0}}");
    const juce::MemoryBlock quiet = hostStateFor("{\"format\": \"tonnix-state\", \"params\": {\"master\": -16.5}}");
    // The note starts at sample 0, so a level still moving away from an earlier sound would show
    // in its attack. The peak is taken over 8 * 512 samples, about 85 ms.
    const auto noteAtFirstSample = [](juce::AudioPluginInstance& plugin) {
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> buffer(2, kBlock);
            buffer.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 45, juce::uint8(100)), 0);
            plugin.processBlock(buffer, midi);
            peak = std::max(peak, buffer.getMagnitude(0, kBlock));
        }
        return peak;
    };
    const auto silentBlock = [](juce::AudioPluginInstance& plugin) {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        plugin.processBlock(buffer, midi);
    };

    // The reference instance has held the quiet sound but never the loud one, so its peak is the
    // level the note should have.
    auto fresh = load();
    ASSERT_NE(fresh, nullptr);
    fresh->setStateInformation(quiet.getData(), int(quiet.getSize()));
    fresh->prepareToPlay(kRate, kBlock);
    silentBlock(*fresh);
    const float reference = noteAtFirstSample(*fresh);
    // The reference is a divisor further down, so a silent one has to stop the test here.
    ASSERT_GT(reference, 0.001f);

    // Both orders a host may use are covered: preparing again after the restore, and restoring
    // while audio simply goes on.
    for (const bool preparedAgain : {false, true})
    {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        plugin->setStateInformation(loud.getData(), int(loud.getSize()));
        // A block is rendered with the loud sound first, so the quiet one replaces a level already
        // in use and not just one waiting to be applied.
        silentBlock(*plugin);
        plugin->setStateInformation(quiet.getData(), int(quiet.getSize()));
        if (preparedAgain)
            plugin->prepareToPlay(kRate, kBlock);
        // The two peaks are compared as a ratio in decibels, and 0.1 dB allows a difference of
        // about 1.2 percent.
        EXPECT_NEAR(20.0 * std::log10(noteAtFirstSample(*plugin) / reference), 0.0, 0.1)
            << (preparedAgain ? "prepared after the restore" : "restored while playing");
    }
}
