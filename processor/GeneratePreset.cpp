/*
 * Generates a sound, levels it offline and loads it as one undoable step. The record passes
 * through the levelling first, because the document can only be written once the new master is
 * known. The document is then loaded as text, by the same route as any other sound.
 */
#include "processor/GeneratePreset.h"

#include "generator/Generator.h"
#include "processor/GenerateAndLevel.h"
#include "processor/TonnixProcessor.h"

juce::String generatedPresetDocument(const tx::GeneratedPreset& record, float master)
{
    juce::Array<juce::var> macros;
    for (const auto& name : record.macroNames)
        macros.add(juce::String(name));

    // Reference-counted: the var made from it below takes ownership, so it is not deleted here.
    auto* params = new juce::DynamicObject();
    for (const auto& [id, value] : record.params)
    {
        const juce::Identifier key{juce::String(id)};
        if (value.isText)
            params->setProperty(key, juce::String(value.text));
        else
            params->setProperty(key, value.number);
    }
    // Replaces the record's own "master" in its place, or comes last when it has none.
    params->setProperty("master", static_cast<double>(master));

    auto* document = new juce::DynamicObject();
    document->setProperty("format", "tonnix-preset");
    document->setProperty("version", 2);
    document->setProperty("name", juce::String(record.name));
    document->setProperty("genre", juce::String(record.genre));
    document->setProperty("category", juce::String(record.category));
    document->setProperty("author", "Generated");
    document->setProperty("macros", macros);
    document->setProperty("params", juce::var(params));
    return juce::JSON::toString(juce::var(document), false);
}

juce::String TonnixProcessor::generatePreset(const juce::String& genre, const juce::String& role)
{
    // The cast maps negative results onto the upper half of the unsigned range, so all 32 bits of
    // the random number serve as seed.
    const auto seed = static_cast<std::uint32_t>(juce::Random::getSystemRandom().nextInt());
    const auto record = generatePresetRecord(genre.toStdString(), role.toStdString(), seed);
    const auto level = tx::levelGeneratedPreset(record);
    const auto text = generatedPresetDocument(record, level.master);

    // A generated sound is no library entry until the user saves it.
    loadSoundAsUndoStep(text, "Generate", -1);
    return juce::String(record.name);
}
