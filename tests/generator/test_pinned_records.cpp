// Generated records pinned whole. One record for each sound type, and for each of the
// three FX recipes, at a genre and seed whose optional draws are taken, each compared block
// by block; and one digest a genre over every role at eight seeds, which also reaches the
// flavour chances, the profile values and every naming word. What they pin is the
// generator's current output, which follows the formulas draw for draw: a record that
// changes means a recipe constant, a chance, a profile value or a word changed.
#include "PinnedRecordDigest.h"
#include "generator/detail/Pick.h"
#include "generator/detail/Profiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace
{
// The sound type (and for "fx" the recipe) a record is built from, by replaying its first draws.
std::string soundTypeOf(const std::string& genre, const std::string& role, std::uint32_t seed)
{
    // Starts from the record's own seed, so the draws below repeat the ones that chose its sound
    // type. The order of the calls is part of the check: one draw more or fewer before
    // pickSoundType would shift the stream and name a type the record was not built from.
    tx::gen::Rand rand(seed);
    const tx::gen::Profile& profile = tx::gen::profileFor(genre).second;
    // The candidates depend on genre and role, the draw then picks one of them. The same pair can
    // therefore give different types: Riddim's Bass is a growl at seed 180 and a wobble at seed
    // 16.
    const std::string type = tx::gen::pickSoundType(tx::gen::recipeCandidates(profile.recipe, role), rand);
    if (type != "fx")
        return type;
    // A second draw splits "fx" three ways: below 0.45 is tension, from there to below 0.7 is
    // drop, the rest is sweep, so 0.6 gives "fx:drop". The cut points are repeated here by hand
    // and have to move together with the generator's.
    const double which = rand.uniform();
    return which < 0.45 ? "fx:tension" : (which < 0.7 ? "fx:drop" : "fx:sweep");
}

// One table row: genre, role and seed are what the record is generated from, name and digest are
// what must come out. The pointers refer to string literals, so a row owns nothing.
struct PinnedRecord
{
    // No input to the generator: the test compares it with soundTypeOf, so a row can't silently
    // stop covering the type it is listed for. For "fx" it carries the recipe after a colon.
    const char* type;
    const char* genre;
    std::uint32_t seed;
    const char* role;
    const char* name;
    const char* digest;   // the blocks' digests, see PinnedRecordDigest.h
};

// What changed in a record, readable: the blocks whose digest moved, with their values as
// they are now, and the row as it would be pinned now.
std::string describeChange(const PinnedRecord& row, const tx::GeneratedPreset& p)
{
    // Both digests are lists of words separated by blanks, in the order of kGroupNames, so reading
    // them in step pairs up the words of one block.
    std::istringstream pinnedDigests(row.digest);
    std::istringstream nowDigests(pinned::digestOf(p));
    const auto texts = pinned::groupTexts(p);
    std::string out;
    for (int g = 0; g < pinned::kGroups; ++g)
    {
        // Fresh strings on every pass: when the pinned row has fewer words than there are blocks,
        // the failed read leaves an empty string and the block counts as changed, instead of being
        // compared with the word before it.
        std::string a, b;
        pinnedDigests >> a;
        nowDigests >> b;
        if (a != b)
            out += std::string("\n  ") + pinned::kGroupNames[g] + " changed, now: " + texts[std::size_t(g)];
    }
    // Follows the field order and braces of PinnedRecord, so the text can replace the old row
    // after an intended change. Type, genre, seed and role come from the row, name and digest from
    // the new record.
    return out + "\n  row now: {\"" + row.type + "\", \"" + row.genre + "\", " + std::to_string(row.seed) + ", \""
         + row.role + "\", \"" + p.name + "\", \"" + pinned::digestOf(p) + "\"}";
}

// The records of one genre: every role at eight seeds, each record with a seed of its own so
// that the draws at every step come from streams of their own (one seed for all genres
// would give every genre the same few draws at a flavour step).
constexpr std::uint32_t kSeedsPerRole = 8;

// Folds the records of one genre into a single hash. The genre is given by its position in
// genreNames(), because that position also enters the seeds.
std::string genreDigest(std::size_t genre)
{
    // Each record's hash is the starting value for the next one, so the result depends on the
    // order of the roles and seeds as well as on the texts.
    std::uint64_t h = pinned::kFnv64Basis;
    const auto& roles = generatorRoles();
    for (std::size_t r = 0; r < roles.size(); ++r)
        for (std::uint32_t k = 0; k < kSeedsPerRole; ++k)
        {
            // Numbers the records of all genres consecutively from 1: role 0 of genre 0 takes
            // seeds 1 to 8, role 1 takes 9 to 16, and genre 1 goes on where the last role of genre
            // 0 ended. Adding a role or moving a genre therefore shifts seeds and changes digests
            // even when no recipe changed.
            const auto seed = std::uint32_t((genre * roles.size() + r) * kSeedsPerRole + k + 1);
            h = pinned::fnv1a64(pinned::recordText(generatePresetRecord(genreNames()[genre], roles[r], seed)), h);
        }
    // Sixteen hex digits and the terminator fit in 24 characters. The zero padding matters for the
    // comparison as text: Hypnotic Techno's digest starts with a 0.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}
} // namespace

TEST(GeneratorPinned, EverySoundTypeGivesItsPinnedRecord)
{
    const PinnedRecord rows[] = {
        {"808", "Footwork", 81, "Bass", "Drip Bass",
         "e5b5c60b 123c7bad 8d92f768 b28a6fd3 95ffb117 811c9dc5 9c26cf46 d855b43a"},
        {"acid", "Psytrance", 60, "Bass", "Plasma Weight",
         "375a4357 5fe66cc6 1294df75 f009e6e2 40449514 811c9dc5 b564ad1e 01805a47"},
        {"arp", "Stutter House", 3, "Arp", "Crash Loop",
         "ed1016eb 601317b9 811c9dc5 ac1fcf05 2a472fbc 811c9dc5 d73a65ab 1b02a8ab"},
        {"bell", "Lo-Fi House", 43, "Bell", "Soul Crystal",
         "dbda0168 853ac577 811c9dc5 4c6c69de ae7bb542 811c9dc5 a8d75104 46dfac7f"},
        {"brass", "Nu-Disco", 42, "Lead", "Pixel Melody",
         "bee41b63 921077c2 811c9dc5 4514ff66 fc3349fc 811c9dc5 5a8182d8 87e32b32"},
        {"chord", "Stutter House", 22, "Chord", "Shard Chords",
         "bee41b63 c52bb5c2 811c9dc5 b588d600 40c1ec97 07a54d75 65b463dc fdb592fe"},
        {"growl", "Riddim", 180, "Bass", "Fracture Pressure",
         "c713c1dc 49a20630 1fe15486 0dcaa1a8 61bc6225 c9fc1fee 3c88c570 1816afba"},
        {"hoover", "Hard Techno", 42, "Lead", "Riot Hook",
         "bee41b63 f60bbb3a 811c9dc5 94188e1d b943a4b4 041a4c5d a70888f5 4c53ae3b"},
        {"keys", "Lo-Fi House", 11, "Keys", "Cedar Keys",
         "e3130d7b ed2a35ed 811c9dc5 70cac37a 670880ee 41a1d530 a65096db abd07192"},
        {"logdrum", "Afro House", 15, "Bass", "Tribe Pressure",
         "e945baa1 a0816bed 1147a9bd e21e9d4f 2126b4c7 811c9dc5 e7bd5ba4 714fda2f"},
        {"monolead", "Breakbeat", 210, "Lead", "Lightstick Line",
         "3c3e1637 7242fc33 811c9dc5 1de28838 6cb08952 28208a8e 16377a71 c7c2a46b"},
        {"organ", "House", 273, "Bass", "Sunday Groove",
         "44d8eac8 b8ffb4ba a821f30f 3093558d 41457567 811c9dc5 6d96b34f c30f3ed5"},
        {"pad", "House", 238, "Pad", "Honey Atmosphere",
         "d2ce4a37 f767f97f 811c9dc5 9e93e12d 3f04ef85 eeb1daa6 f93aeff4 f1c4b89b"},
        {"pluck", "Stutter House", 29, "Pluck", "Scramble Drop",
         "436f7a29 7ae4870a 811c9dc5 e891f6ca 2ac98866 811c9dc5 c0dbbf53 953932dd"},
        {"pluckbass", "Lo-Fi House", 230, "Bass", "Mellow Weight",
         "436f7a29 3510a138 28928013 5c22a3c6 cdc9d1e8 811c9dc5 6a0ca8b0 0a1405b3"},
        {"reese", "Neurofunk", 178, "Bass", "Grind Bass",
         "deeed1b4 d015a5cd fa9abe79 6f788d4d b95f75ee c0c181d0 341d5ddd a09ff7cd"},
        {"screech", "Industrial Techno", 147, "Lead", "Piston Call",
         "51591900 f2268d26 811c9dc5 3c16135e eeb2dee1 656a7a88 605de0a5 ae6ad049"},
        {"stab", "Techno", 74, "Stab", "Gear Punch",
         "bee41b63 afabb13f 811c9dc5 1644a502 44afd21d 811c9dc5 3b32c86e 3db6104e"},
        {"sub", "Gabber", 14, "Bass", "Havoc Pressure",
         "815afa74 12a8968f 6b461f61 d563659c bbfd106b 811c9dc5 66b83eff b0db004e"},
        {"supersaw", "Hyperpop Club", 176, "Lead", "Datamosh Line",
         "bee41b63 7d3d4fb3 811c9dc5 05895f2e d96bea7a 811c9dc5 0a32ed4a 484a0a83"},
        {"vocal", "Stutter House", 159, "Lead", "Scramble Call",
         "584dbf8e 74e0b36a 811c9dc5 f42be2bf ab2dd9dd 9dc9f89a d904639d ee02f63a"},
        {"wobble", "Riddim", 16, "Bass", "Corrupt Bass",
         "674f9f08 1d409e45 063e7d72 c8bee117 5cc951b8 7f4a59bc f1449c69 fcf7a49c"},
        {"fx:tension", "Techno", 15, "FX", "Valve Whoosh",
         "f99fe02c f62cbc37 fbbd11dd 6dc3fbdf 9dbfc55a b4ce4d5a db1b8650 2f5e0d65"},
        {"fx:drop", "Minimal", 298, "FX", "Abyss Transition",
         "70f09926 84ab290e 8dec6b1e f90b87d6 4b976e9c 811c9dc5 7202a5e6 bb78503a"},
        {"fx:sweep", "Techno", 169, "FX", "Factory Transition",
         "f96e50a2 1437723e 2c319d05 ec26396b f139cffc ca8afee7 3d4de9d0 5af5fd3b"},
    };
    for (const PinnedRecord& row : rows)
    {
        // Names the row in the message of any check that fails below, since all rows share the
        // same lines.
        SCOPED_TRACE(::testing::Message() << row.type << ": " << row.genre << ", " << row.role << ", seed " << row.seed);
        // Fatal on purpose: a row whose seed no longer leads to its type would pin some other
        // recipe, and its digest would tell nothing about the one it is listed for.
        ASSERT_EQ(soundTypeOf(row.genre, row.role, row.seed), row.type);
        const auto p = generatePresetRecord(row.genre, row.role, row.seed);
        EXPECT_EQ(p.genre, row.genre);
        EXPECT_EQ(p.category, row.role);
        EXPECT_EQ(p.name, row.name);
        // The message is built only when the digests differ, so describeChange costs nothing on a
        // passing row.
        EXPECT_EQ(pinned::digestOf(p), row.digest) << describeChange(row, p);
    }
}

// Complements the single rows above: it covers far more records, but a failure tells just the
// genre, not the block or the seed.
TEST(GeneratorPinned, EveryGenreGivesItsPinnedRecords)
{
    struct GenreDigest
    {
        const char* genre;
        const char* digest;
    };
    // The order is that of genreNames(), since the position in this table is the index handed to
    // genreDigest. A genre inserted in the middle changes the digests of all that follow it,
    // through their seeds.
    const GenreDigest genres[] = {
        {"House", "a00580637031aaab"},
        {"Deep House", "52c27711982debea"},
        {"Tech House", "535e8b44a9c5c4b2"},
        {"Progressive House", "28385ee4c51af190"},
        {"Future House", "e079e7fc79e877f4"},
        {"Bass House", "a9fe510b30105e9d"},
        {"Big Room", "f5fb4891787b71bc"},
        {"Electro House", "45e449039448a5ec"},
        {"Afro House", "5c7c70e60bc9f595"},
        {"Amapiano", "940d602f5d520e52"},
        {"Nu-Disco", "fd76986173d5a52a"},
        {"UK Garage", "20c58625b6e283eb"},
        {"Disco", "29aebb18ff5d7fab"},
        {"French House", "b07631cfcb76ff25"},
        {"Funky House", "34787b85233e3e69"},
        {"Chicago House", "2431f93411bd3bde"},
        {"Jackin House", "adb06b9bc1916bbd"},
        {"Acid House", "0a0c051e1f37baa4"},
        {"Organic House", "854e450776d62b82"},
        {"Melodic House", "98b0b9703f8ab6cd"},
        {"Tropical House", "5df8701902e9835b"},
        {"Slap House", "c9c38c5088ea5ca6"},
        {"Stutter House", "bdf5ea6df9628b0c"},
        {"Lo-Fi House", "5c8385114b885d8e"},
        {"Indie Dance", "ebbb082dff69d804"},
        {"Techno", "91b6238f37c98a23"},
        {"Melodic Techno", "839b65a4939897d1"},
        {"Hard Techno", "4f796c254da21dcc"},
        {"Minimal", "ce77168b5d409cf8"},
        {"Acid", "8e1ce7cb61ad0c1a"},
        {"Detroit Techno", "eecebea4f38bc710"},
        {"Dub Techno", "7951749990e3b5ca"},
        {"Industrial Techno", "3cc9db48cddb634a"},
        {"Peak Time Techno", "69d8887188d3209e"},
        {"Hypnotic Techno", "031d189ed1720dcd"},
        {"Electro", "ad116bcdddbe2d44"},
        {"Trance", "69b03139be60296b"},
        {"Progressive Trance", "3267f37ad8d1ba5b"},
        {"Tech Trance", "e61028a198a3743c"},
        {"Psytrance", "1c3e60e32830b5da"},
        {"Goa", "12304010c3171d04"},
        {"Dark Psy", "24572505d7f59199"},
        {"Hardstyle", "79f93c31812b3bb7"},
        {"Hard Dance", "f6acc0613543762e"},
        {"Eurodance", "fe760a41166036b0"},
        {"90s Rave", "fa66111330ff1f17"},
        {"Happy Hardcore", "8699ea0f6e4c44ed"},
        {"Gabber", "e14984ce28e7cf48"},
        {"Dubstep", "1e963fe7e8751f1c"},
        {"Riddim", "9ac8e97d532c7334"},
        {"Melodic Dubstep", "e719d063b30da62f"},
        {"Color Bass", "9f710d5a6a6c04f1"},
        {"Midtempo", "be35e678daea595a"},
        {"Future Bass", "b9601e1b640e884f"},
        {"Trap", "cab4ad60a39a209d"},
        {"Wave", "daa0a6f7f390aab3"},
        {"Phonk", "3eea54747ceb1fc1"},
        {"Drum & Bass", "885f674f25c532a5"},
        {"Liquid DnB", "c6eaf2146db4c7de"},
        {"Neurofunk", "5fefe7f0a3187e0f"},
        {"Jump Up", "07343a2b174cda12"},
        {"Jungle", "c5339bfcdd9fed5b"},
        {"Halftime", "a8a01e03aaf319c2"},
        {"Breakbeat", "560d7879dbe74129"},
        {"Big Beat", "bf7977d999fd1fd3"},
        {"UK Hardcore", "52d2534bd79cb2c1"},
        {"Footwork", "1b96c3a2aee0da1f"},
        {"Jersey Club", "1643b2ca9f41699b"},
        {"Baltimore Club", "bb3b94de52301eab"},
        {"Moombahton", "6256bf49428e95ac"},
        {"Reggaeton", "8333d6de63555ea8"},
        {"Baile Funk", "a67b69ae7edb1075"},
        {"Gqom", "8f864b63961d6f69"},
        {"Grime", "4410144a7a1d40a2"},
        {"UK Funky", "67fd7ca144315374"},
        {"Bassline", "7cdb9875f64dd3c0"},
        {"Synthwave", "9024fec1107e2fbe"},
        {"Italo Disco", "86256b9dd8a7fd07"},
        {"Hyperpop Club", "a10f803e0067c5f0"},
    };
    // Has to be fatal and come first: the loop indexes both lists with the same g, and a shorter
    // list would be read past its end.
    ASSERT_EQ(std::size(genres), genreNames().size());
    for (std::size_t g = 0; g < std::size(genres); ++g)
    {
        // Tells a moved or renamed genre apart from changed records. genreDigest takes its name
        // from genreNames(), not from this table, so without this check a wrong order would show
        // up merely as wrong digests.
        EXPECT_EQ(genreNames()[g], genres[g].genre);
        EXPECT_EQ(genreDigest(g), genres[g].digest) << genres[g].genre << ": a record of its roles changed";
    }
}
