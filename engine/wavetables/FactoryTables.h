#pragma once

#include "engine/wavetables/Wavetable.h"

#include <memory>

namespace tx
{
// The builders of the factory bank's tables, one per table, in bank order.
std::shared_ptr<Wavetable> buildBasicShapes();
std::shared_ptr<Wavetable> buildHarmonicSweep();
std::shared_ptr<Wavetable> buildPulseWidth();
std::shared_ptr<Wavetable> buildVowels();
std::shared_ptr<Wavetable> buildSyncSweep();
} // namespace tx
