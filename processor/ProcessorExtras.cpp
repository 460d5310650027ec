#include "processor/TonnixProcessor.h"

#include "params/ParamTable.h"
#include "processor/FxOrder.h"
#include "processor/StateText.h"

#include <cmath>
#include <optional>
#include <utility>

namespace
{
const char* const kTableParamIds[tx::kNumOscillators] = {"osc_a_table", "osc_b_table", "osc_c_table"};
constexpr float kUserTableChoice = 5.0f;
// Frames of a deferred table that are still built on the calling thread (about 1 ms each).
constexpr int kFramesBuiltAtOnce = 16;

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
    installPlayableTable(oscillator, userTables[oscillator].toWavetable());
}

void TonnixProcessor::installPlayableTable(int oscillator, std::shared_ptr<tx::Wavetable> table)
{
    std::shared_ptr<tx::Wavetable> old = std::move(publishedTables[oscillator]);
    publishedTables[oscillator] = table;
    engine.setEngineUserTable(oscillator, std::move(table));
    // The retirement below keeps the old table exactly as long as the audio thread may read
    // it. The engine's own list of replaced tables would keep up to sixteen more (23 MB
    // each at 256 frames) for no reader at all, so it is emptied here.
    engine.retiredTables.clear();
    tableRetirement.retire(std::move(old));
}

// ---- deferred builds of the editor's tables ----

class TonnixProcessor::TableBuilder : private juce::Thread, private juce::AsyncUpdater
{
public:
    explicit TableBuilder(TonnixProcessor& p) : juce::Thread("Wavetable builder"), processor(p) { startThread(); }

    ~TableBuilder() override
    {
        signalThreadShouldExit();
        notify();
        stopThread(30000);   // a build in progress runs to its end (a fraction of a second)
        cancelPendingUpdate();
    }

    // Replaces any request of the oscillator not started yet: only the newest is built.
    void request(int oscillator, tx::UserTable table)
    {
        {
            const juce::ScopedLock sl(lock);
            pending[oscillator] = std::move(table);
        }
        notify();
    }

    // Message thread: waits until nothing is pending or building, then delivers.
    void finish()
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl(lock);
                if (!building && !hasPending())
                    break;
            }
            juce::Thread::sleep(1);
        }
        cancelPendingUpdate();
        deliver();
    }

private:
    struct Built
    {
        tx::UserTable source;
        std::shared_ptr<tx::Wavetable> table;
    };

    bool hasPending() const
    {
        for (const auto& p : pending)
            if (p.has_value())
                return true;
        return false;
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            int oscillator = -1;
            tx::UserTable source;
            {
                const juce::ScopedLock sl(lock);
                for (int k = 0; k < tx::kNumOscillators && oscillator < 0; ++k)
                    if (pending[k].has_value())
                    {
                        oscillator = k;
                        source = std::move(*pending[k]);
                        pending[k].reset();
                        building = true;
                    }
            }
            if (oscillator < 0)
            {
                wait(-1);
                continue;
            }
            Built result{std::move(source), nullptr};
            result.table = result.source.toWavetable();
            std::optional<Built> overtaken;   // a result nobody published: freed outside the lock
            {
                const juce::ScopedLock sl(lock);
                overtaken = std::exchange(done[oscillator], std::move(result));
                building = false;
            }
            triggerAsyncUpdate();
        }
    }

    void handleAsyncUpdate() override { deliver(); }

    void deliver()
    {
        for (int k = 0; k < tx::kNumOscillators; ++k)
        {
            std::optional<Built> result;
            {
                const juce::ScopedLock sl(lock);
                result = std::exchange(done[k], std::nullopt);
            }
            if (result.has_value())
                processor.publishBuiltTable(k, result->source, std::move(result->table));
        }
    }

    TonnixProcessor& processor;
    juce::CriticalSection lock;   // the worker and the message thread, never the audio thread
    std::optional<tx::UserTable> pending[tx::kNumOscillators];
    std::optional<Built> done[tx::kNumOscillators];
    bool building = false;
};

void TonnixProcessor::setUserTableDeferred(int oscillator, tx::UserTable table)
{
    if (oscillator < 0 || oscillator >= tx::kNumOscillators)
        return;
    tx::sanitiseUserTable(table);
    // A small table builds in a few milliseconds: it plays at once, with no worker involved.
    if (table.frames.size() <= size_t(kFramesBuiltAtOnce))
    {
        setUserTable(oscillator, std::move(table));
        return;
    }
    {
        const juce::ScopedLock sl(soundLock);
        userTables[oscillator] = table;
    }
    if (tableBuilder == nullptr)
        tableBuilder = std::make_shared<TableBuilder>(*this);
    tableBuilder->request(oscillator, std::move(table));
}

void TonnixProcessor::finishDeferredUserTables()
{
    if (tableBuilder != nullptr)
        tableBuilder->finish();
}

void TonnixProcessor::publishBuiltTable(int oscillator, const tx::UserTable& source,
                                        std::shared_ptr<tx::Wavetable> built)
{
    {
        const juce::ScopedLock sl(soundLock);
        // A load, undo or newer store since the request has replaced the table.
        if (!sameTable(userTables[oscillator], source))
            return;
        installPlayableTable(oscillator, std::move(built));
    }
    setParameterValue(paramIndex(kTableParamIds[oscillator]), kUserTableChoice);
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
