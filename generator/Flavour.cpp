/*
 * Adapts a finished patch in place to a genre profile. Reverb and delay that are already on are
 * rescaled, while the other steps mostly roll a chance and, when it wins, draw settings and switch
 * something on. All steps share one random stream and one patch, so an early step affects the
 * later ones twice: through the draws it uses and through the parameters it leaves behind, as when
 * the warp step looks at sub_on.
 */
#include "generator/detail/Flavour.h"

#include <algorithm>
#include <initializer_list>

// The flavour pass runs eleven steps in a fixed order; a step that does not apply to the
// category draws nothing, and inside a step every draw sits in its own statement.
namespace tx::gen
{
namespace
{
bool isOneOf(const std::string& category, std::initializer_list<const char*> categories)
{
    for (const char* c : categories)
        if (category == c)
            return true;
    return false;
}

// The profile's darkening is applied first and the clamp last, so the result stays within 1000 to
// 20000 whatever the profile does.
double darkDamp(const Profile& profile, double damp)
{
    return std::clamp(darkCutoff(profile, damp), 1000.0, 20000.0);
}

void flavourReverb(Rand& rand, const Profile& profile, P& p, const std::string& category)
{
    // An existing reverb is scaled without a draw. At space 0.5 a mix of 0.25 stays 0.25 and a
    // decay of 2.5 becomes 2.75; at space 1 they become 0.375 and 3.75. The caps stop long reverbs
    // from growing further.
    if (p.isOn("rev_on"))
    {
        p.set("rev_mix", std::min(p.number("rev_mix", 0.25) * (profile.space + 0.5), 0.6));
        p.set("rev_decay", std::min(p.number("rev_decay", 2.5) * (0.8 * profile.space + 0.7), 20.0));
        p.set("rev_damp", darkDamp(profile, p.number("rev_damp", 8000)));
        return;
    }
    // These categories keep a reverb their recipe gave them but are never given a new one.
    if (isOneOf(category, { "Bass", "FX" }))
        return;
    const double chance = rand.uniformBetween(0, 1);
    // Space sets both the odds and the size: 0.4 wins about 40% of the rolls and gives a mix of
    // 0.2 and a decay of 2.7.
    if (chance < profile.space)
        p.setReverb(0.25 * profile.space + 0.1, 3 * profile.space + 1.5, 0.6, darkDamp(profile, 8000), 10);
}

void flavourDelay(const Profile& profile, P& p)
{
    // The factor is neutral at space 0.4, and the mix is capped at 0.45. Nothing is drawn, so this
    // step cannot shift the random stream.
    if (p.isOn("dly_on"))
        p.set("dly_mix", std::min(p.number("dly_mix", 0.2) * (profile.space + 0.6), 0.45));
}

void flavourDistortion(Rand& rand, const Profile& profile, P& p, const std::string& category)
{
    if (!isOneOf(category, { "Bass", "Lead", "Stab" }) || p.isOn("dist_on"))
        return;
    const double chance = rand.uniform();
    // Grit 0.5 gives odds of about 30%. The negated test also turns away a NaN grit.
    if (!(0.6 * profile.grit > chance))
        return;
    const double mix = 0.4 + 0.4 * rand.uniform();
    const double drive = rand.uniformBetween(0.15, 0.3 + 0.4 * profile.grit);
    const char* mode = rand.chooseText({ "soft", "tube", "hard", "fold", "crush" });
    p.setDistortion(mode, drive, mix, 12000);
}

void flavourFracture(Rand& rand, const Profile& profile, P& p, const std::string& category)
{
    // Drawn for every category, so a pad's draws stay aligned with every other sound's.
    const double chance = rand.uniform();
    // The odds are half of glitch, so 0.4 gives about one in five. Only a winning roll goes on to
    // the five draws below.
    if (!(0.5 * profile.glitch > chance) || category == "Pad")
        return;
    const double pitch = rand.uniformBetween(0, 0.5);
    const double reverse = rand.uniformBetween(0.1, 0.5);
    const double sliceChance = rand.uniformBetween(0.15, 0.4);
    const char* repeat = rand.chooseText({ "1_16", "1_32", "1_64" });
    const char* grid = rand.chooseText({ "1_8", "1_16" });
    p.setFracture(grid, repeat, sliceChance, reverse, pitch);
}

void flavourResonator(Rand& rand, P& p, const std::string& category)
{
    if (!isOneOf(category, { "Pad", "Bell", "Pluck", "Keys" }))
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.12))
        return;
    const char* octave = rand.chooseText({ "unison", "down", "up" });
    const double spread = rand.uniformBetween(0.1, 0.6);
    const double bright = rand.uniformBetween(0.3, 0.8);
    const double decay = rand.uniformBetween(0.6, 0.9);
    const double mix = rand.uniformBetween(0.25, 0.5);
    p.setResonator(mix, decay, bright, spread, octave);
}

void flavourPhaser(Rand& rand, P& p, const std::string& category)
{
    // A phaser set by the recipe is kept as it is, and the roll is skipped too.
    if (!isOneOf(category, { "Pad", "Keys", "Lead" }) || p.isOn("pha_on"))
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.15))
        return;
    // Offset plus span: feedback runs from 0.2 to 0.6, rate from 0.08 to 0.5 and mix from 0.2 to
    // 0.4.
    const double feedback = 0.2 + 0.4 * rand.uniform();
    const double rate = 0.08 + 0.42 * rand.uniform();
    const double mix = 0.2 + 0.2 * rand.uniform();
    p.setPhaser(mix, 0.7, rate, feedback);
}

void flavourSub(Rand& rand, P& p, const std::string& category)
{
    // Has to run before flavourWarp, which checks sub_on before it sets up a sub of its own.
    if (category != "Bass")
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.35))
        return;
    p.set("sub_on", 1);
    p.set("sub_shape", "sine");
    p.set("sub_oct", -1);
    p.set("sub_level", rand.uniformBetween(0.3, 0.6));
    p.set("sub_route", "direct");
}

void flavourWarp(Rand& rand, P& p, const std::string& category)
{
    if (!isOneOf(category, { "Bass", "Lead" }))
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.35))
        return;
    // Held as std::string so that the comparison with "fm_sub" below compares text and not
    // pointers.
    const std::string warp =
        rand.chooseText({ "sync", "bend_plus", "bend_minus", "pwm", "fold", "fm_b", "fm_sub", "mirror" });
    p.set("osc_a_warp1", warp);
    p.set("osc_a_warp1_amt", rand.uniformBetween(0.15, 0.6));
    // A sub that is already on keeps its level and octave and can modulate as it is; without this
    // check an audible sub would be muted.
    if (warp == "fm_sub" && !p.isOn("sub_on"))
    {
        // The sub runs silently, only as the modulator of oscillator A.
        p.set("sub_on", 1);
        p.set("sub_level", 0);
        p.set("sub_oct", 0);
    }
    // A second roll decides whether the warp amount also moves; when it fails, the amount stays at
    // the value drawn above.
    const double routeChance = rand.uniform();
    if (!(routeChance < 0.5))
        return;
    const double amount = rand.uniformBetween(0.15, 0.4);
    const double sourcePick = rand.uniform();
    p.addModRoute(sourcePick < 0.5 ? "env2" : "lfo1", "osc_a_warp1_amt", amount);
}

void flavourNoise(Rand& rand, P& p, const std::string& category)
{
    if (!isOneOf(category, { "Pad", "FX" }))
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.25))
        return;
    p.set("noise_on", 1);
    // One draw per statement, so type comes before level in the random stream.
    p.set("noise_type", rand.chooseText({ "pink", "white", "brown" }));
    p.set("noise_level", rand.uniformBetween(0.05, 0.2));
}

void flavourHyper(Rand& rand, P& p, const std::string& category)
{
    if (!isOneOf(category, { "Chord", "Pad", "Lead" }))
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.2))
        return;
    // Drawn as size, detune, mix but passed as mix, detune, size: the draw order belongs to the
    // seed, the argument order to setHyper.
    const double size = rand.uniformBetween(0.3, 0.8);
    const double detune = rand.uniformBetween(0.2, 0.6);
    const double mix = rand.uniformBetween(0.25, 0.5);
    p.setHyper(mix, detune, size);
}

void flavourFlanger(Rand& rand, P& p, const std::string& category)
{
    if (!isOneOf(category, { "Pad", "Stab", "Lead" }))
        return;
    const double chance = rand.uniform();
    if (!(chance < 0.08))
        return;
    const double rate = rand.uniformBetween(0.05, 0.4);
    const double feedback = rand.uniformBetween(0.2, 0.7);
    const double mix = rand.uniformBetween(0.2, 0.45);
    p.setFlanger(mix, feedback, rate);
}
} // namespace

// Moving a step changes which sound a seed names, even when the two steps touch different
// parameters.
void applyGenreFlavour(Rand& rand, const Profile& profile, P& p, const std::string& category)
{
    flavourReverb(rand, profile, p, category);
    flavourDelay(profile, p);
    flavourDistortion(rand, profile, p, category);
    flavourFracture(rand, profile, p, category);
    flavourResonator(rand, p, category);
    flavourPhaser(rand, p, category);
    flavourSub(rand, p, category);
    flavourWarp(rand, p, category);
    flavourNoise(rand, p, category);
    flavourHyper(rand, p, category);
    flavourFlanger(rand, p, category);
}
} // namespace tx::gen
