#pragma once
// Every message a plot can end with: the formula engine's texts and the floating-point faults,
// each with the English line that the boxes, the help and the command line put under it.

#include <cstddef>
#include <string>
#include <string_view>

enum class TMessage : unsigned char {
    None,
    // The compiler's, written without diacritics as the compile stage writes them.
    CompileBadFormula,
    CompileBadNumber,
    // The evaluator's.
    BadFormula,
    DivisionByZero,
    PowerBase,
    Logarithm,
    Tangent,
    SquareRoot,
    ArcSin,
    ArcCos,
    Factorial,
    // The floating-point faults.
    FaultOverflow,
    FaultDivisionByZero,
    FaultInvalidOperation,
};

enum class TMessageKind : unsigned char { None, Compile, Evaluation, Fault };

struct TMessageRow {
    TMessage Id;
    TMessageKind Kind;
    const char* Text;  // as the engine writes it; a fault's as FloatingPointError::what() gives it
    std::string_view Meaning;
};

inline constexpr TMessageRow MessageTable[] = {
    {TMessage::None, TMessageKind::None, "", {}},
    {TMessage::CompileBadFormula, TMessageKind::Compile, "Chybny vyraz",
     "The formula is not well formed: a character, name or operator is not allowed where it stands, or the "
     "parentheses do not match."},
    {TMessage::CompileBadNumber, TMessageKind::Compile, "Chybne cislo",
     "A number in the formula is malformed, such as 1..2 or 1.2.3."},
    {TMessage::BadFormula, TMessageKind::Evaluation, "Chybný výraz",
     "The formula leaves no value or more than one (x+, 2(3), ()), found when it is evaluated."},
    {TMessage::DivisionByZero, TMessageKind::Evaluation, "Dělení nulou",
     "Division by a number whose size is below 10^-15."},
    {TMessage::PowerBase, TMessageKind::Evaluation, "Nepřípustný základ reálné mocniny",
     "A non-integral power of a base not above 10^-15, such as (-2)^0.5."},
    {TMessage::Logarithm, TMessageKind::Evaluation, "Nepřípustný argument logaritmu",
     "ln of a number not above 10^-15."},
    {TMessage::Tangent, TMessageKind::Evaluation, "Nedefinovaný tangens",
     "tan where the cosine is at most 10^-15, such as tan(pi/2)."},
    {TMessage::SquareRoot, TMessageKind::Evaluation, "Záporný argument odmocniny", "sqrt of a negative number."},
    {TMessage::ArcSin, TMessageKind::Evaluation, "Nepřípustný argument arcsin",
     "arcsin of a number outside -1 to 1."},
    {TMessage::ArcCos, TMessageKind::Evaluation, "Nepřípustný argument arccos",
     "arccos of a number outside -1 to 1."},
    {TMessage::Factorial, TMessageKind::Evaluation, "Nepřípustný argument faktoriálu",
     "fa of a negative or non-integral number."},
    {TMessage::FaultOverflow, TMessageKind::Fault, "Floating point overflow",
     "A result too large for a double, such as exp(710) or a field of 1e400."},
    {TMessage::FaultDivisionByZero, TMessageKind::Fault, "Floating point division by zero",
     "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, "
     "a point level with the camera, or 0^(-1)."},
    {TMessage::FaultInvalidOperation, TMessageKind::Fault, "Invalid floating point operation",
     "A pixel position or an exponent beyond the 32-bit range, such as 2^10000000000, or a point on the "
     "projection plane with the distance 0."},
};

inline constexpr bool MessageTableInOrder() {
    for (std::size_t i = 0; i < std::size(MessageTable); ++i)
        if (static_cast<std::size_t>(MessageTable[i].Id) != i) return false;
    return static_cast<std::size_t>(TMessage::FaultInvalidOperation) + 1 == std::size(MessageTable);
}
static_assert(MessageTableInOrder(), "one row a message, in the order of TMessage");

inline constexpr const TMessageRow& MessageRow(TMessage message) {
    return MessageTable[static_cast<std::size_t>(message)];
}

inline constexpr TMessageKind KindOf(TMessage message) { return MessageRow(message).Kind; }

// The message as the user sees it: a fault's text with the full stop of its box.
inline std::string MessageText(TMessage message) {
    std::string text = MessageRow(message).Text;
    if (KindOf(message) == TMessageKind::Fault) text += '.';
    return text;
}

// The English line under the message; empty for None.
inline constexpr std::string_view MessageMeaning(TMessage message) { return MessageRow(message).Meaning; }

// The compile message that a text written by CompileFormula holds, or None: how the public
// evaluation call, which receives the compiler's text, learns that it is one.
TMessage CompileMessageOfText(std::string_view errorText);
