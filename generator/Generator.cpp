/*
 * Turns a genre, a role and a seed into a finished preset record, and serves the role and genre
 * lists. One Rand runs through sound-type choice, builder, genre flavour and name in that order,
 * so an extra draw in an early stage changes the results of the later ones. The builder fills the
 * parameter set, the following steps adjust it, and only then is it copied into the record.
 */
#include "generator/Generator.h"

#include "generator/detail/Flavour.h"
#include "generator/detail/Pick.h"
#include "generator/detail/Profiles.h"
#include "generator/detail/SoundTypes.h"

namespace tx
{
namespace
{
std::vector<std::string> copyGenreNames()
{
    std::vector<std::string> names;
    for (const auto& row : gen::genreProfiles())
        names.push_back(row.first);
    return names;
}

// The noun is drawn before the word.
std::string drawName(gen::Rand& rand, const std::string& category, const std::string& style)
{
    const auto& nouns = gen::roleNouns(category);
    const std::string& noun = nouns[rand.index(static_cast<std::uint32_t>(nouns.size()))];
    const auto& words = gen::styleWords(style);
    const std::string& word = words[rand.index(static_cast<std::uint32_t>(words.size()))];
    return word + " " + noun;
}
} // namespace

GeneratedPreset generatePresetRecord(const std::string& genre, const std::string& role, std::uint32_t seed)
{
    gen::Rand rand(seed);
    const gen::NamedProfile& row = gen::profileFor(genre);
    const gen::Profile& profile = row.second;

    const std::string type = gen::pickSoundType(gen::recipeCandidates(profile.recipe, role), rand);
    // pickSoundType returns a type it found in the table or the literal pluck, so this lookup
    // needs the table to keep a pluck entry.
    auto [p, category] = gen::soundTypes().find(type)->second.builder(rand, profile);
    gen::applyGenreFlavour(rand, profile, p, category);
    // Reads the effect switches as the flavour step left them and may name macro 4, so it must run
    // before macroNames and values are copied.
    p.addAutoMacros();

    GeneratedPreset record;
    record.genre = row.first;
    record.category = category;
    record.macroNames = p.macroNames;
    record.params.assign(p.values.begin(), p.values.end());
    record.name = drawName(rand, category, profile.style);
    return record;
}

const std::vector<std::string>& generatorRoles()
{
    static const std::vector<std::string> roles = { "Any",  "Bass",  "Lead", "Pad", "Pluck", "Keys",
                                                    "Chord", "Stab", "Arp",  "Bell", "FX" };
    return roles;
}

const std::vector<std::string>& genreNames()
{
    static const std::vector<std::string> names = copyGenreNames();
    return names;
}
} // namespace tx
