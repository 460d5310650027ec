#include "ui/pages/PresetBar.h"

namespace ui
{
PresetBar::PresetBar(TonnixProcessor&) {}
} // namespace ui
