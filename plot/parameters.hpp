#pragma once
// The parameters k, t and n: numbers that every formula of the picture reads, chosen beside the
// fields. They belong to the picture, not to one surface, so the style holds them. Each has a
// value and, for the controls that move it, a range and a step.

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "formula/eval.hpp"
#include "formula/letter_case.hpp"

struct TParameter {
    double Value = 0;  // as the letter read before it was a parameter: a picture without one stays as it was
    double Low = -5, High = 5, Step = 0.1;
    bool operator==(const TParameter&) const = default;
};

struct TParameters {
    TParameter K, T, N;
    bool operator==(const TParameters&) const = default;
};

struct TParameterName {
    char Letter;                        // as the formulas and --set write it
    TParameter TParameters::*Member;
    double TFormulaVariables::*Variable;
};

inline constexpr std::array<TParameterName, 3> ParameterNames = {{
    {'k', &TParameters::K, &TFormulaVariables::K},
    {'t', &TParameters::T, &TFormulaVariables::T},
    {'n', &TParameters::N, &TFormulaVariables::N},
}};

// The row of a letter, in any case; nullptr for a letter that is no parameter.
inline const TParameterName* FindParameter(char letter) {
    const char lower = LowerLetter(letter);
    for (const TParameterName& name : ParameterNames)
        if (name.Letter == lower) return &name;
    return nullptr;
}

// The values into the variables that the formulas read.
inline void SetParameterVariables(const TParameters& parameters, TFormulaVariables& vars) {
    for (const TParameterName& name : ParameterNames) vars.*name.Variable = (parameters.*name.Member).Value;
}

// Whether plots with the two sets of values sample the same points: bit for bit, so that 0 and
// -0, which a formula can tell apart, differ.
inline bool SameParameterValues(const TParameters& a, const TParameters& b) {
    for (const TParameterName& name : ParameterNames) {
        const double x = (a.*name.Member).Value, y = (b.*name.Member).Value;
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

// The letters whose values differ from 0 (in the order k, t, n): a formula that reads one of
// them reads a value of the user's.
inline std::string ValuedParameters(const TParameters& parameters) {
    std::string letters;
    for (const TParameterName& name : ParameterNames)
        if ((parameters.*name.Member).Value != 0) letters += name.Letter;
    return letters;
}

// A parameter's value by the command line's rule for numbers: a number as a whole or a formula of
// no variable ("pi/2"), finite. False for anything else.
bool ReadParameterValue(std::string_view text, double& value);
