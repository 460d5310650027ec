/*
 * Builds the five factory tables once per bank and serves them by clamped index, so a choice
 * outside the range still gets a real table.
 */
#include "engine/wavetables/WavetableBank.h"

#include "engine/wavetables/FactoryTables.h"

#include <algorithm>

namespace tx
{
WavetableBank::WavetableBank()
{
    tables.reserve(5);
    // The push order is the index callers pass: with five tables, index 7 reads the last one and
    // -3 the first.
    tables.push_back(buildBasicShapes());
    tables.push_back(buildHarmonicSweep());
    tables.push_back(buildPulseWidth());
    tables.push_back(buildVowels());
    tables.push_back(buildSyncSweep());
}

std::shared_ptr<Wavetable> WavetableBank::getTable(int index) const
{
    if (tables.empty())
        return nullptr;
    return tables[size_t(std::clamp(index, 0, int(tables.size()) - 1))];
}

const Wavetable* WavetableBank::tableAt(int index) const noexcept
{
    if (tables.empty())
        return nullptr;
    return tables[size_t(std::clamp(index, 0, int(tables.size()) - 1))].get();
}

std::shared_ptr<WavetableBank> sharedWavetableBank()
{
    static const std::shared_ptr<WavetableBank> bank = std::make_shared<WavetableBank>();
    return bank;
}
} // namespace tx
