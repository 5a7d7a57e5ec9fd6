#pragma once
#include <cstdint>
#include <string>

#include "formula/compile.hpp"

struct TFormulaVariables {
    double R = 0, S = 0, X = 0, Y = 0, Z = 0, K = 0, T = 0, N = 0;
};

// The value of a compiled formula for the given variables. errorText is empty on success,
// else one of the evaluator's messages; a compile message on entry is returned unchanged.
// Invalid operation, division by zero and overflow throw FloatingPointError.
double EvalFormula(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText);
double IntPower(double base, std::int32_t exponent);
std::int32_t Factorial(std::int32_t n);
