/*
 * Saves the current sound as a user preset and brings whole sounds back by library index, by
 * stepping through a shown list or by switching A/B slots. The loading routes all end in
 * loadSoundAsUndoStep, so each makes one undo step. soundLock guards the library and
 * presetInfoLock the description; where both are held, soundLock is taken first.
 */
#include "processor/TonnixProcessor.h"

#include "processor/presets/JsonText.h"

PresetInfo TonnixProcessor::getPresetInfo() const
{
    const juce::ScopedLock sl(presetInfoLock);
    return presetInfo;
}

juce::String TonnixProcessor::savePreset(const juce::String& name, const juce::String& genre,
                                         const juce::String& category)
{
    const juce::var state = tx::parseJson(saveStateJson());
    const PresetInfo info = getPresetInfo();

    auto* preset = new juce::DynamicObject();
    // The var shares ownership of the reference-counted object, so the raw pointer stays valid
    // until the function ends.
    const juce::var document(preset);
    preset->setProperty("format", "tonnix-preset");
    preset->setProperty("version", 2);
    preset->setProperty("name", name);
    preset->setProperty("genre", genre);
    preset->setProperty("category", category);
    preset->setProperty("author", "User");
    juce::Array<juce::var> macros;
    for (const juce::String& macro : info.macroNames)
        macros.add(macro);
    preset->setProperty("macros", macros);
    preset->setProperty("params", state.getProperty("params", juce::var(new juce::DynamicObject())));
    preset->setProperty("extra", state.getProperty("extra", juce::var(new juce::DynamicObject())));

    // The library is also read by a host restore on its own thread (indexOf).
    const juce::ScopedLock sl(soundLock);
    // An empty path means nothing was saved, so description and index keep their values.
    const juce::String path = presetLibrary.saveUserPreset(juce::JSON::toString(document, false), genre, name);
    if (path.isEmpty())
        return {};
    {
        const juce::ScopedLock pl(presetInfoLock);
        presetInfo.name = name;
        presetInfo.genre = genre;
        presetInfo.category = category;
    }
    // The entry just written, not an older one of the same genre and name (a factory preset).
    currentPresetIndex.store(presetLibrary.indexOfFile(path));
    presetChangeBroadcaster.sendChangeMessage();
    return path;
}

bool TonnixProcessor::loadPresetAtIndex(int index)
{
    juce::String json;
    {
        const juce::ScopedLock sl(soundLock);
        if (index < 0 || index >= int(presetLibrary.presets.size()))
            return false;
        // Copied out so the lock is released before the text is parsed and applied.
        json = presetLibrary.presets[size_t(index)].json;
    }
    return loadSoundAsUndoStep(json, "Load preset", index);
}

bool TonnixProcessor::stepPreset(int step, const juce::Array<int>& shownIndices)
{
    const int n = shownIndices.size();
    if (n == 0)
        return false;
    int p = shownIndices.indexOf(currentPresetIndex.load());
    // When the current preset is not in the list, a step of 1 lands on the first entry and -1 on
    // the last.
    if (p < 0)
        p = step > 0 ? -1 : 0;
    // The second + n keeps long backward steps in range: n 5, p 1, step -8 gives -2, then 3.
    const int q = ((p + n + step) % n + n) % n;
    return loadPresetAtIndex(shownIndices[q]);
}

bool TonnixProcessor::toggleAB()
{
    abSlots[abIndex] = saveStateJson();
    abIndex = 1 - abIndex;
    // An unused slot starts as a copy of the sound just saved, so the first switch changes nothing
    // audible.
    if (abSlots[abIndex].isEmpty())
        abSlots[abIndex] = abSlots[1 - abIndex];
    return loadSoundAsUndoStep(abSlots[abIndex], "A/B");
}

void TonnixProcessor::copyToOtherSlot()
{
    abSlots[1 - abIndex] = saveStateJson();
}
