#include "processor/TonnixProcessor.h"

#include "params/ParamTable.h"
#include "processor/FxOrder.h"
#include "processor/StateText.h"

#include <cmath>

namespace
{
const char* const kTableParamIds[tx::kNumOscillators] = {"osc_a_table", "osc_b_table", "osc_c_table"};
constexpr float kUserTableChoice = 5.0f;

bool sameTable(const tx::UserTable& a, const tx::UserTable& b)
{
    return a.name == b.name && a.frames == b.frames;
}
} // namespace

void TonnixProcessor::setUserTable(int oscillator, tx::UserTable table)
{
    if (oscillator < 0 || oscillator >= tx::kNumOscillators)
        return;
    tx::sanitiseUserTable(table);
    const bool hasFrames = !table.frames.empty();
    {
        const juce::ScopedLock sl(soundLock);
        userTables[oscillator] = std::move(table);
        publishUserTable(oscillator);
    }
    if (hasFrames)
        setParameterValue(paramIndex(kTableParamIds[oscillator]), kUserTableChoice);
}

tx::UserTable TonnixProcessor::getUserTable(int oscillator) const
{
    if (oscillator < 0 || oscillator >= tx::kNumOscillators)
        return {};
    const juce::ScopedLock sl(soundLock);
    return userTables[oscillator];
}

void TonnixProcessor::publishUserTable(int oscillator)
{
    std::shared_ptr<tx::Wavetable> table = userTables[oscillator].toWavetable();
    std::shared_ptr<tx::Wavetable> old = std::move(publishedTables[oscillator]);
    publishedTables[oscillator] = table;
    engine.setEngineUserTable(oscillator, std::move(table));
    // The engine may drop its own reference to the old table whenever it likes; this one
    // keeps it until the audio thread has moved past it.
    tableRetirement.retire(std::move(old));
}

void TonnixProcessor::setLfoShape(int lfo, std::vector<tx::LfoPoint> points)
{
    if (lfo < 0 || lfo >= tx::kNumLfos)
        return;
    std::vector<tx::LfoPoint> shape = tx::repairLfoShape(std::move(points));
    const std::array<float, tx::kLfoTableSize> values = tx::renderLfoShape(shape);
    const juce::ScopedLock sl(soundLock);
    lfoShapes[lfo] = std::move(shape);
    engine.setLfoTable(lfo, values.data());
}

std::vector<tx::LfoPoint> TonnixProcessor::getLfoShape(int lfo) const
{
    if (lfo < 0 || lfo >= tx::kNumLfos)
        return {};
    const juce::ScopedLock sl(soundLock);
    return lfoShapes[lfo];
}

void TonnixProcessor::setFxOrder(const int* order)
{
    if (order == nullptr)
        return;
    // Only a permutation reaches the rack: a repeated or unknown index would run one
    // effect twice and another never.
    storeFxOrder(tx::repairFxOrder(std::vector<int>(order, order + tx::kNumFx)).data());
}

void TonnixProcessor::getFxOrder(int* order) const
{
    for (int i = 0; i < tx::kNumFx; ++i)
        order[i] = fxOrder[i].load(std::memory_order_relaxed);
}

void TonnixProcessor::storeFxOrder(const int* order)
{
    const juce::ScopedLock sl(soundLock);
    for (int i = 0; i < tx::kNumFx; ++i)
        fxOrder[i].store(order[i], std::memory_order_relaxed);
    engine.fx.setOrder(order);
}

// ---- one undo step for a whole-sound load ----

class TonnixProcessor::SoundExtrasAction : public juce::UndoableAction
{
public:
    SoundExtrasAction(TonnixProcessor& p, SoundExtras beforeLoad, SoundExtras afterLoad)
        : processor(p), before(std::move(beforeLoad)), after(std::move(afterLoad))
    {
    }

    bool perform() override
    {
        // The load itself has applied `after` already. A redo performs this last, after
        // the step's parameter values.
        if (std::exchange(firstPerform, false))
            return true;
        processor.restoreExtras(after);
        processor.noteSoundLoaded();
        return true;
    }

    bool undo() override
    {
        processor.restoreExtras(before);
        return true;
    }

    int getSizeInUnits() override
    {
        size_t samples = 0;
        for (const SoundExtras* e : {&before, &after})
            for (const tx::UserTable& t : e->tables)
                samples += t.frames.size() * size_t(tx::kFrameSize);
        // Large tables make the undo manager forget old steps sooner.
        return 10 + int(samples / 4096);
    }

private:
    TonnixProcessor& processor;
    SoundExtras before, after;
    bool firstPerform = true;
};

// The first action of a load's step, so an undo reaches it last, when the parameter values
// of the sound before are back.
class TonnixProcessor::SoundLoadStart : public juce::UndoableAction
{
public:
    explicit SoundLoadStart(TonnixProcessor& p) : processor(p) {}
    bool perform() override { return true; }
    bool undo() override
    {
        processor.noteSoundLoaded();
        return true;
    }
    int getSizeInUnits() override { return 1; }

private:
    TonnixProcessor& processor;
};

TonnixProcessor::SoundExtras TonnixProcessor::captureExtras() const
{
    SoundExtras e;
    const juce::ScopedLock sl(soundLock);
    for (int k = 0; k < tx::kNumOscillators; ++k)
        e.tables[k] = userTables[k];
    for (int j = 0; j < tx::kNumLfos; ++j)
        e.shapes[j] = lfoShapes[j];
    getFxOrder(e.order);
    e.info = getPresetInfo();
    e.presetIndex = currentPresetIndex.load();
    return e;
}

void TonnixProcessor::restoreExtras(const SoundExtras& e)
{
    {
        const juce::ScopedLock sl(soundLock);
        for (int k = 0; k < tx::kNumOscillators; ++k)
        {
            if (sameTable(userTables[k], e.tables[k]))
                continue;
            userTables[k] = e.tables[k];
            publishUserTable(k);
        }
        for (int j = 0; j < tx::kNumLfos; ++j)
            setLfoShape(j, e.shapes[j]);
        storeFxOrder(e.order);
        PresetInfo info = e.info;
        {
            const juce::ScopedLock pl(presetInfoLock);
            presetInfo.swap(info);
        }
        currentPresetIndex.store(e.presetIndex);
    }
    presetChangeBroadcaster.sendChangeMessage();
}

void TonnixProcessor::flushParametersToTree()
{
    // The parameter tree writes parameter changes into its value tree (where the undo
    // manager records them) only from its own timer; copying the state writes them now,
    // into the transaction that is open.
    parameters.copyState();
}

bool TonnixProcessor::loadSoundAsUndoStep(const juce::String& json, const juce::String& transactionName,
                                          std::optional<int> indexAfterLoad)
{
    flushParametersToTree();
    SoundExtras before = captureExtras();
    const juce::var document = parseStateDocument(json.toRawUTF8(), json.getNumBytesAsUTF8());
    undoManager.beginNewTransaction(transactionName);
    if (!isSoundDocument(document))
        return false;
    undoManager.perform(new SoundLoadStart(*this));
    applyStateDocument(document);
    if (indexAfterLoad.has_value())
        currentPresetIndex.store(*indexAfterLoad);
    flushParametersToTree();
    undoManager.perform(new SoundExtrasAction(*this, std::move(before), captureExtras()));
    return true;
}
