#pragma once
#include <array>
#include <string>
#include <string_view>

struct TPostfixItem {
    unsigned char Kind;
    double Value;
};
using TPostfixCode = std::array<TPostfixItem, 256>;

inline constexpr unsigned char KindNumber = '$';
inline constexpr unsigned char KindBadNumber = '#';
inline constexpr unsigned char KindEnd = '%';
inline constexpr unsigned char CodeUnaryMinus = 0xC7;
inline constexpr unsigned char CodeSin = 0xC8, CodeCos = 0xC9, CodeExp = 0xCA, CodeLn = 0xCB,
                               CodeArcTan = 0xCC, CodeTan = 0xCD, CodeSqr = 0xCE, CodeSqrt = 0xCF,
                               CodeAbs = 0xD0, CodeArcSin = 0xD1, CodeArcCos = 0xD2, CodeFa = 0xD3;

// Reads the token that starts at the 1-based `pos` of an encoded formula; false past the end.
bool NextToken(std::string_view text, int pos, double& value, unsigned char& kind, int& len);

// Compiles a typed formula into a postfix program; errorText is empty on success,
// otherwise "Chybny vyraz" or "Chybne cislo".
void CompileFormula(std::string formula, std::string& errorText, TPostfixCode& code);
