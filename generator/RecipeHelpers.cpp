/*
 * Combines random cutoff draws with genre darkening, and fills in the oscillator arguments that
 * recipes leave out.
 */
#include "generator/detail/Recipes.h"

namespace tx::gen
{
double drawDarkCutoff(Rand& rand, const Profile& profile, double lo, double hi)
{
    const double base = rand.uniformBetween(lo, hi);
    return darkCutoff(profile, base);
}

void writeOscillator(P& p, int index, const char* table, double pos, int oct, double level, int unison,
                     double detune, double width, double randPhase, double semi)
{
    // semi comes last in the helper so it can default, but goes before fine here.
    p.setOscillator(index, table, pos, oct, semi, 0, level, 0, unison, detune, width, randPhase);
}
} // namespace tx::gen
