/*
 * Maps the type names used in recipes to the builders that make the sounds. A builder gets its
 * randomness and genre through its arguments, and the lambdas capture nothing, so the shared table
 * holds no state between sounds.
 */
#include "generator/detail/SoundTypes.h"

#include "generator/detail/Recipes.h"

namespace tx::gen
{
namespace
{
// The role is stored beside the builder so that types can be filtered by category without running
// a builder, which would use up random draws. It has to agree with the category the builder
// returns, and the compiler does not check this. Names must match the recipe tokens exactly. The
// role is not always what the name suggests: organ counts as Bass, not Keys.
std::map<std::string, SoundType> buildSoundTypes()
{
    // Each entry forwards to its builder; the role is the category that builder returns.
    return {
        { "sub", { [](Rand& r, const Profile& p) { return buildSub(r, p); }, "Bass" } },
        { "808", { [](Rand& r, const Profile& p) { return build808(r, p); }, "Bass" } },
        { "reese", { [](Rand& r, const Profile& p) { return buildReese(r, p); }, "Bass" } },
        { "wobble", { [](Rand& r, const Profile& p) { return buildWobble(r, p); }, "Bass" } },
        { "growl", { [](Rand& r, const Profile& p) { return buildGrowl(r, p); }, "Bass" } },
        { "acid", { [](Rand& r, const Profile& p) { return buildAcid(r, p); }, "Bass" } },
        { "organ", { [](Rand& r, const Profile& p) { return buildOrgan(r, p); }, "Bass" } },
        { "logdrum", { [](Rand& r, const Profile& p) { return buildLogdrum(r, p); }, "Bass" } },
        { "pluckbass", { [](Rand& r, const Profile& p) { return buildPluckbass(r, p); }, "Bass" } },
        { "supersaw", { [](Rand& r, const Profile& p) { return buildSupersaw(r, p); }, "Lead" } },
        { "monolead", { [](Rand& r, const Profile& p) { return buildMonolead(r, p); }, "Lead" } },
        { "screech", { [](Rand& r, const Profile& p) { return buildScreech(r, p); }, "Lead" } },
        { "hoover", { [](Rand& r, const Profile& p) { return buildHoover(r, p); }, "Lead" } },
        { "vocal", { [](Rand& r, const Profile& p) { return buildVocal(r, p); }, "Lead" } },
        { "brass", { [](Rand& r, const Profile& p) { return buildBrass(r, p); }, "Lead" } },
        { "pluck", { [](Rand& r, const Profile& p) { return buildPluck(r, p); }, "Pluck" } },
        { "arp", { [](Rand& r, const Profile& p) { return buildArp(r, p); }, "Arp" } },
        { "stab", { [](Rand& r, const Profile& p) { return buildStab(r, p); }, "Stab" } },
        { "chord", { [](Rand& r, const Profile& p) { return buildChord(r, p); }, "Chord" } },
        { "pad", { [](Rand& r, const Profile& p) { return buildPad(r, p); }, "Pad" } },
        { "keys", { [](Rand& r, const Profile& p) { return buildKeys(r, p); }, "Keys" } },
        { "bell", { [](Rand& r, const Profile& p) { return buildBell(r, p); }, "Bell" } },
        { "fx", { [](Rand& r, const Profile& p) { return buildFx(r, p); }, "FX" } },
    };
}
} // namespace

const std::map<std::string, SoundType>& soundTypes()
{
    // Byte order puts 808 before acid, whatever the order written above. Renaming or adding a type
    // can therefore change what code that walks the map meets first.
    static const std::map<std::string, SoundType> types = buildSoundTypes();
    return types;
}
} // namespace tx::gen
