#pragma once
#include <array>
#include <string>
#include <string_view>

#include "formula/language.hpp"
#include "formula/messages.hpp"

struct TPostfixItem {
    unsigned char Kind;
    double Value;
};
using TPostfixCode = std::array<TPostfixItem, 256>;


// Reads the token that starts at the 1-based `pos` of an encoded formula; false past the end.
bool NextToken(std::string_view text, int pos, double& value, unsigned char& kind, int& len);

// Compiles a typed formula into a postfix program; errorText is empty on success,
// otherwise "Chybny vyraz" or "Chybne cislo".
void CompileFormula(std::string formula, std::string& errorText, TPostfixCode& code);

// The same, telling how it went as a status rather than a text; the program is written only
// when the translation got through.
enum class TCompileStatus : unsigned char { Compiled, BadFormula, BadNumber };
TCompileStatus CompileFormula(std::string formula, TPostfixCode& code);
// The message of a status, None for Compiled, and its text, empty for Compiled.
TMessage CompileMessageOf(TCompileStatus status);
const char* CompileMessage(TCompileStatus status);

// The variables a compiled program reads, as their upper-case letters in the order of
// VariableNames, each once. Read from the program, so that "exp" is no x and "pi" no variable.
std::string VariablesRead(const TPostfixCode& code);
