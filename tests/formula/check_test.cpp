/*
 * Feeds typed formulas to CheckFormula and compares the whole returned string, either with the
 * expected encoding or with the one message that stands for every rejection. Two parameterized
 * suites carry the cases as tables, so a new case is a new row and needs no new test body. The
 * last tests work from FunctionNames instead: one derives its expectations from that table, the
 * other pins the table to literal names and codes, so a changed code cannot pass merely because
 * both sides moved together.
 */
#include <gtest/gtest.h>

#include <string>

#include "formula/check.hpp"
#include "formula/language.hpp"

namespace {

struct TAccepted {
    const char* Behaviour;
    std::string Typed;
    // Holds raw bytes, not readable text: a function name or unary minus becomes one byte from
    // 0xC7 to 0xD3, and letters are upper case.
    std::string Encoded;
};

class CheckAccepts : public testing::TestWithParam<TAccepted> {};

TEST_P(CheckAccepts, EncodesTheFormula) {
    const TAccepted& c = GetParam();
    EXPECT_EQ(CheckFormula(c.Typed), c.Encoded) << c.Behaviour;
}

// Accepted does not mean well formed: ")x(", "x+" and "1..2" pass this stage. In "\xC7" "1" the
// literal is split because a hex escape swallows every hex digit after it, so "\xC71" would be
// read as one oversized escape. Before X or an opening parenthesis no split is needed.
INSTANTIATE_TEST_SUITE_P(
    Validator, CheckAccepts,
    testing::Values(
        TAccepted{"functions and parentheses", "sin(r)*(4+2*cos(s))", "\xC8(R)*(4+2*\xC9(S))"},
        TAccepted{"leading unary minus and sqrt", "-x^2+sqrt(y)", "\xC7X^2+\xCF(Y)"},
        TAccepted{"decimal comma and pi", "2,5*pi", "2.5*P"},
        TAccepted{"unary plus is dropped", "+(+r)", "(R)"},
        TAccepted{"unary minus after a parenthesis", "x*(-1)", "X*(\xC7" "1)"},
        TAccepted{"arctan and abs", "arctan(x)-abs(y)", "\xCC(X)-\xD0(Y)"},
        TAccepted{"the remaining functions", "exp(ln(tan(sqr(arcsin(arccos(fa(k)))))))",
                  "\xCA(\xCB(\xCD(\xCE(\xD1(\xD2(\xD3(K)))))))"},
        TAccepted{"every variable", "k+n+r+s+t+x+y+z", "K+N+R+S+T+X+Y+Z"},
        TAccepted{"a lone S is the variable", "s*n", "S*N"},
        TAccepted{"S before an operator", "s-r", "S-R"},
        TAccepted{"S after an operator", "x*s", "X*S"},
        TAccepted{"mixed case", "Sin(R)", "\xC8(R)"},
        TAccepted{"upper case", "SIN(r)", "\xC8(R)"},
        TAccepted{"a point between digits", "0.5", "0.5"},
        TAccepted{"points left for the compiler", "1..2", "1..2"},
        TAccepted{"two points left for the compiler", "1.2.3", "1.2.3"},
        TAccepted{"decimal comma", "1,5", "1.5"},
        TAccepted{"no spaces", "x+1", "X+1"},
        TAccepted{"number before a parenthesis", "2(3)", "2(3)"},
        TAccepted{"number before pi", "2pi", "2P"},
        TAccepted{"digits end a name", "x2", "X2"},
        TAccepted{"functions side by side", "sin(x)cos(x)", "\xC8(X)\xC9(X)"},
        TAccepted{"parentheses side by side", "(x)(y)", "(X)(Y)"},
        TAccepted{"only the counts of parentheses are compared", ")x(", ")X("},
        TAccepted{"operator at the end", "x+", "X+"},
        TAccepted{"binary operator at the start", "*x", "*X"},
        TAccepted{"minus alone", "-", "\xC7"},
        TAccepted{"empty parentheses", "()", "()"},
        TAccepted{"negative exponent in parentheses", "2^(-1)", "2^(\xC7" "1)"},
        TAccepted{"pi alone", "pi", "P"},
        TAccepted{"pi in a product", "pi*r", "P*R"},
        TAccepted{"pi needs no parentheses but may have them", "pi(2)", "P(2)"},
        TAccepted{"exp", "exp(1)", "\xCA(1)"},
        TAccepted{"abs", "abs(x)", "\xD0(X)"},
        TAccepted{"sqr and sqrt told apart by the whole name", "sqr(x)+sqrt(x)", "\xCE(X)+\xCF(X)"}));

struct TRejected {
    const char* Behaviour;
    std::string Typed;
};

class CheckRejects : public testing::TestWithParam<TRejected> {};

TEST_P(CheckRejects, AnswersBadFormula) {
    const TRejected& c = GetParam();
    // The message is the same for every reason, so a failure is told apart only by the printed
    // behaviour.
    EXPECT_EQ(CheckFormula(c.Typed), "Chybny vyraz") << c.Behaviour;
}

// Several rows are near neighbours of accepted ones and mark the boundary: "(x+)" fails while "x+"
// passes, "x*-1" fails while "x*(-1)" passes, and "5.+1" fails while "1..2" passes. The typed byte
// 0xC8 must fail, or input could pose as an already encoded function.
INSTANTIATE_TEST_SUITE_P(
    Validator, CheckRejects,
    testing::Values(TRejected{"the empty formula", ""},
                    TRejected{"exponent letter", "1E5"},
                    TRejected{"lower-case exponent letter", "1e5"},
                    TRejected{"exponent with sign", "2.5E-3"},
                    TRejected{"point first", ".5"},
                    TRejected{"point last", "5."},
                    TRejected{"point after an operator", "x*.5"},
                    TRejected{"point before an operator", "5.+1"},
                    TRejected{"point after a parenthesis", "(.5)"},
                    TRejected{"point before a letter", "2.x"},
                    TRejected{"spaces", "x + 1"},
                    TRejected{"more openings", "(x"},
                    TRejected{"more closings", "x)"},
                    TRejected{"operator before minus", "x*-1"},
                    TRejected{"power before minus", "2^-1"},
                    TRejected{"two minus signs", "x--y"},
                    TRejected{"operator before a closing parenthesis", "(x+)"},
                    TRejected{"function with a space", "sin x"},
                    TRejected{"function without parentheses", "sinx"},
                    TRejected{"function name alone", "sin"},
                    TRejected{"pi run into a letter", "pix"},
                    TRejected{"E is no variable", "e"},
                    TRejected{"B outside a name", "b"},
                    TRejected{"O outside a name", "(o)"},
                    TRejected{"two variables run together", "kn"},
                    TRejected{"forbidden letter", "d"},
                    TRejected{"other punctuation", "x;y"},
                    TRejected{"a tab", "x\t"},
                    TRejected{"an accented letter", "\xC3\xA1"},
                    TRejected{"a typed code byte", "\xC8(x)"},
                    TRejected{"a longer unknown name", "sqrtx(1)"}));

TEST(Check, NeverLengthensAndNeverEqualsTheMessage) {
    for (const std::string typed : {"sin(r)*(4+2*cos(s))", "+(+r)", "arccos(x)", "x", "pi"}) {
        const std::string encoded = CheckFormula(typed);
        // Equality is allowed because "x" stays one byte; "sin(r)*(4+2*cos(s))" shrinks from 19 to
        // 15.
        EXPECT_LE(encoded.size(), typed.size()) << typed;
        // Result and error share one return value, so an encoding equal to the message could not
        // be told from a rejection.
        EXPECT_NE(encoded, "Chybny vyraz") << typed;
    }
}

// Every function of the language's table is typed by its name, in any case, and encoded as its code.
TEST(Check, EncodesEveryFunctionOfTheTable) {
    for (const TFunctionName& f : FunctionNames) {
        std::string lower(f.Name);
        // This shift is right only for the letters A to Z, so table names must consist of those
        // alone.
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        const std::string encoded = std::string(1, static_cast<char>(f.Code)) + "(X)";
        EXPECT_EQ(CheckFormula(std::string(f.Name) + "(x)"), encoded) << f.Name;
        EXPECT_EQ(CheckFormula(lower + "(x)"), encoded) << f.Name;
        EXPECT_EQ(CheckFormula(std::string(f.Name) + "x"), "Chybny vyraz") << f.Name << " needs its parenthesis";
    }
}

// The encoding that the table gives: unary minus 0xC7 and the twelve functions 0xC8 to 0xD3.
TEST(Check, TheTableKeepsTheEncoding) {
    EXPECT_EQ(CodeUnaryMinus, 0xC7);
    const char* names[] = {"SIN", "COS", "EXP", "LN", "ARCTAN", "TAN", "SQR", "SQRT", "ABS", "ARCSIN", "ARCCOS", "FA"};
    // Must be an ASSERT: the loop indexes names by the table's size and would read past the array
    // if the table were longer.
    ASSERT_EQ(FunctionNames.size(), std::size(names));
    for (std::size_t i = 0; i < FunctionNames.size(); ++i) {
        EXPECT_EQ(FunctionNames[i].Name, names[i]);
        // Codes follow table order, so LN at index 3 is 0xCB and FA at index 11 is 0xD3;
        // reordering or inserting an entry fails here.
        EXPECT_EQ(FunctionNames[i].Code, 0xC8 + i) << names[i];
    }
}

}  // namespace
