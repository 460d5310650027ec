#pragma once

#include "engine/Engine.h"
#include "engine/wavetables/UserTable.h"
#include "params/Limits.h"
#include "processor/Audition.h"
#include "processor/LfoShape.h"
#include "processor/PresetInfo.h"
#include "processor/TableRetirement.h"
#include "processor/presets/PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The plug-in processor around the engine: parameters, MIDI, transport, audition, state,
// presets, user tables, LFO shapes and the effect order.
class TonnixProcessor : public juce::AudioProcessor
{
public:
    TonnixProcessor();
    // Keeps its user presets in the given folder instead of the user's music folder.
    explicit TonnixProcessor(const juce::File& presetsFolder);
    ~TonnixProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // UI side of the scope ring: up to kScopeReadMax samples in arrival order; returns the count.
    int readScope(float* destination);

    // ---- state document ----
    juce::String saveStateJson();
    bool loadStateJson(const juce::String& json);
    juce::var buildExtra();
    void applyExtra(const juce::var& extra);

    // ---- presets ----
    PresetInfo getPresetInfo() const;
    juce::String savePreset(const juce::String& name, const juce::String& genre, const juce::String& category);
    bool loadPresetAtIndex(int index);
    bool stepPreset(int step, const juce::Array<int>& shownIndices);
    bool toggleAB();
    void copyToOtherSlot();
    int getCurrentPresetIndex() const { return currentPresetIndex.load(); }
    int getActiveSlot() const { return abIndex; }
    // Loads a whole sound as one undo step named `transactionName`: the parameters and the
    // user tables, LFO shapes, effect order, description and preset index come back together
    // with one undo. `indexAfterLoad`, when given, replaces the preset index the load set.
    bool loadSoundAsUndoStep(const juce::String& json, const juce::String& transactionName,
                             std::optional<int> indexAfterLoad = std::nullopt);

    // ---- user tables, LFO shapes and effect order ----
    bool importWavetable(int oscillator, const juce::File& file, juce::String& error);
    void setUserTable(int oscillator, tx::UserTable table);
    // The editor's commit: stores the table at once (state and undo see it) and, for more
    // than a few frames, builds its playable form on a worker thread, so a large table never
    // stalls the window. The engine plays it, and the oscillator switches to it, once it is
    // built (on the message thread); a build overtaken by a newer table is dropped. A small
    // table is built and played at once, as by setUserTable.
    void setUserTableDeferred(int oscillator, tx::UserTable table);
    // Waits for the deferred builds and publishes them now (tests and tools).
    void finishDeferredUserTables();
    tx::UserTable getUserTable(int oscillator) const;
    void setLfoShape(int lfo, std::vector<tx::LfoPoint> points);
    std::vector<tx::LfoPoint> getLfoShape(int lfo) const;
    void setFxOrder(const int* order);
    void getFxOrder(int* order) const;

    // ---- audition ----
    void startPreview(const juce::String& category);
    void stopPreview();
    // ---- end of audition ----

    // ---- generate ----
    // Invents a preset for the genre and role, levels it offline and loads it as the
    // undo step "Generate"; returns its name. Message thread.
    juce::String generatePreset(const juce::String& genre, const juce::String& role);
    // ---- end of generate ----

    // ---- members, in construction order ----
    juce::ChangeBroadcaster presetChangeBroadcaster;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    std::vector<std::atomic<float>*> rawValues;
    std::vector<juce::RangedAudioParameter*> paramObjects;
    tx::Engine engine;
    PresetLibrary presetLibrary;
    PresetInfo presetInfo;
    juce::CriticalSection presetInfoLock;
    std::atomic<int> currentPresetIndex{-1};   // also written by a host restore on its own thread
    juce::String abSlots[2];
    int abIndex = 0;
    std::vector<tx::LfoPoint> lfoShapes[tx::kNumLfos];
    tx::UserTable userTables[tx::kNumOscillators];
    std::atomic<int> fxOrder[tx::kNumFx];     // read by the editor while a host restore may write

    tx::PreviewEvent previewPending[tx::kMaxPreviewEvents] = {};
    tx::PreviewEvent previewActive[tx::kMaxPreviewEvents] = {};
    int previewPendingCount = 0;
    int previewActiveCount = 0;
    int previewNextIndex = 0;
    std::int64_t previewClock = 0;
    std::atomic<bool> previewRestart{false};   // read before the lock is tried
    juce::SpinLock previewLock;
    bool previewHeldNotes[tx::kNumNotes] = {};

    juce::MidiKeyboardState keyboardState;
    juce::AbstractFifo scopeFifo{tx::kScopeSize};
    std::vector<float> scopeBuffer = std::vector<float>(size_t(tx::kScopeSize), 0.0f);

    // Display mirrors: written by the audio thread after each block, read by editor timers.
    std::atomic<float> peakLeft{0.0f};
    std::atomic<float> peakRight{0.0f};
    std::atomic<int> activeVoices{0};
    std::atomic<float> lfoPhases[tx::kNumLfos] = {};
    std::atomic<int> heldNotes[tx::kMaxHeldNotesShown] = {};
    std::atomic<int> heldNoteCount{0};
    std::atomic<float> modulationOffsets[tx::kNumParams] = {};
    float modulationScratch[tx::kNumParams] = {};

private:
    static BusesProperties outputOnly();
    void initialise();
    void renderBetweenEvents(const juce::MidiBuffer& midi, float* left, float* right, int numSamples);
    void dispatchMidi(const juce::uint8* data, int size);
    void handOverAudition(juce::MidiBuffer& midi);
    void emitDueAudition(juce::MidiBuffer& midi, int numSamples);
    void readTransport();
    void updateDisplayMirrors(const juce::AudioBuffer<float>& buffer, int numSamples);
    void writeScope(const float* left, const float* right, int numSamples);

    // What a load changes besides the parameters, for its undo step.
    struct SoundExtras
    {
        tx::UserTable tables[tx::kNumOscillators];
        std::vector<tx::LfoPoint> shapes[tx::kNumLfos];
        int order[tx::kNumFx] = {};
        PresetInfo info;
        int presetIndex = -1;
    };
    class SoundExtrasAction;
    class SoundLoadStart;
    SoundExtras captureExtras() const;
    void restoreExtras(const SoundExtras& extras);
    // Writes pending parameter changes into the parameter tree, recorded by the undo
    // manager in the transaction that is open now.
    void flushParametersToTree();

    bool applyStateDocument(const juce::var& root);
    // Called once a whole sound's parameter values are in (a load, or the undo or redo of
    // one): the next block sets the master gain at once instead of gliding to it.
    void noteSoundLoaded() { soundLoads.fetch_add(1, std::memory_order_release); }
    // A host restore is no undo step: once its values are in the parameter tree, the undo
    // history is cleared (a preset load or A/B opens its own named step instead).
    void settleHostRestore();
    void publishUserTable(int oscillator);
    void installPlayableTable(int oscillator, std::shared_ptr<tx::Wavetable> table);
    void publishBuiltTable(int oscillator, const tx::UserTable& source, std::shared_ptr<tx::Wavetable> built);
    void storeFxOrder(const int* order);
    void setParameterValue(int index, float value);

    // Serialises every writer and reader of the user tables, LFO shapes, effect order and
    // preset index among the message thread and a host's state thread. Never taken by the
    // audio thread.
    juce::CriticalSection soundLock;
    std::shared_ptr<tx::Wavetable> publishedTables[tx::kNumOscillators];
    TableRetirement tableRetirement;
    std::atomic<unsigned> soundLoads{0};
    unsigned soundLoadsHeard = 0;   // audio thread: the loads whose master gain is set
    // Events merged for one block; sized in prepareToPlay so merging never allocates.
    juce::MidiBuffer blockMidi;
    int blockMidiCapacity = 0;
    // Builds deferred tables; made by the first deferred store. Declared last: it goes
    // first, before anything its delivery touches.
    class TableBuilder;
    std::shared_ptr<TableBuilder> tableBuilder;

    // Runs settleHostRestore on the message thread when a host restores on another: the
    // undo manager belongs to the message thread. Last member, so it is cancelled first.
    struct HostRestoreSettler : juce::AsyncUpdater
    {
        explicit HostRestoreSettler(TonnixProcessor& p) : processor(p) {}
        void handleAsyncUpdate() override { processor.settleHostRestore(); }
        TonnixProcessor& processor;
    };
    HostRestoreSettler hostRestoreSettler{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TonnixProcessor)
};
