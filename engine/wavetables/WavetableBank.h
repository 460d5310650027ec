#pragma once

#include "engine/wavetables/Wavetable.h"

#include <memory>
#include <vector>

namespace tx
{
// The five factory tables, in the order of the oscillator table choices.
struct WavetableBank
{
    std::vector<std::shared_ptr<Wavetable>> tables;

    WavetableBank(); // builds the five tables; costly, never call on the audio thread

    // A new reference to table index, clamped to the bank (below 0 gives the first).
    std::shared_ptr<Wavetable> getTable(int index) const;

    // The same table as a plain pointer, for the audio thread (no reference counting);
    // valid as long as the bank lives.
    const Wavetable* tableAt(int index) const noexcept;
};

// The process-wide bank, built on the first call under thread-safe static initialisation.
std::shared_ptr<WavetableBank> sharedWavetableBank();
} // namespace tx
