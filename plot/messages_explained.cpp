#include "plot/messages_explained.hpp"

#include <array>

#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"

namespace {

constexpr std::array<TMessageExplanation, 14> Explanations = {{
    {CompileBadFormula,
     "The formula is not well formed: a character, name or operator is not allowed where it stands, or the "
     "parentheses do not match.",
     true},
    {CompileBadNumber, "A number in the formula is malformed, such as 1..2 or 1.2.3.", true},
    {MsgBadFormula, "The formula leaves no value or more than one (x+, 2(3), ()), found when it is evaluated.",
     true},
    {MsgDivisionByZero, "Division by a number whose size is below 10^-15.", true},
    {MsgPowerBase, "A non-integral power of a base not above 10^-15, such as (-2)^0.5.", true},
    {MsgLogarithm, "ln of a number not above 10^-15.", true},
    {MsgTangent, "tan where the cosine is at most 10^-15, such as tan(pi/2).", true},
    {MsgSquareRoot, "sqrt of a negative number.", true},
    {MsgArcSin, "arcsin of a number outside -1 to 1.", true},
    {MsgArcCos, "arccos of a number outside -1 to 1.", true},
    {MsgFactorial, "fa of a negative or non-integral number.", true},
    {FaultOverflow, "A result too large for a double, such as exp(710) or a field of 1e400.", false},
    {FaultDivisionByZero,
     "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, "
     "a point level with the camera, or 0^(-1).",
     false},
    {FaultInvalidOperation,
     "A pixel position or an exponent beyond the 32-bit range, such as 2^10000000000, or a point on the "
     "projection plane with the distance 0.",
     false},
}};

const TMessageExplanation* Find(std::string_view message) {
    for (const TMessageExplanation& e : Explanations)
        if (MessageText(e) == message) return &e;
    return nullptr;
}

}  // namespace

std::span<const TMessageExplanation> MessageExplanations() { return Explanations; }

std::string MessageText(const TMessageExplanation& explanation) {
    return std::string(explanation.Key) + (explanation.FromFormula ? "" : ".");
}

std::string_view ExplainMessage(std::string_view message) {
    const TMessageExplanation* e = Find(message);
    return e ? e->Meaning : std::string_view();
}

TSkippedNote SkippedPointsNote(const TSkippedPoints& skipped) {
    TSkippedNote note;
    note.Line = std::to_string(skipped.Points) + " of " + std::to_string(skipped.Total) + " grid points left out";
    if (skipped.Points == 0) return note;
    // A fault may come as the exception's text, without the full stop its box shows.
    std::string message = skipped.Message;
    if (!Find(message) && Find(message + ".")) message += ".";
    note.Line += "; first at r = " + ShortestFieldText(skipped.R) + ", s = " + ShortestFieldText(skipped.S) + ": " +
                 message;
    note.Meaning = ExplainMessage(message);
    return note;
}
