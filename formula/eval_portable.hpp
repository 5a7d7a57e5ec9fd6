#pragma once
// The evaluator that processors without fused multiply-add run; EvalFormula picks it there.
// Exposed so that tests can hold it to the same results on any processor.

#include <string>

#include "formula/eval.hpp"

double EvalFormulaPortable(const TFormulaVariables& vars, const TPostfixCode& code, std::string& errorText);
