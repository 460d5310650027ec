/*
 * Builds the parameter sets for lead sounds. Each builder first draws its random values into
 * locals, then writes oscillators, filter, envelopes, modulation, macros and effects into a P and
 * returns it with its category. Profile values such as lushness and grit widen some of the ranges.
 * Routes take modulation slots in the order they are added, macro routes included, so moving an
 * addModRoute or macro call changes the slot numbers.
 */
#include "generator/detail/Recipes.h"

#include <algorithm>

// The six lead sound types and the supersaw recipe that "chord" shares. Every draw sits in
// its own statement so the draw order stays the one that names a seed's sound.
namespace tx::gen
{
namespace
{
constexpr double kTwoThirds = 2.0 / 3.0;
} // namespace

// Draws nothing itself: the varying values come in through the args, so the caller alone decides
// the draw order. It asks for five modulation slots, two for the routes here and three for the
// standard macros, before a caller adds its own.
BuildResult supersawRecipe(const SupersawArgs& a)
{
    P p;
    writeOscillator(p, 0, a.table, a.pos, 0, 0.6, a.unison, a.detune, 1, 1);
    // Oscillator B gets half the voices of A, rounded down but at least one: 7 gives 3, while 1
    // gives 0, which max lifts to 1.
    writeOscillator(p, 1, "basic", kTwoThirds, a.octaveB, a.levelB, std::max(1, a.unison / 2),
                    0.8 * a.detune, 1, 1);
    p.setFilter("svf_lp", a.cutoff, a.reso, 0, 0.2, 1);
    p.setEnvelope(1, a.attack, 0.6, 0.85, a.release, 0.6);
    p.setEnvelope(2, 0, 0.4, 0.3, 0.3, 0.6);
    p.addModRoute("env2", "flt_cutoff", 0.12);
    p.addModRoute("velocity", "flt_cutoff", 0.1);
    p.addStandardMacros(0.25, "osc_b_level", 0.4);
    p.setChorus(0.25, 0.4, 0.6);
    p.setDelay(0.15, "1_8d", 0.3, 5000, 1);
    p.setReverb(0.2, 2.8, 0.7, 8000, 10);
    return { p, a.category };
}

BuildResult buildSupersaw(Rand& rand, const Profile& profile)
{
    const double pos = rand.uniformBetween(0.5, 1.0);
    // basic fills two of the four entries, so removing the repeat would change which table a seed
    // picks.
    const char* table = rand.chooseText({ "basic", "basic", "harmonic_sweep", "pulse" });
    const double reso = rand.uniformBetween(0.05, 0.3);
    const double levelB = rand.uniformBetween(0.2, 0.5);
    const int octaveB = rand.chooseInt({ 0, 1, 1, -1 });
    const double release = rand.uniformBetween(0.2, 0.9);
    const double attack = rand.uniformBetween(0.002, 0.04);
    const double cutoff = drawDarkCutoff(rand, profile, 4000, 14000);
    // Lushness raises only the upper bound: at 0.4 the range is 0.2 to 0.4.
    const double detune = rand.uniformBetween(0.2, 0.3 + 0.25 * profile.lushness);
    // The cast drops the fraction: with lushness 0.5 the upper bound is 12.5, and a draw of 12.4
    // gives 12 voices.
    const int unison = static_cast<int>(rand.uniformBetween(5, 9 + 7 * profile.lushness));

    // The values are matched to the fields of SupersawArgs by position, and two swapped doubles
    // would still compile.
    return supersawRecipe({ unison, detune, cutoff, attack, release, octaveB, levelB, reso, table, pos, "Lead" });
}

BuildResult buildMonolead(Rand& rand, const Profile& profile)
{
    // Grit raises only the upper bound: 0.6 gives a range of 0 to 0.6.
    const double drive = rand.uniformBetween(0, 0.3 + 0.5 * profile.grit);
    const char* filterType = rand.chooseText({ "ladder_lp24", "ladder_lp12", "svf_lp" });
    const double detune = rand.uniformBetween(0.05, 0.25);
    const int unison = rand.chooseInt({ 1, 2, 3 });
    const double vibrato = rand.uniformBetween(0, 0.06);
    const double reso = rand.uniformBetween(0.1, 0.5);
    const double cutoff = drawDarkCutoff(rand, profile, 1500, 7000);
    const double pos = rand.uniformBetween(0.2, 0.9);
    const char* table = rand.chooseText({ "basic", "pulse", "sync" });

    P p;
    writeOscillator(p, 0, table, pos, 0, 0.7, unison, detune, 1, 1);
    writeOscillator(p, 1, "basic", 1, -1, 0.35, 1, 0.25, 1, 1);
    p.setFilter(filterType, cutoff, reso, drive, 0.4, 1);
    p.setEnvelope(1, 0.003, 0.8, 0.85, 0.15, 0.6);
    p.setEnvelope(2, 0, 0.25, 0, 0.1, 0.6);
    p.addModRoute("env2", "flt_cutoff", 0.15);
    p.setVoiceMode("legato", 0.07);
    p.setLfo(1, "sine", 5.2, 0, nullptr);
    p.addModRoute("modwheel", "osc_a_fine", 0.08);
    // The route takes a slot even when vibrato is so small that it rounds to 0, so the slot
    // numbers of the macros below do not depend on the draw.
    p.addModRoute("lfo1", "osc_a_fine", vibrato);
    p.addStandardMacros(0.3, "osc_a_pos", 0.4);
    p.setDelay(0.2, "1_8d", 0.35, 5000, 1);
    p.setReverb(0.15, 1.8, 0.6, 8000, 10);
    return { p, "Lead" };
}

// The profile is ignored, so the genre does not bend any range here, and the cutoff is drawn
// directly instead of through drawDarkCutoff.
BuildResult buildScreech(Rand& rand, const Profile&)
{
    const double reso = rand.uniformBetween(0.2, 0.5);
    const double cutoff = rand.uniformBetween(3000, 8000);
    const double drive = rand.uniformBetween(0.4, 0.85);
    const double detune = rand.uniformBetween(0.25, 0.6);
    const int unison = rand.chooseInt({ 3, 5, 7 });
    const double pos = rand.uniformBetween(0.3, 0.9);
    const char* table = rand.chooseText({ "sync", "pulse", "basic" });

    P p;
    writeOscillator(p, 0, table, pos, 0, 0.65, unison, detune, 1, 1);
    writeOscillator(p, 1, "basic", kTwoThirds, -1, 0.4, 3, detune, 1, 1);
    p.setFilter("ladder_lp12", cutoff, reso, drive, 0.3, 1);
    p.setEnvelope(1, 0.002, 1, 1, 0.2, 0.6);
    p.setEnvelope(2, 0, 0.3, 0.2, 0.2, 0.6);
    p.addModRoute("env2", "osc_a_pos", 0.25);
    p.setLfo(1, "sine", 5.8, 0, nullptr);
    p.addModRoute("lfo1", "osc_a_fine", 0.04);
    p.setMacro(1, "Scream", 0, { { "osc_a_pos", 0.35 }, { "flt_drive", 0.3 } });
    p.setMacro(2, "Bright", 0, { { "flt_cutoff", 0.25 } });
    p.setMacro(3, "Width", 0, { { "osc_a_detune", 0.35 } });
    // The reverb is switched on as well, so addAutoMacros will choose Space over Dirt for macro 4
    // unless a later step changes the switches or names that macro.
    p.setDistortion("hard", 0.35, 0.6, 12000);
    p.setCompressor(0.4, 0.4);
    p.setReverb(0.18, 2.0, 0.6, 8000, 10);
    return { p, "Lead" };
}

BuildResult buildHoover(Rand& rand, const Profile& profile)
{
    const int oct = rand.chooseInt({ 0, -1 });
    const double cutoff = drawDarkCutoff(rand, profile, 2500, 6000);
    const double bendDepth = rand.uniformBetween(0.05, 0.25);
    const double detune = rand.uniformBetween(0.45, 0.85);
    const int unison = rand.chooseInt({ 5, 7, 9 });

    P p;
    writeOscillator(p, 0, "pulse", 0.45, oct, 0.6, unison, detune, 1, 1);
    // Oscillator B stays one octave below A, at -1 or -2, with 0.7 of its detune: 0.6 becomes
    // 0.42.
    writeOscillator(p, 1, "basic", kTwoThirds, oct - 1, 0.45, 3, 0.7 * detune, 1, 1);
    p.setFilter("svf_lp", cutoff, 0.2, 0.3, 0, 1);
    p.setEnvelope(1, 0.04, 1, 1, 0.4, 0.6);
    p.setEnvelope(2, 0, 0.35, 0, 0.2, 0.6);
    // Envelope 2 has no attack and decays to a sustain of 0, so the negative amount pulls the
    // pitch down at the start and then lets it return. Both oscillators get the same amount, which
    // keeps the interval between them.
    p.addModRoute("env2", "osc_a_semi", -bendDepth);
    p.addModRoute("env2", "osc_b_semi", -bendDepth);
    p.setLfo(1, "sine", 5.5, 0, nullptr);
    p.addModRoute("lfo1", "osc_a_pos", 0.15);
    p.addStandardMacros(0.25, "osc_a_pos", 0.4);
    p.setChorus(0.4, 0.6, 0.6);
    p.setDistortion("tube", 0.3, 0.5, 12000);
    p.setReverb(0.15, 2.0, 0.6, 8000, 10);
    return { p, "Lead" };
}

BuildResult buildVocal(Rand& rand, const Profile& profile)
{
    const char* lfoShape = rand.chooseText({ "triangle", "sine", "square", "sample_hold" });
    const double lfoAmount = rand.uniformBetween(0.1, 0.5);
    const double cutoff = drawDarkCutoff(rand, profile, 3000, 9000);
    const int unison = rand.chooseInt({ 1, 2, 3 });
    const double pos = rand.uniformBetween(0, 0.9);
    const double lfoRate = rand.uniformBetween(1, 10);

    P p;
    writeOscillator(p, 0, "vowels", pos, 0, 0.7, unison, 0.15, 1, 1);
    writeOscillator(p, 1, "basic", 0, -1, 0.3, 1, 0.25, 1, 1);
    p.setFilter("svf_lp", cutoff, 0.2, 0, 0, 1);
    p.setEnvelope(1, 0.01, 0.5, 0.8, 0.25, 0.6);
    // The null division leaves the LFO unsynced, so no note length is stored beside the drawn
    // rate.
    p.setLfo(1, lfoShape, lfoRate, 1, nullptr);
    p.addModRoute("lfo1", "osc_a_pos", lfoAmount);
    p.addModRoute("env1", "osc_a_pos", 0.2);
    // The LFO, envelope 1 and this macro all address the position of oscillator A, on top of its
    // drawn base value. Macro 3 gets no name here, and addAutoMacros will not supply one, as it
    // fills only macro 4.
    p.setMacro(1, "Vowel", 0, { { "osc_a_pos", 0.6 } });
    p.setMacro(2, "Bright", 0, { { "flt_cutoff", 0.25 } });
    p.setDelay(0.2, "1_8d", 0.35, 5000, 1);
    p.setReverb(0.2, 2.0, 0.6, 8000, 10);
    return { p, "Lead" };
}

BuildResult buildBrass(Rand& rand, const Profile& profile)
{
    const double envAmount = rand.uniformBetween(0.2, 0.4);
    const double envAttack = rand.uniformBetween(0.02, 0.25);
    // The base cutoff lies low because envelope 2 opens the filter from there by envAmount; its
    // drawn attack sets how slowly the brightness rises.
    const double cutoff = drawDarkCutoff(rand, profile, 500, 1500);
    const double detune = rand.uniformBetween(0.15, 0.4);
    const int unison = rand.chooseInt({ 3, 5, 7 });

    P p;
    writeOscillator(p, 0, "basic", kTwoThirds, 0, 0.65, unison, detune, 1, 1);
    writeOscillator(p, 1, "pulse", 0.3, -1, 0.35, 1, 0.25, 1, 1);
    p.setFilter("svf_lp", cutoff, 0.2, 0, 0.4, 1);
    p.setEnvelope(1, 0.03, 0.8, 0.8, 0.3, 0.6);
    p.setEnvelope(2, envAttack, 0.5, 0.4, 0.3, 0.6);
    p.addModRoute("env2", "flt_cutoff", envAmount);
    p.addModRoute("velocity", "flt_cutoff", 0.1);
    p.addStandardMacros(0.3, "osc_a_pos", 0.4);
    p.setChorus(0.3, 0.5, 0.6);
    p.setReverb(0.2, 2.2, 0.6, 8000, 10);
    return { p, "Lead" };
}
} // namespace tx::gen
