/*
 * Chooses a sound type from a genre's recipe text, a whitespace-separated list of type:weight
 * tokens. recipeCandidates parses the text and filters it by role, and pickSoundType then makes a
 * weighted draw over the result through candidateAt. Types missing from the sound-type table can
 * survive parsing, so the pick is checked against the table at the end, with pluck as the last
 * resort.
 */
#include "generator/detail/Pick.h"

#include "generator/detail/SoundTypes.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace tx::gen
{
namespace
{
constexpr std::int64_t kMaxWeight = std::numeric_limits<std::int32_t>::max();

std::vector<std::string> splitAtWhitespace(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : text)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            if (!token.empty())
                tokens.push_back(std::move(token));
            // A moved-from string has an unspecified content, so it must be cleared before the
            // next token is collected.
            token.clear();
        }
        else
        {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    return tokens;
}

// A decimal integer as the standard conversion reads it (optional sign, digits up to the
// first other character, 0 when there are none), saturated instead of overflowing.
std::int64_t parseWeight(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(kMaxWeight, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

// "stab:3" gives stab with weight 3. Without a colon the weight is 0, so the type cannot win the
// draw but can still be found by firstKnownType.
Candidate parseToken(const std::string& token)
{
    const std::size_t colon = token.find(':');
    if (colon == std::string::npos)
        return { token, 0 };
    return { token.substr(0, colon), parseWeight(token.substr(colon + 1)) };
}

bool isSoundType(const std::string& type)
{
    return soundTypes().count(type) != 0;
}

// A negative weight is malformed data; it counts as no chance at all.
std::uint64_t usableWeight(const Candidate& candidate)
{
    return candidate.weight > 0 ? static_cast<std::uint64_t>(candidate.weight) : 0;
}

std::string firstKnownType(const std::vector<Candidate>& candidates)
{
    for (const auto& candidate : candidates)
        if (isSoundType(candidate.type))
            return candidate.type;
    return "pluck";
}
} // namespace

std::vector<Candidate> recipeCandidates(const std::string& recipe, const std::string& role)
{
    const auto& types = soundTypes();
    std::vector<Candidate> candidates;
    for (const auto& token : splitAtWhitespace(recipe))
    {
        Candidate candidate = parseToken(token);
        const auto type = types.find(candidate.type);
        // Any lets every token through, even one whose type the table does not know; a specific
        // role accepts only known types of that role.
        if (role == "Any" || (type != types.end() && type->second.role == role))
            candidates.push_back(std::move(candidate));
    }
    // When the recipe offers nothing for the role, every sound type of that role becomes a
    // candidate with equal weight.
    if (candidates.empty())
        for (const auto& [name, type] : types)
            if (type.role == role)
                candidates.push_back({ name, 1 });
    if (candidates.empty())
        candidates.push_back({ "pluck", 1 });
    return candidates;
}

std::string candidateAt(const std::vector<Candidate>& candidates, std::uint64_t r)
{
    std::uint64_t runningSum = 0;
    for (const auto& candidate : candidates)
    {
        // Weights 3, 0 and 2 map r from 0 to 2 to the first candidate and 3 to 4 to the third; the
        // one with weight 0 never wins. An r at or above the total yields an empty string.
        runningSum += usableWeight(candidate);
        if (runningSum > r)
            return candidate.type;
    }
    return {};
}

std::string pickSoundType(const std::vector<Candidate>& candidates, Rand& rand)
{
    std::uint64_t total = 0;
    for (const auto& candidate : candidates)
        total += usableWeight(candidate);
    // Summed in 64 bits and then capped, because index takes a 32-bit range and a plain cast could
    // wrap a large total to a small one.
    const auto range = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));

    if (range == 0)
    {
        // Still one draw, so the builder's draws come from the same place in the stream.
        rand.next();
        return firstKnownType(candidates);
    }
    const std::string chosen = candidateAt(candidates, rand.index(range));
    // The weight of an unknown type is not shared out: its whole portion of the range goes to the
    // first known candidate.
    return isSoundType(chosen) ? chosen : firstKnownType(candidates);
}
} // namespace tx::gen
