#pragma once
// The formula language in one table: every operator and function with its name in a formula,
// its code byte in the encoded formula and in a program, its operand count and its precedence.
// The validator, the compiler and the evaluator read this table. Adding a function is a row in
// Operations and its arithmetic, a branch of TMachine::Operate (formula/eval.cpp), which both the
// single and the whole-curve evaluation run; a row without that branch does not compile. The
// letters of its name join the allowed characters by themselves.

#include <array>
#include <cstddef>
#include <string_view>

// Program item kinds besides the operations.
inline constexpr unsigned char KindNumber = '$';
inline constexpr unsigned char KindBadNumber = '#';
inline constexpr unsigned char KindEnd = '%';
// PI is encoded as "P" and compiled to a number.
inline constexpr unsigned char KindPi = 'P';
inline constexpr std::string_view PiName = "PI";
// The one-letter variables; each is its own kind.
inline constexpr std::string_view VariableNames = "KNRSTXYZ";

struct TOperation {
    std::string_view Name;  // as typed, upper case; the unary minus is typed as "-"
    unsigned char Code;     // in the encoded formula and in a program
    unsigned char Operands;
    // Higher binds tighter; an incoming operation pops every stack top of at least its own.
    unsigned char Precedence;
};

inline constexpr unsigned char PrecedenceSum = 1, PrecedenceProduct = 2, PrecedencePower = 3, PrecedenceFunction = 4;

inline constexpr TOperation Operations[] = {
    {"+", '+', 2, PrecedenceSum},
    {"-", '-', 2, PrecedenceSum},
    {"*", '*', 2, PrecedenceProduct},
    {"/", '/', 2, PrecedenceProduct},
    {"^", '^', 2, PrecedencePower},
    {"-", 0xC7, 1, PrecedenceSum},  // unary minus, at the start or after "("
    {"SIN", 0xC8, 1, PrecedenceFunction},
    {"COS", 0xC9, 1, PrecedenceFunction},
    {"EXP", 0xCA, 1, PrecedenceFunction},
    {"LN", 0xCB, 1, PrecedenceFunction},
    {"ARCTAN", 0xCC, 1, PrecedenceFunction},
    {"TAN", 0xCD, 1, PrecedenceFunction},
    {"SQR", 0xCE, 1, PrecedenceFunction},
    {"SQRT", 0xCF, 1, PrecedenceFunction},
    {"ABS", 0xD0, 1, PrecedenceFunction},
    {"ARCSIN", 0xD1, 1, PrecedenceFunction},
    {"ARCCOS", 0xD2, 1, PrecedenceFunction},
    {"FA", 0xD3, 1, PrecedenceFunction},
};

constexpr bool IsFunctionRow(const TOperation& op) { return op.Precedence == PrecedenceFunction; }

// Codes are unique, and those of one operand lie above 0x7F, where no typed byte passes the
// validator, so that an encoded formula never confuses a typed character with a code.
consteval bool CodesAreSound() {
    for (const TOperation& a : Operations) {
        if (a.Operands == 1 && a.Code <= 0x7F) return false;
        int same = 0;
        for (const TOperation& b : Operations) same += a.Code == b.Code;
        if (same != 1) return false;
    }
    return true;
}
static_assert(CodesAreSound());

// The one operation of one operand that is no function.
consteval unsigned char FindUnaryMinus() {
    for (const TOperation& op : Operations)
        if (op.Operands == 1 && !IsFunctionRow(op)) return op.Code;
    throw "no unary minus";
}

inline constexpr unsigned char CodeUnaryMinus = FindUnaryMinus();

// The code of a function or operator by its name; a name outside the table does not compile.
consteval unsigned char CodeOf(std::string_view name) {
    for (const TOperation& op : Operations)
        if (op.Name == name && op.Code != CodeUnaryMinus) return op.Code;
    throw "not a name of the language";
}

// Facts about each byte, indexed by the byte.
struct TByteFacts {
    std::array<unsigned char, 256> Operands{};    // 0 for anything that is no operation
    std::array<unsigned char, 256> Precedence{};  // 0 for anything that is no operation
    std::array<bool, 256> Binary{};
    std::array<bool, 256> NameLetter{};  // a letter of a function name, of PI or a variable
    std::array<bool, 256> NameStart{};   // a letter that begins one of those names
};

consteval TByteFacts MakeByteFacts() {
    TByteFacts f;
    const auto name = [&f](std::string_view text) {
        f.NameStart[static_cast<unsigned char>(text[0])] = true;
        for (const char c : text) f.NameLetter[static_cast<unsigned char>(c)] = true;
    };
    for (const TOperation& op : Operations) {
        f.Operands[op.Code] = op.Operands;
        f.Precedence[op.Code] = op.Precedence;
        f.Binary[op.Code] = op.Operands == 2;
        if (IsFunctionRow(op)) name(op.Name);
    }
    name(PiName);
    for (const char v : VariableNames) name(std::string_view(&v, 1));
    return f;
}

inline constexpr TByteFacts ByteFacts = MakeByteFacts();

// The typed names of the functions and the code each is encoded as, for the validator.
struct TFunctionName {
    std::string_view Name;
    unsigned char Code;
};

consteval std::size_t CountFunctions() {
    std::size_t n = 0;
    for (const TOperation& op : Operations) n += IsFunctionRow(op);
    return n;
}

consteval std::array<TFunctionName, CountFunctions()> MakeFunctionNames() {
    std::array<TFunctionName, CountFunctions()> names{};
    std::size_t i = 0;
    for (const TOperation& op : Operations)
        if (IsFunctionRow(op)) names[i++] = {op.Name, op.Code};
    return names;
}

inline constexpr auto FunctionNames = MakeFunctionNames();
