/*
 * Maps source numbers to colours by fixed ranges; numbers outside them, such as 0 or 13, get
 * amber.
 */
#include "ui/Palette.h"

namespace ui
{
juce::Colour sourceColour(int source)
{
    if (source >= 1 && source <= 4)
        return Palette::lime;
    if (source >= 5 && source <= 12)
        return Palette::magenta;
    if (source >= 17 && source <= 20)
        return Palette::violet;
    return juce::Colour(0xffffb84d);
}
} // namespace ui
