#pragma once

#include <string>
#include <vector>

// How a parameter's value is read. Values are always carried as floats in the
// parameter's own range; Int, Bool and Choice values are whole numbers in that float.
enum class ParamKind : int
{
    Float = 0,
    Int = 1,
    Bool = 2,
    Choice = 3
};

// One parameter descriptor: everything the host, the editor, the state code and the
// engine need to know about one of the instrument's parameters.
struct ParamSpec
{
    struct Choice
    {
        std::string id;     // token stored in state and preset documents
        std::string label;  // text shown in the editor and given to the host
    };

    std::string id;
    std::string name;
    ParamKind kind = ParamKind::Float;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float centre = 0.0f;           // value placed at normalised 0.5; 0 when none given
    std::vector<Choice> choices;   // Choice kind only, in index order
    bool modulatable = false;
    std::string unit;

    // 1 when the centre does not lie strictly inside the range, else the exponent that
    // puts the centre at normalised 0.5.
    float skewExponent() const;
    // Value in min..max (clamped) to 0..1; 0 for a degenerate range.
    float toNormalised(float value) const;
    // 0..1 (clamped) to min..max. Whole-number kinds are not snapped.
    float fromNormalised(float normalised) const;
};

ParamSpec floatSpec(std::string id, std::string name, float min, float max, float defaultValue,
                    float centre, std::string unit, bool modulatable);
ParamSpec intSpec(std::string id, std::string name, int min, int max, int defaultValue, bool modulatable);
ParamSpec boolSpec(std::string id, std::string name, bool defaultOn);
ParamSpec choiceSpec(std::string id, std::string name, std::vector<ParamSpec::Choice> choices,
                     int defaultIndex);
