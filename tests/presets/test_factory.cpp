/*
 * Checks the embedded factory presets from three sides: the resource table and its identifiers,
 * the stored text with its parameters, and the sound. The parsed entries from
 * PresetLibrary::getFactoryPresets stand in resource order, so they and
 * FactoryPresets::namedResourceList can be compared index by index. The render test takes a genre
 * index as its parameter and puts each matching preset through a fresh processor with its audition
 * phrase.
 */
#include "ProcessorFixture.h"

#include "SignalMeasure.h"
#include "generator/Generator.h"
#include "params/ParamTable.h"
#include "processor/GenerateAndLevel.h"
#include "tools/factory/FactoryDocument.h"

#include <FactoryPresets.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// No exponent and at most five decimals in any number outside strings.
bool plainNumbers(const juce::String& text)
{
    const auto s = text.toStdString();
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '"')
            inString = !inString;
        if (inString)
            continue;
        // An e is an exponent only right after a digit, as in 1e-5; the one in true or false is
        // not caught here, so those words need their own check.
        if ((s[i] == 'e' || s[i] == 'E') && i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))
            return false;
        if (s[i] == '.')
        {
            // 0.5 and 0.12345 pass, 0.123456 has too many digits and a point with no digit after
            // it has too few.
            size_t digits = 0;
            while (i + 1 + digits < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1 + digits])))
                ++digits;
            if (digits < 1 || digits > 5)
                return false;
        }
    }
    return true;
}

// The counts add up to 1216, the size of the set. The whole maps are compared, so a category
// missing from this table fails as well.
const std::map<juce::String, int> categoryCounts{{"Bass", 410}, {"Lead", 185}, {"Stab", 137}, {"Pad", 111},
                                                 {"FX", 97},    {"Pluck", 91}, {"Arp", 67},   {"Bell", 55},
                                                 {"Keys", 40},  {"Chord", 23}};
} // namespace

TEST(FactoryPresets, ShapeOfTheSet)
{
    const auto& factory = PresetLibrary::getFactoryPresets();
    ASSERT_EQ(FactoryPresets::namedResourceListSize, 1216);
    ASSERT_EQ(factory.size(), 1216u);

    std::map<juce::String, int> categories;
    std::map<juce::String, std::set<juce::String>> namesByGenre;
    std::map<juce::String, int> genreSizes;
    for (const auto& e : factory)
    {
        EXPECT_TRUE(e.isFactory);
        EXPECT_TRUE(e.file.isEmpty());
        EXPECT_EQ(e.author, "Tonnix Factory");
        ++categories[e.category];
        ++genreSizes[e.genre];
        // Names need to be unique only inside a genre: insert reports false for a name already
        // there, while two genres may share one.
        EXPECT_TRUE(namesByGenre[e.genre].insert(e.name).second) << "repeated in its genre: " << e.name;
    }
    EXPECT_EQ(categories, categoryCounts);

    const auto& genres = genreNames();
    // This must come before the loop: operator[] below adds an entry of 0 for a genre no preset
    // has, which would hide the difference in size.
    EXPECT_EQ(genreSizes.size(), genres.size());
    for (const auto& g : genres)
    {
        const int n = genreSizes[juce::String(g)];
        EXPECT_GE(n, 10) << g;
        EXPECT_LE(n, 23) << g;
    }
}

TEST(FactoryPresets, IdentifiersFollowTheNamesInResourceOrder)
{
    const auto& presets = PresetLibrary::getFactoryPresets();
    ASSERT_EQ(presets.size(), size_t(FactoryPresets::namedResourceListSize));
    std::map<std::string, int> seen;
    int suffixed = 0;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto base = factory::resourceIdentifier(presets[i].name.toStdString());
        // Counts the presets met so far with this identifier. The first keeps it bare and later
        // ones get 2 or 3 appended, so a second "Dancefloor Hit" becomes Dancefloor_Hit_txpreset2.
        // Adding or reordering presets can therefore rename resources.
        const int n = ++seen[base];
        ASSERT_LE(n, 3) << base;
        suffixed += n > 1 ? 1 : 0;
        EXPECT_EQ(FactoryPresets::namedResourceList[i], n == 1 ? base : base + std::to_string(n));
    }
    EXPECT_EQ(suffixed, 83);
}

TEST(FactoryPresets, NamedResourceLookup)
{
    int size = -1;
    const char* data = FactoryPresets::getNamedResource("Dancefloor_Hit_txpreset", size);
    ASSERT_NE(data, nullptr);
    PresetEntry first;
    ASSERT_TRUE(PresetLibrary::parsePreset(juce::String::fromUTF8(data, size), first));
    EXPECT_EQ(first.name, "Dancefloor Hit");

    const auto source = juce::File(MORVANE_SOURCE_DIR).getChildFile("resources/presets")
                            .getChildFile(first.genre).getChildFile("Dancefloor Hit.txpreset");
    // The embedded bytes have to equal the source file exactly, line endings included, so the file
    // is read raw.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(source.loadFileAsData(bytes)) << source.getFullPathName();
    EXPECT_EQ(size_t(size), bytes.getSize());
    EXPECT_EQ(memcmp(data, bytes.getData(), bytes.getSize()), 0);

    int size2 = -1;
    const char* data2 = FactoryPresets::getNamedResource("Dancefloor_Hit_txpreset2", size2);
    ASSERT_NE(data2, nullptr);
    PresetEntry second;
    ASSERT_TRUE(PresetLibrary::parsePreset(juce::String::fromUTF8(data2, size2), second));
    EXPECT_EQ(second.name, "Dancefloor Hit");
    EXPECT_NE(second.genre, first.genre);

    // The lookup is exact in suffix, spelling and case. Starting from size -1 shows that a miss
    // really writes 0.
    for (const char* unknown : {"Dancefloor_Hit_txpreset9", "Dancefloor Hit", "", "dancefloor_hit_txpreset"})
    {
        size = -1;
        EXPECT_EQ(FactoryPresets::getNamedResource(unknown, size), nullptr) << unknown;
        EXPECT_EQ(size, 0) << unknown;
    }
    size = -1;
    EXPECT_EQ(FactoryPresets::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(FactoryPresets, DocumentsHaveTheStoredForm)
{
    const juce::StringArray memberOrder{"format", "version", "name", "genre", "category", "author", "macros", "params"};
    for (const auto& e : PresetLibrary::getFactoryPresets())
    {
        const auto& text = e.json;
        SCOPED_TRACE(e.genre + "/" + e.name);
        ASSERT_TRUE(text.startsWith("{\r\n \"format\": \"tonnix-preset\",\r\n \"version\": 1,\r\n"));
        ASSERT_TRUE(text.endsWith("\r\n }\r\n}"));
        EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
        EXPECT_FALSE(text.replace("\r\n", "").containsChar('\r'));
        EXPECT_TRUE(plainNumbers(text));
        // The search covers the whole text, strings too, so a lower-case "true" inside a preset
        // name would fail as well.
        EXPECT_FALSE(text.contains("true") || text.contains("false") || text.contains("null"));

        const auto doc = juce::JSON::parse(text);
        juce::StringArray keys;
        for (const auto& p : doc.getDynamicObject()->getProperties())
            keys.add(p.name.toString());
        EXPECT_EQ(keys, memberOrder);
        EXPECT_EQ(doc["macros"].size(), 4);

        const auto& params = doc["params"].getDynamicObject()->getProperties();
        EXPECT_GE(params.size(), 41);
        EXPECT_LE(params.size(), 109);
        EXPECT_EQ(params.getName(0).toString(), "osc_a_on");
        EXPECT_EQ(params.getName(params.size() - 1).toString(), "master");
        for (const auto& p : params)
        {
            // Unknown ids give a negative index; the ASSERT has to stop the test before that is
            // used to reach into paramSpecs.
            const int index = paramIndex(p.name.toString().toStdString());
            ASSERT_GE(index, 0) << p.name.toString();
            const auto& spec = paramSpecs()[size_t(index)];
            if (spec.kind == ParamKind::Choice)
            {
                ASSERT_TRUE(p.value.isString()) << p.name.toString();
                bool known = false;
                for (const auto& c : spec.choices)
                    known = known || c.id == p.value.toString().toStdString();
                EXPECT_TRUE(known) << p.name.toString() << " " << p.value.toString();
            }
            else
            {
                ASSERT_TRUE(p.value.isDouble() || p.value.isInt() || p.value.isInt64()) << p.name.toString();
                const double v = p.value;
                EXPECT_GE(v, spec.min) << p.name.toString();
                EXPECT_LE(v, spec.max) << p.name.toString();
            }
        }
    }
}

// Every factory preset, loaded like any preset and played with its audition phrase, is
// audible, finite and below full scale. One test per genre so they can run in parallel.
class FactoryRender : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(FactoryRender, EveryPresetOfTheGenreSounds)
{
    const juce::String genre(genreNames()[size_t(GetParam())]);
    int rendered = 0;
    for (const auto& e : PresetLibrary::getFactoryPresets())
    {
        if (e.genre != genre)
            continue;
        SCOPED_TRACE((e.genre + "/" + e.name).toStdString());
        processor = std::make_unique<TonnixProcessor>(folder);   // nothing carried over from the last preset
        ASSERT_TRUE(processor->loadStateJson(e.json));
        prepare(48000.0, 512);
        processor->startPreview(e.category);

        const int length = tx::levelRenderLength(previewPhrase(e.category));
        float peak = 0.0f;
        double energy = 0.0;
        bool finite = true;
        // Whole blocks only, so the end is rounded up: a Pad of 124800 samples takes 244 blocks of
        // 512, or 124928 samples.
        for (int done = 0; done < length; done += blockSize)
        {
            processBlock();
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* x = buffer.getReadPointer(ch);
                finite = finite && !measure::hasNonFiniteOrDenormal(x, size_t(blockSize));
                peak = std::max(peak, measure::peak(x, size_t(blockSize)));
                for (int i = 0; i < blockSize; ++i)
                    energy += double(x[i]) * x[i];
            }
        }
        // The energy sums both channels, hence the factor 2.
        const double rms = std::sqrt(energy / (2.0 * length));
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 1.0f);
        // The peak floor of 0.01 is -40 dBFS. The RMS floor also catches a lone click in an
        // otherwise silent render, which could pass the peak floor.
        EXPECT_GT(peak, 0.01f);
        EXPECT_GT(measure::toDb(rms), -50.0);
        ++rendered;
    }
    // Without this a genre that matched no preset would pass with nothing rendered.
    EXPECT_GE(rendered, 10);
}

// The upper end is excluded, so indices run from 0 to 78. It has to follow the length of
// genreNames: too small leaves genres unrendered, too large indexes past the end.
INSTANTIATE_TEST_SUITE_P(Genres, FactoryRender, ::testing::Range(0, 79));
