#include "ui/pages/PresetBrowser.h"

namespace ui
{
PresetBrowser::PresetBrowser(TonnixProcessor&) {}
} // namespace ui
