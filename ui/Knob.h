#pragma once

#include "params/ParamSpec.h"
#include "ui/Modulation.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ui
{
// The editor's rotary control: a slider bound to one host parameter, a caption under it, a
// ring showing its modulation, a tag naming the modulating sources (drag it to change the
// amount), a right-click menu (reset, edit and remove modulation) and tooltips. It reads
// and writes the matrix only through the matrix parameters.
class Knob : public juce::Component, public juce::SettableTooltipClient, public juce::Slider::Listener
{
public:
    // The tag under the dial: short names of the modulating sources; a vertical drag
    // changes the last route's amount as one gesture on that amount parameter.
    class Badge : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit Badge(Knob& owner);
        ~Badge() override;

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        // The amount drag, apart from the mouse: begin picks the last route and opens the
        // gesture (false when there is no route), drag sets the amount for a vertical
        // distance from the press point (up is negative), end closes the gesture.
        bool beginAmountDrag();
        void dragAmount(int verticalDistance);
        void endAmountDrag();
        bool isDragging() const { return dragging; }

        // Shows "<source> <+amount>%" as the knob's transient caption.
        void showAmountText();
        // The tag's text for the knob's routes ("L1", "L1 E2", "L3+2").
        juce::String text() const;

    private:
        Knob* knob;
        int slot = 0;
        int source = 0;
        float startAmount = 0.0f;
        float amount = 0.0f;
        bool dragging = false;
    };

    // One route's amount slider inside the right-click menu.
    class AmountItem;

    // An empty label takes the descriptor's display name.
    Knob(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, const juce::String& label = {});
    ~Knob() override;

    // Rebuilds the routes from the matrix and refreshes the knob; returns whether it
    // repainted. Called by the main view's timer, after a drop and after menu actions.
    bool updateModulation(float liveOffset, int activeSource);

    void showMenu();
    // What the menu does for its result (0 when dismissed), then refreshes the routes.
    void handleMenuResult(int result);
    // The asynchronous menu's answer: handled only if the knob still exists by then.
    static void deliverMenuResult(juce::Component::SafePointer<Knob> knob, int result);
    juce::PopupMenu buildMenu();

    void updateTooltip();
    void layoutBadge();
    void setHot(bool on);
    void setFlashText(const juce::String& text);

    int getDescriptorIndex() const { return descriptorIndex; }
    const ParamSpec& getDescriptor() const;
    const juce::String& getLabel() const { return label; }
    // A new caption (the macros take the preset's names); repaints when it changed.
    void setLabel(const juce::String& newLabel);
    juce::Slider& getSlider() { return *slider; }
    Badge& getBadge() { return badge; }
    const std::vector<ModRoute>& getRoutes() const { return routes; }
    juce::AudioProcessorValueTreeState& getParameters() { return parameters; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* changed) override;

    // Transient caption shown while a tag amount is dragged (empty when none).
    juce::String flashText;
    // The mouse is over the knob.
    bool hot = false;
    // A modulation drag this knob would accept hovers over it.
    bool dropTarget = false;
    // The active source is among the routes.
    bool sourceHere = false;
    // The source hovered or dragged anywhere in the editor (0 = none).
    int activeSource = 0;
    // The parameter's current normalised modulation offset.
    float liveOffset = 0.0f;

private:
    juce::AudioProcessorValueTreeState& parameters;
    const int descriptorIndex;
    juce::String label;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    Badge badge;
    ModMatrixValues matrix;
    const int destinationPosition;   // in the modulation destination list, -1 when none
    std::vector<ModRoute> routes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};

// The menu's actions on the parameter state: 1 resets the parameter to its default, 2
// clears every slot aimed at it, 100 + j clears slot j; anything else does nothing.
void applyKnobMenuResult(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, int result);
} // namespace ui
