#pragma once
// The parameters k, t and n: numbers that every formula of the picture reads, chosen beside the
// fields. They belong to the picture, not to one surface, so the style holds them. Each has a
// value and, for the controls that move it, a range and a step.

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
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

// The value i steps from `low`: low + i step in extended precision, rounded once to a double. An
// animation's frames and a slider's positions both take their values by this rule, so that a
// picture of either reproduces with --set and the value's shortest text.
inline double SteppedValue(double low, Extended step, long long i) {
    FpClear();
    const double value = RoundToDouble(low + static_cast<Extended>(i) * step);
    FpClear();
    return value;
}

// The most positions a slider offers over one range; a range of more steps shows its first ones.
inline constexpr long long MostParameterPositions = 100000;

// The last position of a parameter's range: the most steps whose sum does not pass HIGH by more
// than a thousandth of a step (the sums of a decimal step fall just short of or beyond a limit
// they meet), at most MostParameterPositions; 0 for a range or step that is not finite.
inline long long LastParameterPosition(const TParameter& parameter) {
    FpClear();
    const Extended steps = (static_cast<Extended>(parameter.High) - parameter.Low) / parameter.Step + 0.001L;
    FpClear();
    if (!(steps >= 1)) return 0;
    return steps >= static_cast<Extended>(MostParameterPositions) ? MostParameterPositions
                                                                  : static_cast<long long>(steps);
}

// The value at a slider's position i. Where the range holds a whole number M of steps (within a
// thousandth of a step), the positions are those of --animate's frames over it, LOW + i (HIGH -
// LOW) / M: the middle of -5:5:0.1 is 0 and its end 5, where LOW + i STEP would carry 0.1's excess
// over a tenth (2.8e-16 and 5.000000000000001). Otherwise LOW + i STEP.
inline double PositionValue(const TParameter& parameter, long long i) {
    const long long last = LastParameterPosition(parameter);
    FpClear();
    const Extended span = static_cast<Extended>(parameter.High) - parameter.Low;
    const Extended left = span - static_cast<Extended>(last) * parameter.Step;
    const bool whole = last > 0 && (left < 0 ? -left : left) < 0.001L * parameter.Step;
    const Extended step = whole ? span / static_cast<Extended>(last) : static_cast<Extended>(parameter.Step);
    FpClear();
    return SteppedValue(parameter.Low, step, i);
}

// The position nearest to a value, within the range's positions.
inline long long NearestParameterPosition(const TParameter& parameter, double value) {
    FpClear();
    const Extended at = (static_cast<Extended>(value) - parameter.Low) / parameter.Step + 0.5L;
    FpClear();
    const long long last = LastParameterPosition(parameter);
    if (!(at >= 0)) return 0;
    return at >= static_cast<Extended>(last) ? last : static_cast<long long>(at);
}

// A parameter's value by the command line's rule for numbers: a number as a whole or a formula of
// no variable ("pi/2"), finite. False for anything else.
bool ReadParameterValue(std::string_view text, double& value);
