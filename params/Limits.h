#pragma once

// Every fixed count of the instrument, in one place. Engine, processor, generator
// and tests use these names instead of repeating the numbers.
namespace tx
{
// Parameters and their index layout.
constexpr int kNumParams = 331;
constexpr int kGlobalBase = 0;        // master, bend_range, voice_mode, glide, flt_routing
constexpr int kMacroBase = 5;         // macro1..macro4
constexpr int kOscBase = 9;           // oscillator k starts at kOscBase + kOscStride * k
constexpr int kOscStride = 17;
constexpr int kSubBase = 60;
constexpr int kNoiseBase = 66;
constexpr int kFilterBase = 71;       // filter f (0, 1) starts at kFilterBase + kFilterStride * f
constexpr int kFilterStride = 7;
constexpr int kEnvBase = 85;          // envelope n (0..3) starts at kEnvBase + kEnvStride * n
constexpr int kEnvStride = 5;
constexpr int kLfoBase = 105;         // LFO n (0..7) starts at kLfoBase + kLfoStride * n
constexpr int kLfoStride = 6;
constexpr int kArpBase = 153;
constexpr int kChordBase = 160;
constexpr int kFxParamBase = 168;     // the 67 effect parameters
constexpr int kNumFxParams = 67;
constexpr int kModSlotBase = 235;     // slot n (0..31): source, destination, amount
constexpr int kModSlotStride = 3;

// Voices and their parts.
constexpr int kNumVoices = 16;
constexpr int kNumOscillators = 3;
constexpr int kMaxUnison = 16;
constexpr int kNumFilters = 2;
constexpr int kNumEnvelopes = 4;
constexpr int kNumLfos = 8;
constexpr int kNumModSlots = 32;
constexpr int kNumModSources = 22;
constexpr int kNumModDestinations = 99;
constexpr int kNoteStackSize = 8;
constexpr int kMaxChordNotes = 8;
constexpr int kNumNotes = 128;        // MIDI notes 0..127
constexpr int kArpMaxHeld = 32;       // notes the arpeggiator holds
constexpr int kArpMaxPattern = 128;   // entries of one arpeggiator pattern
constexpr int kNumMacros = 4;

// Timing.
constexpr int kControlBlock = 16;     // modulation, LFOs, glide and filter coefficients
constexpr int kFxChunk = 64;          // effect modulation and the rack

// Wavetables.
constexpr int kFrameSize = 2048;
constexpr int kMaxFrames = 256;
constexpr int kNumLevels = 11;        // band-limited levels per frame
constexpr int kLfoTableSize = 256;

// Effects.
constexpr int kNumFx = 12;

// Processor.
constexpr int kScopeSize = 16384;
constexpr int kScopeReadMax = 4096;
constexpr int kMaxPreviewEvents = 32;
constexpr int kMaxHeldNotesShown = 8;
} // namespace tx
