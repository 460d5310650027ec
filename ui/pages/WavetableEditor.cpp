#include "ui/pages/WavetableEditor.h"

namespace ui
{
WavetableEditor::WavetableEditor(TonnixProcessor& processor) : processorRef(processor) {}
} // namespace ui
