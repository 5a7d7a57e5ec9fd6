/*
 * Tables of formulas check how a failing formula is explained, from the message down to the text
 * that caused it. The first two tests judge a formula by its text alone, with no sample. The later
 * ones fill TPanelTexts and TFormulaVariables, then pass both with a message id to
 * LocateFormulaFault; its result goes on, with the same texts, to MessageDetail. Messages are
 * written as displayed text, so accents matter: "Chybny vyraz" and "Chybný výraz" are two messages
 * with different explanations.
 */
#include "app/formula_fault.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The message that the user sees as `text`; the tables below are written as the user reads them.
TMessage Shown(const char* text) {
    for (const TMessageRow& row : MessageTable)
        if (MessageText(row.Id) == text) return row.Id;
    // ADD_FAILURE records the failure and carries on, which a function returning a value needs;
    // the caller then goes on with None.
    ADD_FAILURE() << "no message reads " << text;
    return TMessage::None;
}

struct PartCase {
    const char* name;
    const char* formula;
    const char* problem;
    // The exact bytes of the formula to be marked; empty when there is nothing to mark.
    const char* part;
};

TEST(FormulaFault, PointsAtTheTokenWhereTheFormulaGoesWrong) {
    const PartCase cases[] = {
        {"a space", "2 pi", "Chybny vyraz", " "},
        {"a minus after an operator", "r*-s", "Chybny vyraz", "-"},
        {"an unknown name", "sinr+1", "Chybny vyraz", "sinr"},
        {"a name without its parenthesis", "2*sin", "Chybny vyraz", "sin"},
        {"a malformed number", "r+1..2", "Chybne cislo", "1..2"},
        {"a closing parenthesis too many", "r+1)*2", "Chybny vyraz", ")"},
        {"an opening parenthesis left open", "cos(r*(2+s)", "Chybny vyraz", "("},
        {"a parenthesis where an operator belongs", "2(3)", "Chybný výraz", "("},
        {"a letter outside ASCII, as one character", "r*\xc3\xa9+1", "Chybny vyraz", "\xc3\xa9"},
        {"an operand missing at the end", "r+", "Chybný výraz", "+"},
        {"an empty formula", "", "Chybny vyraz", ""},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string formula = c.formula;
        EXPECT_EQ(MessageText(FormulaProblem(formula)), c.problem);
        // Start and Length count bytes. In "2*sin" the name is Start 2, Length 3; the accented
        // letter in "r*\xc3\xa9+1" is Start 2, Length 2, since half of it would not be valid
        // UTF-8. Start may not pass the end, or substr throws, so the empty formula needs Start 0.
        const TTextRange part = ProblemPart(formula);
        EXPECT_EQ(formula.substr(part.Start, part.Length), c.part);
    }
}

TEST(FormulaFault, FormulasThatFailOnlyForSomeValuesHaveNoProblem) {
    // ln(0) and 1/(s-s) fail at every sample, yet count as failures of value, not of text. By
    // contrast 2(3) above is reported, as its fault does not depend on r or s.
    for (const char* formula : {"sqrt(r-1)", "1/(s-s)", "ln(0)", "exp(1000)", "sin(r)*(4+2*cos(s))", "2^3^2"})
        EXPECT_EQ(FormulaProblem(formula), TMessage::None) << formula;
}

struct LocateCase {
    const char* name;
    const char *x, *y, *z;
    double r, s;
    const char* message;
    // 0, 1 and 2 stand for x, y and z; -1 means that no formula is to blame.
    int formula;
};

TEST(FormulaFault, FindsTheFormulaTheMessageCameFrom) {
    // The order of search depends on the message: among formulas refused alike the last is named,
    // among those failing at the sample the first. At r = 2, sqrt(r) passes and sqrt(1-r) takes
    // the root of -1, so the answer is 1.
    const LocateCase cases[] = {
        {"the last formula that fails to compile", "2 pi", "r", "1..2", 0, 0, "Chybne cislo", 2},
        {"both rejected alike: the last one", "2 pi", "r", "s s", 0, 0, "Chybny vyraz", 2},
        {"an evaluation message at the sample", "sqrt(r)", "sqrt(1-r)", "s", 2, 0, "Záporný argument odmocniny", 1},
        {"the first formula that gives it", "1/(r-2)", "1/(r-2)", "s", 2, 0, "Dělení nulou", 0},
        {"a fault is no formula's message", "r", "s", "r", 0, 0, "Floating point overflow.", -1},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditRovX = c.x;
        texts.EditRovY = c.y;
        texts.EditRovZ = c.z;
        TFormulaVariables vars;
        vars.R = c.r;
        vars.S = c.s;
        EXPECT_EQ(LocateFormulaFault(texts, vars, Shown(c.message)).Formula, c.formula);
    }
}

// The English line under a message: which formula, at which sample for a message that depends on
// the values, and what to type instead of an angle of 0.
TEST(FormulaFault, TheEnglishLineNamesTheFormulaTheSampleAndTheAngle) {
    struct Case {
        const char* name;
        // The y and z formulas are not set and keep their defaults. The angles stay text as typed,
        // so "-0" must also be recognised as 0.
        const char *x, *alpha, *beta;
        double r, s;
        const char* message;
        const char* detail;
    } cases[] = {
        {"a compile message has no sample", "2 pi", "30", "35", 1, 2, "Chybny vyraz",
         "In the formula x(r,s): The formula is not well formed: a character, name or operator is not allowed where "
         "it stands, or the parentheses do not match."},
        {"a formula of two values fails at every sample", "2(3)", "30", "35", 1, 2, "Chybný výraz",
         "In the formula x(r,s): The formula leaves no value or more than one (x+, 2(3), ()), found when it is "
         "evaluated."},
        {"a domain message at its sample, in shortest texts", "ln(r-5)", "30", "35", 5, 3.15,
         "Nepřípustný argument logaritmu", "In the formula x(r,s) at r = 5, s = 3.15: ln of a number not above 10^-15."},
        {"a sample that is no short decimal", "1/(r-s)", "30", "35", 0.1 + 0.2, 0.1 + 0.2, "Dělení nulou",
         "In the formula x(r,s) at r = 0.30000000000000004, s = 0.30000000000000004: Division by a number whose size "
         "is below 10^-15."},
        {"a horizontal angle of 0", "r", "0", "35", 0, 0, "Floating point division by zero.",
         "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, a "
         "point level with the camera, or 0^(-1). Use 360 for a horizontal angle of 0."},
        {"a vertical angle that reads as 0", "r", "30", "-0", 0, 0, "Floating point division by zero.",
         "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, a "
         "point level with the camera, or 0^(-1). A vertical angle of 0 is not possible; use 0.01."},
        {"no angle of 0: no advice", "r", "30", "35", 0, 0, "Floating point division by zero.",
         "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, a "
         "point level with the camera, or 0^(-1)."},
        {"another fault gets no advice", "r", "0", "0", 0, 0, "Floating point overflow.",
         "A result too large for a double, such as exp(710) or a field of 1e400."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditRovX = c.x;
        texts.EditAlfa = c.alpha;
        texts.EditBeta = c.beta;
        TFormulaVariables vars;
        vars.R = c.r;
        vars.S = c.s;
        const TFormulaFault fault = LocateFormulaFault(texts, vars, Shown(c.message));
        // The texts are passed again because the advice depends on the angle fields, and only for
        // the division fault: the overflow row has both angles at 0 and gets none.
        EXPECT_EQ(MessageDetail(Shown(c.message), fault, texts), c.detail);
    }
}

}  // namespace
