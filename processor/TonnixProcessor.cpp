/*
 * Runs the engine inside a host. Each block copies the parameter values into the engine, gathers
 * the events of the host, the audition and the on-screen keyboard in one buffer, renders the
 * stretches between those events, and then publishes levels and scope samples for the editor. The
 * audition state passes through a spin lock that the audio thread only tries, the display values
 * through relaxed atomics, and the scope through a ring with one writer and one reader. Both
 * constructors go through initialise, which fills rawValues; prepareToPlay and processBlock index
 * it without a check.
 */
#include "processor/TonnixProcessor.h"

#include "params/ParamTable.h"
#include "processor/ParameterLayout.h"
#include "ui/pages/TonnixEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Room for the host's events of one block plus the audition's and the on-screen keyboard's.
// A host that sends more than kHostMidiBytes in one block gets its own buffer extended
// instead (the only case in which merging may allocate).
constexpr int kBlockMidiBytes = 65536;
// A three-byte message takes 9 bytes in a juce::MidiBuffer (4 for its position, 2 for its length,
// 3 of data), so this reserve holds 1820 added notes, and 49152 bytes remain for the host's
// events.
constexpr int kMergeReserveBytes = 16384;
constexpr int kHostMidiBytes = kBlockMidiBytes - kMergeReserveBytes;

constexpr juce::uint8 kAuditionVelocity = 108;
constexpr float kDefaultBpm = 120.0f;

void addNote(juce::MidiBuffer& midi, int note, bool on, int samplePosition)
{
    const juce::uint8 bytes[3] = {juce::uint8(on ? 0x90 : 0x80), juce::uint8(note & 0x7f),
                                  juce::uint8(on ? kAuditionVelocity : 0)};
    midi.addEvent(bytes, 3, samplePosition);
}
} // namespace

// Static because it is evaluated for the base class's constructor, before any member of this class
// exists.
juce::AudioProcessor::BusesProperties TonnixProcessor::outputOnly()
{
    return BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

TonnixProcessor::TonnixProcessor()
    : juce::AudioProcessor(outputOnly()),
      parameters(*this, &undoManager, juce::Identifier("Tonnix"), createParameterLayout())
{
    initialise();
}

TonnixProcessor::TonnixProcessor(const juce::File& presetsFolder)
    : juce::AudioProcessor(outputOnly()),
      parameters(*this, &undoManager, juce::Identifier("Tonnix"), createParameterLayout()),
      presetLibrary(presetsFolder)
{
    initialise();
}

TonnixProcessor::~TonnixProcessor() = default;

void TonnixProcessor::initialise()
{
    presetLibrary.rescan();
    presetLibrary.loadLibrary();

    // The position in this list becomes the index given to engine.setParam, so it must follow the
    // engine's numbering and have at least kNumParams entries. Each id must also exist in the
    // parameter layout, because the pointers are used later without a null check.
    const std::vector<ParamSpec>& specs = paramSpecs();
    rawValues.reserve(specs.size());
    paramObjects.reserve(specs.size());
    for (const ParamSpec& spec : specs)
    {
        const juce::String id(spec.id);
        rawValues.push_back(parameters.getRawParameterValue(id));
        paramObjects.push_back(parameters.getParameter(id));
        jassert(rawValues.back() != nullptr && paramObjects.back() != nullptr);
    }

    for (int i = 0; i < tx::kNumLfos; ++i)
        setLfoShape(i, tx::defaultLfoShape());

    int order[tx::kNumFx];
    for (int i = 0; i < tx::kNumFx; ++i)
        order[i] = i;
    storeFxOrder(order);

    blockMidi.ensureSize(size_t(kBlockMidiBytes));
    // processBlock merges into blockMidi only when this number says the storage was reserved.
    blockMidiCapacity = kBlockMidiBytes;
}

const juce::String TonnixProcessor::getName() const { return "Morvane"; }

void TonnixProcessor::prepareToPlay(double sampleRate, int)
{
    // The values go in first so that prepareEngine runs with the current settings, not with those
    // of the last block played.
    for (int i = 0; i < tx::kNumParams; ++i)
        engine.setParam(i, rawValues[size_t(i)]->load(std::memory_order_relaxed));
    engine.prepareEngine(sampleRate);
    blockMidi.ensureSize(size_t(kBlockMidiBytes));
    blockMidiCapacity = kBlockMidiBytes;
}

void TonnixProcessor::releaseResources() {}

void TonnixProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // Hosts (and validators) send empty blocks; there is nothing to render and no range
    // to clamp an event into.
    if (n <= 0 || buffer.getNumChannels() <= 0)
        return;

    // A load seen now has written its values already; the values pulled below are its own.
    const unsigned loads = soundLoads.load(std::memory_order_acquire);
    for (int i = 0; i < tx::kNumParams; ++i)
        engine.setParam(i, rawValues[size_t(i)]->load(std::memory_order_relaxed));
    // The counter is compared for inequality only, so several loads between two blocks cause one
    // jump, and wrapping around does no harm. The jump comes after the setParam loop because it
    // has to land on the newly loaded gain.
    if (loads != soundLoadsHeard)
    {
        soundLoadsHeard = loads;
        engine.jumpMasterGain();
    }

    // Everything this block adds to the host's events goes into a buffer whose storage was
    // reserved before playback, so adding never allocates on the audio thread.
    juce::MidiBuffer* events = &midi;
    if (midi.data.size() <= kHostMidiBytes && blockMidiCapacity >= kBlockMidiBytes)
    {
        // Clearing keeps the reserved storage, and the host's bytes are already sorted and in the
        // buffer's own format, so they are copied in one piece.
        blockMidi.clear();
        blockMidi.data.addArray(midi.data);
        events = &blockMidi;
    }

    // The order matters: the hand-over's note-offs at sample 0 must precede a new audition's notes
    // at the same sample, and addEvent places an event after those already there. The keyboard
    // state comes last, so it sees the audition's notes as well and adds the on-screen ones.
    handOverAudition(*events);
    emitDueAudition(*events, n);
    keyboardState.processNextMidiBuffer(*events, 0, n, true);
    readTransport();

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : left;

    tableRetirement.beginRender();
    renderBetweenEvents(*events, left, right, n);
    tableRetirement.endRender();

    // The engine writes two channels at most; further ones would still hold whatever the host left
    // in them.
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, n);

    updateDisplayMirrors(buffer, n);
    writeScope(left, right, n);
}

// Swaps in a newly requested audition. Notes the old one still holds are released first, because
// their own note-offs are dropped with the old list and they would hang. A pending count of 0
// therefore simply ends the audition. Trying the lock, not waiting for it, keeps the audio thread
// from stalling.
void TonnixProcessor::handOverAudition(juce::MidiBuffer& midi)
{
    if (!previewRestart.load(std::memory_order_acquire))
        return;
    if (!previewLock.tryEnter())
        return;   // the flag stays set; the next block tries again
    for (int k = 0; k < tx::kNumNotes; ++k)
    {
        if (!previewHeldNotes[k])
            continue;
        addNote(midi, k, false, 0);
        previewHeldNotes[k] = false;
    }
    std::copy(std::begin(previewPending), std::end(previewPending), std::begin(previewActive));
    previewActiveCount = std::clamp(previewPendingCount, 0, tx::kMaxPreviewEvents);
    previewNextIndex = 0;
    previewClock = 0;
    // Cleared while the lock is still held, so a request made under the same lock cannot slip in
    // between the copy and this line and be lost.
    previewRestart.store(false, std::memory_order_relaxed);
    previewLock.exit();
}

// Event times count samples from the audition's start and must ascend, since the loop stops at the
// first event not yet due. With the clock at 1024 and a block of 512, an event at 1300 lands at
// offset 276, while one at 1536 waits for the next block. An overdue event is played at offset 0.
void TonnixProcessor::emitDueAudition(juce::MidiBuffer& midi, int numSamples)
{
    while (previewNextIndex < previewActiveCount)
    {
        const tx::PreviewEvent& e = previewActive[previewNextIndex];
        if (e.time >= previewClock + numSamples)
            break;
        ++previewNextIndex;
        const int offset = int(std::clamp<std::int64_t>(e.time - previewClock, 0, numSamples - 1));
        const int note = e.note & 0x7f;
        addNote(midi, note, e.on, offset);
        previewHeldNotes[note] = e.on;
    }
    previewClock += numSamples;
}

// Copies only what the host reports; anything missing keeps its value from earlier blocks. A tempo
// that is zero, negative or not finite is replaced by kDefaultBpm.
void TonnixProcessor::readTransport()
{
    juce::AudioPlayHead* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return;
    if (const auto bpm = position->getBpm())
    {
        const float tempo = float(*bpm);
        engine.bpm = std::isfinite(tempo) && tempo > 0.0f ? tempo : kDefaultBpm;
    }
    engine.hostPlaying = position->getIsPlaying();
    // A host that reports no song position (or a broken one) leaves the engine's own
    // position, which every render advances; resetting it would freeze synced LFOs and the
    // arpeggiator at beat 0.
    if (const auto ppq = position->getPpqPosition())
        if (std::isfinite(*ppq))
            engine.ppq = *ppq;
}

// Renders up to each event, then applies it, so notes start on their exact sample. In a block of
// 512 with events at 100, 100 and 300, the engine renders 100 samples, takes two events, renders
// 200, takes the third and renders the last 212. An event at or past the block's end is applied
// after the whole block and is first heard in the next one.
void TonnixProcessor::renderBetweenEvents(const juce::MidiBuffer& midi, float* left, float* right, int numSamples)
{
    int p = 0;
    for (const juce::MidiMessageMetadata event : midi)
    {
        const int t = std::clamp(event.samplePosition, 0, numSamples);
        if (t > p)
        {
            engine.renderEngine(left + p, right + p, t - p);
            p = t;
        }
        dispatchMidi(event.data, event.numBytes);
    }
    if (p < numSamples)
        engine.renderEngine(left + p, right + p, numSamples - p);
}

void TonnixProcessor::dispatchMidi(const juce::uint8* data, int size)
{
    if (data == nullptr || size < 1)
        return;
    const int status = data[0];
    if (status >= 0xf0)
        return;   // system messages
    const int d1 = size > 1 ? (data[1] & 0x7f) : 0;
    const int d2 = size > 2 ? (data[2] & 0x7f) : 0;
    // Masking off the low four bits drops the channel, so all channels play the same engine.
    switch (status & 0xf0)
    {
    case 0x90:
        // A truncated note-on is ignored; its missing velocity was set to 0 above and would turn
        // it into a note-off.
        if (size < 3)
            return;
        if (d2 > 0)
            engine.noteOn(d1, float(d2) / 127.0f);
        else
            engine.noteOff(d1);
        return;
    case 0x80:
        if (size >= 2)
            engine.noteOff(d1);
        return;
    case 0xb0:
        if (size < 3)
            return;
        // Controllers 123 (all notes off) and 120 (all sound off) are treated alike.
        if (d1 == 123 || d1 == 120)
            engine.allNotesOff();
        else if (d1 == 1)
            engine.modWheel = float(d2) / 127.0f;
        return;
    case 0xe0:
        // The low seven bits come first in the message. The centre, d2 = 64 and d1 = 0, gives 8192
        // and so 0; the range runs from -1 to 8191/8192, just below 1.
        if (size >= 3)
            engine.pitchBend = float((d2 * 128 + d1) - 8192) / 8192.0f;
        return;
    case 0xd0:
        if (size >= 2)
            engine.aftertouch = float(d1) / 127.0f;
        return;
    default:
        return;   // polyphonic pressure, program changes
    }
}

// Each value is stored on its own with no ordering between them, so a reader may see a mix of two
// blocks. That is enough for display, but nothing here may be used as a consistent snapshot.
// Entries of heldNotes beyond heldNoteCount are left over from earlier blocks.
void TonnixProcessor::updateDisplayMirrors(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const float l = buffer.getMagnitude(0, 0, numSamples);
    peakLeft.store(l, std::memory_order_relaxed);
    peakRight.store(buffer.getNumChannels() > 1 ? buffer.getMagnitude(1, 0, numSamples) : l, std::memory_order_relaxed);
    activeVoices.store(engine.activeVoiceCount(), std::memory_order_relaxed);
    for (int i = 0; i < tx::kNumLfos; ++i)
        lfoPhases[i].store(engine.lfoPhase[i], std::memory_order_relaxed);
    const int held = std::clamp(engine.noteStackCount, 0, tx::kMaxHeldNotesShown);
    for (int i = 0; i < held; ++i)
        heldNotes[i].store(engine.noteStack[i], std::memory_order_relaxed);
    heldNoteCount.store(held, std::memory_order_relaxed);
    engine.snapshotForUi(modulationScratch);
    for (int i = 0; i < tx::kNumParams; ++i)
        modulationOffsets[i].store(modulationScratch[i], std::memory_order_relaxed);
}

void TonnixProcessor::writeScope(const float* left, const float* right, int numSamples)
{
    // When only part of the block fits, its beginning is stored and the rest is lost.
    const int m = std::min(numSamples, scopeFifo.getFreeSpace());
    if (m <= 0)
        return;   // the ring is full: this block is dropped, the older samples stay
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    scopeFifo.prepareToWrite(m, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        scopeBuffer[size_t(start1 + i)] = (left[i] + right[i]) * 0.5f;
    // The free space may wrap past the end of the ring; the second run continues the input where
    // the first stopped, at size1.
    for (int i = 0; i < size2; ++i)
        scopeBuffer[size_t(start2 + i)] = (left[size1 + i] + right[size1 + i]) * 0.5f;
    scopeFifo.finishedWrite(size1 + size2);
}

// The destination needs room for kScopeReadMax samples. What is read is removed from the ring, and
// anything beyond that limit waits for the next call.
int TonnixProcessor::readScope(float* destination)
{
    const int n = std::min(scopeFifo.getNumReady(), tx::kScopeReadMax);
    if (n <= 0 || destination == nullptr)
        return 0;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    scopeFifo.prepareToRead(n, start1, size1, start2, size2);
    std::copy_n(scopeBuffer.begin() + start1, size1, destination);
    std::copy_n(scopeBuffer.begin() + start2, size2, destination + size1);
    scopeFifo.finishedRead(size1 + size2);
    return size1 + size2;
}

double TonnixProcessor::getTailLengthSeconds() const { return 0.0; }
bool TonnixProcessor::acceptsMidi() const { return true; }
bool TonnixProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TonnixProcessor::createEditor()
{
    return new TonnixEditor(*this);
}

bool TonnixProcessor::hasEditor() const { return true; }
int TonnixProcessor::getNumPrograms() { return 1; }
int TonnixProcessor::getCurrentProgram() { return 0; }
void TonnixProcessor::setCurrentProgram(int) {}
// Hosts list the one program by this name; an empty name fails hosts' checks and shows
// a blank entry.
const juce::String TonnixProcessor::getProgramName(int)
{
    const juce::String name = getPresetInfo().name;
    return name.isNotEmpty() ? name : juce::String("Init");
}
void TonnixProcessor::changeProgramName(int, const juce::String&) {}

// Judges the main output alone, which must be stereo.
bool TonnixProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TonnixProcessor();
}
