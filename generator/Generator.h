#pragma once

#include "params/Limits.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The preset generator: invents a complete preset record for a genre and a role from a
// 32-bit seed. It is pure computation over read-only tables, safe to call from any thread,
// and the same arguments always give the same record.
namespace tx
{
// One parameter value of a generated preset: a number, or the id of a choice.
struct ParamValue
{
    double number = 0.0;
    std::string text;
    bool isText = false;

    ParamValue() = default;
    ParamValue(int value) : number(value) {}
    ParamValue(double value) : number(value) {}
    ParamValue(const char* choiceId) : text(choiceId), isText(true) {}
    ParamValue(std::string choiceId) : text(std::move(choiceId)), isText(true) {}

    bool operator==(const ParamValue& other) const
    {
        return isText == other.isText && number == other.number && text == other.text;
    }
    bool operator!=(const ParamValue& other) const { return !(*this == other); }
};

struct GeneratedPreset
{
    std::string name;       // style word, one blank, role noun
    std::string genre;      // the profile actually used ("House" for an unknown genre)
    std::string category;   // the sound type's role
    std::array<std::string, kNumMacros> macroNames;
    // Every parameter the sound sets, in ascending byte-wise id order.
    std::vector<std::pair<std::string, ParamValue>> params;
};

// role is one of generatorRoles(); any other text yields a pluck.
GeneratedPreset generatePresetRecord(const std::string& genre, const std::string& role,
                                     std::uint32_t seed);

// "Any" followed by the ten categories, in menu order.
const std::vector<std::string>& generatorRoles();

// The 79 genre names in profile order.
const std::vector<std::string>& genreNames();
} // namespace tx

using tx::generatePresetRecord;
using tx::generatorRoles;
using tx::genreNames;
