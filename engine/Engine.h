#pragma once

#include "engine/Arpeggiator.h"
#include "engine/Envelope.h"
#include "engine/Lfo.h"
#include "engine/Random.h"
#include "engine/Voice.h"
#include "engine/fx/FxRack.h"
#include "params/Limits.h"
#include "params/ParamSpec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tx
{
struct Wavetable;
struct WavetableBank;
struct VoiceBuses;

// The real-time synthesis core: parameter values and timed notes in, stereo audio out.
// Everything but the three publication operations (setLfoTable, setEngineUserTable,
// tableForDisplay) runs on the thread that renders the engine.
class Engine
{
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Before playback (allocates: never on the audio thread). Until the first call the
    // engine renders silence.
    void prepareEngine(double sampleRate);

    // The master gain at its parameter's level now, without the glide: for a new sound,
    // whose first notes must not play at the level of the one before.
    void jumpMasterGain();

    // One parameter's real value; indices outside 0..330 and non-finite values are ignored.
    void setParam(int index, float value);

    // Note input; notes outside 0..127 are ignored.
    void noteOn(int note, float velocity);
    void noteOff(int note);
    void allNotesOff();

    // Overwrites numSamples samples of both outputs.
    void renderEngine(float* left, float* right, int numSamples);

    int activeVoiceCount() const;

    // 331 floats: the newest active voice's offsets, then the effects' global offsets.
    void snapshotForUi(float* destination) const;

    // True for the sources that can modulate effect parameters: LFOs, wheel, aftertouch, macros.
    static bool isGlobalModSource(int source);

    // Message thread (or the host's thread while a state is restored): 256 values for LFO 0..7.
    void setLfoTable(int lfo, const float* table);

    // Message thread: oscillator 0..2; an empty pointer clears the slot. Replaced tables
    // are kept alive in retiredTables so the audio thread never frees one.
    void setEngineUserTable(int oscillator, std::shared_ptr<Wavetable> table);

    // Message thread: the table the oscillator currently plays.
    const Wavetable* tableForDisplay(int oscillator) const;

    // A parameter's value for one voice after its modulation, always within the
    // parameter's range.
    float modulatedValue(const Voice& voice, int index) const
    {
        const float offset = voice.modOffset[index];
        const float v = offset != 0.0f ? modulatedFromNormalised(index, offset) : param[index];
        return v < paramMin[index] ? paramMin[index] : (v > paramMax[index] ? paramMax[index] : v);
    }

    // modulatedValue on the render path: the same value, with the unmodulated parameter
    // clamped once per render instead of at every read.
    float blockValue(const Voice& voice, int index) const { return blockValueAt(voice.modOffset, index); }
    float blockValueAt(const float* offsets, int index) const
    {
        const float offset = offsets[index];
        if (offset == 0.0f)
            return paramInRange[index];
        const float v = modulatedFromNormalised(index, offset);
        return v < paramMin[index] ? paramMin[index] : (v > paramMax[index] ? paramMax[index] : v);
    }

    // ---- data model ----
    std::shared_ptr<WavetableBank> bank;
    FxRack fx;
    Voice voices[kNumVoices];
    float param[kNumParams] = {};
    float norm[kNumParams] = {};
    std::uint32_t rngState = kRandomSeed;
    double sampleRate = 48000.0;
    float pitchBend = 0.0f;       // -1 .. 8191/8192, written by the processor
    float modWheel = 0.0f;        // 0 .. 1, written by the processor
    float aftertouch = 0.0f;      // 0 .. 1, written by the processor
    float lfoPhase[kNumLfos] = {};
    float lfoHeld[kNumLfos] = {};
    float fxModOffset[kNumFxParams] = {};
    float masterGain = 0.0f;
    std::uint64_t voiceAge = 0;
    int noteStack[kNoteStackSize] = {};   // notes of voice starts, newest first, each once
    int noteStackCount = 0;
    float bpm = 120.0f;
    bool hostPlaying = false;
    double ppq = 0.0;
    int lastNote = -1;

    // ---- chord memory and arpeggiator ----
    int chordNotes[kNumNotes][kMaxChordNotes] = {};
    int chordCount[kNumNotes] = {};
    int arpHeld[kArpMaxHeld] = {};
    float arpVelocity[kArpMaxHeld] = {};
    int arpHeldCount = 0;
    int arpKeysDown = 0;
    int arpPattern[kArpMaxPattern] = {};
    int arpPatternLength = 0;
    int arpStep = -1;
    int arpStepNotes[kMaxChordNotes] = {};
    int arpStepNoteCount = 0;
    double arpNoteOffBeat = kNoArpNoteOff;
    double arpFreeBeat = 0.0;
    std::int64_t arpLastStepIndex = kNoArpStep;
    bool arpWasOn = false;
    bool arpLatchPending = false;
    bool arpLatchWasOn = false;                  // latch state seen by the last render
    int arpPatternMode = 0;                      // mode and octaves the pattern was built with
    int arpPatternOctaves = 1;
    float keyVelocity[kNumNotes] = {};           // velocity of each key's last note-on
    std::uint64_t keyDownOrder[kNumNotes] = {};  // press order of each key's last note-on
    std::uint64_t keyPressCount = 0;

    // A key's note-on, before its expansion: remembered so that a switch can hand the
    // keys that are down to the arpeggiator, or back to the voices.
    void rememberKey(int note, float velocity);
    // Fills chordNotes[note] and chordCount[note] for a key; returns the count.
    int expandChord(int note);
    // A produced note pressed or released while the arpeggiator is on.
    void arpKeyPress(int note, float velocity);
    void arpKeyRelease(int note);
    // A key struck again while down: the notes of its previous chord that its new chord
    // does not hold let go before the new chord starts; arpKeyStruckAgain does it for the
    // arpeggiator's held list and key count.
    void letGoOfReplacedNotes(const int* previous, int previousCount, const int* notes, int count);
    void arpKeyStruckAgain(const int* previous, int previousCount, const int* notes, int count);
    void rebuildArpPattern();
    void releaseArpNotes();
    // Switch and latch handling, once at the start of every render.
    void updateArpSwitch();
    // The clock for one control block of numSamples at offset.
    void runArpClock(int offset, int numSamples, double beatsPerSample, double ppq0);
    // All-notes-off: held list, key count, latch flag and pattern cleared, step released.
    void clearArp();
    // Helpers of the above.
    int heldKeysInOrder(int* keys) const;
    bool holdArpNote(int note, float velocity);
    void dropArpNote(int note);   // out of the held list; the step ends when none is left
    void restartArpFromTop();
    void clearArpHeld();
    void holdKeysThatAreDown();
    void restartKeysThatAreDown();
    void playArpStep(std::int64_t index, double beat, double gateBeats);
    // ---- end of chord memory and arpeggiator ----

    std::atomic<const Wavetable*> activeUserTable[kNumOscillators] = {};
    // Publications into each slot so far, counted before the new table is stored.
    std::atomic<unsigned> userTablePublications[kNumOscillators] = {};
    std::shared_ptr<Wavetable> userTable[kNumOscillators];
    std::vector<std::shared_ptr<Wavetable>> retiredTables;
    LfoTable lfoTables[kNumLfos];

    // ---- note handling and voice allocation ----
    void startVoice(int note, float velocity);
    void startVoiceState(Voice& voice, int note, float velocity, std::uint64_t age, float glideFrom);
    void releaseNote(int note);
    void releaseVoice(Voice& voice);
    void removeFromNoteStack(int note);
    void randomUnisonPhases(double* phases, float amount);
    // Releases every voice (gate off, running envelopes into release) and empties the
    // note stack, for paths that end notes without passing releaseNote.
    void releaseAllVoices();

    // ---- rendering ----
    // Modulation, envelope parameters, LFOs, glide and the sources into the block's buses,
    // and the filters' block values.
    void beginVoiceBlock(Voice& voice, VoiceBlock& block, int numSamples);
    // The matrix: last block's offsets cleared, this block's routes added (applyRoutes, when
    // there are routes).
    void applyModulation(Voice& voice);
    void applyRoutes(Voice& voice);
    void clearModulation(Voice& voice);
    void advanceVoiceLfos(Voice& voice, int numSamples);
    // A block of the voice LFOs at their own rates, or any that wraps or has finished.
    void stepVoiceLfos(Voice& voice, int numSamples);
    // The values of the LFOs in `lfos` (bit i: LFO i) at their phases.
    void evaluateVoiceLfos(Voice& voice, unsigned lfos);
    // The blocks of the sources in `kept` (bit s: source s) into their history, oldest first.
    void keepSourceHistory(Voice& voice, const float (*current)[kControlBlock], unsigned kept, int numSamples);
    // The filters of `count` voices over their blocks' buses.
    void runVoiceFilters(Voice* const* voices, VoiceBlock* blocks, int count, int numSamples);
    // Envelopes and the amplitude stage: adds the voice's output into left and right.
    void endVoiceBlock(Voice& voice, const VoiceBlock& block, float* left, float* right, int numSamples);
    // A block of envelopes 2..4, which only modulate; stepModEnvelopes takes each in turn.
    void advanceModEnvelopes(Voice& voice, int numSamples);
    void stepModEnvelopes(Voice& voice, int numSamples);
    // The sub, the noise and oscillators A, B, C of one voice block at playing pitch p,
    // routed into the buses; `current` receives each source's mono block.
    void renderSources(Voice& voice, float p, bool serial, VoiceBuses& buses,
                       float (*current)[kControlBlock], int numSamples);
    // Oscillator k's block values for a voice that modulates them or whose warps read source
    // blocks.
    OscBlockParams voiceOscParams(const Voice& voice, int k, const float (*current)[kControlBlock]) const;
    void advanceGlobalLfos(int offset, int numSamples, double beatsPerSample, double ppq0);

    // ---- global modulation: effect chunks, global LFO rates, arpeggiator gate and swing ----
    // The global sources (LFOs 1..8, wheel, aftertouch, macros) by source number, `ahead`
    // samples into the control block at `blockOffset`: the global LFOs run on from their
    // state at the block's start. Only the sources some global route reads are filled.
    void globalSourceValues(float* src, int ahead, int blockOffset, double beatsPerSample, double ppq0) const;
    // The global LFO rates and the arpeggiator's gate and swing for the control block at
    // `offset`, under the global sources at its start.
    void beginGlobalBlock(int offset, double beatsPerSample, double ppq0);
    // A new effect chunk `ahead` samples into the control block at `blockOffset`.
    void startFxChunk(int ahead, int blockOffset, double beatsPerSample, double ppq0);
    // The rack over samples [from, to) of the stretch, all of one chunk.
    void runRack(float* left, float* right, int from, int to, double ppq0);
    // Every active voice for one control block, adding into left and right.
    void renderVoices(float* left, float* right, int numSamples);

    // Choice or integer parameter truncated toward zero, safe for any finite value.
    int intParam(int index) const
    {
        const float v = param[index];
        return v >= 1.0e9f ? 1000000000 : (v <= -1.0e9f ? -1000000000 : int(v));
    }
    bool switchOn(int index) const { return param[index] > 0.5f; }
    float nextUniform() { return uniformDraw(rngState); }
    float nextBipolar() { return bipolarDraw(rngState); }

    // Shape of each factory-table / user-table choice the oscillators read this block.
    const Wavetable* oscillatorTable(int oscillator) const;
    // An oscillator's block values under the given offsets (table and warp sources left
    // unset), and a filter's (the cutoff before key tracking, which keyTrack returns).
    OscBlockParams oscBlockParams(const float* offsets, int oscillator) const;
    FilterControls filterBlockControls(const float* offsets, int slot, float& keyTrack) const;

    bool prepared = false;

private:
    // Values that stay fixed for one renderEngine call (parameters change only between
    // calls), gathered once instead of per voice and block.
    struct Route
    {
        int source;
        int index;
        float amount;
        bool first;   // the first route of its destination: its sum starts from zero
    };
    void gatherRenderConstants();
    // The routes of global sources to effect parameters, global LFO rates and the
    // arpeggiator's gate and swing, and the voice routes to LFO rates.
    void gatherGlobalRoutes();
    struct GlobalRoute
    {
        int source;
        int index;
        float amount;
    };
    GlobalRoute globalRoutes[kNumModSlots] = {};
    int globalRouteCount = 0;
    unsigned globalRoutedSources = 0;        // bit s: some global route reads source s
    unsigned globalLfoRateRouted = 0;        // bit i: a global route reaches LFO i's rate
    bool arpTimingRouted = false;            // a global route reaches the gate or the swing
    unsigned voiceLfoRateRouted = 0;         // bit i: a voice route reaches LFO i's rate
    // This control block's values of what the global sources move.
    float globalLfoRateNow[kNumLfos] = {};   // Hz
    float arpGateNow = 0.6f;
    float arpSwingNow = 0.0f;
    // The effect parameters without modulation (held in range), and the current chunk's
    // values with it. fxChunkPos: samples of the current chunk rendered before the next
    // render; 0 when the next sample starts a chunk.
    float fxBaseValues[kNumFxParams] = {};
    float fxChunkValues[kNumFxParams] = {};
    bool fxRouted = false;          // some global route reaches an effect parameter
    bool fxChunkHoldsBase = false;  // fxChunkValues are fxBaseValues and fxModOffset is zero
    int fxChunkPos = 0;
    // The skewed value of norm + offset; the parameter's own value if that is not finite.
    float modulatedFromNormalised(int index, float offset) const;
    Route routes[kNumModSlots] = {};
    // Block values of the oscillators and filters that no route reaches: the same for every
    // voice for a whole render (a filter's key tracking still follows each voice's pitch).
    OscBlockParams oscBlockBase[kNumOscillators];
    bool oscModulated[kNumOscillators] = {};
    bool oscReadsSources[kNumOscillators] = {};  // some warp reads another source's block
    bool sourceOn[kNumBlockSources] = {};        // oscillators A, B, C, sub, noise
    bool sourceRead[kNumBlockSources] = {};      // some running warp reads the source's block
    static constexpr unsigned kAllSources = (1u << kNumBlockSources) - 1;
    unsigned sourcesOn = 0;                      // sourceOn and sourceRead as bits by source
    unsigned sourcesRead = 0;
    FilterControls filterBase[kNumFilters];
    float filterBaseKeyTrack[kNumFilters] = {};
    bool filterModulated[kNumFilters] = {};
    // The table each oscillator plays in the control block being rendered (the user
    // tables are read once per oscillator and block).
    const Wavetable* blockTables[kNumOscillators] = {};
    // The control block being rendered ends within the last kControlBlock samples of the
    // render, whose source outputs the next render's warps may read.
    bool historyBlock = true;
    // The buses of every voice for the control block being rendered.
    VoiceBlock voiceBlocks[kNumVoices];
    // The bus pairs of a voice block that the sources or the filters use in this render:
    // only those are cleared and summed.
    unsigned busPairsCleared = 0;
    BusSumTerms ampTerms[3];                     // by how the amplitude stage sums (BusSum)
    unsigned voiceLfosRouted = 0;                // bit i: some route reads voice LFO i
    bool voiceLfoStepsForward = true;            // no voiceLfoBlockStep below 0
    bool serialRouting = true;                   // filter 1 into filter 2
    // The above, from the render's other constants.
    void planVoiceBlocks();
    int routeCount = 0;
    unsigned routedSources = 0;                  // bit s: some route reads source s
    EnvelopeRates envelopeRate[kNumEnvelopes];
    Envelope envelopeParams[kNumEnvelopes];      // the knob fields of each envelope
    unsigned knobVersion = 1;                    // bumped when envelopeParams or voiceLfoShape change
    float voiceLfoRate[kNumLfos] = {};           // Hz
    float voiceLfoBlockStep[kNumLfos] = {};      // phase step of a whole control block
    int voiceLfoShape[kNumLfos] = {};
    bool voiceLfoOneShot[kNumLfos] = {};
    // The global LFOs' timing for the render: host-synced or free, bars of the division,
    // free rate in Hz and the phase step of a whole control block.
    bool globalLfoSynced[kNumLfos] = {};
    bool anyGlobalLfoSynced = false;
    float globalLfoBars[kNumLfos] = {};
    float globalLfoRate[kNumLfos] = {};
    float globalLfoBlockStep[kNumLfos] = {};

    const std::vector<ParamSpec>* specs = nullptr;
    const std::vector<int>* destinations = nullptr;   // the modulation destination map
    float paramMin[kNumParams] = {};
    float paramMax[kNumParams] = {};
    float paramInRange[kNumParams] = {};         // param clamped to its range, per render
    // Once per render: the voices forget what they read from a user table that has been
    // replaced since the last render (it may be freed by now, its address given to another).
    void forgetReplacedTables();
    unsigned userTablePublicationsSeen[kNumOscillators] = {};
    // Table choice mirrored for tableForDisplay, which runs on the message thread.
    std::atomic<int> displayTableChoice[kNumOscillators] = {};
};
} // namespace tx
