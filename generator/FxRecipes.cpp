/*
 * Builds the effect sounds, which are shaped over seconds rather than by the note. One roll in
 * buildFx picks the recipe, and only that recipe's draws follow, so the first draw decides what
 * the rest of the random stream means. In the riser and the drop, envelope 2 carries pitch and
 * table position; in the sweep, a slow LFO moves a band-pass filter.
 */
#include "generator/detail/Recipes.h"

#include <algorithm>

// The "fx" sound type: a first draw picks one of three recipes (tension riser, pitch drop,
// slow filter sweep); every further draw sits in its own statement to keep the draw order.
namespace tx::gen
{
namespace
{
constexpr double kSweepTempo = 128.0;   // tempo at which a sweep's LFO picks its division

P tensionRecipe(Rand& rand)
{
    const double cutoff = rand.uniformBetween(250, 600);
    const char* table = rand.chooseText({ "sync", "harmonic_sweep", "pulse" });
    const double pitchRise = rand.uniformBetween(0.3, 0.5);
    const double riseTime = std::min(rand.uniformBetween(4, 10), 10.0);

    P p;
    writeOscillator(p, 0, table, 0.1, 0, 0.6, 8, 0.5, 1, 1);
    writeOscillator(p, 1, "harmonic_sweep", 0.9, 0, 0.4, 4, 0.6, 1, 1);
    p.setFilter("svf_lp", cutoff, 0.35, 0, 0, 1);
    // The volume peaks halfway through the rise: with riseTime 8 it is full after 4 seconds, while
    // pitch and cutoff climb until 8.
    p.setEnvelope(1, 0.5 * riseTime, 1, 1, 1.5, 0.2);
    p.setEnvelope(2, riseTime, 1, 1, 1.5, 0.1);
    p.addModRoute("env2", "osc_a_semi", pitchRise);
    p.addModRoute("env2", "osc_b_semi", pitchRise);
    p.addModRoute("env2", "flt_cutoff", 0.55);
    p.addModRoute("env2", "osc_a_pos", 0.8);
    p.setLfo(1, "triangle", 6, 0, nullptr);
    p.addModRoute("lfo1", "osc_a_fine", 0.05);
    p.setMacro(1, "Tension", 0, { { "flt_reso", 0.4 } });
    p.setPhaser(0.3, 0.7, 0.2, 0.4);
    p.setDelay(0.25, "1_4", 0.5, 5000, 1);
    p.setReverb(0.45, 6.0, 0.9, 8000, 10);
    return p;
}

P dropRecipe(Rand& rand)
{
    const double pitchDrop = rand.uniformBetween(0.3, 0.5);
    const double decay = rand.uniformBetween(1.5, 5.0);

    P p;
    writeOscillator(p, 0, "harmonic_sweep", 0.95, 0, 1, 6, 0.5, 1, 1);
    p.setFilter("svf_lp", 16000, 0.3, 0, 0, 1);
    p.setEnvelope(1, 0.005, decay, 0, 0.5, 0.5);
    // Shares its decay with envelope 1, so pitch and loudness fall over the same time.
    p.setEnvelope(2, 0, decay, 0, 0.5, 0.4);
    p.addModRoute("env2", "osc_a_semi", pitchDrop);
    p.addModRoute("env2", "osc_a_pos", 0.4);
    // The amount is negative because the filter starts almost open at 16000, so the macro can only
    // usefully close it.
    p.setMacro(1, "Tone", 0, { { "flt_cutoff", -0.3 } });
    p.setDelay(0.25, "1_4", 0.45, 5000, 1);
    p.setReverb(0.45, 5.0, 0.9, 8000, 10);
    return p;
}

P sweepRecipe(Rand& rand)
{
    const double rate = rand.uniformBetween(0.05, 0.3);
    // Rates under 0.12 go straight to the four-bar division; in 4/4 at 128 beats a minute that is
    // 16 beats or 7.5 seconds, about 0.133 Hz.
    const char* division = rate < 0.12 ? "4bar" : nearestDivision(rate, kSweepTempo);

    P p;
    writeOscillator(p, 0, "harmonic_sweep", 1, 0, 1, 16, 1, 1, 1);
    writeOscillator(p, 1, "sync", 1, 2, 0.9, 16, 1, 1, 1);
    p.setFilter("svf_bp", 1200, 0.6, 0, 0, 1);
    p.setEnvelope(1, 1.5, 1, 1, 3.0, 0.3);
    p.setLfo(1, "sine", rate, 1, division);
    p.addModRoute("lfo1", "flt_cutoff", 0.35);
    p.setMacro(1, "Sweep", 0, { { "flt_cutoff", 0.4 } });
    p.setPhaser(0.5, 0.7, 0.08, 0.6);
    p.setReverb(0.5, 8.0, 1.0, 8000, 10);
    return p;
}
} // namespace

BuildResult buildFx(Rand& rand, const Profile&)
{
    // The thresholds give the riser 45% of the rolls, the drop 25% and the sweep the remaining
    // 30%.
    const double which = rand.uniform();
    if (which < 0.45)
        return { tensionRecipe(rand), "FX" };
    if (which < 0.7)
        return { dropRecipe(rand), "FX" };
    return { sweepRecipe(rand), "FX" };
}
} // namespace tx::gen
