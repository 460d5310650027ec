/*
 * Maps between knobs, matrix slots and the parameters that store them, and reads the routes that
 * reach a knob. A knob's parameter index becomes a position in the destination list, and the slots
 * are scanned for that position. Live values come through atomic pointers fetched once per
 * ModMatrixValues. The menu and the drag overlay rely on the same index arithmetic for their
 * writes.
 */
#include "ui/Modulation.h"

#include "params/Limits.h"
#include "params/ParamTable.h"

#include <algorithm>

namespace ui
{
// The source, destination and amount of a slot sit next to each other in that order, and
// ModMatrixValues depends on it.
int modSourceParam(int slot) { return tx::kModSlotBase + tx::kModSlotStride * slot; }
int modDestinationParam(int slot) { return modSourceParam(slot) + 1; }
int modAmountParam(int slot) { return modSourceParam(slot) + 2; }

int modDestinationPosition(int descriptorIndex)
{
    if (descriptorIndex < 0)
        return -1;
    const auto& destinations = modDestinations();
    const auto found = std::find(destinations.begin(), destinations.end(), descriptorIndex);
    return found == destinations.end() ? -1 : int(found - destinations.begin());
}

ModMatrixValues::ModMatrixValues(juce::AudioProcessorValueTreeState& parameters)
{
    // Ties the slot layout to the fixed array of 96 pointers: 32 slots of 3 values.
    static_assert(tx::kNumModSlots * tx::kModSlotStride == 96);
    const auto& specs = paramSpecs();
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameters.getRawParameterValue(juce::String(specs[size_t(tx::kModSlotBase) + i].id));
}

std::vector<ModRoute> ModMatrixValues::routesTo(int destinationPosition) const
{
    std::vector<ModRoute> routes;
    if (destinationPosition < 1)
        return routes;
    for (int slot = 0; slot < tx::kNumModSlots; ++slot)
    {
        const int src = source(slot);
        // A slot counts as a route only with a source of 1 or more, so one with just a destination
        // set is skipped.
        if (src >= 1 && destination(slot) == destinationPosition)
            routes.push_back({ slot, src, amount(slot) });
    }
    return routes;
}

std::vector<ModRoute> modRoutesFor(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex)
{
    // Builds a fresh lookup of all 96 parameters per call; repeated readers should keep a
    // ModMatrixValues instead.
    return ModMatrixValues(parameters).routesTo(modDestinationPosition(descriptorIndex));
}

float sumModulationFor(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, int& count)
{
    const auto routes = modRoutesFor(parameters, descriptorIndex);
    count = int(routes.size());
    // The sum is not clamped: 0.8 and 0.5 give 1.3.
    float sum = 0.0f;
    for (const ModRoute& route : routes)
        sum += route.amount;
    return sum;
}

// Numbering restarts at 1 in each group: 7 gives "L3" and 18 gives "M2".
juce::String sourceShortName(int source)
{
    if (source >= 1 && source <= 4)
        return "E" + juce::String(source);
    if (source >= 5 && source <= 12)
        return "L" + juce::String(source - 4);
    if (source >= 17 && source <= 20)
        return "M" + juce::String(source - 16);
    switch (source)
    {
    case 13: return "VEL";
    case 14: return "KEY";
    case 15: return "MW";
    case 16: return "AT";
    case 21: return "RND";
    default: return "?";
    }
}

juce::String sourceName(int source)
{
    const auto& choices = paramSpecs()[size_t(tx::kModSlotBase)].choices;
    const int clamped = juce::jlimit(0, int(choices.size()) - 1, source);
    return juce::String(choices[size_t(clamped)].label);
}
} // namespace ui
