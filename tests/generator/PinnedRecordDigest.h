#pragma once

#include "generator/Generator.h"
#include "params/ParamTable.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// A generated record reduced to digests of its parameter blocks, so a test can pin a record
// whole in one short line and still say which block changed. Numbers are written with ten
// significant digits: a change of any recipe constant moves them, the last bit of a library
// function does not.
namespace pinned
{
constexpr int kGroups = 8;
constexpr const char* kGroupNames[kGroups] = {"global, macros, arpeggiator and chords",
                                              "oscillators",
                                              "sub and noise",
                                              "filters",
                                              "envelopes",
                                              "LFOs",
                                              "effects",
                                              "matrix"};

// The block of a parameter index, in the order of kGroupNames.
inline int groupOf(int index)
{
    if (index < 9 || (index >= 153 && index < 168))
        return 0;
    if (index < 60)
        return 1;
    if (index < 71)
        return 2;
    if (index < 85)
        return 3;
    if (index < 105)
        return 4;
    if (index < 153)
        return 5;
    return index < 235 ? 6 : 7;
}

inline std::string valueText(const tx::ParamValue& v)
{
    if (v.isText)
        return v.text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", v.number);
    return buffer;
}

// "id=value" pairs of each block, in the record's order; the macro names join block 0.
inline std::array<std::string, kGroups> groupTexts(const tx::GeneratedPreset& p)
{
    std::array<std::string, kGroups> text;
    for (const auto& [id, value] : p.params)
        text[std::size_t(groupOf(paramIndex(id)))] += id + "=" + valueText(value) + " ";
    for (const std::string& name : p.macroNames)
        text[0] += "macro name=" + name + " ";
    return text;
}

inline std::uint32_t fnv1a(const std::string& text)
{
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

constexpr std::uint64_t kFnv64Basis = 14695981039346656037ull;

// Continues a 64-bit digest with the text.
inline std::uint64_t fnv1a64(const std::string& text, std::uint64_t h = kFnv64Basis)
{
    for (const unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The whole record as one line: name, category, then the blocks.
inline std::string recordText(const tx::GeneratedPreset& p)
{
    std::string text = p.name + "|" + p.genre + "|" + p.category + "|";
    for (const std::string& group : groupTexts(p))
        text += group + "|";
    return text;
}

// The digests of the blocks as eight groups of eight hex digits.
inline std::string digestOf(const tx::GeneratedPreset& p)
{
    std::string out;
    for (const std::string& text : groupTexts(p))
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s%08x", out.empty() ? "" : " ", unsigned(fnv1a(text)));
        out += buffer;
    }
    return out;
}
} // namespace pinned
