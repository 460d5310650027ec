#include "ui/pages/MatrixView.h"

namespace ui
{
MatrixView::MatrixView(juce::AudioProcessorValueTreeState&) {}
} // namespace ui
