// Prints the preset the generator invents for a genre, a role and a seed as a
// "tonnix-preset" document, so presets can be made and inspected without the plug-in.
#include "generator/Generator.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (byte < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        }
        else
        {
            out += c;
        }
    }
    return out + "\"";
}

// Whole numbers without a decimal point; others in the shortest form that reads back as
// the same double.
std::string number(double value)
{
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(value))
        return "0";
    char text[40];
    // Below 1e15 a double holds whole numbers exactly, and the digits fit the buffer with room to
    // spare.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
    {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // 0.25 prints as 0.2 with one digit, which reads back differently, and as 0.25 with two, which
    // matches. Seventeen digits are enough for any double, so the loop always ends on a matching
    // text.
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// Parameters keep the order of the record, and each is written as text or as a number according to
// isText.
std::string presetDocument(const tx::GeneratedPreset& preset)
{
    std::string doc = "{\n";
    doc += "  \"format\": \"tonnix-preset\",\n";
    doc += "  \"version\": 2,\n";
    doc += "  \"name\": " + quoted(preset.name) + ",\n";
    doc += "  \"genre\": " + quoted(preset.genre) + ",\n";
    doc += "  \"category\": " + quoted(preset.category) + ",\n";
    doc += "  \"author\": \"Generated\",\n";
    doc += "  \"macros\": [\n";
    for (std::size_t i = 0; i < preset.macroNames.size(); ++i)
        doc += "    " + quoted(preset.macroNames[i]) + (i + 1 < preset.macroNames.size() ? ",\n" : "\n");
    doc += "  ],\n";
    doc += "  \"params\": {";
    for (std::size_t i = 0; i < preset.params.size(); ++i)
    {
        const auto& [id, value] = preset.params[i];
        doc += i == 0 ? "\n" : ",\n";
        doc += "    " + quoted(id) + ": " + (value.isText ? quoted(value.text) : number(value.number));
    }
    // With no parameters the brace closes on the same line, giving an empty object.
    doc += preset.params.empty() ? "}\n" : "\n  }\n";
    doc += "}\n";
    return doc;
}

bool parseSeed(const char* text, std::uint32_t& seed)
{
    // strtoull accepts a minus sign and wraps the value round, so a leading one is turned away
    // first.
    if (text == nullptr || *text == '\0' || *text == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Catches overflow, trailing characters as in "12a", and values that do not fit 32 bits. seed
    // is written only on success.
    if (errno != 0 || *end != '\0' || value > 0xffffffffull)
        return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::uint32_t seed = 0;
    // The count is tested first, so argv[3] is read only when it exists.
    if (argc != 4 || !parseSeed(argv[3], seed))
    {
        std::fprintf(stderr, "usage: morvane-generate <genre> <role> <seed>\n"
                             "  seed: a whole number from 0 to 4294967295\n");
        return 2;
    }
    const std::string document = presetDocument(tx::generatePresetRecord(argv[1], argv[2], seed));
    std::fputs(document.c_str(), stdout);
    return 0;
}
