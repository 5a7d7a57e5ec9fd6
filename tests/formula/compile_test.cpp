/*
 * Runs formula text through the compiler and compares the postfix program it leaves in a fixed
 * array of 256 slots. A successful compilation must clear the error text, store the items in
 * evaluation order and fill the rest of the array with end markers, while a failed one must set
 * its text and leave the array as it was. Most tests therefore start from an array filled with a
 * recognisable mark. The token reader is tested on its own by position, and the last test holds
 * the two overloads of CompileFormula, one giving a text and one a status, to the same outcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/compile.hpp"
#include "formula/fpenv.hpp"
#include "formula/language.hpp"
#include "fault_expect.hpp"

namespace {

using TItems = std::vector<std::pair<unsigned char, double>>;

// The function codes come from CodeOf at compile time, so the expected programs below follow the
// language table when its codes change.
constexpr unsigned char Neg = CodeUnaryMinus, Sin = CodeOf("SIN"), Cos = CodeOf("COS"), Sqrt = CodeOf("SQRT");

std::pair<unsigned char, double> Num(double v) { return {'$', v}; }
// Operators, functions and variables must carry the value 0, because the programs are compared as
// pairs of kind and value.
std::pair<unsigned char, double> Op(unsigned char kind) { return {kind, 0}; }

// The items before the end marker; every later slot must hold the end marker with value 0.
TItems Program(const TPostfixCode& code) {
    TItems items;
    std::size_t i = 0;
    for (; i < code.size() && code[i].Kind != '%'; ++i) items.emplace_back(code[i].Kind, code[i].Value);
    // Continues at the slot where the first loop stopped, so the first end marker is checked too.
    // In a program without a marker i is already 256 and nothing is left to check.
    for (; i < code.size(); ++i) {
        EXPECT_EQ(code[i].Kind, '%') << "slot " << i;
        EXPECT_EQ(code[i].Value, 0) << "slot " << i;
    }
    return items;
}

// Kind Q with value 7 is neither an end marker nor an item that a test here expects, so a slot the
// compiler skipped shows up in Program and a slot it wrote shows up in StillMarked.
TPostfixCode Marked() {
    TPostfixCode code;
    for (TPostfixItem& item : code) item = {'Q', 7};
    return code;
}

bool StillMarked(const TPostfixCode& code) {
    for (const TPostfixItem& item : code)
        if (item.Kind != 'Q' || item.Value != 7) return false;
    return true;
}

struct TCompiled {
    const char* Behaviour;
    std::string Formula;
    TItems Items;
};

class CompileGives : public testing::TestWithParam<TCompiled> {};

TEST_P(CompileGives, TheProgram) {
    const TCompiled& c = GetParam();
    // The stale text and the marked array show that success overwrites both: an error left alone
    // would still read stale, and an unfilled tail would fail inside Program.
    std::string error = "stale";
    TPostfixCode code = Marked();
    CompileFormula(c.Formula, error, code);
    EXPECT_EQ(error, "") << c.Behaviour;
    EXPECT_EQ(Program(code), c.Items) << c.Behaviour;
}

// Operands come before their operator. In -x^2+sqrt(y) the power is taken first, then the minus,
// then the root, and the plus comes last: X 2 ^ Neg Y Sqrt +. The last rows compile without an
// error although they have too few or too many operands; eval_test.cpp shows the evaluator
// answering such programs with a message.
INSTANTIATE_TEST_SUITE_P(
    Compiler, CompileGives,
    testing::Values(
        TCompiled{"the panel's formula",
                  "sin(r)*(4+2*cos(s))",
                  {Op('R'), Op(Sin), Num(4), Num(2), Op('S'), Op(Cos), Op('*'), Op('+'), Op('*')}},
        TCompiled{"unary minus binds like plus, functions tightest",
                  "-x^2+sqrt(y)",
                  {Op('X'), Num(2), Op('^'), Op(Neg), Op('Y'), Op(Sqrt), Op('+')}},
        TCompiled{"power is left-associative", "2^3^2", {Num(2), Num(3), Op('^'), Num(2), Op('^')}},
        TCompiled{"minus applies to the power", "-x^2", {Op('X'), Num(2), Op('^'), Op(Neg)}},
        TCompiled{"minus applies to the product", "-x*y", {Op('X'), Op('Y'), Op('*'), Op(Neg)}},
        TCompiled{"minus before a sum", "-x+y", {Op('X'), Op(Neg), Op('Y'), Op('+')}},
        TCompiled{"subtraction is left-associative", "r-s-x", {Op('R'), Op('S'), Op('-'), Op('X'), Op('-')}},
        TCompiled{"product before sum", "r+s*x", {Op('R'), Op('S'), Op('X'), Op('*'), Op('+')}},
        TCompiled{"division is left-associative", "r/s*x", {Op('R'), Op('S'), Op('/'), Op('X'), Op('*')}},
        TCompiled{"pi is a number", "pi", {Num(3.141592653589793)}},
        TCompiled{"decimal comma", "2,5", {Num(2.5)}},
        TCompiled{"nested functions", "sin(cos(x))", {Op('X'), Op(Cos), Op(Sin)}},
        TCompiled{"functions side by side", "sin(x)cos(x)", {Op('X'), Op(Sin), Op('X'), Op(Cos)}},
        TCompiled{"a function before a power", "sin(x)^2", {Op('X'), Op(Sin), Num(2), Op('^')}},
        TCompiled{"parentheses vanish", "(((x)))", {Op('X')}},
        TCompiled{"empty parentheses", "()", {}},
        TCompiled{"operator at the end", "x+", {Op('X'), Op('+')}},
        TCompiled{"minus alone", "-", {Op(Neg)}},
        TCompiled{"values side by side", "2(3)", {Num(2), Num(3)}}));

struct TFailed {
    const char* Behaviour;
    std::string Formula;
    std::string Error;
};

class CompileFails : public testing::TestWithParam<TFailed> {};

// A caller that passes in an earlier program still has it after a formula is refused.
TEST_P(CompileFails, LeavesTheProgram) {
    const TFailed& c = GetParam();
    std::string error;
    TPostfixCode code = Marked();
    CompileFormula(c.Formula, error, code);
    EXPECT_EQ(error, c.Error) << c.Behaviour;
    EXPECT_TRUE(StillMarked(code)) << c.Behaviour;
}

// A count of 0 or less gives an empty string, so SumOfOnes(1) is just 1.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// 128 ones need 128 numbers and 127 plus signs: 255 items, the most a program holds.
std::string SumOfOnes(int n) { return "1" + Repeat("+1", n - 1); }

// The size cases step just over a limit. 129 ones need 129 numbers and 128 plus signs, more than
// the 255 items that fit before the end marker. With 128 nested sines, 128 functions and 128 open
// parentheses wait at once, 256 entries against the 255 that FillsTheOperatorStack shows to fit.
INSTANTIATE_TEST_SUITE_P(
    Compiler, CompileFails,
    testing::Values(TFailed{"two points", "1..2", "Chybne cislo"},
                    TFailed{"three groups of digits", "1.2.3", "Chybne cislo"},
                    TFailed{"a bad number after good ones", "1+2+3.4.5", "Chybne cislo"},
                    TFailed{"closing parenthesis first", ")x(", "Chybny vyraz"},
                    TFailed{"rejected by the validator", "x y", "Chybny vyraz"},
                    TFailed{"256 program items", SumOfOnes(129), "Chybny vyraz"},
                    TFailed{"256 values side by side", Repeat("(1)", 256), "Chybny vyraz"},
                    TFailed{"256 nested parentheses", Repeat("(", 256) + "x" + Repeat(")", 256), "Chybny vyraz"},
                    TFailed{"nested functions beyond the stack", Repeat("sin(", 128) + "x" + Repeat(")", 128),
                            "Chybny vyraz"}));

// The sum groups to the left, 1 1 + 1 + and so on, so the last of the 255 items is a plus in slot
// 254 and slot 255 is left for the end marker.
TEST(Compile, FillsAllButTheLastSlot) {
    std::string error;
    TPostfixCode code = Marked();
    CompileFormula(SumOfOnes(128), error, code);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Program(code).size(), 255u);
    EXPECT_EQ(code[254].Kind, '+');
    EXPECT_EQ(code[255].Kind, '%');
}

// Reaches the same limit without operators: parentheses leave no item, so 255 groups give 255
// numbers.
TEST(Compile, FillsAllButTheLastSlotWithValues) {
    std::string error;
    TPostfixCode code;
    CompileFormula(Repeat("(2)", 255), error, code);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Program(code), TItems(255, Num(2)));
}

// Here the program holds a single item, so it is the depth of the waiting parentheses that is
// tested and not the program's length.
TEST(Compile, FillsTheOperatorStack) {
    std::string error;
    TPostfixCode code;
    CompileFormula(Repeat("(", 255) + "x" + Repeat(")", 255), error, code);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Program(code), (TItems{Op('X')}));
}

// One array starts marked and the other does not. Comparing all slots, the tail included, shows
// that the result does not depend on what the array held before.
TEST(Compile, SameFormulaSameProgram) {
    std::string error1, error2;
    TPostfixCode code1 = Marked(), code2;
    CompileFormula("arctan(x)-abs(y)*fa(3)", error1, code1);
    CompileFormula("arctan(x)-abs(y)*fa(3)", error2, code2);
    EXPECT_EQ(error1, error2);
    for (std::size_t i = 0; i < code1.size(); ++i) {
        EXPECT_EQ(code1[i].Kind, code2[i].Kind) << i;
        EXPECT_EQ(code1[i].Value, code2[i].Value) << i;
    }
}

// Failures and successes alternate on the same string and array, so a text left over from the
// previous call would show in the next check.
TEST(Compile, NeverKeepsAnEarlierText) {
    TPostfixCode code;
    std::string error;
    CompileFormula("1..2", error, code);
    EXPECT_EQ(error, "Chybne cislo");
    CompileFormula("x+1", error, code);
    EXPECT_EQ(error, "");
    CompileFormula("(x", error, code);
    EXPECT_EQ(error, "Chybny vyraz");
    CompileFormula("1.5", error, code);
    EXPECT_EQ(error, "");
}

// A 1 with 400 zeros is 1e400, above the largest double of about 1.8e308. This is raised as a
// floating-point fault and not reported through the error text.
TEST(Compile, NumberBeyondDoubleOverflows) {
    std::string error;
    TPostfixCode code;
    ExpectFault(TFpFault::Overflow, "Floating point overflow",
                [&] { CompileFormula("1" + Repeat("0", 400), error, code); });
}

// Positions count from 1. The length is set for numbers, good or malformed, and is left alone for
// a single character, which is why it is reset to -1 before the second call.
TEST(NextToken, ReadsNumbersAndSingleCharacters) {
    double value = -1;
    unsigned char kind = 0;
    int len = -1;
    ASSERT_TRUE(NextToken("12.5+x", 1, value, kind, len));
    EXPECT_EQ(kind, '$');
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(len, 4);

    len = -1;
    ASSERT_TRUE(NextToken("12.5+\xC8", 6, value, kind, len));
    EXPECT_EQ(kind, 0xC8);
    EXPECT_EQ(len, -1) << "a single character sets no length";

    // A malformed number gives kind # and the length of the whole run 1..2, four characters.
    ASSERT_TRUE(NextToken("x*1..2", 3, value, kind, len));
    EXPECT_EQ(kind, '#');
    EXPECT_EQ(len, 4);

    ASSERT_TRUE(NextToken("1E+5*2", 1, value, kind, len));
    EXPECT_EQ(kind, '$') << "the sign is taken only after an E";
    EXPECT_EQ(value, 100000);
    EXPECT_EQ(len, 4);

    ASSERT_TRUE(NextToken("1+5", 1, value, kind, len));
    EXPECT_EQ(len, 1);
}

// Position 4 is the first one past the three characters of x+1, as position 1 is for an empty
// string.
TEST(NextToken, FalsePastTheEndLeavesTheOutputs) {
    double value = 7;
    unsigned char kind = 'Q';
    int len = 9;
    EXPECT_FALSE(NextToken("x+1", 4, value, kind, len));
    EXPECT_FALSE(NextToken("", 1, value, kind, len));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(kind, 'Q');
    EXPECT_EQ(len, 9);
}

}  // namespace

namespace {

// Compiles each formula through both overloads: the status of one, turned into words by
// CompileMessage, must equal the text of the other, also on success, where it replaces the stale
// text.
TEST(CompileStatus, TellsTheOutcomeThatTheTextNames) {
    struct Case {
        const char* formula;
        TCompileStatus status;
    };
    for (const Case c : {Case{"sin(r)*(4+2*cos(s))", TCompileStatus::Compiled}, Case{"sin(", TCompileStatus::BadFormula},
                         Case{"1.2.3", TCompileStatus::BadNumber}, Case{"(r", TCompileStatus::BadFormula},
                         Case{"1..2*r", TCompileStatus::BadNumber}, Case{"r)", TCompileStatus::BadFormula}}) {
        TPostfixCode code{};
        EXPECT_EQ(CompileFormula(c.formula, code), c.status) << c.formula;
        std::string text = "stale";
        TPostfixCode again{};
        CompileFormula(c.formula, text, again);
        EXPECT_EQ(text, CompileMessage(c.status)) << c.formula;
    }
}

}  // namespace
