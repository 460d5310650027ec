#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tx::gen
{
// One genre's character: how dark, gritty, spacious, lush and glitchy its sounds are,
// which words name them and which sound types it favours.
struct Profile
{
    double darkness = 0.0;   // lowers cutoffs and reverb damping
    double grit = 0.0;       // chance and range of distortion and drive
    double space = 0.0;      // amounts of reverb and delay
    double lushness = 0.0;   // unison and spread of wide sounds
    std::string style;       // key into styleWords
    std::string recipe;      // "type:weight" tokens separated by whitespace
    double glitch = 0.0;     // chance of the fracture effect
};

using NamedProfile = std::pair<std::string, Profile>;

// The 79 genres in menu order; row 0 ("House") is the fallback for an unknown genre.
const std::vector<NamedProfile>& genreProfiles();

// The profile row whose name equals genre exactly, else row 0.
const NamedProfile& profileFor(const std::string& genre);

// The 14 words of a style and the 8 nouns of a category. An unknown key gives the first
// table entry, so malformed data still yields a name.
const std::vector<std::string>& styleWords(const std::string& style);
const std::vector<std::string>& roleNouns(const std::string& category);
} // namespace tx::gen
