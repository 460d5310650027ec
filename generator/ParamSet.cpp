/*
 * Keeps a sound's parameters as values under text ids and gives the recipes setters that write
 * whole groups of ids at once. Setting an id again replaces its value, while modulation routes are
 * appended to numbered slots until those run out. Macros use the same slots, and addAutoMacros
 * reads back the effect switches that the setters wrote. Two free helpers at the end scale a
 * cutoff by genre darkness and find the note length nearest to a rate.
 */
#include "generator/detail/ParamSet.h"

#include "params/Limits.h"

#include <cmath>

namespace tx::gen
{
namespace
{
// The index counts from 0, unlike the envelope, LFO, slot and macro numbers, which count from 1:
// index 1 with "pos" gives osc_b_pos.
std::string oscId(int index, const char* suffix)
{
    const char letter = static_cast<char>('a' + index);
    return std::string("osc_") + letter + "_" + suffix;
}

// For example "env", 2 and "attack" give env2_attack.
std::string numbered(const char* prefix, int n, const char* suffix)
{
    return prefix + std::to_string(n) + "_" + suffix;
}
} // namespace

P& P::set(const std::string& id, ParamValue value)
{
    values[id] = std::move(value);
    return *this;
}

// A missing id and a text value both give the fallback, so the caller cannot tell the two apart.
double P::number(const std::string& id, double fallback) const
{
    const auto found = values.find(id);
    if (found == values.end() || found->second.isText)
        return fallback;
    return found->second.number;
}

bool P::isOn(const std::string& id) const
{
    const auto found = values.find(id);
    // An id that was never set counts as off, and so does a text value, whatever it says.
    return found != values.end() && !found->second.isText && found->second.number > 0.5;
}

double roundModAmount(double amount)
{
    // NaN and infinity would pass through std::round unchanged, so they are turned into 0 before
    // they can reach a preset.
    if (!std::isfinite(amount))
        return 0.0;
    // One correctly rounded double product, then std::round (halves away from zero):
    // the product of a four-decimal tie such as 0.43425 lands exactly on .5 and must go
    // up, which nearbyint or float arithmetic would not guarantee.
    const double scaled = amount * 10000.0;
    // Four decimals remain: 0.03142 scales to 314.2, rounds to 314 and comes back as 0.0314.
    return std::round(scaled) / 10000.0;
}

P& P::addModRoute(const std::string& source, const std::string& destination, double amount)
{
    // Once the slots are full, further routes are dropped without notice, so the routes that
    // matter most must be added first. Equal routes are not merged: adding one twice uses two
    // slots.
    if (modCount >= kNumModSlots)
        return *this;
    ++modCount;
    set(numbered("mod", modCount, "src"), source);
    set(numbered("mod", modCount, "dst"), destination);
    set(numbered("mod", modCount, "amt"), roundModAmount(amount));
    return *this;
}

// A macro number outside the range changes nothing, its routes included. Calling this again for
// the same macro replaces name and value, but the earlier routes stay and the new ones are added
// after them.
P& P::setMacro(int n, const std::string& name, double value, const std::vector<MacroRoute>& routes)
{
    if (n < 1 || n > static_cast<int>(macroNames.size()))
        return *this;
    macroNames[static_cast<std::size_t>(n - 1)] = name;
    // The same id, such as macro1, names the macro's value parameter and serves as the source of
    // its routes.
    const std::string id = "macro" + std::to_string(n);
    set(id, value);
    for (const auto& route : routes)
        addModRoute(id, route.first, route.second);
    return *this;
}

P& P::addStandardMacros(double brightAmount, const char* morphDestination, double morphAmount)
{
    // Takes macros 1 to 3 and three slots, leaving macro 4 to addAutoMacros.
    setMacro(1, "Bright", 0, { { "flt_cutoff", brightAmount } });
    setMacro(2, "Morph", 0, { { morphDestination, morphAmount } });
    setMacro(3, "Width", 0, { { "osc_a_detune", 0.4 } });
    return *this;
}

void P::addAutoMacros()
{
    // A name already given to macro 4 wins, whoever set it; this also makes a second call harmless
    // once the macro has been filled.
    if (!macroNames[3].empty())
        return;
    const bool reverbOn = isOn("rev_on");
    const bool delayOn = isOn("dly_on");
    // Reverb and delay come before distortion: a sound with reverb and distortion gets Space, and
    // Dirt appears only when both reverb and delay are off. With none of the three on, macro 4
    // stays unnamed.
    if (reverbOn || delayOn)
    {
        std::vector<MacroRoute> routes;
        if (reverbOn)
            routes.emplace_back("rev_mix", 0.35);
        if (delayOn)
            routes.emplace_back("dly_mix", 0.3);
        setMacro(4, "Space", 0, routes);
    }
    else if (isOn("dist_on"))
    {
        setMacro(4, "Dirt", 0, { { "dist_drive", 0.4 } });
    }
}

// Writes all twelve ids of one oscillator, so a second call for the same index leaves nothing of
// the first behind.
P& P::setOscillator(int index, const char* table, double pos, int oct, double semi, double fine,
                    double level, double pan, int unison, double detune, double width, double randPhase)
{
    set(oscId(index, "on"), 1);
    set(oscId(index, "table"), table);
    set(oscId(index, "pos"), pos);
    set(oscId(index, "oct"), oct);
    set(oscId(index, "semi"), semi);
    set(oscId(index, "fine"), fine);
    set(oscId(index, "level"), level);
    set(oscId(index, "pan"), pan);
    set(oscId(index, "unison"), unison);
    set(oscId(index, "detune"), detune);
    set(oscId(index, "width"), width);
    set(oscId(index, "rand_phase"), randPhase);
    return *this;
}

P& P::setFilter(const char* type, double cutoff, double reso, double drive, double keytrack, double mix)
{
    set("flt_on", 1);
    set("flt_type", type);
    set("flt_cutoff", cutoff);
    set("flt_reso", reso);
    set("flt_drive", drive);
    set("flt_keytrack", keytrack);
    set("flt_mix", mix);
    return *this;
}

P& P::setEnvelope(int n, double attack, double decay, double sustain, double release, double curve)
{
    set(numbered("env", n, "attack"), attack);
    set(numbered("env", n, "decay"), decay);
    set(numbered("env", n, "sustain"), sustain);
    set(numbered("env", n, "release"), release);
    set(numbered("env", n, "curve"), curve);
    return *this;
}

// A null division means a free-running LFO. The rate is stored in either case, and sync tells
// which of the two is meant.
P& P::setLfo(int n, const char* shape, double rate, int retrig, const char* division)
{
    set(numbered("lfo", n, "shape"), shape);
    set(numbered("lfo", n, "rate"), rate);
    set(numbered("lfo", n, "retrig"), retrig);
    set(numbered("lfo", n, "sync"), division != nullptr ? 1 : 0);
    // Skipping the id does not erase one: a division from an earlier call for the same LFO would
    // remain, with sync at 0.
    if (division != nullptr)
        set(numbered("lfo", n, "div"), division);
    return *this;
}

P& P::setVoiceMode(const char* mode, double glide)
{
    set("voice_mode", mode);
    set("glide", glide);
    return *this;
}

// Like the other effect setters, this switches its effect on as well as setting it; an effect
// whose setter is not called gets no ids from here.
P& P::setChorus(double mix, double depth, double rate)
{
    set("cho_on", 1);
    set("cho_mix", mix);
    set("cho_depth", depth);
    set("cho_rate", rate);
    return *this;
}

P& P::setDistortion(const char* mode, double drive, double mix, double tone)
{
    set("dist_on", 1);
    set("dist_mode", mode);
    set("dist_drive", drive);
    set("dist_mix", mix);
    set("dist_tone", tone);
    return *this;
}

// Sync is always set to 1, so the delay time is given only as a note length. addAutoMacros later
// looks at dly_on.
P& P::setDelay(double mix, const char* division, double feedback, double tone, int pingpong)
{
    set("dly_on", 1);
    set("dly_mix", mix);
    set("dly_sync", 1);
    set("dly_div", division);
    set("dly_feedback", feedback);
    set("dly_tone", tone);
    set("dly_pingpong", pingpong);
    return *this;
}

P& P::setEq(double low)
{
    set("eq_on", 1);
    set("eq_low", low);
    return *this;
}

P& P::setFlanger(double mix, double feedback, double rate)
{
    set("fla_on", 1);
    set("fla_mix", mix);
    set("fla_feedback", feedback);
    set("fla_rate", rate);
    return *this;
}

// The mix is fixed at 1, so chance, reverse and pitch are the values left for a caller to vary.
P& P::setFracture(const char* grid, const char* repeat, double chance, double reverse, double pitch)
{
    set("frc_on", 1);
    set("frc_grid", grid);
    set("frc_repeat", repeat);
    set("frc_chance", chance);
    set("frc_reverse", reverse);
    set("frc_pitch", pitch);
    set("frc_mix", 1);
    return *this;
}

P& P::setHyper(double mix, double detune, double size)
{
    set("hyp_on", 1);
    set("hyp_mix", mix);
    set("hyp_detune", detune);
    set("hyp_size", size);
    return *this;
}

// Mode and time are the same for every sound that uses this setter; amount and mix are the
// caller's.
P& P::setCompressor(double amount, double mix)
{
    set("cmp_on", 1);
    set("cmp_mode", "ott");
    set("cmp_amount", amount);
    set("cmp_mix", mix);
    set("cmp_time", 0.4);
    return *this;
}

P& P::setPhaser(double mix, double depth, double rate, double feedback)
{
    set("pha_on", 1);
    set("pha_mix", mix);
    set("pha_depth", depth);
    set("pha_rate", rate);
    set("pha_feedback", feedback);
    return *this;
}

P& P::setResonator(double mix, double decay, double bright, double spread, const char* octave)
{
    set("res_on", 1);
    set("res_mix", mix);
    set("res_decay", decay);
    set("res_bright", bright);
    set("res_spread", spread);
    set("res_octave", octave);
    return *this;
}

P& P::setReverb(double mix, double decay, double size, double damp, double predelay)
{
    set("rev_on", 1);
    set("rev_mix", mix);
    set("rev_decay", decay);
    set("rev_size", size);
    set("rev_damp", damp);
    set("rev_predelay", predelay);
    return *this;
}

// Moves the cutoff by octaves: darkness 0 multiplies by about 1.41, one third leaves it unchanged,
// and 1 halves it, so 4000 becomes 2000.
double darkCutoff(const Profile& profile, double cutoff)
{
    const double scaled = cutoff * std::pow(2.0, 0.5 - 1.5 * profile.darkness);
    // Only the lower end is limited here. A NaN fails the comparison and also ends up as 80.
    return scaled > 80.0 ? scaled : 80.0;
}

// The rate is in cycles per second. At 120 bpm a rate of 2 lasts one beat and gives 1_4; a rate of
// 0.3 lasts about 6.7 beats and gives 2bar.
const char* nearestDivision(double rate, double bpm)
{
    struct Division
    {
        const char* id;
        double beats;
    };
    static constexpr Division kDivisions[] = {
        { "4bar", 16.0 }, { "2bar", 8.0 },        { "1bar", 4.0 },  { "1_2", 2.0 },
        { "1_4d", 1.5 },  { "1_4", 1.0 },         { "1_4t", 2.0 / 3.0 }, { "1_8d", 0.75 },
        { "1_8", 0.5 },   { "1_8t", 1.0 / 3.0 },  { "1_16", 0.25 }, { "1_16t", 1.0 / 6.0 },
        { "1_32", 0.125 },
    };
    // The lower limit on the rate prevents a division by zero: at 120 bpm a rate of 0 counts as
    // 200 beats and so ends at 4bar.
    const double cycleBeats = (bpm / 60.0) / std::fmax(rate, 0.01);
    // Stays the answer when no distance passes the test below, as with a bpm of 0, where each
    // distance is infinite.
    const char* best = "1_4";
    double bestDistance = 1e9;
    for (const auto& division : kDivisions)
    {
        // The logarithm compares ratios instead of differences, so half and double the wanted
        // length are equally far away.
        const double distance = std::fabs(std::log(division.beats / cycleBeats));
        if (distance < bestDistance)
        {
            best = division.id;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace tx::gen
