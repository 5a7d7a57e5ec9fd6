#pragma once
#include <cstdint>
#include <string>

#include "formula/compile.hpp"
#include "formula/messages.hpp"

struct TFormulaVariables {
    double R = 0, S = 0, X = 0, Y = 0, Z = 0, K = 0, T = 0, N = 0;
};

// The value of a compiled formula for the given variables. errorText is empty on success,
// else one of the evaluator's messages; a compile message on entry is returned unchanged.
// Invalid operation, division by zero and overflow throw FloatingPointError.
double EvalFormula(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText);

// The same for a program that compiled: `message` is None on success, else the evaluator's message.
double EvalCompiled(const TFormulaVariables& vars, const TPostfixCode& code, TMessage& message);

// The values of a compiled formula at `count` samples of a curve in one call: sample k reads the
// variables as given, with the running parameter (`running`, 'R' or 'S') set to
// runningValues[k]. Where ok[k] is set, out[k] is the value that EvalFormula gives for that sample,
// which gives no message and no fault there; elsewhere only EvalFormula can tell the sample's
// value, message or fault. The parts of the program that do not read the running parameter are
// computed once for the whole curve. The fault flags are clear on return.
void EvalFormulaBulk(const TFormulaVariables& vars, char running, const double* runningValues, int count,
                     const TPostfixCode& code, double* out, unsigned char* ok);

// The value of a formula that reads no variable and ends without a message or a fault: how the
// command line and scene files read a number written as a formula ("2*pi", "-pi/2"). False for
// anything else, and for a text with a decimal comma, which a number there never holds.
bool ConstantFormulaValue(const std::string& text, double& value);

double IntPower(double base, std::int32_t exponent);
std::int32_t Factorial(std::int32_t n);
