#pragma once

#include "generator/detail/SoundTypes.h"

namespace tx::gen
{
// Shared recipe steps of the builders.

// One base cutoff drawn in [lo, hi) and darkened by the genre.
double drawDarkCutoff(Rand& rand, const Profile& profile, double lo, double hi);

// An oscillator as the recipes give it: semi, fine and pan at 0 unless semi is given.
void writeOscillator(P& p, int index, const char* table, double pos, int oct, double level, int unison,
                     double detune, double width, double randPhase, double semi = 0.0);

struct SupersawArgs
{
    int unison;
    double detune, cutoff, attack, release;
    int octaveB;
    double levelB, reso;
    const char* table;
    double pos;
    const char* category;
};

// Wide detuned oscillators with chorus, delay and reverb; also the base of "chord".
BuildResult supersawRecipe(const SupersawArgs& args);

struct PluckArgs
{
    const char* tableA;
    double posA, cutoff, env2Amount, env2Decay, reso;
    int unisonA;
    double detuneA;
    const char* tableB;   // null: no oscillator B
    double posB;
    int octaveB;
    double env1Decay, env1Release;
    const char* category;
};

// A short enveloped filter pluck with delay and reverb; also the base of "arp" and "pluckbass".
BuildResult pluckRecipe(const PluckArgs& args);

// Bass builders.
BuildResult buildSub(Rand& rand, const Profile& profile);
BuildResult build808(Rand& rand, const Profile& profile);
BuildResult buildReese(Rand& rand, const Profile& profile);
BuildResult buildWobble(Rand& rand, const Profile& profile);
BuildResult buildGrowl(Rand& rand, const Profile& profile);
BuildResult buildAcid(Rand& rand, const Profile& profile);
BuildResult buildOrgan(Rand& rand, const Profile& profile);
BuildResult buildLogdrum(Rand& rand, const Profile& profile);
BuildResult buildPluckbass(Rand& rand, const Profile& profile);

// Lead builders.
BuildResult buildSupersaw(Rand& rand, const Profile& profile);
BuildResult buildMonolead(Rand& rand, const Profile& profile);
BuildResult buildScreech(Rand& rand, const Profile& profile);
BuildResult buildHoover(Rand& rand, const Profile& profile);
BuildResult buildVocal(Rand& rand, const Profile& profile);
BuildResult buildBrass(Rand& rand, const Profile& profile);

// The other roles.
BuildResult buildPluck(Rand& rand, const Profile& profile);
BuildResult buildArp(Rand& rand, const Profile& profile);
BuildResult buildStab(Rand& rand, const Profile& profile);
BuildResult buildChord(Rand& rand, const Profile& profile);
BuildResult buildPad(Rand& rand, const Profile& profile);
BuildResult buildKeys(Rand& rand, const Profile& profile);
BuildResult buildBell(Rand& rand, const Profile& profile);
BuildResult buildFx(Rand& rand, const Profile& profile);
} // namespace tx::gen
