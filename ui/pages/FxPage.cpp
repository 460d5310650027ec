#include "ui/pages/FxPage.h"

namespace ui
{
FxPage::FxPage(TonnixProcessor&, std::vector<Knob*>&) {}
} // namespace ui
