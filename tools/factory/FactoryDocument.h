#pragma once

// The text form of the embedded factory presets and the resource identifiers the
// framework's embedded-resource generator derives from their file names.

#include "generator/Generator.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace factory
{
// The record's values as the document stores them (and as the sound is levelled):
// each brought into its parameter's range, floats rounded to five decimals, whole-number
// kinds truncated, switches 0 or 1. Unknown ids are left out.
std::vector<std::pair<int, float>> storedValues(const tx::GeneratedPreset& record);

// A number as stored: whole kinds without a decimal point, floats with one to five
// decimals, never scientific notation or "-0".
std::string formatNumber(double value, bool wholeNumber);

// The document: "format", "version" 1, "name", "genre", "category", "author" "Tonnix
// Factory", four "macros", "params" from "osc_a_on" to "master"; one space per level,
// CR LF line ends, no final line end.
std::string factoryDocument(const tx::GeneratedPreset& record, const std::vector<std::pair<int, float>>& values,
                            float master);

// "Dancefloor Hit" -> "Dancefloor_Hit_txpreset"; "2-Step Organ Bass" -> "_2Step_Organ_Bass_txpreset".
std::string resourceIdentifier(const std::string& presetName);

// The lookup hash of the generated getNamedResource: hash * 31 + (signed) byte.
std::uint32_t resourceHash(const std::string& identifier);

// Folder for a genre below resources/presets: letters, digits, blanks, '&' and '-' kept.
std::string genreFolderName(const std::string& genre);
} // namespace factory
