// Which letters a compiled formula reads, and the value of a formula that reads none.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "formula/compile.hpp"
#include "formula/eval.hpp"

namespace {

TEST(VariablesRead, ComeFromTheProgramNotFromTheText) {
    const struct {
        const char* formula;
        const char* letters;
    } cases[] = {
        {"r*cos(s)", "RS"},
        {"x^2-y^2", "XY"},
        {"exp(r)+pi", "R"},        // the x of exp and the letters of pi are no variables
        {"sqrt(z)*t+k-n", "KNTZ"},  // each once, in the table's order
        {"Z*z", "Z"},
        {"2*pi", ""},
        {"arctan(1)+abs(-3)", ""},
    };
    for (const auto& c : cases) {
        TPostfixCode code;
        ASSERT_EQ(CompileFormula(c.formula, code), TCompileStatus::Compiled) << c.formula;
        EXPECT_EQ(VariablesRead(code), c.letters) << c.formula;
    }
}

TEST(ConstantFormulaValue, ReadsAFormulaOfNoVariableAsItsValue) {
    const double pi = 3.141592653589793;
    const struct {
        const char* text;
        bool read;
        double value;
    } cases[] = {
        {"2*pi", true, 2 * pi},
        {"pi/2", true, pi / 2},
        {"-pi", true, -pi},
        {"2*pi+0.5", true, 2 * pi + 0.5},
        {"6.29", true, 6.29},
        {"sqr(3)", true, 9},
        {"6,29", false, 0},       // a decimal comma is no number here, though a formula takes it
        {"2*pi,5", false, 0},
        {"2 * pi", false, 0},     // no spaces, as in a number
        {" 2", false, 0},
        {"r*2", false, 0},        // reads a variable
        {"x", false, 0},
        {"1/0", false, 0},        // a fault
        {"ln(0-1)", false, 0},    // a message
        {"2(3)", false, 0},       // two values
        {"2*1e400", false, 0},    // a number beyond the range
        {"", false, 0},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        double value = -7;
        EXPECT_EQ(ConstantFormulaValue(c.text, value), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value)) << c.text;
        } else {
            EXPECT_EQ(value, -7) << c.text << ": the value is left as it was";
        }
    }
}

}  // namespace
