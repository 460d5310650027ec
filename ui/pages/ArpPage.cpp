#include "ui/pages/ArpPage.h"

namespace ui
{
ArpPage::ArpPage(TonnixProcessor&, std::vector<Knob*>&) {}
} // namespace ui
