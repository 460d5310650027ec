#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace ui
{
// One matrix slot that modulates a knob's parameter.
struct ModRoute
{
    int slot = 0;        // matrix slot 0..31
    int source = 0;      // the slot's source index 1..21
    float amount = 0.0f; // the slot's amount, -1..1

    bool operator==(const ModRoute& other) const
    {
        return slot == other.slot && source == other.source && amount == other.amount;
    }
    bool operator!=(const ModRoute& other) const { return !(*this == other); }
};

// Parameter indices of matrix slot j's source, destination and amount.
int modSourceParam(int slot);
int modDestinationParam(int slot);
int modAmountParam(int slot);

// The position (from 1) of a parameter in the modulation destination list, -1 when the
// parameter cannot be modulated.
int modDestinationPosition(int descriptorIndex);

// The matrix parameters' live raw values, looked up once. Knobs reread the matrix on every
// timer tick; looking each value up by id would cost far more than reading it.
class ModMatrixValues
{
public:
    explicit ModMatrixValues(juce::AudioProcessorValueTreeState& parameters);

    // Source and destination truncated to int, as the engine reads them.
    int source(int slot) const { return int(values[size_t(3 * slot)]->load()); }
    int destination(int slot) const { return int(values[size_t(3 * slot + 1)]->load()); }
    float amount(int slot) const { return values[size_t(3 * slot + 2)]->load(); }

    // The routes to the parameter at this destination position (none below 1).
    std::vector<ModRoute> routesTo(int destinationPosition) const;

private:
    std::array<std::atomic<float>*, 96> values {};
};

// The matrix slots that route a source to the parameter, in slot order, read from the
// parameter state's raw values (source and destination truncated to int).
std::vector<ModRoute> modRoutesFor(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex);

// The number of routes to the parameter (written to count) and the sum of their amounts.
float sumModulationFor(juce::AudioProcessorValueTreeState& parameters, int descriptorIndex, int& count);

// "E1".."E4", "L1".."L8", "VEL", "KEY", "MW", "AT", "M1".."M4", "RND"; "?" otherwise.
juce::String sourceShortName(int source);
// The source's label in the matrix source list; out-of-range indices are clamped.
juce::String sourceName(int source);
} // namespace ui
