/*
 * Builds the instrument's parameter table row by row and answers lookups on it. The append
 * functions run in one fixed order and a row's position is its parameter index, so inserting or
 * moving a row renumbers those after it. Modulation slots come last because their destination list
 * is gathered from the modulatable rows already present. The table, the id map and the destination
 * indices are function-local statics built on first use, the later ones from the earlier;
 * warmParamTables forces all three. A separate effect table maps rack positions to offsets within
 * the effect rows.
 */
#include "params/ParamTable.h"

#include "params/Limits.h"

#include <string>
#include <utility>

namespace
{
using Choices = std::vector<ParamSpec::Choice>;

// Names for the trailing bool of floatSpec and intSpec. modDestinationChoices lists the rows
// marked kMod, so switching a row between the two shifts the destination indices that follow it.
constexpr bool kMod = true;
constexpr bool kFixed = false;

// A choice's value is its position in lists like this one, and the default indices given to
// choiceSpec count positions too. Appending an entry keeps existing values; inserting one in the
// middle changes them.
Choices voiceModeChoices() { return { { "poly", "Poly" }, { "mono", "Mono" }, { "legato", "Legato" } }; }

Choices filterRoutingChoices() { return { { "serial", "Serial" }, { "parallel", "Parallel" } }; }

Choices oscTableChoices()
{
    return { { "basic", "Basic Shapes" }, { "harmonic_sweep", "Harmonic Sweep" }, { "pulse", "Pulse Width" },
             { "vowels", "Vowels" },      { "sync", "Sync Sweep" },               { "user", "User Table" } };
}

Choices warpChoices()
{
    // Both warp rows of an oscillator get this full list, so an entry that names an oscillator,
    // such as "fm_a", is offered to that same oscillator as well.
    return { { "none", "No Warp" },   { "sync", "Sync" },         { "bend_plus", "Bend +" },  { "bend_minus", "Bend -" },
             { "pwm", "PWM" },        { "mirror", "Mirror" },     { "quantize", "Quantize" }, { "fold", "Fold" },
             { "asym", "Asym" },      { "fm_a", "FM (A)" },       { "fm_b", "FM (B)" },       { "fm_c", "FM (C)" },
             { "fm_sub", "FM (Sub)" }, { "fm_noise", "FM (Noise)" }, { "am_a", "AM (A)" },   { "am_b", "AM (B)" },
             { "am_c", "AM (C)" },    { "am_sub", "AM (Sub)" },   { "rm_a", "RM (A)" },       { "rm_b", "RM (B)" },
             { "rm_c", "RM (C)" },    { "rm_sub", "RM (Sub)" } };
}

Choices subShapeChoices()
{
    return { { "sine", "Sine" }, { "triangle", "Triangle" }, { "saw", "Saw" }, { "square", "Square" } };
}

Choices noiseTypeChoices()
{
    return { { "white", "White" }, { "pink", "Pink" }, { "brown", "Brown" }, { "crackle", "Crackle" } };
}

Choices filterTypeChoices()
{
    return { { "svf_lp", "SVF Low-pass" },    { "svf_bp", "SVF Band-pass" },   { "svf_hp", "SVF High-pass" },
             { "svf_notch", "SVF Notch" },    { "ladder_lp24", "Ladder LP24" }, { "ladder_lp12", "Ladder LP12" },
             { "comb", "Comb" },              { "formant", "Formant" } };
}

Choices lfoShapeChoices()
{
    return { { "sine", "Sine" },         { "triangle", "Triangle" }, { "saw_up", "Saw Up" },     { "saw_down", "Saw Down" },
             { "square", "Square" },     { "sample_hold", "S&H" },   { "custom", "Custom" } };
}

Choices arpModeChoices()
{
    return { { "up", "Up" },         { "down", "Down" },       { "updown", "Up/Down" },
             { "random", "Random" }, { "order", "As Played" }, { "chord", "Chord" } };
}

Choices chordTypeChoices()
{
    // Position selects the shape in chordIntervals(): "min7" is 5, which is {0, 3, 7, 10}. Both
    // lists hold 14 entries; one added only here would be clamped to the last shape.
    return { { "major", "Major" }, { "minor", "Minor" }, { "sus2", "Sus2" },     { "sus4", "Sus4" },
             { "maj7", "Maj7" },   { "min7", "Min7" },   { "dom7", "Dom7" },     { "maj9", "Maj9" },
             { "min9", "Min9" },   { "add9", "Add9" },   { "min11", "Min11" },   { "power", "Power" },
             { "octave", "Octaves" }, { "fifths", "Stacked 5ths" } };
}

Choices chordModeChoices() { return { { "in_key", "In Key" }, { "fixed", "Fixed Shape" } }; }

Choices chordKeyChoices()
{
    // Position is the pitch class, 0 for C up to 11 for B, the same numbering as kNoteNames in
    // MusicalTables.cpp.
    return { { "c", "C" },  { "cs", "C#" }, { "d", "D" },  { "ds", "D#" }, { "e", "E" },   { "f", "F" },
             { "fs", "F#" }, { "g", "G" },  { "gs", "G#" }, { "a", "A" },  { "as", "A#" }, { "b", "B" } };
}

Choices chordScaleChoices()
{
    // Position selects the row in scaleIntervals(): "dorian" is 3, which is {0, 2, 3, 5, 7, 9,
    // 10}.
    return { { "major", "Major" },     { "minor", "Minor" },     { "harmonic_minor", "Harmonic Minor" },
             { "dorian", "Dorian" },   { "phrygian", "Phrygian" }, { "lydian", "Lydian" },
             { "mixolydian", "Mixolydian" } };
}

// Positions agree with scaleChordSize: 0 gives three notes, 1 four and 2 five.
Choices chordSizeChoices() { return { { "triad", "Triads" }, { "seventh", "7ths" }, { "ninth", "9ths" } }; }

Choices distModeChoices()
{
    return { { "soft", "Soft Clip" }, { "hard", "Hard Clip" }, { "fold", "Wavefold" },
             { "tube", "Tube" },      { "crush", "Bitcrush" },  { "rectify", "Rectify" } };
}

// Paired by position with kFractureGridBars: "1/8" is index 1 and 0.125 bars. The slice list below
// pairs with kFractureSliceBars in the same way.
Choices fractureGridChoices() { return { { "1_4", "1/4" }, { "1_8", "1/8" }, { "1_16", "1/16" } }; }

Choices fractureSliceChoices()
{
    return { { "1_8", "1/8" }, { "1_16", "1/16" }, { "1_32", "1/32" }, { "1_64", "1/64" } };
}

Choices resonatorOctaveChoices() { return { { "down", "-1 Oct" }, { "unison", "Unison" }, { "up", "+1 Oct" } }; }

Choices delayDivisionChoices()
{
    // Has to keep the order of kDelayDivisionBars, which is not sorted by length.
    return { { "1_32", "1/32" }, { "1_16", "1/16" }, { "1_16d", "1/16 D" }, { "1_8t", "1/8 T" }, { "1_8", "1/8" },
             { "1_8d", "1/8 D" }, { "1_4", "1/4" },  { "1_4d", "1/4 D" },   { "1_2", "1/2" },    { "1_1", "1/1" } };
}

Choices compressorModeChoices() { return { { "clean", "Clean" }, { "ott", "OTT Multiband" } }; }

Choices modSourceChoices()
{
    // "none" sits at 0, the default of the slot rows. The numbered entries follow the limits, so
    // one more envelope moves the sources from "lfo1" onward up by one index, while their ids stay
    // the same.
    Choices c { { "none", "None" } };
    for (int n = 1; n <= tx::kNumEnvelopes; ++n)
        c.push_back({ "env" + std::to_string(n), "Env " + std::to_string(n) });
    for (int n = 1; n <= tx::kNumLfos; ++n)
        c.push_back({ "lfo" + std::to_string(n), "LFO " + std::to_string(n) });
    c.push_back({ "velocity", "Velocity" });
    c.push_back({ "note", "Note" });
    c.push_back({ "modwheel", "Mod Wheel" });
    c.push_back({ "aftertouch", "Aftertouch" });
    for (int n = 1; n <= tx::kNumMacros; ++n)
        c.push_back({ "macro" + std::to_string(n), "Macro " + std::to_string(n) });
    c.push_back({ "note_random", "Note Random" });
    return c;
}

// The destination list is derived from the modulatable flags, so the two never disagree.
Choices modDestinationChoices(const std::vector<ParamSpec>& specsSoFar)
{
    // "none" takes index 0 and the modulatable rows follow in table order from 1, an order
    // collectModDestinations relies on. The row's id doubles as the choice id so that paramIndex
    // can resolve it. The rows come in as an argument because paramSpecs() is still being
    // initialised at this point and must not be re-entered.
    Choices c { { "none", "None" } };
    for (const auto& s : specsSoFar)
        if (s.modulatable)
            c.push_back({ s.id, s.name });
    return c;
}

void appendGlobals(std::vector<ParamSpec>& t)
{
    // Centre 0 lies strictly inside -48..6, so this row is skewed and 0 dB sits at mid-travel: its
    // linear position is 48/54, about 0.889, and the exponent about 5.9.
    t.push_back(floatSpec("master", "Master", -48.0f, 6.0f, -6.0f, 0.0f, "dB", kFixed));
    t.push_back(intSpec("bend_range", "Bend Range", 0, 24, 2, kFixed));
    t.push_back(choiceSpec("voice_mode", "Voice Mode", voiceModeChoices(), 0));
    // A centre of 0.2 gives the lowest tenth of the range half of the travel, for finer control of
    // short times.
    t.push_back(floatSpec("glide", "Glide", 0.0f, 2.0f, 0.0f, 0.2f, "s", kFixed));
    t.push_back(choiceSpec("flt_routing", "Filter Routing", filterRoutingChoices(), 0));
    // Macros are modulation sources; being fixed, they are absent from the destination list.
    for (int n = 1; n <= tx::kNumMacros; ++n)
        t.push_back(floatSpec("macro" + std::to_string(n), "Macro " + std::to_string(n), 0.0f, 1.0f, 0.0f, 0.0f, "",
                              kFixed));
}

void appendOscillator(std::vector<ParamSpec>& t, int k)
{
    // k counts from 0, so 0 gives "osc_a_" and "Osc A ", and 1 gives "osc_b_" and "Osc B ".
    const std::string letterLower(1, static_cast<char>('a' + k));
    const std::string letterUpper(1, static_cast<char>('A' + k));
    const std::string id = "osc_" + letterLower + "_";
    const std::string nm = "Osc " + letterUpper + " ";
    // Only the first oscillator starts switched on.
    t.push_back(boolSpec(id + "on", nm + "On", k == 0));
    t.push_back(choiceSpec(id + "table", nm + "Table", oscTableChoices(), 0));
    t.push_back(floatSpec(id + "pos", nm + "Position", 0.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    // Octave is a whole-number row and fixed, while semi and fine are continuous and can be
    // modulated.
    t.push_back(intSpec(id + "oct", nm + "Octave", -4, 4, 0, kFixed));
    t.push_back(floatSpec(id + "semi", nm + "Semi", -12.0f, 12.0f, 0.0f, 0.0f, "st", kMod));
    t.push_back(floatSpec(id + "fine", nm + "Fine", -100.0f, 100.0f, 0.0f, 0.0f, "ct", kMod));
    t.push_back(floatSpec(id + "level", nm + "Level", 0.0f, 1.0f, 0.75f, 0.0f, "", kMod));
    t.push_back(floatSpec(id + "pan", nm + "Pan", -1.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    t.push_back(intSpec(id + "unison", nm + "Unison", 1, tx::kMaxUnison, 1, kFixed));
    t.push_back(floatSpec(id + "detune", nm + "Detune", 0.0f, 1.0f, 0.25f, 0.0f, "", kMod));
    t.push_back(floatSpec(id + "width", nm + "Width", 0.0f, 1.0f, 1.0f, 0.0f, "", kMod));
    t.push_back(floatSpec(id + "rand_phase", nm + "Random Phase", 0.0f, 1.0f, 1.0f, 0.0f, "", kFixed));
    t.push_back(choiceSpec(id + "warp1", nm + "Warp 1", warpChoices(), 0));
    t.push_back(floatSpec(id + "warp1_amt", nm + "Warp 1 Amount", 0.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    t.push_back(choiceSpec(id + "warp2", nm + "Warp 2", warpChoices(), 0));
    t.push_back(floatSpec(id + "warp2_amt", nm + "Warp 2 Amount", 0.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    t.push_back(choiceSpec(id + "route", nm + "Route", routeChoices(), 0));
}

void appendSubAndNoise(std::vector<ParamSpec>& t)
{
    t.push_back(boolSpec("sub_on", "Sub On", false));
    t.push_back(choiceSpec("sub_shape", "Sub Shape", subShapeChoices(), 0));
    t.push_back(intSpec("sub_oct", "Sub Octave", -3, 0, -1, kFixed));
    t.push_back(floatSpec("sub_level", "Sub Level", 0.0f, 1.0f, 0.6f, 0.0f, "", kMod));
    t.push_back(floatSpec("sub_pan", "Sub Pan", -1.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    t.push_back(choiceSpec("sub_route", "Sub Route", routeChoices(), 0));
    t.push_back(boolSpec("noise_on", "Noise On", false));
    t.push_back(choiceSpec("noise_type", "Noise Type", noiseTypeChoices(), 0));
    t.push_back(floatSpec("noise_level", "Noise Level", 0.0f, 1.0f, 0.3f, 0.0f, "", kMod));
    t.push_back(floatSpec("noise_pan", "Noise Pan", -1.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    t.push_back(choiceSpec("noise_route", "Noise Route", routeChoices(), 0));
}

// Filter 1's continuous rows carry bare names; filter 2's carry the "Filter 2 " prefix.
void appendFilter(std::vector<ParamSpec>& t, int f)
{
    // f counts from 0 but the names count from 1, and the first filter's ids carry no number:
    // "flt_cutoff" beside "flt2_cutoff".
    const std::string id = f == 0 ? "flt_" : "flt2_";
    const std::string nm = f == 0 ? "Filter " : "Filter 2 ";
    const std::string bare = f == 0 ? "" : "Filter 2 ";
    t.push_back(boolSpec(id + "on", nm + "On", f == 0));
    t.push_back(choiceSpec(id + "type", nm + "Type", filterTypeChoices(), 0));
    // The default is the top of the range, normalised 1. Centre 1000 has the linear position
    // 980/19980, about 0.049, so the exponent is about 0.23 and the lower frequencies get most of
    // the travel.
    t.push_back(floatSpec(id + "cutoff", bare + "Cutoff", 20.0f, 20000.0f, 20000.0f, 1000.0f, "Hz", kMod));
    t.push_back(floatSpec(id + "reso", bare + "Resonance", 0.0f, 1.0f, 0.1f, 0.0f, "", kMod));
    t.push_back(floatSpec(id + "drive", bare + "Drive", 0.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    t.push_back(floatSpec(id + "keytrack", bare + "Key Track", 0.0f, 1.0f, 0.0f, 0.0f, "", kMod));
    // Spelled out because bare is empty for filter 1 and would leave just "Mix", which is also the
    // label shown in the destination list.
    t.push_back(floatSpec(id + "mix", f == 0 ? "Filter Mix" : "Filter 2 Mix", 0.0f, 1.0f, 1.0f, 0.0f, "", kMod));
}

void appendEnvelope(std::vector<ParamSpec>& t, int n)
{
    const std::string id = "env" + std::to_string(n) + "_";
    const std::string nm = "Env " + std::to_string(n) + " ";
    t.push_back(floatSpec(id + "attack", nm + "Attack", 0.0f, 10.0f, 0.002f, 0.5f, "s", kFixed));
    // Decay and release stop at 0.001, while attack may go down to 0. The centre of 0.5 gives the
    // first half second half of the travel.
    t.push_back(floatSpec(id + "decay", nm + "Decay", 0.001f, 10.0f, 1.0f, 0.5f, "s", kFixed));
    // n counts from 1 here: env1 starts with full sustain, the others with none.
    t.push_back(floatSpec(id + "sustain", nm + "Sustain", 0.0f, 1.0f, n == 1 ? 1.0f : 0.0f, 0.0f, "", kFixed));
    t.push_back(floatSpec(id + "release", nm + "Release", 0.001f, 15.0f, 0.05f, 0.5f, "s", kFixed));
    t.push_back(floatSpec(id + "curve", nm + "Curve", 0.0f, 1.0f, 0.6f, 0.0f, "", kFixed));
}

void appendLfo(std::vector<ParamSpec>& t, int n)
{
    const std::string id = "lfo" + std::to_string(n) + "_";
    const std::string nm = "LFO " + std::to_string(n) + " ";
    t.push_back(choiceSpec(id + "shape", nm + "Shape", lfoShapeChoices(), 0));
    // The default equals the centre, so it sits at normalised 0.5. This is the one LFO row that
    // can be modulated.
    t.push_back(floatSpec(id + "rate", nm + "Rate", 0.01f, 40.0f, 2.0f, 2.0f, "Hz", kMod));
    t.push_back(boolSpec(id + "retrig", nm + "Retrigger", true));
    t.push_back(boolSpec(id + "sync", nm + "Sync", false));
    // Index 8 is "1/4". The arpeggiator rate uses the same list, where its default of 14 is
    // "1/16", or 0.0625 bars.
    t.push_back(choiceSpec(id + "div", nm + "Division", tempoDivisionChoices(), 8));
    t.push_back(boolSpec(id + "oneshot", nm + "One-shot", false));
}

void appendArpAndChord(std::vector<ParamSpec>& t)
{
    t.push_back(boolSpec("arp_on", "Arp On", false));
    t.push_back(choiceSpec("arp_mode", "Arp Mode", arpModeChoices(), 0));
    t.push_back(choiceSpec("arp_div", "Arp Rate", tempoDivisionChoices(), 14));
    t.push_back(intSpec("arp_octaves", "Arp Octaves", 1, 4, 1, kFixed));
    t.push_back(floatSpec("arp_gate", "Arp Gate", 0.05f, 1.0f, 0.6f, 0.0f, "", kMod));
    t.push_back(floatSpec("arp_swing", "Arp Swing", 0.0f, 0.5f, 0.0f, 0.0f, "", kMod));
    t.push_back(boolSpec("arp_latch", "Arp Latch", false));
    t.push_back(boolSpec("chord_on", "Chord On", false));
    t.push_back(choiceSpec("chord_type", "Chord Type", chordTypeChoices(), 1));
    t.push_back(intSpec("chord_spread", "Chord Spread", 0, 2, 0, kFixed));
    // The defaults from here on add up to triads in A minor: mode 0 is "in_key", key 9 is "a",
    // scale 1 is "minor" and size 0 is "triad".
    t.push_back(choiceSpec("chord_mode", "Chord Mode", chordModeChoices(), 0));
    t.push_back(choiceSpec("chord_key", "Chord Key", chordKeyChoices(), 9));
    t.push_back(choiceSpec("chord_scale", "Chord Scale", chordScaleChoices(), 1));
    t.push_back(choiceSpec("chord_size", "Chord Size", chordSizeChoices(), 0));
    t.push_back(boolSpec("chord_white", "Chord White Keys", false));
}

// Effect blocks in parameter layout order (not rack order).
void appendEffects(std::vector<ParamSpec>& t)
{
    // Offset 0 of the effect block, from which the offsets in kFxTable are counted. Adding or
    // removing a row moves the blocks behind it, and their offsets there have to follow. Each
    // block opens with its on switch.
    t.push_back(boolSpec("dist_on", "Distortion On", false));
    t.push_back(choiceSpec("dist_mode", "Distortion Mode", distModeChoices(), 0));
    t.push_back(floatSpec("dist_drive", "Dist Drive", 0.0f, 1.0f, 0.4f, 0.0f, "", kMod));
    t.push_back(floatSpec("dist_tone", "Dist Tone", 200.0f, 20000.0f, 12000.0f, 3000.0f, "Hz", kMod));
    t.push_back(floatSpec("dist_mix", "Dist Mix", 0.0f, 1.0f, 1.0f, 0.0f, "", kMod));

    // Starts at offset 5, after the five distortion rows. The defaults choose a 1/8 grid and 1/32
    // slices.
    t.push_back(boolSpec("frc_on", "Fracture On", false));
    t.push_back(choiceSpec("frc_grid", "Fracture Grid", fractureGridChoices(), 1));
    t.push_back(choiceSpec("frc_repeat", "Fracture Slice", fractureSliceChoices(), 2));
    t.push_back(floatSpec("frc_chance", "Fracture Chance", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));
    t.push_back(floatSpec("frc_reverse", "Fracture Reverse", 0.0f, 1.0f, 0.3f, 0.0f, "", kMod));
    t.push_back(floatSpec("frc_pitch", "Fracture Pitch", 0.0f, 1.0f, 0.3f, 0.0f, "", kMod));
    t.push_back(floatSpec("frc_mix", "Fracture Mix", 0.0f, 1.0f, 1.0f, 0.0f, "", kMod));

    t.push_back(boolSpec("cho_on", "Chorus On", false));
    t.push_back(floatSpec("cho_rate", "Chorus Rate", 0.05f, 5.0f, 0.6f, 0.8f, "Hz", kMod));
    t.push_back(floatSpec("cho_depth", "Chorus Depth", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));
    t.push_back(floatSpec("cho_mix", "Chorus Mix", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));

    t.push_back(boolSpec("pha_on", "Phaser On", false));
    t.push_back(floatSpec("pha_rate", "Phaser Rate", 0.02f, 5.0f, 0.3f, 0.5f, "Hz", kMod));
    t.push_back(floatSpec("pha_depth", "Phaser Depth", 0.0f, 1.0f, 0.7f, 0.0f, "", kMod));
    t.push_back(floatSpec("pha_feedback", "Phaser Feedback", 0.0f, 0.95f, 0.4f, 0.0f, "", kMod));
    t.push_back(floatSpec("pha_mix", "Phaser Mix", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));

    t.push_back(boolSpec("res_on", "Resonator On", false));
    t.push_back(choiceSpec("res_octave", "Resonator Octave", resonatorOctaveChoices(), 1));
    t.push_back(floatSpec("res_decay", "Resonator Decay", 0.0f, 1.0f, 0.7f, 0.0f, "", kMod));
    t.push_back(floatSpec("res_bright", "Resonator Bright", 0.0f, 1.0f, 0.6f, 0.0f, "", kMod));
    t.push_back(floatSpec("res_spread", "Resonator Spread", 0.0f, 1.0f, 0.3f, 0.0f, "", kMod));
    t.push_back(floatSpec("res_mix", "Resonator Mix", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));

    // Starts at offset 27. Default division 5 is "1/8 D", 0.1875 bars; at 120 BPM in 4/4 a bar
    // lasts 2 s, which makes 375 ms, the same as the default of dly_time.
    t.push_back(boolSpec("dly_on", "Delay On", false));
    t.push_back(boolSpec("dly_sync", "Delay Sync", true));
    t.push_back(choiceSpec("dly_div", "Delay Division", delayDivisionChoices(), 5));
    t.push_back(floatSpec("dly_time", "Delay Time", 1.0f, 2000.0f, 375.0f, 300.0f, "ms", kMod));
    // The range ends below 1, as it does for the other feedback rows, since a loop gain of 1 or
    // more would not die away.
    t.push_back(floatSpec("dly_feedback", "Delay Feedback", 0.0f, 0.95f, 0.4f, 0.0f, "", kMod));
    t.push_back(boolSpec("dly_pingpong", "Delay Ping-Pong", true));
    t.push_back(floatSpec("dly_tone", "Delay Tone", 500.0f, 20000.0f, 6000.0f, 4000.0f, "Hz", kMod));
    t.push_back(floatSpec("dly_mix", "Delay Mix", 0.0f, 1.0f, 0.25f, 0.0f, "", kMod));

    t.push_back(boolSpec("rev_on", "Reverb On", false));
    t.push_back(floatSpec("rev_size", "Reverb Size", 0.0f, 1.0f, 0.6f, 0.0f, "", kMod));
    t.push_back(floatSpec("rev_decay", "Reverb Decay", 0.2f, 20.0f, 2.5f, 2.5f, "s", kMod));
    t.push_back(floatSpec("rev_damp", "Reverb Damping", 1000.0f, 20000.0f, 8000.0f, 6000.0f, "Hz", kMod));
    t.push_back(floatSpec("rev_predelay", "Reverb Pre-delay", 0.0f, 200.0f, 10.0f, 0.0f, "ms", kMod));
    t.push_back(floatSpec("rev_width", "Reverb Width", 0.0f, 1.0f, 1.0f, 0.0f, "", kMod));
    t.push_back(floatSpec("rev_mix", "Reverb Mix", 0.0f, 1.0f, 0.25f, 0.0f, "", kMod));

    t.push_back(boolSpec("eq_on", "EQ On", false));
    t.push_back(floatSpec("eq_low", "EQ Low", -15.0f, 15.0f, 0.0f, 0.0f, "dB", kMod));
    t.push_back(floatSpec("eq_mid_freq", "EQ Mid Freq", 100.0f, 10000.0f, 1000.0f, 1000.0f, "Hz", kMod));
    t.push_back(floatSpec("eq_mid", "EQ Mid", -15.0f, 15.0f, 0.0f, 0.0f, "dB", kMod));
    t.push_back(floatSpec("eq_high", "EQ High", -15.0f, 15.0f, 0.0f, 0.0f, "dB", kMod));

    t.push_back(boolSpec("cmp_on", "Compressor On", false));
    t.push_back(choiceSpec("cmp_mode", "Compressor Mode", compressorModeChoices(), 0));
    t.push_back(floatSpec("cmp_amount", "Comp Amount", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));
    t.push_back(floatSpec("cmp_time", "Comp Time", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));
    t.push_back(floatSpec("cmp_gain", "Comp Gain", -12.0f, 18.0f, 0.0f, 0.0f, "dB", kMod));
    t.push_back(floatSpec("cmp_mix", "Comp Mix", 0.0f, 1.0f, 1.0f, 0.0f, "", kMod));

    // Starts at offset 53, behind the compressor, although the flanger stands fourth in the rack
    // order of kFxTable.
    t.push_back(boolSpec("fla_on", "Flanger On", false));
    t.push_back(floatSpec("fla_rate", "Flanger Rate", 0.02f, 5.0f, 0.25f, 0.4f, "Hz", kMod));
    t.push_back(floatSpec("fla_depth", "Flanger Depth", 0.0f, 1.0f, 0.6f, 0.0f, "", kMod));
    t.push_back(floatSpec("fla_feedback", "Flanger Feedback", -0.95f, 0.95f, 0.5f, 0.0f, "", kMod));
    t.push_back(floatSpec("fla_mix", "Flanger Mix", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));

    t.push_back(boolSpec("hyp_on", "Hyper On", false));
    t.push_back(floatSpec("hyp_detune", "Hyper Detune", 0.0f, 1.0f, 0.4f, 0.0f, "", kMod));
    t.push_back(floatSpec("hyp_rate", "Hyper Rate", 0.05f, 4.0f, 0.6f, 0.8f, "Hz", kMod));
    t.push_back(floatSpec("hyp_size", "Dimension Size", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));
    t.push_back(floatSpec("hyp_mix", "Hyper Mix", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));

    // Starts at offset 63 and has four rows, which brings the effect block to 67 rows.
    t.push_back(boolSpec("fsh_on", "Freq Shifter On", false));
    t.push_back(floatSpec("fsh_shift", "Freq Shift", -2000.0f, 2000.0f, 50.0f, 0.0f, "Hz", kMod));
    t.push_back(floatSpec("fsh_feedback", "Freq Shift Feedback", 0.0f, 0.9f, 0.0f, 0.0f, "", kMod));
    t.push_back(floatSpec("fsh_mix", "Freq Shift Mix", 0.0f, 1.0f, 0.5f, 0.0f, "", kMod));
}

void appendModSlots(std::vector<ParamSpec>& t)
{
    // Both lists are built once and copied into each slot, as choiceSpec takes its choices by
    // value. The destinations are read from t before the first slot row is added to it.
    const Choices sources = modSourceChoices();
    const Choices destinations = modDestinationChoices(t);
    for (int n = 1; n <= tx::kNumModSlots; ++n)
    {
        const std::string id = "mod" + std::to_string(n) + "_";
        const std::string nm = "Mod " + std::to_string(n) + " ";
        // Keep source, destination, amount in this order: collectModDestinations finds the
        // destination list one row after tx::kModSlotBase. Source and destination both default to
        // 0, "none".
        t.push_back(choiceSpec(id + "src", nm + "Source", sources, 0));
        t.push_back(choiceSpec(id + "dst", nm + "Destination", destinations, 0));
        // Marking this row kMod would not make it a target, because the destinations were gathered
        // before it existed.
        t.push_back(floatSpec(id + "amt", nm + "Amount", -1.0f, 1.0f, 0.0f, 0.0f, "", kFixed));
    }
}

// One effect's place in the rack. paramOffset is the number of rows from dist_on to this effect's
// own on switch, so it has to be kept in step with appendEffects by hand.
struct FxIdentity
{
    const char* id;
    const char* displayName;
    int paramOffset;
};

// Rack order; the offsets point into the effect parameter block, which has its own order.
constexpr FxIdentity kFxTable[tx::kNumFx] = {
    { "distortion", "Distortion", 0 }, { "fracture", "Fracture", 5 },      { "chorus", "Chorus", 12 },
    { "flanger", "Flanger", 53 },      { "phaser", "Phaser", 16 },         { "hyper", "Hyper", 58 },
    { "freqshift", "Freq Shifter", 63 }, { "resonator", "Resonator", 21 }, { "delay", "Delay", 27 },
    { "reverb", "Reverb", 35 },        { "eq", "EQ", 42 },                 { "compressor", "Compressor", 47 },
};

// The first call also builds the parameter table if nothing has asked for it yet. The map holds
// copies of the ids and plain row numbers, not pointers into the table.
const std::unordered_map<std::string, int>& paramIndexMap()
{
    static const std::unordered_map<std::string, int> map = buildParamIndexMap(paramSpecs());
    return map;
}
} // namespace

std::vector<ParamSpec::Choice> routeChoices()
{
    // Shared by the route rows of the oscillators, the sub and the noise; index 0, "f1", is the
    // default in all of them.
    return { { "f1", "Filter 1" }, { "f2", "Filter 2" }, { "both", "Both" }, { "direct", "Direct" } };
}

std::vector<ParamSpec::Choice> tempoDivisionChoices()
{
    // The order has to match the 19 lengths in kTempoDivisionBars: "1_4t" is index 9 and 1/6 of a
    // bar. An entry added only here would be clamped to the last length, 1/64.
    return { { "8bar", "8 Bars" }, { "4bar", "4 Bars" }, { "2bar", "2 Bars" },   { "1bar", "1 Bar" },
             { "1_2d", "1/2 D" },  { "1_2", "1/2" },     { "1_2t", "1/2 T" },    { "1_4d", "1/4 D" },
             { "1_4", "1/4" },     { "1_4t", "1/4 T" },  { "1_8d", "1/8 D" },    { "1_8", "1/8" },
             { "1_8t", "1/8 T" },  { "1_16d", "1/16 D" }, { "1_16", "1/16" },    { "1_16t", "1/16 T" },
             { "1_32", "1/32" },   { "1_32t", "1/32 T" }, { "1_64", "1/64" } };
}

std::vector<ParamSpec> buildParamSpecs()
{
    std::vector<ParamSpec> t;
    // This sets capacity only and saves regrowth. The row count comes from the append calls, so
    // tx::kNumParams has to be changed along with them.
    t.reserve(tx::kNumParams);
    appendGlobals(t);
    // Oscillators and filters are counted from 0 and envelopes and LFOs from 1, because the latter
    // put the number straight into their ids.
    for (int k = 0; k < tx::kNumOscillators; ++k)
        appendOscillator(t, k);
    appendSubAndNoise(t);
    for (int f = 0; f < tx::kNumFilters; ++f)
        appendFilter(t, f);
    for (int n = 1; n <= tx::kNumEnvelopes; ++n)
        appendEnvelope(t, n);
    for (int n = 1; n <= tx::kNumLfos; ++n)
        appendLfo(t, n);
    appendArpAndChord(t);
    appendEffects(t);
    // Has to stay last: a modulatable row appended after it would be missing from the destination
    // lists.
    appendModSlots(t);
    return t;
}

const std::vector<ParamSpec>& paramSpecs()
{
    // Initialised once, even with several threads calling. Nothing reached from buildParamSpecs
    // may call paramSpecs(), as re-entering a static during its own initialisation is undefined
    // behaviour.
    static const std::vector<ParamSpec> specs = buildParamSpecs();
    return specs;
}

std::unordered_map<std::string, int> buildParamIndexMap(const std::vector<ParamSpec>& specs)
{
    std::unordered_map<std::string, int> map;
    map.reserve(specs.size());
    // emplace keeps the first entry for a repeated id, so a later row with the same id could not
    // be found by name.
    for (size_t i = 0; i < specs.size(); ++i)
        map.emplace(specs[i].id, static_cast<int>(i));
    return map;
}

int paramIndex(const std::string& id)
{
    const auto& map = paramIndexMap();
    const auto it = map.find(id);
    // -1 marks an unknown id, so test the result before using it as a row number.
    return it == map.end() ? -1 : it->second;
}

std::vector<int> collectModDestinations()
{
    // The leading -1 stands for "none", which lets a destination choice index be used directly
    // here: index 1 is the first modulatable row, "osc_a_pos".
    std::vector<int> destinations { -1 };
    const auto& specs = paramSpecs();
    const int firstDestinationRow = tx::kModSlotBase + 1;
    // Without slot rows in the table there is no list to read, and the result is just the -1
    // entry.
    if (static_cast<int>(specs.size()) <= firstDestinationRow)
        return destinations;
    // The first slot's list serves for them all, since appendModSlots gives the slots identical
    // destinations. "none" is skipped because the vector already begins with its entry.
    for (const auto& choice : specs[static_cast<size_t>(firstDestinationRow)].choices)
        if (choice.id != "none")
            destinations.push_back(paramIndex(choice.id));
    return destinations;
}

const std::vector<int>& modDestinations()
{
    static const std::vector<int> destinations = collectModDestinations();
    return destinations;
}

// Runs in dependency order, though each call would also build what it needs. The id passed to
// paramIndex does not matter; even an unknown one would build the map.
void warmParamTables()
{
    (void) paramSpecs();
    (void) paramIndex("master");
    (void) modDestinations();
}

int fxIndex(const std::string& id)
{
    // Exact, case-sensitive match on the id, not the display name. The result is the rack
    // position, not the order of the parameter blocks.
    for (int i = 0; i < tx::kNumFx; ++i)
        if (id == kFxTable[i].id)
            return i;
    return -1;
}

// These three accessors index the table without a range check, so rackIndex must lie in
// 0..tx::kNumFx - 1. A -1 from fxIndex has to be caught beforehand.
const char* fxId(int rackIndex) { return kFxTable[rackIndex].id; }

const char* fxDisplayName(int rackIndex) { return kFxTable[rackIndex].displayName; }

// Counted from the first effect row, not from the start of the parameter table: rack position 3,
// the flanger, gives 53.
int fxParamOffset(int rackIndex) { return kFxTable[rackIndex].paramOffset; }
