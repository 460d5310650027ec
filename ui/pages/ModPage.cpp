#include "ui/pages/ModPage.h"

namespace ui
{
ModPage::ModPage(TonnixProcessor&, std::vector<Knob*>&) {}
} // namespace ui
