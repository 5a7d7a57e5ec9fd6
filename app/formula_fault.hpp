#pragma once
// Finds what a plot's formula message points at: which of the three formulas, and where in it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formula/eval.hpp"
#include "formula/messages.hpp"
#include "plot/scene.hpp"
#include "plot/texts.hpp"

// The message that Start would meet in `formula` whatever the values of r and s: the
// compiler's, or "Chybný výraz" for a formula that leaves no value or more than one. None
// when there is none.
TMessage FormulaProblem(const std::string& formula);

// Bytes [Start, Start + Length) of a text.
struct TTextRange {
    std::size_t Start = 0, Length = 0;
};

// The character or token where a formula with a FormulaProblem first goes wrong: the first
// token after which no ending makes a formula without a problem; else the unclosed "(" when
// closing is missing; else the last token, where the text ends too early.
TTextRange ProblemPart(const std::string& formula);

// The formula a message came from: 0, 1, 2 for x(r,s), y(r,s), z(r,s); -1 for a message that is
// not a formula's. A compile message belongs to the last formula that fails to compile (the one
// the plot reports); an evaluation message to the first formula that gives it at `vars`.
struct TFormulaFault {
    int Formula = -1;
    TTextRange Part;        // in that formula's text
    bool AtSample = false;  // a message that only some values give: R and S are where it arose
    double R = 0, S = 0;
};
TFormulaFault LocateFormulaFault(const TPanelTexts& texts, const TFormulaVariables& vars, TMessage message);

// "x(r,s)", "y(r,s)", "z(r,s)".
const char* FormulaName(int formula);

// The English line under a plot's message, in the box and on the command line: what the message
// means; for a formula's message which formula it came from, and the sample where a message that
// depends on the values arose ("In the formula y(r,s) at r = 5, s = 3.15: ..."); for a division by
// zero with an angle field of 0, what to type instead. `fault` is LocateFormulaFault's, `texts`
// the plot's fields.
std::string MessageDetail(TMessage message, const TFormulaFault& fault, const TPanelTexts& texts);

// The same line for a further object's message or fault: where it arose (ObjectFaultPlace), then
// what the message means: "In the curve 'helix', x(r) at r = 1.5: ...".
std::string ObjectMessageDetail(TMessage message, const TSceneObject& object, const TObjectFault& fault);

// What a formula that compiles reads without a value: a letter other than r and s reads 0, so
// z = x^2-y^2 draws a flat plane. One line per letter, in the order x y z k n t:
// "x reads 0 in z(r,s); the parameters are r and s". Empty for a formula that reads only r and s
// or does not compile. `formula` is 0, 1, 2 for x(r,s), y(r,s), z(r,s). The parameters among
// `valued` (lower-case letters of k, t and n) have values of the user's and get no line.
std::vector<std::string> UnsetLetterNotes(const std::string& text, int formula, std::string_view valued = {});
// The same for the three formulas of the fields, in their order.
std::vector<std::string> UnsetLetterNotes(const TPanelTexts& texts, std::string_view valued = {});

// For a formula with a FormulaProblem that its spaces alone cause, what to type instead:
// "write it without spaces: r*cos(s)"; empty otherwise.
std::string SpaceHint(const std::string& formula);

// Two lines that show where a rejected formula goes wrong: the formula indented by two spaces,
// and under it a "^" under each character of the failing part (a UTF-8 sequence is one), the
// formula as a terminal shows it (TerminalText), the marks under its escapes.
std::string PointAtPart(const std::string& formula, const TTextRange& part);
