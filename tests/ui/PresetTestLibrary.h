#pragma once

#include "KitProbes.h"
#include "MessagePump.h"
#include "UiFixture.h"

#include <algorithm>
#include <vector>

// A mouse event at a point of the component, counted as the given click of a series.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> at, int clicks = 1)
{
    return kitprobe::mouseEvent(component, at, at, juce::ModifierKeys::leftButtonModifier, false, clicks);
}

// A press and release in the middle of a component, delivered at once (buttons answer a
// release over them without going through the message loop).
inline void clickCentre(juce::Component& component)
{
    const auto event = mouseEventAt(component, component.getLocalBounds().getCentre().toFloat());
    component.mouseDown(event);
    component.mouseUp(event);
}

// Editor fixture with a library of its own: preset files the test writes into the fixture's
// folder, with or without the factory presets beside them.
class PresetLibraryFixture : public UiFixture
{
public:
    struct Preset
    {
        const char* genre;
        const char* category;
        const char* name;
    };

protected:

    // A preset document with this description; master tells the sounds apart.
    static juce::String presetDocument(const juce::String& name, const juce::String& genre,
                                       const juce::String& category, double master = -6.0)
    {
        auto* document = new juce::DynamicObject();
        const juce::var holder(document);
        document->setProperty("format", "tonnix-preset");
        document->setProperty("version", 2);
        document->setProperty("name", name);
        document->setProperty("genre", genre);
        document->setProperty("category", category);
        auto* params = new juce::DynamicObject();
        params->setProperty("master", master);
        document->setProperty("params", juce::var(params));
        return juce::JSON::toString(holder);
    }

    // A preset file in the genre's folder.
    void writePreset(const Preset& preset, double master = -6.0)
    {
        const auto file = folder.getChildFile(preset.genre).getChildFile(juce::String(preset.name) + ".txpreset");
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(PresetLibrary::writeFileAtomically(
            file, presetDocument(preset.name, preset.genre, preset.category, master)));
    }

    // Rescans; without the factory presets only the files written here are listed.
    void rescan(bool keepFactory)
    {
        auto& library = processor->presetLibrary;
        library.rescan();
        if (!keepFactory)
        {
            auto& list = library.presets;
            list.erase(std::remove_if(list.begin(), list.end(), [](const PresetEntry& e) { return e.isFactory; }),
                       list.end());
            library.publishSnapshot();
        }
    }

    void useOnly(const std::vector<Preset>& presets)
    {
        for (size_t i = 0; i < presets.size(); ++i)
            writePreset(presets[i], -20.0 + double(i));
        rescan(false);
    }

    int indexOf(const char* genre, const char* name) const
    {
        return processor->presetLibrary.indexOf(genre, name);
    }

    const PresetEntry& entry(const char* genre, const char* name) const
    {
        return processor->presetLibrary.presets.at(size_t(indexOf(genre, name)));
    }
};
