/*
 * Holds the genre and naming data in three tables and answers lookups on them. profileFor turns a
 * genre name into its row; that row's style is the key styleWords expects, while roleNouns is
 * keyed by a sound's category instead. Each table is built on the first call that needs it and is
 * never changed afterwards, so the returned references stay valid until the program's static
 * objects are destroyed. No lookup reports an unknown key: it hands back a default entry, so a
 * misspelt name shows up as odd output and not as an error.
 */
#include "generator/detail/Profiles.h"

#include <map>

namespace tx::gen
{
namespace
{
using WordTable = std::map<std::string, std::vector<std::string>>;

// Rows are filled by position, and the first four numbers share a type, so swapping two of them
// still compiles and silently changes the genre. Darkness near 0.33 leaves a cutoff as drawn:
// Industrial Techno at 0.85 turns 1000 Hz into about 584 Hz, while Big Room at 0.2 raises it to
// about 1149 Hz. Recipe weights count only against the others that fit the wanted role: for Bass,
// House keeps organ:2 pluckbass:2 sub:1, so organ has 2 chances in 5. House lists no arp, so the
// Arp role falls back to the arp sound type itself.
std::vector<NamedProfile> buildGenreProfiles()
{
    // darkness, grit, space, lushness, style, recipe, glitch
    return {
        { "House", { 0.4, 0.2, 0.4, 0.5, "warm", "organ:2 pluckbass:2 sub:1 stab:3 keys:2 pad:2 pluck:2 vocal:1 fx:1", 0 } },
        { "Deep House", { 0.6, 0.1, 0.5, 0.4, "warm", "sub:2 pluckbass:2 organ:1 keys:3 pad:3 stab:2 pluck:2 bell:1", 0 } },
        { "Tech House", { 0.5, 0.35, 0.3, 0.3, "street", "acid:2 pluckbass:3 sub:2 stab:2 arp:2 vocal:2 pluck:2 fx:1", 0 } },
        { "Progressive House", { 0.3, 0.1, 0.6, 0.8, "euphoric", "supersaw:3 pluck:3 pad:3 arp:2 reese:1 sub:1 bell:1 chord:1 fx:1", 0 } },
        { "Future House", { 0.3, 0.5, 0.4, 0.5, "retro", "growl:3 wobble:2 pluck:3 vocal:2 stab:2 chord:1 sub:1 fx:1", 0 } },
        { "Bass House", { 0.6, 0.7, 0.3, 0.4, "street", "growl:4 wobble:3 reese:2 organ:1 stab:2 sub:1 vocal:1 fx:1", 0 } },
        { "Big Room", { 0.2, 0.4, 0.6, 0.9, "rave", "supersaw:3 hoover:2 pluck:3 stab:2 sub:1 chord:1 fx:3", 0 } },
        { "Electro House", { 0.4, 0.65, 0.35, 0.6, "aggressive", "growl:3 monolead:2 reese:2 stab:2 screech:1 pluck:2 fx:2", 0 } },
        { "Afro House", { 0.45, 0.1, 0.5, 0.5, "organic", "sub:2 pluckbass:1 bell:3 pluck:3 pad:2 vocal:2 keys:1 logdrum:1", 0 } },
        { "Amapiano", { 0.4, 0.15, 0.45, 0.4, "warm", "logdrum:5 keys:3 pad:2 bell:2 sub:1 pluck:2", 0 } },
        { "Nu-Disco", { 0.3, 0.2, 0.4, 0.5, "retro", "pluckbass:3 brass:2 keys:2 pad:2 monolead:2 stab:2 arp:1 fx:1", 0 } },
        { "UK Garage", { 0.45, 0.25, 0.35, 0.45, "street", "organ:3 wobble:2 sub:2 stab:3 keys:2 bell:1 vocal:1", 0 } },
        { "Disco", { 0.25, 0.1, 0.45, 0.5, "retro", "pluckbass:3 brass:3 keys:2 pad:2 stab:2 bell:1 fx:1", 0 } },
        { "French House", { 0.35, 0.35, 0.35, 0.5, "retro", "pluckbass:2 brass:2 stab:3 keys:2 monolead:2 pad:1 arp:1 vocal:1", 0 } },
        { "Funky House", { 0.3, 0.2, 0.4, 0.5, "warm", "organ:2 pluckbass:2 brass:2 keys:3 stab:2 pad:1 vocal:1", 0 } },
        { "Chicago House", { 0.4, 0.25, 0.3, 0.3, "warm", "organ:3 pluckbass:2 sub:1 stab:3 keys:2 pad:1 acid:1", 0 } },
        { "Jackin House", { 0.4, 0.35, 0.3, 0.4, "street", "organ:2 pluckbass:3 stab:3 vocal:2 sub:1 keys:1 fx:1", 0 } },
        { "Acid House", { 0.45, 0.45, 0.35, 0.3, "rave", "acid:6 sub:1 stab:2 pad:1 arp:2 fx:1", 0 } },
        { "Organic House", { 0.5, 0.05, 0.6, 0.5, "organic", "sub:2 pluck:3 bell:3 pad:3 keys:1 arp:2 vocal:1", 0 } },
        { "Melodic House", { 0.4, 0.1, 0.65, 0.7, "cosmic", "reese:2 arp:3 pad:3 pluck:2 supersaw:2 bell:1 sub:1 fx:1", 0 } },
        { "Tropical House", { 0.2, 0.05, 0.5, 0.5, "tropical", "pluck:4 bell:3 pad:2 keys:2 sub:2 vocal:1", 0 } },
        { "Slap House", { 0.4, 0.55, 0.35, 0.5, "street", "growl:2 wobble:2 reese:2 pluck:3 sub:1 vocal:1 chord:1 fx:1", 0 } },
        { "Stutter House", { 0.4, 0.3, 0.55, 0.6, "glitch", "chord:3 pad:2 pluck:3 sub:2 vocal:2 arp:2", 0.6 } },
        { "Lo-Fi House", { 0.6, 0.3, 0.5, 0.4, "warm", "keys:3 pad:3 pluckbass:2 sub:1 stab:2 bell:1", 0.2 } },
        { "Indie Dance", { 0.45, 0.35, 0.45, 0.5, "retro", "pluckbass:2 monolead:3 arp:3 pad:2 stab:2 sub:1 fx:1", 0 } },
        { "Techno", { 0.75, 0.5, 0.4, 0.3, "industrial", "sub:3 acid:2 stab:3 arp:3 pad:2 bell:1 fx:2", 0.2 } },
        { "Melodic Techno", { 0.6, 0.2, 0.65, 0.6, "cosmic", "reese:3 arp:4 pad:3 supersaw:2 pluck:2 bell:1 fx:1", 0 } },
        { "Hard Techno", { 0.75, 0.85, 0.35, 0.4, "aggressive", "sub:3 hoover:2 acid:2 stab:3 screech:2 fx:2", 0 } },
        { "Minimal", { 0.6, 0.15, 0.3, 0.2, "dark", "sub:3 pluckbass:2 pluck:3 stab:2 bell:2 fx:1", 0.3 } },
        { "Acid", { 0.5, 0.5, 0.35, 0.3, "rave", "acid:8 sub:1 arp:2 fx:1", 0 } },
        { "Detroit Techno", { 0.55, 0.3, 0.45, 0.4, "cosmic", "stab:4 pad:3 pluckbass:2 arp:2 brass:1 sub:1", 0 } },
        { "Dub Techno", { 0.75, 0.15, 0.75, 0.5, "dark", "stab:5 pad:3 sub:2 pluck:2", 0.1 } },
        { "Industrial Techno", { 0.85, 0.9, 0.4, 0.3, "industrial", "sub:3 stab:3 screech:2 acid:2 fx:3", 0.35 } },
        { "Peak Time Techno", { 0.65, 0.55, 0.45, 0.5, "rave", "sub:2 hoover:2 stab:3 arp:3 acid:1 pad:1 fx:2", 0 } },
        { "Hypnotic Techno", { 0.75, 0.25, 0.55, 0.3, "dark", "arp:5 sub:2 pad:2 pluck:2 bell:1 fx:1", 0 } },
        { "Electro", { 0.5, 0.45, 0.3, 0.3, "retro", "pluckbass:3 808:2 arp:3 monolead:2 stab:1 fx:1", 0 } },
        { "Trance", { 0.25, 0.15, 0.65, 0.9, "euphoric", "supersaw:4 pluck:3 pad:3 arp:3 acid:1 sub:1 fx:2", 0 } },
        { "Progressive Trance", { 0.35, 0.15, 0.6, 0.7, "cosmic", "arp:4 pluck:3 pad:3 supersaw:2 reese:1 fx:2", 0 } },
        { "Tech Trance", { 0.5, 0.45, 0.5, 0.7, "rave", "acid:2 arp:3 supersaw:2 stab:3 sub:1 hoover:1 fx:2", 0 } },
        { "Psytrance", { 0.6, 0.45, 0.45, 0.5, "cosmic", "acid:3 pluckbass:3 growl:2 arp:2 fx:3 pad:1", 0.25 } },
        { "Goa", { 0.45, 0.35, 0.5, 0.5, "cosmic", "acid:4 arp:3 monolead:2 pad:2 fx:2", 0 } },
        { "Dark Psy", { 0.85, 0.6, 0.45, 0.4, "dark", "pluckbass:3 acid:3 growl:2 fx:3 pad:1", 0.35 } },
        { "Hardstyle", { 0.4, 0.8, 0.55, 0.8, "aggressive", "screech:4 supersaw:3 sub:2 hoover:2 pad:1 fx:2", 0 } },
        { "Hard Dance", { 0.4, 0.65, 0.5, 0.8, "rave", "hoover:3 supersaw:3 screech:2 sub:1 stab:2 fx:2", 0 } },
        { "Eurodance", { 0.25, 0.2, 0.5, 0.7, "retro", "supersaw:3 pluckbass:2 stab:3 pad:2 bell:1 pluck:2", 0 } },
        { "90s Rave", { 0.4, 0.5, 0.4, 0.6, "rave", "hoover:4 stab:4 reese:2 pad:1 acid:1 fx:1", 0 } },
        { "Happy Hardcore", { 0.2, 0.45, 0.5, 0.8, "euphoric", "supersaw:4 hoover:2 pluck:3 stab:2 bell:1 fx:1", 0 } },
        { "Gabber", { 0.6, 0.95, 0.3, 0.4, "aggressive", "screech:3 hoover:3 sub:2 stab:2 fx:1", 0 } },
        { "Dubstep", { 0.65, 0.8, 0.4, 0.5, "aggressive", "wobble:4 growl:4 sub:2 pad:1 screech:1 fx:2", 0 } },
        { "Riddim", { 0.6, 0.75, 0.3, 0.3, "glitch", "wobble:5 growl:3 sub:2 stab:1 fx:1", 0.4 } },
        { "Melodic Dubstep", { 0.3, 0.5, 0.65, 0.8, "euphoric", "chord:3 supersaw:2 growl:2 pad:2 pluck:2 sub:1 fx:2", 0 } },
        { "Color Bass", { 0.35, 0.65, 0.5, 0.7, "glitch", "growl:3 chord:3 wobble:2 bell:2 pluck:2 fx:1", 0.5 } },
        { "Midtempo", { 0.7, 0.6, 0.45, 0.5, "retro", "growl:3 reese:2 monolead:2 pad:2 stab:2 fx:1", 0 } },
        { "Future Bass", { 0.25, 0.35, 0.55, 0.9, "euphoric", "chord:4 vocal:2 pluck:3 bell:2 supersaw:1 sub:1 fx:1", 0.3 } },
        { "Trap", { 0.6, 0.45, 0.4, 0.4, "street", "808:5 bell:2 monolead:2 pad:2 pluck:1 fx:1", 0 } },
        { "Wave", { 0.6, 0.3, 0.7, 0.7, "dark", "808:2 reese:3 pad:3 supersaw:2 pluck:2 bell:1 fx:1", 0 } },
        { "Phonk", { 0.7, 0.7, 0.35, 0.4, "street", "808:4 bell:3 stab:2 monolead:1 fx:1", 0 } },
        { "Drum & Bass", { 0.5, 0.5, 0.4, 0.5, "rave", "reese:4 sub:2 stab:2 hoover:1 pad:1 growl:1 fx:2", 0 } },
        { "Liquid DnB", { 0.35, 0.1, 0.6, 0.6, "warm", "reese:2 sub:2 pad:3 keys:3 pluck:2 bell:1", 0 } },
        { "Neurofunk", { 0.75, 0.8, 0.35, 0.4, "industrial", "growl:4 reese:4 sub:2 stab:1 fx:2", 0.3 } },
        { "Jump Up", { 0.5, 0.6, 0.35, 0.4, "street", "wobble:3 growl:3 reese:2 hoover:1 sub:1 fx:1", 0 } },
        { "Jungle", { 0.5, 0.3, 0.5, 0.4, "street", "sub:3 reese:2 pad:2 stab:3 bell:1 keys:1", 0 } },
        { "Halftime", { 0.7, 0.6, 0.45, 0.4, "dark", "growl:3 reese:3 sub:2 pad:2 fx:2", 0.3 } },
        { "Breakbeat", { 0.45, 0.45, 0.4, 0.5, "rave", "reese:2 stab:3 monolead:2 pad:2 acid:1 fx:2", 0.25 } },
        { "Big Beat", { 0.4, 0.6, 0.35, 0.5, "rave", "acid:2 stab:3 reese:2 screech:1 sub:1 fx:2", 0.2 } },
        { "UK Hardcore", { 0.3, 0.55, 0.5, 0.8, "rave", "supersaw:3 hoover:3 stab:2 pluck:2 fx:2", 0 } },
        { "Footwork", { 0.55, 0.3, 0.35, 0.3, "street", "808:3 vocal:2 stab:2 pluck:2 pad:1", 0.35 } },
        { "Jersey Club", { 0.4, 0.35, 0.35, 0.4, "street", "808:3 vocal:3 stab:2 pluck:2 fx:2", 0.3 } },
        { "Baltimore Club", { 0.4, 0.35, 0.3, 0.4, "street", "808:3 stab:3 vocal:2 organ:1 fx:1", 0 } },
        { "Moombahton", { 0.4, 0.5, 0.4, 0.5, "tropical", "wobble:2 sub:2 pluck:3 bell:2 growl:1 fx:1", 0 } },
        { "Reggaeton", { 0.4, 0.3, 0.35, 0.4, "tropical", "808:3 pluck:3 bell:2 stab:2 pad:1", 0 } },
        { "Baile Funk", { 0.5, 0.6, 0.3, 0.4, "street", "808:4 stab:3 vocal:2 fx:2", 0.25 } },
        { "Gqom", { 0.75, 0.4, 0.45, 0.3, "dark", "sub:3 stab:3 pad:2 logdrum:1 fx:2", 0 } },
        { "Grime", { 0.6, 0.45, 0.3, 0.3, "street", "808:2 reese:2 stab:3 pluck:2 bell:2 fx:1", 0 } },
        { "UK Funky", { 0.4, 0.25, 0.4, 0.4, "warm", "sub:2 organ:2 stab:2 pluck:2 bell:2 keys:1", 0 } },
        { "Bassline", { 0.45, 0.55, 0.3, 0.4, "street", "wobble:3 organ:2 reese:2 stab:2 sub:1 vocal:1", 0 } },
        { "Synthwave", { 0.4, 0.2, 0.55, 0.6, "retro", "pluckbass:3 brass:3 pad:3 monolead:3 arp:2 fx:1", 0 } },
        { "Italo Disco", { 0.3, 0.15, 0.45, 0.6, "retro", "pluckbass:3 arp:3 brass:2 pad:2 monolead:2 bell:1", 0 } },
        { "Hyperpop Club", { 0.2, 0.6, 0.4, 0.8, "glitch", "supersaw:2 vocal:3 808:2 bell:2 chord:2 fx:2", 0.6 } },
    };
}

// The keys must cover the style strings used in buildGenreProfiles, spelled the same way and in
// lower case; a new style there needs a row here, or its genres are named with another style's
// words. A word may stand under two styles, as Palm does under retro and tropical, because a
// lookup reads one list at a time.
WordTable buildStyleWords()
{
    // The map sorts its keys, so the order written here has no effect: the first entry is
    // aggressive, not euphoric. If a key were written twice, the map would keep the first list and
    // drop the second.
    return {
        { "euphoric", { "Skyline", "Aurora", "Halo", "Golden", "Radiant", "Elysium", "Horizon", "Ascend", "Bliss", "Daybreak", "Seraph", "Lumen", "Summit", "Glow" } },
        { "warm", { "Velvet", "Amber", "Honey", "Sunday", "Soul", "Satin", "Cocoa", "Ember", "Cozy", "Mellow", "Smoky", "Silk", "Dusk", "Cedar" } },
        { "retro", { "Neon", "Chrome", "VHS", "Cassette", "Arcade", "Miami", "Laser", "Turbo", "Pixel", "Cruise", "Vector", "Palm", "Synth", "Disco" } },
        { "aggressive", { "Riot", "Venom", "Brute", "Havoc", "Feral", "Razor", "Rupture", "Savage", "Titan", "Wreck", "Fury", "Crusher", "Fang", "Onslaught" } },
        { "industrial", { "Steel", "Rust", "Factory", "Piston", "Concrete", "Rivet", "Furnace", "Gear", "Smog", "Iron", "Foundry", "Chain", "Valve", "Grind" } },
        { "tropical", { "Coral", "Lagoon", "Mango", "Breeze", "Island", "Palm", "Sunset", "Tide", "Cabana", "Reef", "Papaya", "Bay", "Lime", "Tiki" } },
        { "street", { "Block", "Corner", "Concrete", "Hustle", "Alley", "Avenue", "Drip", "Late", "Night Bus", "Rooftop", "Estate", "Crew", "Bounce", "Flex" } },
        { "cosmic", { "Nebula", "Orbit", "Quasar", "Stellar", "Galaxy", "Pulsar", "Comet", "Lunar", "Vortex", "Ion", "Zenith", "Astral", "Photon", "Plasma" } },
        { "rave", { "Warehouse", "Strobe", "Smiley", "Hands Up", "Rave", "Ecstatic", "Pill", "Lightstick", "Peak", "Mayday", "Dancefloor", "Pulse", "Rush", "Sunrise" } },
        { "organic", { "Earth", "Clay", "Root", "Bamboo", "Drift", "Stone", "Moss", "Desert", "Sage", "River", "Fern", "Ritual", "Dune", "Tribe" } },
        { "glitch", { "Glitch", "Shard", "Bitrot", "Fracture", "Static", "Corrupt", "Byte", "Splice", "Stutter", "Error", "Packet", "Scramble", "Crash", "Datamosh" } },
        { "dark", { "Shadow", "Obsidian", "Noir", "Void", "Abyss", "Midnight", "Phantom", "Carbon", "Tunnel", "Basement", "Eclipse", "Hollow", "Grim", "Ash" } },
    };
}

// The keys are the role strings of the sound type table, ten in both places, and they match by
// exact case: FX finds its nouns, Fx does not. A role added there needs a list here too. The order
// inside a list matters to code that picks by position, since moving a noun changes what a given
// index yields.
WordTable buildRoleNouns()
{
    // Sorted by key, Arp comes first although Bass is written first, so Arp supplies the nouns for
    // an unknown category. The role filter value Any is not a category and would also end up
    // there.
    return {
        { "Bass", { "Bass", "Low End", "Rumble", "Bassline", "Thump", "Weight", "Pressure", "Groove" } },
        { "Lead", { "Lead", "Hook", "Line", "Topline", "Anthem", "Cry", "Melody", "Call" } },
        { "Pad", { "Pad", "Atmosphere", "Haze", "Bed", "Drift", "Wash", "Cloud", "Space" } },
        { "Pluck", { "Pluck", "Pick", "Tick", "Drop", "Spark", "Ping", "Snap", "Flick" } },
        { "Arp", { "Arp", "Sequence", "Runner", "Cycle", "Loop", "Pattern", "Motion", "Ladder" } },
        { "Stab", { "Stab", "Hit", "Chord Hit", "Jab", "Punch", "Shot", "Blast", "Strike" } },
        { "Chord", { "Chords", "Progression", "Harmony", "Swell", "Voicing", "Changes", "Stack", "Wall" } },
        { "Keys", { "Keys", "Piano", "Electric", "Ivory", "Tines", "Organ", "Clav", "Rhodes" } },
        { "Bell", { "Bell", "Chime", "Mallet", "Glass", "Crystal", "Tone", "Ring", "Gong" } },
        { "FX", { "Riser", "Sweep", "Impact", "Transition", "Whoosh", "Zap", "Downlifter", "Noise" } },
    };
}

// Returns a reference into the table, not a copy, so the table must outlive every use of the
// result. Both callers pass function-local statics, which meets this; a table built as a temporary
// would leave the reference dangling. The table must also hold at least one entry, because the
// fallback dereferences begin().
const std::vector<std::string>& lookupOrFirst(const WordTable& table, const std::string& key)
{
    // find is used because operator[] would insert an empty list for an unknown key, and it cannot
    // be called on a const map anyway.
    const auto found = table.find(key);
    // First means lowest in byte order, where capitals sort before small letters. Adding a key
    // that sorts lower, such as ambient before... aggressive's place is kept, but acoustic would
    // take it over and change the fallback.
    return found != table.end() ? found->second : table.begin()->second;
}
} // namespace

// Row order is visible to callers, so inserting or moving a genre shifts the index of the rows
// after it. Adding at the end keeps existing positions.
const std::vector<NamedProfile>& genreProfiles()
{
    // The language guarantees that this initialisation runs once, even when several threads make
    // the first call together. It also avoids depending on the construction order of globals in
    // other source files.
    static const std::vector<NamedProfile> profiles = buildGenreProfiles();
    return profiles;
}

// Compares names from the top until one is equal, at most 79 comparisons, so a name entered twice
// would only ever give its first row. Case and spaces count: "techno" does not find Techno and
// yields House. A caller that must tell a match from the fallback can compare the returned row's
// first with the name it asked for.
const NamedProfile& profileFor(const std::string& genre)
{
    const auto& profiles = genreProfiles();
    // The row is taken by reference because its address is returned; a copy made by the loop would
    // be gone once the function ends.
    for (const auto& row : profiles)
        if (row.first == genre)
            return row;
    // The default is tied to position, not to the name House, so a genre placed above it would
    // become the new fallback. front() also needs the table to be non-empty.
    return profiles.front();
}

// Expects the style field of a profile, not a genre name: "warm" gives the list starting with
// Velvet, while "House" is no key and gives the aggressive words, starting with Riot.
const std::vector<std::string>& styleWords(const std::string& style)
{
    // Kept static so that the reference returned below outlives this call and the lists are not
    // rebuilt for each name.
    static const WordTable words = buildStyleWords();
    return lookupOrFirst(words, style);
}

// Expects a category such as Bass, not a sound type such as sub. Passing "sub" would give the Arp
// nouns.
const std::vector<std::string>& roleNouns(const std::string& category)
{
    static const WordTable nouns = buildRoleNouns();
    return lookupOrFirst(nouns, category);
}
} // namespace tx::gen
