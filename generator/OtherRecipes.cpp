/*
 * Builds the parameter sets for plucked, sustained and chordal sounds. Builders draw into locals
 * or a PluckArgs and then write a P; buildPluck and buildArp hand their draws to pluckRecipe,
 * while buildChord calls supersawRecipe and adds to its result. A later setter call overwrites
 * values of the same id, but modulation routes pile up, so a builder that extends a shared recipe
 * can replace an effect yet only append routes.
 */
#include "generator/detail/Recipes.h"

// Pluck, arp, stab, chord, pad, keys and bell, with the pluck recipe that "arp" and
// "pluckbass" share. Every draw sits in its own statement so the draw order stays the one
// that names a seed's sound.
namespace tx::gen
{
namespace
{
constexpr double kTwoThirds = 2.0 / 3.0;

// Draws mode, division, octaves and gate in that order. It runs only for some seeds, and for those
// the four draws shift everything drawn afterwards, down to the preset name.
void writeArpeggiator(Rand& rand, P& p)
{
    p.set("arp_on", 1);
    p.set("arp_mode", rand.chooseText({ "up", "updown", "up", "random", "order" }));
    p.set("arp_div", rand.chooseText({ "1_16", "1_16", "1_8", "1_16t" }));
    p.set("arp_octaves", rand.chooseInt({ 1, 2, 2, 3 }));
    p.set("arp_gate", rand.uniformBetween(0.35, 0.8));
}
} // namespace

// Draws nothing; the variation arrives through the args. Both envelopes have a sustain of 0, so
// what they drive dies away even while a note is held.
BuildResult pluckRecipe(const PluckArgs& a)
{
    P p;
    writeOscillator(p, 0, a.tableA, a.posA, 0, 0.75, a.unisonA, a.detuneA, 1, 1);
    // A null tableB means a single-oscillator sound: no osc_b id is written, and posB and octaveB
    // go unread.
    if (a.tableB != nullptr)
        writeOscillator(p, 1, a.tableB, a.posB, a.octaveB, 0.45, 1, 0.25, 1, 1);
    p.setFilter("svf_lp", a.cutoff, a.reso, 0, 0.5, 1);
    p.setEnvelope(1, 0.001, a.env1Decay, 0, a.env1Release, 0.7);
    p.setEnvelope(2, 0, a.env2Decay, 0, 0.1, 0.75);
    p.addModRoute("env2", "flt_cutoff", a.env2Amount);
    p.addModRoute("velocity", "flt_cutoff", 0.12);
    p.setMacro(1, "Snap", 0, { { "flt_cutoff", 0.25 } });
    p.setMacro(2, "Morph", 0, { { "osc_a_pos", 0.35 } });
    p.setMacro(3, "Body", 0, { { "flt_reso", 0.35 } });
    p.setDelay(0.22, "1_8d", 0.38, 4500, 1);
    p.setReverb(0.2, 2.2, 0.6, 8000, 10);
    return { p, a.category };
}

BuildResult buildPluck(Rand& rand, const Profile& profile)
{
    PluckArgs a{};
    a.env1Release = rand.uniformBetween(0.1, 0.4);
    a.env1Decay = rand.uniformBetween(0.3, 1.2);
    // octaveB and posB are drawn before tableB is known and are simply unused when it comes out
    // null, so the number of draws does not depend on the table.
    a.octaveB = rand.chooseInt({ 0, 1, -1 });
    a.posB = rand.chooseNumber({ 1, 0, kTwoThirds });
    a.tableB = rand.chooseText({ nullptr, "basic", "pulse" });
    a.detuneA = rand.uniformBetween(0.1, 0.35);
    a.unisonA = rand.chooseInt({ 1, 2, 3, 5 });
    a.reso = rand.uniformBetween(0.1, 0.45);
    a.env2Decay = rand.uniformBetween(0.08, 0.4);
    a.env2Amount = rand.uniformBetween(0.25, 0.5);
    a.cutoff = drawDarkCutoff(rand, profile, 300, 1500);
    a.posA = rand.uniformBetween(0.2, 1.0);
    a.tableA = rand.chooseText({ "basic", "pulse", "harmonic_sweep", "vowels" });
    a.category = "Pluck";
    return pluckRecipe(a);
}

BuildResult buildArp(Rand& rand, const Profile& profile)
{
    // The empty braces give posB and octaveB, which are not set below, a defined value; with a
    // null tableB pluckRecipe does not read them.
    PluckArgs a{};
    a.detuneA = rand.uniformBetween(0.1, 0.3);
    a.unisonA = rand.chooseInt({ 1, 2, 3 });
    a.reso = rand.uniformBetween(0.15, 0.55);
    a.env2Decay = rand.uniformBetween(0.05, 0.2);
    a.cutoff = drawDarkCutoff(rand, profile, 450, 1500);
    a.posA = rand.uniformBetween(0.3, 1.0);
    a.tableA = rand.chooseText({ "basic", "pulse", "sync" });
    a.env2Amount = 0.35;
    a.tableB = nullptr;
    a.env1Decay = 0.25;
    a.env1Release = 0.12;
    a.category = "Arp";

    BuildResult result = pluckRecipe(a);
    P& p = result.first;
    // Replaces the delay that pluckRecipe wrote, since set overwrites by id. p refers into result,
    // so the change is part of what is returned.
    p.setDelay(0.28, "1_16d", 0.45, 4000, 1);
    // This draw is made for every seed. At 0.59 the arpeggiator is written; at 0.6 it is not, and
    // then the arp ids are absent rather than set to off.
    const double arpChance = rand.uniform();
    if (arpChance < 0.6)
        writeArpeggiator(rand, p);
    return result;
}

BuildResult buildStab(Rand& rand, const Profile& profile)
{
    const double release = rand.uniformBetween(0.1, 0.5);
    const int octaveB = rand.chooseInt({ 1, 2, 0 });
    const double envDecay = rand.uniformBetween(0.06, 0.3);
    const double envAmount = rand.uniformBetween(0.25, 0.45);
    const double cutoff = drawDarkCutoff(rand, profile, 400, 1600);
    const double detune = rand.uniformBetween(0.1, 0.4);
    const int unison = rand.chooseInt({ 1, 2, 3, 5 });
    const double pos = rand.uniformBetween(0.2, 1.0);
    const char* table = rand.chooseText({ "basic", "pulse", "sync", "harmonic_sweep" });

    P p;
    writeOscillator(p, 0, table, pos, 0, 0.65, unison, detune, 1, 1);
    writeOscillator(p, 1, "basic", 1, octaveB, 0.3, 1, 0.25, 1, 1);
    p.setFilter("svf_lp", cutoff, 0.3, 0, 0.3, 1);
    p.setEnvelope(1, 0.001, 0.35, 0, release, 0.7);
    // With a sustain of 0 the cutoff lift of envAmount falls away over envDecay, so it does not
    // last through a held chord.
    p.setEnvelope(2, 0, envDecay, 0, 0.1, 0.6);
    p.addModRoute("env2", "flt_cutoff", envAmount);
    p.addStandardMacros(0.3, "osc_a_pos", 0.4);
    p.setDelay(0.16, "1_8", 0.3, 5000, 1);
    p.setReverb(0.2, 1.6, 0.55, 8000, 10);
    return { p, "Stab" };
}

BuildResult buildChord(Rand& rand, const Profile& profile)
{
    const double levelSwell = rand.uniformBetween(0.3, 0.6);
    const double pos = rand.uniformBetween(0.4, 1.0);
    const char* table = rand.chooseText({ "basic", "harmonic_sweep", "pulse" });
    const double cutoff = drawDarkCutoff(rand, profile, 3000, 10000);
    const double detune = rand.uniformBetween(0.2, 0.45);
    // With lushness 0.5 the upper bound is 9 + 3 = 12, and the cast cuts a draw of 11.9 to 11.
    const int unison = static_cast<int>(rand.uniformBetween(5, 9 + 6 * profile.lushness));

    // Unison, detune, cutoff, table and position are drawn; attack 0.01, release 0.5, octave 1,
    // level 0.4 and resonance 0.15 are fixed for chords. The order must match the fields of
    // SupersawArgs.
    BuildResult result = supersawRecipe({ unison, detune, cutoff, 0.01, 0.5, 1, 0.4, 0.15, table, pos, "Chord" });
    P& p = result.first;
    // Passing a division turns sync on and stores the quarter note beside the rate of 2.
    p.setLfo(1, "saw_up", 2, 0, "1_4");
    p.addModRoute("lfo1", "osc_a_level", levelSwell);
    // Oscillator B swells by 0.8 of the amount for A: 0.5 gives 0.4. supersawRecipe has already
    // added five routes, so these two come sixth and seventh.
    p.addModRoute("lfo1", "osc_b_level", 0.8 * levelSwell);
    p.setCompressor(0.5, 0.5);
    return result;
}

BuildResult buildPad(Rand& rand, const Profile& profile)
{
    const int octaveB = rand.chooseInt({ 0, 0, -1, 1 });
    const double detune = rand.uniformBetween(0.15, 0.4);
    // At lushness 0.5 the range is 4 to 9 voices before the cast drops the fraction.
    const int unison = static_cast<int>(rand.uniformBetween(4, 6 + 6 * profile.lushness));
    const double lfoRate = rand.uniformBetween(0.04, 0.4);
    const double cutoff = drawDarkCutoff(rand, profile, 900, 4000);
    const double release = rand.uniformBetween(1.5, 5.0);
    const double attack = rand.uniformBetween(0.3, 2.5);
    const double posB = rand.uniformBetween(0.1, 0.9);
    const char* tableB = rand.chooseText({ "harmonic_sweep", "vowels", "basic" });
    const double posA = rand.uniformBetween(0, 0.8);
    const char* tableA = rand.chooseText({ "basic", "pulse", "vowels", "sync" });

    P p;
    writeOscillator(p, 0, tableA, posA, 0, 0.55, unison, detune, 1, 1);
    writeOscillator(p, 1, tableB, posB, octaveB, 0.45, 4, 0.7 * detune, 1, 1);
    p.setFilter("svf_lp", cutoff, 0.15, 0, 0.3, 1);
    p.setEnvelope(1, attack, 1.5, 0.9, release, 0.4);
    // Envelope 2 rises half as long again as envelope 1: with an attack of 2 the filter goes on
    // opening until 3. Both share the drawn release.
    p.setEnvelope(2, 1.5 * attack, 2, 0.5, release, 0.6);
    p.setLfo(1, "sine", lfoRate, 0, nullptr);
    // The factor 0.63 keeps the two LFOs from moving in step: a first rate of 0.1 gives 0.063 for
    // the second.
    p.setLfo(2, "triangle", 0.63 * lfoRate, 0, nullptr);
    p.addModRoute("lfo1", "osc_b_pos", 0.25);
    p.addModRoute("lfo2", "flt_cutoff", 0.06);
    p.addModRoute("env2", "flt_cutoff", 0.12);
    p.setMacro(1, "Bright", 0, { { "flt_cutoff", 0.3 } });
    p.setMacro(2, "Motion", 0, { { "osc_a_pos", 0.3 } });
    p.setMacro(3, "Width", 0, { { "osc_a_detune", 0.35 }, { "osc_b_detune", 0.35 } });
    // Naming macro 4 here makes addAutoMacros return at once, so no Space macro is added; this
    // knob already carries the reverb mix.
    p.setMacro(4, "Air", 0, { { "osc_b_level", 0.3 }, { "rev_mix", 0.25 } });
    p.setChorus(0.35, 0.6, 0.35);
    p.setReverb(0.4, 5.0, 0.85, 7000, 25);
    return { p, "Pad" };
}

BuildResult buildKeys(Rand& rand, const Profile& profile)
{
    const double sustain = rand.uniformBetween(0.1, 0.4);
    const double levelB = rand.uniformBetween(0.1, 0.4);
    const double pos = rand.uniformBetween(0.1, 0.4);
    const double decay = rand.uniformBetween(0.8, 2.2);
    const double cutoff = drawDarkCutoff(rand, profile, 1000, 3000);

    P p;
    writeOscillator(p, 0, "basic", pos, 0, 0.7, 1, 0.25, 1, 0);
    writeOscillator(p, 1, "basic", 0, 1, levelB, 1, 0.25, 1, 0);
    p.setFilter("svf_lp", cutoff, 0.1, 0, 0.5, 1);
    p.setEnvelope(1, 0.002, decay, sustain, 0.35, 0.7);
    p.setEnvelope(2, 0, 0.3, 0, 0.2, 0.6);
    p.addModRoute("velocity", "flt_cutoff", 0.25);
    p.addModRoute("env2", "flt_cutoff", 0.1);
    p.setLfo(1, "sine", 4.5, 0, nullptr);
    p.addModRoute("modwheel", "osc_a_fine", 0.04);
    p.setMacro(1, "Tine", 0, { { "osc_b_level", 0.35 } });
    p.setMacro(2, "Bright", 0, { { "flt_cutoff", 0.25 } });
    p.setPhaser(0.25, 0.5, 0.35, 0.3);
    p.setChorus(0.25, 0.4, 0.6);
    // Reverb is on but no delay is set, so if later steps leave that alone, macro 4 becomes Space
    // with the reverb route only.
    p.setReverb(0.2, 2.0, 0.6, 8000, 10);
    return { p, "Keys" };
}

BuildResult buildBell(Rand& rand, const Profile& profile)
{
    const double semiB = rand.chooseNumber({ 0, 7, 12, 5, -5 });
    const double posB = rand.uniformBetween(0, 0.6);
    const char* tableB = rand.chooseText({ "basic", "harmonic_sweep", "sync" });
    const double cutoff = drawDarkCutoff(rand, profile, 5000, 12000);
    const double decay = rand.uniformBetween(0.4, 2.5);
    const int octaveB = rand.chooseInt({ 1, 2 });
    const double posA = rand.uniformBetween(0, 0.5);

    P p;
    writeOscillator(p, 0, "harmonic_sweep", posA, 0, 0.6, 1, 0.25, 1, 1);
    // semiB adds to the octave: octave 1 with -5 lands 7 semitones above oscillator A, and octave
    // 2 with 12 lands 36 above.
    writeOscillator(p, 1, tableB, posB, octaveB, 0.4, 1, 0.25, 1, 1, semiB);
    p.setFilter("svf_lp", cutoff, 0.1, 0, 0.4, 1);
    // The release follows the drawn decay, 2.0 giving 1.4, so a long bell also rings on longer
    // after the key is let go.
    p.setEnvelope(1, 0.001, decay, 0, 0.7 * decay, 0.75);
    p.setEnvelope(2, 0, 0.3, 0, 0.2, 0.6);
    p.addModRoute("env2", "osc_a_pos", 0.2);
    p.addModRoute("velocity", "osc_b_level", 0.2);
    p.setMacro(1, "Shimmer", 0, { { "osc_b_level", 0.3 } });
    p.setMacro(2, "Tone", 0, { { "osc_a_pos", 0.35 } });
    p.setDelay(0.25, "1_8d", 0.4, 6000, 1);
    p.setReverb(0.3, 3.0, 0.75, 8000, 10);
    return { p, "Bell" };
}
} // namespace tx::gen
