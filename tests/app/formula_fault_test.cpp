#include "app/formula_fault.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PartCase {
    const char* name;
    const char* formula;
    const char* problem;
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
        EXPECT_EQ(FormulaProblem(formula), c.problem);
        const TTextRange part = ProblemPart(formula);
        EXPECT_EQ(formula.substr(part.Start, part.Length), c.part);
    }
}

TEST(FormulaFault, FormulasThatFailOnlyForSomeValuesHaveNoProblem) {
    for (const char* formula : {"sqrt(r-1)", "1/(s-s)", "ln(0)", "exp(1000)", "sin(r)*(4+2*cos(s))", "2^3^2"})
        EXPECT_EQ(FormulaProblem(formula), "") << formula;
}

struct LocateCase {
    const char* name;
    const char *x, *y, *z;
    double r, s;
    const char* message;
    int formula;
};

TEST(FormulaFault, FindsTheFormulaTheMessageCameFrom) {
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
        EXPECT_EQ(LocateFormulaFault(texts, vars, c.message).Formula, c.formula);
    }
}

}  // namespace
