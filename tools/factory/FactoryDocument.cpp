/*
 * Turns a generated preset into the text of a factory preset and derives the folder, resource
 * identifier and hash that go with it. The values pass through two steps: storedValues brings them
 * into the form the document keeps, and factoryDocument writes such a list together with a master
 * value given separately. Levelling belongs between the two, so that the sound measured is the
 * sound stored. The functions share no state, and the order of the written parameters comes from
 * the table, not from the order of the list.
 */
#include "tools/factory/FactoryDocument.h"

#include "params/Limits.h"
#include "params/ParamTable.h"
#include "processor/GenerateAndLevel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace factory
{
namespace
{
const char* const crlf = "\r\n";

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool isWholeKind(ParamKind kind) { return kind == ParamKind::Int || kind == ParamKind::Bool; }

// Document order of the parameters: oscillators onwards in table order, then the
// remaining globals and macros, "master" last.
std::vector<int> documentOrder()
{
    std::vector<int> order;
    for (int i = tx::kOscBase; i < tx::kNumParams; ++i)
        order.push_back(i);
    // Starts one past kGlobalBase because that index is the master, which is appended last.
    for (int i = tx::kGlobalBase + 1; i < tx::kOscBase; ++i)
        order.push_back(i);
    order.push_back(tx::kGlobalBase);
    return order;
}
} // namespace

std::vector<std::pair<int, float>> storedValues(const tx::GeneratedPreset& record)
{
    const auto& specs = paramSpecs();
    auto values = tx::resolvePresetValues(record);
    for (auto& [index, value] : values)
    {
        const auto& spec = specs[static_cast<size_t>(index)];
        // The clamp runs in double before the kind is looked at, so the rounding below starts from
        // a value inside the range.
        double v = std::clamp(static_cast<double>(value), double(spec.min), double(spec.max));
        switch (spec.kind)
        {
            // 0.1234567 becomes 0.12346, the same five decimals formatNumber prints, so the text
            // holds the value that was levelled.
            case ParamKind::Float: v = std::round(v * 1e5) / 1e5; break;
            case ParamKind::Bool: v = v >= 0.5 ? 1.0 : 0.0; break;
            case ParamKind::Int:
            // Truncation goes towards zero: 2.9 is stored as 2, not 3.
            case ParamKind::Choice: v = std::trunc(v); break;
        }
        value = static_cast<float>(v);
    }
    return values;
}

std::string formatNumber(double value, bool wholeNumber)
{
    char buffer[64];
    if (wholeNumber)
    {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(std::trunc(value)));
        return buffer;
    }

    std::snprintf(buffer, sizeof buffer, "%.5f", std::round(value * 1e5) / 1e5);
    std::string text = buffer;
    // Stops at the last zero after the point, so 0.50000 becomes 0.5 and 3.00000 becomes 3.0.
    while (text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    // A tiny negative such as -0.000001 rounds to negative zero, prints as -0.00000 and arrives
    // here as -0.0.
    if (text == "-0.0")
        text = "0.0";
    return text;
}

std::string factoryDocument(const tx::GeneratedPreset& record, const std::vector<std::pair<int, float>>& values,
                            float master)
{
    const auto& specs = paramSpecs();
    std::map<int, float> byIndex(values.begin(), values.end());
    // Overwrites a master already in the list; the levelled one must win.
    byIndex[tx::kGlobalBase] = master;
    const int firstIndex = tx::kOscBase;   // "osc_a_on" opens every params object
    if (byIndex.count(firstIndex) == 0)
        byIndex[firstIndex] = specs[firstIndex].defaultValue;

    std::string doc = "{";
    doc += crlf;
    doc += " \"format\": \"tonnix-preset\",";
    doc += crlf;
    doc += " \"version\": 1,";
    doc += crlf;
    doc += " \"name\": " + quoted(record.name) + "," + crlf;
    doc += " \"genre\": " + quoted(record.genre) + "," + crlf;
    doc += " \"category\": " + quoted(record.category) + "," + crlf;
    doc += " \"author\": \"Tonnix Factory\",";
    doc += crlf;
    doc += " \"macros\": [";
    doc += crlf;
    for (size_t m = 0; m < record.macroNames.size(); ++m)
        doc += "  " + quoted(record.macroNames[m]) + (m + 1 < record.macroNames.size() ? "," : "") + crlf;
    doc += " ],";
    doc += crlf;
    doc += " \"params\": {";
    doc += crlf;

    bool first = true;
    for (const int index : documentOrder())
    {
        const auto found = byIndex.find(index);
        if (found == byIndex.end())
            continue;
        const auto& spec = specs[static_cast<size_t>(index)];
        std::string value;
        if (spec.kind == ParamKind::Choice)
        {
            // The clamp keeps the index inside the choice list; the document then stores the
            // choice's id as text, not its number.
            const auto choice = std::clamp(static_cast<int>(found->second), 0, int(spec.choices.size()) - 1);
            value = quoted(spec.choices[static_cast<size_t>(choice)].id);
        }
        else
            value = formatNumber(found->second, isWholeKind(spec.kind));

        // The comma goes before each entry but the first, so indexes skipped above leave no stray
        // comma behind.
        if (!first)
        {
            doc += ",";
            doc += crlf;
        }
        first = false;
        doc += "  " + quoted(spec.id) + ": " + value;
    }
    doc += crlf;
    doc += " }";
    doc += crlf;
    doc += "}";
    return doc;
}

// Characters other than letters, digits and blanks are dropped, so different names can end up with
// one identifier: "Don't Go" and "Dont Go" both give Dont_Go_txpreset.
std::string resourceIdentifier(const std::string& presetName)
{
    std::string id;
    for (const char c : presetName)
    {
        if (c == ' ')
            id += '_';
        else if (std::isalnum(static_cast<unsigned char>(c)))
            id += c;
    }
    if (!id.empty() && std::isdigit(static_cast<unsigned char>(id[0])))
        id = "_" + id;
    return id + "_txpreset";
}

// Unsigned arithmetic wraps on overflow, and the signed char cast gives bytes from 0x80 up the
// same negative value on every platform. "ab" gives 97 * 31 + 98 = 3105.
std::uint32_t resourceHash(const std::string& identifier)
{
    std::uint32_t hash = 0;
    for (const char c : identifier)
        hash = hash * 31u + static_cast<std::uint32_t>(static_cast<signed char>(c));
    return hash;
}

// Other characters turn into underscores, one for one: "Drum/Bass" becomes "Drum_Bass". The
// unsigned char cast is needed because isalnum is undefined for negative values.
std::string genreFolderName(const std::string& genre)
{
    std::string folder;
    for (const char c : genre)
        folder += std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '&' || c == '-' ? c : '_';
    return folder;
}
} // namespace factory
