#pragma once

#include "generator/detail/Rand.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tx::gen
{
// One sound type a recipe offers, with its weight.
struct Candidate
{
    std::string type;
    std::int64_t weight = 0;
};

// The recipe's "type:weight" tokens that fit the role ("Any" keeps every token); when none
// fits, every sound type of the role with weight 1; when there is none either, "pluck".
std::vector<Candidate> recipeCandidates(const std::string& recipe, const std::string& role);

// The first candidate at which the running sum of weights exceeds r; empty when none does.
std::string candidateAt(const std::vector<Candidate>& candidates, std::uint64_t r);

// The weighted pick: exactly one index draw over the total weight. Malformed data (a total
// of zero, a pick naming no sound type) falls back to the first candidate that names one,
// and to "pluck" when no candidate does, so the result is always a known sound type.
std::string pickSoundType(const std::vector<Candidate>& candidates, Rand& rand);
} // namespace tx::gen
