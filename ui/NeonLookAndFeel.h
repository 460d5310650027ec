#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// The editor's look: installed by the editor window for its whole component tree so every
// framework button, toggle, combo box, popup menu, slider and tooltip takes the dark neon
// style. Everything not drawn here is the base class's.
//
// Fonts: the framework resolves a font's typeface through the default look and feel, so
// while any of these lives one of them is also the default look and feel (the first made;
// on its destruction the newest still alive). Framework text that never asks for our fonts
// (tooltips, menu headers, labels) is then drawn in our typefaces, not a platform fallback.
class NeonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NeonLookAndFeel();
    ~NeonLookAndFeel() override;

    // Buttons.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isHighlighted, bool isDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted,
                          bool isDown) override;

    // Combo boxes.
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    // Popup menus.
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Sliders.
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Message boxes: the framework's box with its icon kept inside the box, beside the text.
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;

    // Platform layer: keeps every text on the embedded typefaces where the system lacks
    // "Segoe UI" and "Consolas".
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
};
} // namespace ui
