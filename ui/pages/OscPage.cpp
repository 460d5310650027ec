#include "ui/pages/OscPage.h"

namespace ui
{
OscPage::OscPage(TonnixProcessor&, std::vector<Knob*>&) {}
} // namespace ui
