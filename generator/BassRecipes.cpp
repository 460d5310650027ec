/*
 * Builds the bass patches: each builder takes its random draws, writes them together with fixed
 * values into a P, and returns that patch with the category "Bass". Where the profile is used,
 * grit raises the top of the drive range, and drawDarkCutoff gets the whole profile when it picks
 * a cutoff. Changing a fixed number alters one sound type only, while adding, removing or moving a
 * draw changes what the later draws yield for the same seed.
 */
#include "generator/detail/Recipes.h"

// The nine bass sound types. Every draw sits in its own statement: the order of the draws
// decides which sound a seed names, so none may hide inside an argument list.
namespace tx::gen
{
namespace
{
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kBassTempo = 140.0;   // tempo at which synced bass LFOs pick their division

// At 140 beats a minute one cycle per beat is 2.33 Hz, so 1.2, 2.3, 4.7 and 9.3 lie close to a
// half, one, two and four cycles a beat, and 3.1 to one cycle every three quarters of a beat. The
// call counts as a draw, so its place among a builder's draws matters.
double chooseWobbleRate(Rand& rand)
{
    return rand.chooseNumber({ 1.2, 2.3, 4.7, 9.3, 3.1 });
}
} // namespace

// One oscillator an octave down, with envelope 1 sustaining at full level, so the note holds until
// it is released.
BuildResult buildSub(Rand& rand, const Profile& profile)
{
    const double cutoff = drawDarkCutoff(rand, profile, 500, 1200);
    const double release = rand.uniformBetween(0.04, 0.15);
    // Grit 0 draws from 0.05 to 0.25 and grit 1 from 0.05 to 0.85: the lower end stays put.
    const double drive = rand.uniformBetween(0.05, 0.25 + 0.6 * profile.grit);
    // The repeated 0 takes two of the four slots, which favours the first shape of the table.
    const double pos = rand.chooseNumber({ 0, 0, 0.1, 0.2 });

    P p;
    writeOscillator(p, 0, "basic", pos, -1, 0.9, 1, 0.25, 1, 0);
    p.setFilter("ladder_lp24", cutoff, 0.05, drive, 0.3, 1);
    p.setEnvelope(1, 0.002, 1, 1, release, 0.6);
    p.setMacro(1, "Grit", 0, { { "flt_drive", 0.6 }, { "osc_a_pos", 0.33 } });
    p.setMacro(2, "Tone", 0, { { "flt_cutoff", 0.3 } });
    p.setEq(2);

    // This roll comes after the patch is written, and glide is drawn only when the roll wins, so a
    // legato sub uses one draw more than the others.
    const double legatoChance = rand.uniform();
    if (legatoChance < 0.5)
    {
        const double glide = rand.uniformBetween(0, 0.05);
        p.setVoiceMode("legato", glide);
    }
    return { p, "Bass" };
}

// The cutoff is fixed at 1400 here, so the profile reaches this sound only through grit in the
// drive range.
BuildResult build808(Rand& rand, const Profile& profile)
{
    const double pos = rand.chooseNumber({ 0, 0, 0.1, 0.2 });
    const double drive = rand.uniformBetween(0.15, 0.4 + 0.5 * profile.grit);
    const double pitchDrop = rand.uniformBetween(0.03, 0.15);
    const double decay = rand.uniformBetween(0.4, 2.5);

    P p;
    writeOscillator(p, 0, "basic", pos, -1, 0.9, 1, 0.25, 1, 0);
    p.setFilter("ladder_lp24", 1400, 0, drive, 0.2, 1);
    // Sustain is 0, so even a held note dies away over the drawn decay of 0.4 to 2.5 seconds.
    p.setEnvelope(1, 0.001, decay, 0, 0.3, 0.4);
    p.setEnvelope(2, 0, 0.12, 0, 0.05, 0.6);
    // Envelope 2 starts at its peak and falls to 0 with a decay of 0.12, so the pitch begins
    // raised by the route and settles on the played note.
    p.addModRoute("env2", "osc_a_semi", pitchDrop);
    p.setVoiceMode("mono", 0.06);
    p.setMacro(1, "Drive", 0, { { "flt_drive", 0.6 } });
    p.setMacro(3, "Tone", 0, { { "osc_a_pos", 0.33 }, { "flt_cutoff", 0.2 } });
    p.setDistortion("soft", 0.25, 0.6, 12000);
    return { p, "Bass" };
}

// The movement comes from detuned voices on two oscillators, with a slow LFO on top; the one
// detune draw feeds both.
BuildResult buildReese(Rand& rand, const Profile& profile)
{
    const double pos = rand.uniformBetween(0.3, 0.9);
    const char* table = rand.chooseText({ "basic", "basic", "pulse", "sync" });
    const double reso = rand.uniformBetween(0.05, 0.45);
    const double drive = rand.uniformBetween(0.2, 0.4 + 0.5 * profile.grit);
    const double lfoRate = rand.uniformBetween(0.08, 1.2);
    const double detune = rand.uniformBetween(0.15, 0.6);
    const double cutoff = drawDarkCutoff(rand, profile, 400, 1600);

    P p;
    writeOscillator(p, 0, table, pos, 0, 0.7, 4, detune, 0.6, 1);
    // Oscillator B takes 0.6 of A's detune (0.5 gives 0.3), so the lower layer always spreads less
    // than the upper one.
    writeOscillator(p, 1, "basic", kTwoThirds, -1, 0.6, 2, 0.6 * detune, 0, 1);
    p.setFilter("ladder_lp24", cutoff, reso, drive, 0.4, 1);
    p.setEnvelope(1, 0.003, 1, 1, 0.12, 0.6);
    // No division is passed, so this LFO runs free at its drawn rate. It drives both cutoff and
    // detune below, and the two therefore drift together.
    p.setLfo(1, "sine", lfoRate, 0, nullptr);
    p.setVoiceMode("legato", 0.03);
    p.addModRoute("lfo1", "flt_cutoff", 0.08);
    p.addModRoute("lfo1", "osc_a_detune", 0.12);
    p.addStandardMacros(0.3, "osc_a_pos", 0.4);
    p.setDistortion("tube", 0.3, 0.6, 12000);
    p.setChorus(0.2, 0.3, 0.6);
    p.setCompressor(0.35, 0.4);
    return { p, "Bass" };
}

// One synced LFO moves cutoff and table position together, while oscillator B stays an octave
// lower on a fixed position and keeps the low end steady.
BuildResult buildWobble(Rand& rand, const Profile& profile)
{
    const char* filterType = rand.chooseText({ "ladder_lp24", "ladder_lp24", "svf_lp", "svf_bp" });
    const double drive = rand.uniformBetween(0.3, 0.5 + 0.45 * profile.grit);
    const double reso = rand.uniformBetween(0.2, 0.6);
    const double wobbleDepth = rand.uniformBetween(0.25, 0.5);
    const double cutoff = drawDarkCutoff(rand, profile, 300, 1200);
    const char* lfoShape = rand.chooseText({ "sine", "triangle", "square", "saw_down", "saw_up" });
    const double pos = rand.uniformBetween(0.2, 0.9);
    const char* table = rand.chooseText({ "basic", "sync", "pulse", "harmonic_sweep" });
    const double lfoRate = chooseWobbleRate(rand);

    P p;
    writeOscillator(p, 0, table, pos, 0, 0.8, 3, 0.15, 0.5, 1);
    writeOscillator(p, 1, "basic", 0, -1, 0.55, 1, 0.25, 1, 0);
    p.setFilter(filterType, cutoff, reso, drive, 0.3, 1);
    p.setEnvelope(1, 0.003, 1, 1, 0.1, 0.6);
    // The drawn rate is stored along with the division nearest to it at kBassTempo, so both
    // describe about the same speed; change one and the other must follow.
    p.setLfo(1, lfoShape, lfoRate, 1, nearestDivision(lfoRate, kBassTempo));
    p.addModRoute("lfo1", "flt_cutoff", wobbleDepth);
    p.addModRoute("lfo1", "osc_a_pos", 0.25);
    p.setVoiceMode("mono", 0.02);
    p.setMacro(1, "Depth", 0, { { "flt_cutoff", 0.25 } });
    p.setMacro(2, "Morph", 0, { { "osc_a_pos", 0.5 } });
    p.setMacro(3, "Growl", 0, { { "flt_drive", 0.5 }, { "flt_reso", 0.3 } });
    p.setDistortion("tube", 0.35, 0.7, 12000);
    p.setCompressor(0.55, 0.55);
    // Acts on the drive that setDistortion gave the patch above.
    p.setMacro(4, "Dirt", 0, { { "dist_drive", 0.4 } });
    return { p, "Bass" };
}

// Two LFOs work on different targets: the first sweeps oscillator A's position and the cutoff, the
// second steps oscillator B's position.
BuildResult buildGrowl(Rand& rand, const Profile& profile)
{
    const char* tableB = rand.chooseText({ "sync", "basic", "pulse" });
    const double drive = rand.uniformBetween(0.3, 0.5 + 0.4 * profile.grit);
    const double pos = rand.uniformBetween(0, 0.8);
    const double cutoff = drawDarkCutoff(rand, profile, 600, 2000);
    const char* filterType = rand.chooseText({ "svf_notch", "svf_bp", "svf_lp", "ladder_lp24", "formant" });
    const char* lfoShape = rand.chooseText({ "triangle", "sine", "sample_hold", "saw_up", "square" });
    const double lfoRate = chooseWobbleRate(rand);
    const char* tableA = rand.chooseText({ "vowels", "sync", "harmonic_sweep" });

    P p;
    writeOscillator(p, 0, tableA, pos, 0, 0.8, 2, 0.12, 0.4, 1);
    writeOscillator(p, 1, tableB, 0.5, -1, 0.55, 1, 0.25, 1, 1);
    p.setFilter(filterType, cutoff, 0.6, drive, 0.3, 1);
    p.setEnvelope(1, 0.002, 1, 1, 0.09, 0.6);
    p.setLfo(1, lfoShape, lfoRate, 1, nearestDivision(lfoRate, kBassTempo));
    // Twice the first rate, so 4.7 becomes 9.4. The division is looked up from the doubled rate as
    // well, since reusing the first LFO's division would lose the ratio.
    p.setLfo(2, "sample_hold", 2 * lfoRate, 1, nearestDivision(2 * lfoRate, kBassTempo));
    p.setVoiceMode("mono", 0.02);
    p.addModRoute("lfo1", "osc_a_pos", 0.6);
    p.addModRoute("lfo1", "flt_cutoff", 0.3);
    p.addModRoute("lfo2", "osc_b_pos", 0.4);
    p.setMacro(1, "Talk", 0, { { "osc_a_pos", 0.4 } });
    p.setMacro(2, "Filth", 0, { { "flt_drive", 0.45 } });
    p.setMacro(3, "Formant", 0, { { "flt_cutoff", 0.25 } });
    p.setDistortion("fold", 0.3, 0.5, 12000);
    p.setCompressor(0.6, 0.6);
    p.setMacro(4, "Dirt", 0, { { "dist_drive", 0.45 } });
    return { p, "Bass" };
}

// The squelch comes from a low cutoff, high resonance and a short envelope 2 on the filter;
// velocity opens the filter further.
BuildResult buildAcid(Rand& rand, const Profile& profile)
{
    // The lower octave takes two of the three slots, as does the two-thirds position in the next
    // draw.
    const int oct = rand.chooseInt({ -1, -1, 0 });
    const double pos = rand.chooseNumber({ kTwoThirds, kTwoThirds, 1 });
    const double cutoff = drawDarkCutoff(rand, profile, 200, 600);
    const double envAmount = rand.uniformBetween(0.3, 0.55);
    const double envDecay = rand.uniformBetween(0.08, 0.35);
    const double drive = rand.uniformBetween(0.2, 0.5 + 0.45 * profile.grit);
    const double reso = rand.uniformBetween(0.55, 0.92);

    P p;
    writeOscillator(p, 0, "basic", pos, oct, 0.8, 1, 0.25, 1, 0);
    p.setFilter("ladder_lp24", cutoff, reso, drive, 0.4, 1);
    p.setEnvelope(1, 0.001, 0.4, 0.6, 0.06, 0.6);
    p.setEnvelope(2, 0, envDecay, 0, 0.08, 0.7);
    // Envelope 2 has no attack and no sustain, so the filter opens at the start of a note and
    // falls back to the drawn cutoff, which is the floor of the sweep rather than its top.
    p.addModRoute("env2", "flt_cutoff", envAmount);
    p.addModRoute("velocity", "flt_cutoff", 0.15);
    p.setVoiceMode("legato", 0.06);
    p.setMacro(1, "Cutoff", 0, { { "flt_cutoff", 0.4 } });
    p.setMacro(2, "Squelch", 0, { { "flt_reso", 0.15 }, { "flt_drive", 0.3 } });
    p.setMacro(3, "Saw/Sq", 0, { { "osc_a_pos", 0.33 } });
    p.setDistortion("soft", 0.35, 0.8, 12000);
    p.setDelay(0.14, "1_16d", 0.4, 3500, 1);
    p.setMacro(4, "Dirt", 0, { { "dist_drive", 0.45 } });
    return { p, "Bass" };
}

// Two single-voice oscillators stand in for drawbars, and the first macro raises the level of the
// upper one.
BuildResult buildOrgan(Rand& rand, const Profile& profile)
{
    const double cutoff = drawDarkCutoff(rand, profile, 2500, 7000);
    // A draw near 0 gives a short percussive note that dies within the decay; near 0.3 a quiet
    // tone remains while the key is held.
    const double sustain = rand.uniformBetween(0, 0.3);
    const double decay = rand.uniformBetween(0.15, 0.5);
    const double levelB = rand.uniformBetween(0.2, 0.5);
    const int octaveBPlusOne = rand.chooseInt({ 1, 2 });

    P p;
    writeOscillator(p, 0, "basic", 0, -1, 0.8, 1, 0.25, 1, 0);
    // The draw of 1 or 2 becomes octave 0 or 1, which is one or two octaves above oscillator A at
    // -1.
    writeOscillator(p, 1, "basic", 1, octaveBPlusOne - 1, levelB, 1, 0.25, 1, 0);
    p.setFilter("svf_lp", cutoff, 0.1, 0, 0.4, 1);
    p.setEnvelope(1, 0.001, decay, sustain, 0.08, 0.6);
    p.setMacro(1, "Drawbar", 0, { { "osc_b_level", 0.35 } });
    p.setMacro(2, "Bright", 0, { { "flt_cutoff", 0.25 } });
    p.setReverb(0.1, 1.2, 0.4, 8000, 10);
    return { p, "Bass" };
}

// The profile is not read, so the cutoff is a plain uniform draw and the genre has no say in this
// recipe.
BuildResult buildLogdrum(Rand& rand, const Profile&)
{
    const double reso = rand.uniformBetween(0.25, 0.55);
    const double cutoff = rand.uniformBetween(500, 1400);
    const double decay = rand.uniformBetween(0.2, 0.7);
    const double pitchDrop = rand.uniformBetween(0.15, 0.32);

    P p;
    writeOscillator(p, 0, "basic", 0.2, -1, 0.85, 1, 0.25, 1, 0);
    writeOscillator(p, 1, "harmonic_sweep", 0.25, 0, 0.35, 1, 0.25, 1, 0);
    p.setFilter("ladder_lp24", cutoff, reso, 0.3, 0.5, 1);
    p.setEnvelope(1, 0.001, decay, 0, 0.15, 0.55);
    p.setEnvelope(2, 0, 0.06, 0, 0.05, 0.8);
    p.addModRoute("env2", "osc_a_semi", pitchDrop);
    // Both oscillators get the same amount, so the interval between them holds while the pitch
    // falls. With a decay of 0.06 the fall takes half as long as in build808.
    p.addModRoute("env2", "osc_b_semi", pitchDrop);
    p.addModRoute("env2", "flt_cutoff", 0.2);
    p.setMacro(1, "Knock", 0, { { "flt_cutoff", 0.25 }, { "flt_reso", 0.2 } });
    p.setMacro(2, "Woody", 0, { { "osc_b_level", 0.4 } });
    p.setMacro(3, "Grit", 0, { { "flt_drive", 0.5 } });
    p.setDistortion("tube", 0.3, 0.5, 12000);
    p.setReverb(0.08, 0.9, 0.35, 8000, 10);
    return { p, "Bass" };
}

// Hands its draws to pluckRecipe, which makes the patch; the draws are stored in locals first so
// that the order of the fields below cannot affect the seed.
BuildResult buildPluckbass(Rand& rand, const Profile& profile)
{
    const double env1Decay = rand.uniformBetween(0.2, 0.5);
    const double reso = rand.uniformBetween(0.1, 0.5);
    const double env2Decay = rand.uniformBetween(0.08, 0.3);
    const double env2Amount = rand.uniformBetween(0.25, 0.45);
    const double cutoff = drawDarkCutoff(rand, profile, 250, 700);
    const double pos = rand.chooseNumber({ kTwoThirds, 1, 0.5 });
    const char* table = rand.chooseText({ "basic", "pulse" });

    // The braces initialise every field, so one that is not assigned below does not hold an
    // indeterminate value.
    PluckArgs args{};
    args.tableA = table;
    args.posA = pos;
    args.cutoff = cutoff;
    args.env2Amount = env2Amount;
    args.env2Decay = env2Decay;
    args.reso = reso;
    args.unisonA = 1;
    args.detuneA = 0.2;
    args.tableB = nullptr;
    args.env1Decay = env1Decay;
    args.env1Release = 0.25;
    args.category = "Bass";
    BuildResult result = pluckRecipe(args);
    // The octave is changed on the finished patch, because none of the arguments filled in above
    // carries it.
    result.first.set("osc_a_oct", -1);
    return result;
}
} // namespace tx::gen
