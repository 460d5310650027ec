/*
 * Serves two font roles, interface text and numbers, each from an installed system family or else
 * from font data in UiAssets. The makers take a regular or heavy typeface from function-local
 * statics and wrap it in a Font of the wanted height. typefaceForFont goes the other way, from a
 * family name back to the same shared typefaces.
 */
#include "ui/Fonts.h"

#include "UiAssets.h"

namespace ui
{
namespace
{
constexpr const char* kInterfaceFamily = "Segoe UI";
constexpr const char* kNumberFamily = "Consolas";

bool systemHasFamily(const juce::String& family)
{
    // Scanning the font folders is slow; the answer does not change while we run.
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families.contains(family, true);
}

// The named system family where it exists, else the embedded face.
juce::Typeface::Ptr loadTypeface(const char* family, bool bold, const char* data, int size)
{
    // The list is asked first because the system may answer an unknown name with a substitute
    // face, which the null check would not notice. A listed family that still fails to load falls
    // through to the embedded data.
    if (systemHasFamily(family))
        if (auto face = juce::Typeface::createSystemTypefaceFor(
                juce::Font(family, 12.0f, bold ? juce::Font::bold : juce::Font::plain)))
            return face;
    return juce::Typeface::createSystemTypefaceFor(data, size_t(size));
}

juce::Font fontOf(juce::Typeface::Ptr face, float height)
{
    // A font built from a typeface alone has the framework's default height, so the height is set
    // afterwards.
    juce::Font font(face);
    font.setHeight(height);
    return font;
}

bool namesFamily(const juce::String& name, const juce::String& family, const juce::Typeface::Ptr& regular)
{
    // The loaded face's own name counts too, so the embedded family is recognised when it stands
    // in for the system one.
    return name.equalsIgnoreCase(family) || (regular != nullptr && name.equalsIgnoreCase(regular->getName()));
}
} // namespace

juce::Typeface::Ptr interfaceTypeface(bool bold)
{
    // The first call loads both weights, whichever one is asked for.
    static const juce::Typeface::Ptr regular =
        loadTypeface(kInterfaceFamily, false, UiAssets::InterRegular_otf, UiAssets::InterRegular_otfSize);
    static const juce::Typeface::Ptr heavy =
        loadTypeface(kInterfaceFamily, true, UiAssets::InterBold_otf, UiAssets::InterBold_otfSize);
    return bold ? heavy : regular;
}

juce::Typeface::Ptr numberTypeface(bool bold)
{
    static const juce::Typeface::Ptr regular = loadTypeface(
        kNumberFamily, false, UiAssets::JetBrainsMonoRegular_ttf, UiAssets::JetBrainsMonoRegular_ttfSize);
    static const juce::Typeface::Ptr heavy = loadTypeface(kNumberFamily, true, UiAssets::JetBrainsMonoBold_ttf,
                                                          UiAssets::JetBrainsMonoBold_ttfSize);
    return bold ? heavy : regular;
}

juce::Font makeFont(float height, int style)
{
    // Only the bold bit of style is read; italic and underline have no effect.
    return fontOf(interfaceTypeface((style & juce::Font::bold) != 0), height);
}

juce::Font makeNumberFont(float height, int style)
{
    return fontOf(numberTypeface((style & juce::Font::bold) != 0), height);
}

juce::Typeface::Ptr typefaceForFont(const juce::Font& font)
{
    const juce::String name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName()
        || namesFamily(name, kInterfaceFamily, interfaceTypeface(false)))
        return interfaceTypeface(font.isBold());
    if (name == juce::Font::getDefaultMonospacedFontName()
        || namesFamily(name, kNumberFamily, numberTypeface(false)))
        return numberTypeface(font.isBold());
    return nullptr;
}
} // namespace ui
