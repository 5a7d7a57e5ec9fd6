/*
 * Drives the formula evaluator with compiled programs and holds its three kinds of outcome against
 * expectations: a stored double, a message in the error string, or a thrown FloatingPointError.
 * Tables feed the parameterised suites for values, messages and faults, while sweeps and seeded
 * random searches take their references from long double, libquadmath and the portable evaluator.
 * Formulas pass through Compile and then EvalFormula; the power and the factorial are also called
 * directly and compared with a plain step-by-step product. Doubles are mostly compared by their
 * bits, so the sign of a zero and the last bit count. The replaced global allocation operators
 * raise one shared counter, which the allocation test reads before and after its loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <quadmath.h>
#include <random>
#include <string>
#include <vector>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/eval_portable.hpp"
#include "formula/fpenv.hpp"
#include "fault_expect.hpp"

// Counts the heap allocations of the whole test binary, so a test can see that evaluation makes none.
namespace {
// A plain long without locking, so a difference between two readings is exact as long as no other
// thread allocates between them.
long Allocations = 0;
// Size 0 is asked for as 1 byte: malloc(0) may return null, and operator new would take that for
// exhausted memory and throw.
[[gnu::noinline]] void* Acquire(std::size_t size) { return std::malloc(size ? size : 1); }
// Must stay the counterpart of malloc in Acquire. free accepts null, so deleting a null pointer
// passes through here without a check.
[[gnu::noinline]] void Release(void* p) { std::free(p); }
}  // namespace

// The library's default array and nothrow forms forward to this operator, so they are counted too.
// Forms for over-aligned types go another way and are not. The counter rises before the attempt,
// so a failed allocation counts as well.
void* operator new(std::size_t size) {
    ++Allocations;
    if (void* p = Acquire(size)) return p;
    // This form of operator new may not return null; callers use the result without testing it.
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Release(p); }
// The compiler may pick this sized form where it knows the type. The size is dropped because free
// needs none.
void operator delete(void* p, std::size_t) noexcept { Release(p); }

namespace {

// The message for a program that runs short of values, ends with more or less than one value, or
// holds an unknown kind. Its accents make it a different string from the "Chybny vyraz" used in
// the pass-through test.
constexpr const char* BadFormula = "Chybný výraz";

// Requires that the formula compiles without a message. This includes malformed ones in the
// tables, such as "X+" or "()": their message comes from the run, not from the compiler. The check
// does not stop the test, so the program is returned even after a failure.
TPostfixCode Compile(const std::string& formula) {
    std::string error;
    TPostfixCode code;
    CompileFormula(formula, error, code);
    EXPECT_EQ(error, "") << formula;
    return code;
}

// A run that came back normally. A floating-point fault has no place here, since it leaves as an
// exception.
struct TOutcome {
    double Value;
    std::string Error;
};

// Compiles afresh on each call and sets just R and S; the other variables keep their defaults.
// Error starts out empty. A FloatingPointError passes through to the caller, so formulas that
// fault need ExpectFault or ExpectFaultOf instead.
TOutcome Eval(const std::string& formula, double r = 0, double s = 0) {
    TOutcome out;
    out.Value = EvalFormula({r, s}, Compile(formula), out.Error);
    return out;
}

// Writes a large number in plain digits: Digits("135", 152) is 1.35e154.
std::string Digits(const char* head, int zeros) { return head + std::string(zeros, '0'); }

// The double that an extended value gives when stored.
double Stored(long double v) { return static_cast<double>(v); }

// One row of the value table. Behaviour merely labels a failure; Expected is compared by bits, so
// -0.0 and 0 are different expectations.
struct TValue {
    const char* Behaviour;
    std::string Formula;
    double Expected;
};

class EvalYields : public testing::TestWithParam<TValue> {};

// Runs each row with R = 2 and S = 3. Comparing doubles with == would let 0 pass for -0.0, which
// the rows for SQRT(-0), SIN(-0) and -0 must tell apart.
TEST_P(EvalYields, TheValue) {
    const TValue& c = GetParam();
    const TOutcome out = Eval(c.Formula, 2, 3);
    EXPECT_EQ(out.Error, "") << c.Behaviour;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out.Value), std::bit_cast<std::uint64_t>(c.Expected))
        << c.Behaviour << ": " << out.Value << " instead of " << c.Expected;
}

// Worked rows: 13! is 6227020800, less 2^32 gives 1932053504. 34! has 17+8+4+2+1 = 32 factors of
// two, so its low 32 bits are 0. The deep stack row holds ten values before the first addition.
// Beyond 2^63 sine and cosine give 0, while the tangent gives a message, listed in the next table.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, EvalYields,
    testing::Values(
        TValue{"sum of the variables", "R+S", 5}, TValue{"difference", "R-S", -1},
        TValue{"quotient rounded from extended", "R/S", Stored(2.0L / 3.0L)},
        TValue{"integral exponent", "R^S", 8},
        TValue{"negative base, odd exponent", "(-2)^3", -8}, TValue{"zero to the zero", "0^0", 1},
        TValue{"power is left-associative", "2^3^2", 64},
        TValue{"divisor at the double nearest 1e-15", "1/0.000000000000001", Stored(1.0L / 1e-15)},
        TValue{"logarithm of one", "LN(1)", 0}, TValue{"tangent of zero", "TAN(0)", 0},
        TValue{"square root of zero", "SQRT(0)", 0},
        TValue{"square root of minus zero", "SQRT(-0)", -0.0},
        TValue{"unary minus of zero", "-0", -0.0},
        TValue{"arcsine of one", "ARCSIN(1)", std::bit_cast<double>(0x3FF921FB54442D18ULL)},
        TValue{"arcsine of minus one", "ARCSIN(-1)", std::bit_cast<double>(0xBFF921FB54442D18ULL)},
        TValue{"arccosine of minus one", "ARCCOS(-1)", std::bit_cast<double>(0x400921FB54442D18ULL)},
        TValue{"arccosine of one", "ARCCOS(1)", 0},
        TValue{"absolute value", "ABS(-R)", 2},
        TValue{"square", "SQR(S)", 9}, TValue{"factorial", "FA(5)", 120}, TValue{"factorial of zero", "FA(0)", 1},
        TValue{"factorial of twelve", "FA(12)", 479001600},
        TValue{"factorial wraps", "FA(13)", 1932053504}, TValue{"factorial holds 2^32", "FA(34)", 0},
        TValue{"large factorial", "FA(100000)", 0}, TValue{"X reads 0", "X", 0}, TValue{"Y reads 0", "Y", 0},
        TValue{"Z reads 0", "Z", 0}, TValue{"K reads 0", "K", 0}, TValue{"T reads 0", "T", 0},
        TValue{"N reads 0", "N", 0},
        TValue{"sine beyond 2^63", "SIN(10000000000000000000)", 0},
        TValue{"cosine beyond 2^63", "COS(10000000000000000000)", 0},
        TValue{"sine of minus zero", "SIN(-0)", -0.0}, TValue{"cosine of zero", "COS(0)", 1},
        TValue{"deep stack", "1+(2+(3+(4+(5+(6+(7+(8+(9+10))))))))", 55},
        TValue{"the stack below the top two", "R*(S-(R+(S*(R-S))))", 2 * (3 - (2 + (3 * (2 - 3))))}));

// One row of the message table. Message is compared as a whole string, accents included.
struct TMessage {
    const char* Behaviour;
    std::string Formula;
    const char* Message;
};

class EvalEndsWith : public testing::TestWithParam<TMessage> {};

// Looks at the message alone; the value that comes with it is left unchecked. A fault would escape
// as an exception and fail the test.
TEST_P(EvalEndsWith, TheMessage) {
    const TMessage& c = GetParam();
    EXPECT_EQ(Eval(c.Formula, 2, 3).Error, c.Message) << c.Behaviour;
}

// The threshold 1e-15 applies to the magnitude of a divisor, so 1e-16 of either sign counts as
// zero. PI/2 is a rounded double whose cosine is about 6e-17, below that threshold, hence the
// tangent's message. In "LN(0)+1/0" the logarithm runs first and its message stays.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, EvalEndsWith,
    testing::Values(TMessage{"negative base, real exponent", "(-2)^0.5", "Nepřípustný základ reálné mocniny"},
                    TMessage{"zero base, real exponent", "0^0.5", "Nepřípustný základ reálné mocniny"},
                    TMessage{"division by zero", "1/0", "Dělení nulou"},
                    TMessage{"division by 1e-16", "1/0.0000000000000001", "Dělení nulou"},
                    TMessage{"division by minus 1e-16", "1/(-0.0000000000000001)", "Dělení nulou"},
                    TMessage{"logarithm of zero", "LN(0)", "Nepřípustný argument logaritmu"},
                    TMessage{"logarithm below the threshold", "LN(0.0000000000000009)",
                             "Nepřípustný argument logaritmu"},
                    TMessage{"tangent at pi/2", "TAN(PI/2)", "Nedefinovaný tangens"},
                    TMessage{"tangent beyond 2^63", "TAN(10000000000000000000)", "Nedefinovaný tangens"},
                    TMessage{"square root of minus one", "SQRT(-1)", "Záporný argument odmocniny"},
                    TMessage{"arcsine beyond one", "ARCSIN(1.0000001)", "Nepřípustný argument arcsin"},
                    TMessage{"arccosine beyond one", "ARCCOS(-1.0000001)", "Nepřípustný argument arccos"},
                    TMessage{"factorial of a fraction", "FA(2.5)", "Nepřípustný argument faktoriálu"},
                    TMessage{"factorial of a negative number", "FA(-1)", "Nepřípustný argument faktoriálu"},
                    TMessage{"two values left", "2(3)", BadFormula},
                    TMessage{"two functions side by side", "SIN(X)COS(X)", BadFormula},
                    TMessage{"operator without a right operand", "X+", BadFormula},
                    TMessage{"operator without a left operand", "*X", BadFormula},
                    TMessage{"minus without an operand", "-", BadFormula},
                    TMessage{"function without an argument", "SIN()", BadFormula},
                    TMessage{"nothing at all", "()", BadFormula},
                    TMessage{"the first error wins", "LN(0)+1/0", "Nepřípustný argument logaritmu"}));

// One row of the fault table. Fault is the kind expected in the exception, not its text.
struct TFault {
    const char* Behaviour;
    std::string Formula;
    TFpFault Fault;
};

class EvalRaises : public testing::TestWithParam<TFault> {};

// The program is compiled outside the action, so an exception can only come from the evaluation. A
// run that returns normally fails the row even if it left a message: a message is no substitute
// for the fault.
TEST_P(EvalRaises, TheFloatingPointError) {
    const TFault& c = GetParam();
    const TPostfixCode code = Compile(c.Formula);
    std::string error;
    // ExpectFaultOf does not know the row, so the trace puts its label into any failure.
    SCOPED_TRACE(c.Behaviour);
    ExpectFaultOf(c.Fault, [&] { EvalFormula({2, 3}, code, error); });
}

// The rows that name a limit sit just past it: 1.35e154 squared is 1.8225e308, above the largest
// double of about 1.7977e308, and e^710 is about 2.2e308. 2^(-2000) overflows because 2^2000 is
// formed first, and 0.5^1100 has become 0 before its reciprocal. In the last six rows a later step
// would turn the infinity into a message or an ordinary value, yet the overflow must still be
// reported.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, EvalRaises,
    testing::Values(
        TFault{"zero to a negative power", "0^(-1)", TFpFault::DivisionByZero},
        TFault{"the product is formed before its reciprocal", "2^(-2000)", TFpFault::Overflow},
        TFault{"a product that underflows to 0", "0.5^(-1100)", TFpFault::DivisionByZero},
        TFault{"exponent beyond 32 bits", "2^3000000000", TFpFault::InvalidOperation},
        TFault{"exponent far beyond 32 bits", "2^10000000000", TFpFault::InvalidOperation},
        TFault{"factorial beyond 32 bits", "FA(3000000000)", TFpFault::InvalidOperation},
        TFault{"exponential", "EXP(710)", TFpFault::Overflow},
        TFault{"square", "SQR(" + Digits("135", 152) + ")", TFpFault::Overflow},
        TFault{"product", Digits("1", 300) + "*" + Digits("1", 10), TFpFault::Overflow},
        TFault{"sum", Digits("17", 307) + "+" + Digits("17", 307), TFpFault::Overflow},
        TFault{"quotient", Digits("1", 300) + "/0.000000001", TFpFault::Overflow},
        TFault{"real power", "10^(400.5)", TFpFault::Overflow},
        TFault{"overflow wins over the square root's message", "SQRT(-EXP(1000))", TFpFault::Overflow},
        TFault{"overflow wins over the invalid exponent", "2^EXP(1000)", TFpFault::Overflow},
        TFault{"overflow wins over the division message", "1/(EXP(1000)*0)", TFpFault::Overflow},
        TFault{"overflow hidden by a later sine", "SIN(EXP(1000))", TFpFault::Overflow},
        TFault{"overflow hidden by a power of zero", "EXP(1000)^0", TFpFault::Overflow},
        TFault{"overflow hidden by a reciprocal", "1/EXP(1000)", TFpFault::Overflow}));

// The error string is input as well as output. A compiler's message already in it survives the
// run, so the first cause is what the user sees.
TEST(Eval, CompileMessagesPassThrough) {
    const TPostfixCode code = Compile("R+1");
    for (const std::string message : {"Chybny vyraz", "Chybne cislo"}) {
        std::string error = message;
        EvalFormula({1, 0}, code, error);
        EXPECT_EQ(error, message);
    }
    // A message left by an earlier evaluation is cleared instead, and the run gives 1+1 = 2. This
    // lets the loops below reuse one string for many runs.
    std::string error = "Dělení nulou";
    EXPECT_EQ(EvalFormula({1, 0}, code, error), 2);
    EXPECT_EQ(error, "");
}

// The threshold is the extended value nearest 1e-15; the double nearest 1e-15 lies above it and
// the next double below lies below it.
TEST(Eval, ThresholdSitsBetweenTwoDoubles) {
    // Two neighbouring doubles with no third between them, so the sweep below pins the threshold
    // as tightly as doubles allow.
    const double above = 1e-15, below = std::nextafter(above, 0.0);
    // Widening to long double is exact, so these two checks establish where the doubles lie.
    // Without them the expectations below would have no footing.
    ASSERT_GT(static_cast<long double>(above), 1e-15L);
    ASSERT_LT(static_cast<long double>(below), 1e-15L);
    // The second entry negates r, so the division must compare the magnitude. The last one takes
    // the real-power path, whose base has the same threshold.
    const std::pair<std::string, const char*> checks[] = {
        {"1/r", "Dělení nulou"}, {"1/(-r)", "Dělení nulou"}, {"ln(r)", "Nepřípustný argument logaritmu"},
        {"r^0.5", "Nepřípustný základ reálné mocniny"}};
    // A comparison that rejected the double 1e-15 itself would give a message for `above` and fail
    // here.
    for (const auto& [formula, message] : checks) {
        EXPECT_EQ(Eval(formula, below).Error, message) << formula;
        EXPECT_EQ(Eval(formula, above).Error, "") << formula;
    }
}

// The value on top of the stack is returned even when the message is set. The fenced programs in
// later tests rely on this to read a result beside an error.
TEST(Eval, TwoValuesReturnTheTop) {
    const TOutcome out = Eval("2(3)");
    EXPECT_EQ(out.Error, BadFormula);
    EXPECT_EQ(out.Value, 3);
}

// Programs built by hand, which the compiler would not produce. The evaluator must stop at the end
// of the array by itself and must not read below an empty stack.
TEST(Eval, ProgramsWithoutEndOrWithForeignKinds) {
    TPostfixCode full;
    // No end item anywhere: 256 values are pushed, so the stack has to hold them all. The top is
    // 1, but 256 values instead of one give the message.
    for (TPostfixItem& item : full) item = {'$', 1};
    std::string error;
    EXPECT_EQ(EvalFormula({}, full, error), 1);
    EXPECT_EQ(error, BadFormula) << "256 values";

    // Here the first operator already finds no operands.
    for (TPostfixItem& item : full) item = {'+', 0};
    EvalFormula({}, full, error);
    EXPECT_EQ(error, BadFormula) << "256 operators";

    TPostfixCode foreign = Compile("1");
    // Puts an unknown kind right behind the single value, in the second place of the program.
    foreign[1] = {'#', 0};
    EvalFormula({}, foreign, error);
    EXPECT_EQ(error, BadFormula) << "an unknown kind";
}

// Every byte as an item. An operation gives the value and message of its formula in the fast run
// and in the precise one that a value left below it forces, and the message when short of values;
// every other byte after two values gives the message.
TEST(Eval, EveryByteOfAProgramTakesItsOwnCase) {
    // Fills the whole program with end items before copying, so it stops wherever the given list
    // ends. The copy does not check the length; the lists here have at most five items.
    const auto program = [](std::initializer_list<TPostfixItem> items) {
        TPostfixCode code{};
        for (TPostfixItem& item : code) item = {KindEnd, 0};
        std::copy(items.begin(), items.end(), code.begin());
        return code;
    };
    // 0.5 lies in the domain of the roots, logarithm and inverse functions, while its factorial
    // gives a message. Both cases work because the expected outcome is taken from the formula
    // itself.
    const TPostfixItem a{KindNumber, 0.75}, b{KindNumber, 0.5}, end{KindEnd, 0};
    int operations = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const TPostfixItem item{static_cast<unsigned char>(byte), 0};
        // Looks the byte up in the evaluator's own operation table, so a new row there is tested
        // without a change here.
        const auto row = std::find_if(std::begin(Operations), std::end(Operations),
                                      [byte](const TOperation& op) { return op.Code == byte; });
        std::string error, fencedError;
        // All other bytes end in the same message by different ways: a number item leaves three
        // values on the stack, an end item leaves two.
        if (row == std::end(Operations)) {
            EvalFormula({}, program({a, b, item, end}), error);
            EXPECT_EQ(error, BadFormula) << "byte " << byte;
            continue;
        }
        ++operations;
        const bool binary = row->Operands == 2;
        // The unary minus is written as "-" because that is its spelling in a formula, giving
        // "-(0.5)". Binary operations give text such as "0.75^0.5".
        const std::string name = row->Code == CodeUnaryMinus ? "-" : std::string(row->Name);
        const std::string formula = binary ? "0.75" + name + "0.5" : name + "(0.5)";
        const TPostfixCode code = binary ? program({a, b, item, end}) : program({b, item, end});
        // The extra value at the bottom is still there at the end, so the run finishes with two
        // values.
        const TPostfixCode fenced = binary ? program({b, a, b, item, end}) : program({a, b, item, end});
        const TOutcome expected = Eval(formula);
        const double value = EvalFormula({}, code, error), top = EvalFormula({}, fenced, fencedError);
        EXPECT_EQ(error, expected.Error) << formula;
        // If the operation has a message of its own, that came first and stays. Otherwise the
        // leftover value gives BadFormula.
        EXPECT_EQ(fencedError, expected.Error.empty() ? BadFormula : expected.Error) << formula;
        if (expected.Error.empty()) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected.Value)) << formula;
            // Even beside the message, the top value must be the same double as in the fast run.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(top), std::bit_cast<std::uint64_t>(expected.Value)) << formula;
        }
        // One value too few: a binary operation gets one, a unary operation none.
        EvalFormula({}, binary ? program({b, item, end}) : program({item, end}), error);
        EXPECT_EQ(error, BadFormula) << formula << " short of a value";
    }
    // Holds only if each row of the table was met. Two rows sharing a code would be found once,
    // and the count would fall short.
    EXPECT_EQ(operations, static_cast<int>(std::size(Operations)));
}

// Pairs of formulas that the compiler turns into different programs with the same value.
TEST(Eval, EquivalentFormulasAgree) {
    // Several pairs fix the precedence: "-r^2" at r = -3 is -9, not 9, and "2^3^2" is 64, not 512.
    const std::pair<const char*, const char*> pairs[] = {
        {"-r^2", "-(r^2)"},         {"2^3^2", "(2^3)^2"},      {"sqr(r)", "r*r"},
        {"r-s", "r+(-s)"},          {"-r*s", "-(r*s)"},         {"-r+s", "(-r)+s"},
        {"abs(-r)", "abs(r)"},      {"r^(-2)", "1/(r*r)"},      {"r^3", "r*r*r"},
        {"sin(r)^2", "sqr(sin(r))"}, {"pi*r", "3.141592653589793*r"}};
    for (const auto& [a, b] : pairs) {
        const TPostfixCode ca = Compile(a), cb = Compile(b);
        // Starting at -3 in steps of 0.37, r passes zero from about -0.04 to 0.33. It does not hit
        // 0, where r^(-2) would raise a fault.
        for (double r = -3; r <= 3; r += 0.37) {
            std::string ea, eb;
            const double va = EvalFormula({r, 0.5}, ca, ea), vb = EvalFormula({r, 0.5}, cb, eb);
            EXPECT_EQ(ea, eb) << a << " at " << r;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(va), std::bit_cast<std::uint64_t>(vb)) << a << " vs " << b << " at " << r;
        }
    }
}

// The functions that the x87 computes, over a sweep of arguments, against the C library's long
// double functions: the stored double must lie within half an ulp of the library's value, with a
// little room for the library's own last extended bits. The ranges keep the evaluator's
// extended intermediate results (b ln a, 1 - x^2) from losing more than a few extended bits.
struct TLibraryCase {
    // One function with its reference. Reference takes the double argument widened exactly to long
    // double, so both sides start from the same number. From and To both belong to the sweep.
    const char* Behaviour;
    const char* Formula;
    long double (*Reference)(long double r);
    double From, To;
};

class EvalMatchesTheCLibrary : public testing::TestWithParam<TLibraryCase> {};

// Computes the reference in long double and compares the evaluator's double with it, so the error
// measured is almost entirely that of the final rounding to double.
TEST_P(EvalMatchesTheCLibrary, WithinHalfAnUlp) {
    const TLibraryCase& c = GetParam();
    const TPostfixCode code = Compile(c.Formula);
    constexpr int Steps = 4000;
    for (int i = 0; i <= Steps; ++i) {
        const double r = c.From + (c.To - c.From) * i / Steps;
        std::string error;
        const double got = EvalFormula({r, 0}, code, error);
        // Stops the sweep at the first message: the value beside a message has no meaning for the
        // comparison.
        ASSERT_EQ(error, "") << c.Behaviour << " at " << r;
        const long double expected = c.Reference(r);
        // The gap from the result to the next larger double. For a result of 0 it is the smallest
        // subnormal, so there the reference must be practically 0 too.
        const long double ulp = std::nextafter(std::fabs(got), INFINITY) - std::fabs(got);
        // Correct rounding errs by at most 0.5 ulp. The remaining 0.01 ulp is about 20 extended
        // ulps, since a double ulp holds 2048 of them.
        EXPECT_LE(std::fabs(got - expected), ulp * 0.51L) << c.Behaviour << " at " << std::hexfloat << r;
    }
}

// The logarithm's second range begins at the double 1e-15, the first one that the threshold lets
// through. The real power starts at 0.01 because its base has to stay above that threshold, and
// the inverse functions stop at 0.9, where 1 - x^2 is still 0.19.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, EvalMatchesTheCLibrary,
    testing::Values(
        TLibraryCase{"exponential", "exp(r)", [](long double r) { return expl(r); }, -2, 2},
        TLibraryCase{"real power by exp(b ln a)", "r^0.5", [](long double r) { return sqrtl(r); }, 0.01, 10},
        TLibraryCase{"real power of a fixed base", "2^(r+0.25)", [](long double r) { return exp2l(r + 0.25L); }, -1.5, 1.5},
        TLibraryCase{"logarithm", "ln(r)", [](long double r) { return logl(r); }, 1e-3, 1e3},
        TLibraryCase{"logarithm just above the threshold", "ln(r)", [](long double r) { return logl(r); }, 1e-15, 1.01e-15},
        TLibraryCase{"arctangent", "arctan(r)", [](long double r) { return atanl(r); }, -10, 10},
        TLibraryCase{"arcsine", "arcsin(r)", [](long double r) { return asinl(r); }, -0.9, 0.9},
        TLibraryCase{"arccosine", "arccos(r)", [](long double r) { return acosl(r); }, -0.9, 0.9},
        TLibraryCase{"square root", "sqrt(r)", [](long double r) { return sqrtl(r); }, 0, 100}));

TEST(Eval, WorkedValuesOfTheFunctions) {
    // Hexadecimal literals name the double exactly. arccos(0.5) has the digits of arcsin(0.5) with
    // an exponent one higher, as pi/3 is twice pi/6. "2^0.5" and "sqrt(2)" reach the same double
    // by different operations.
    const std::pair<const char*, double> cases[] = {
        {"arcsin(0.5)", 0x1.0c152382d7366p-1},  // pi/6
        {"arccos(0.5)", 0x1.0c152382d7366p+0},  // pi/3
        {"arctan(1)", 0x1.921fb54442d18p-1},    // pi/4
        {"exp(1)", 0x1.5bf0a8b145769p+1},       // e
        {"ln(2)", 0x1.62e42fefa39efp-1},
        {"2^0.5", 0x1.6a09e667f3bcdp+0},
        {"sqrt(2)", 0x1.6a09e667f3bcdp+0},
    };
    for (const auto& [formula, expected] : cases) {
        const TOutcome out = Eval(formula);
        EXPECT_EQ(out.Error, "") << formula;
        EXPECT_EQ(out.Value, expected) << formula << std::hexfloat << " gives " << out.Value;
    }
}

// From 2^16 on, sine, cosine and tangent are the x87's: its 66-bit pi leaves an error of about
// |x| 2^-64 in the reduced argument, which bounds the distance to the library's values. The
// tangent must also agree with the evaluator's own sine over cosine up to 2^63.
TEST(Eval, TrigonometryFrom2To16On) {
    // The quotient program is the evaluator's own sine over cosine, a reference that stays usable
    // where the library comparison is given up.
    const TPostfixCode sine = Compile("sin(r)"), cosine = Compile("cos(r)"), tangent = Compile("tan(r)"),
                       quotient = Compile("sin(r)/cos(r)");
    // From exactly 2^16 to just under 2^63, with both signs.
    for (const double r : {65536.0, 100000.0, 123456.789, 1e6, -3.3e7, 0x1.8p40, -0x1.3p52, 0x1.fffp62}) {
        std::string error;
        const double s = EvalFormula({r, 0}, sine, error), c = EvalFormula({r, 0}, cosine, error),
                     t = EvalFormula({r, 0}, tangent, error), q = EvalFormula({r, 0}, quotient, error);
        ASSERT_EQ(error, "") << r;
        // A relative distance of 2^-50, four times the double's epsilon of 2^-52, leaves room for
        // the rounding of the two stored values and their quotient.
        EXPECT_NEAR(t, q, std::fabs(q) * 0x1p-50) << "tangent against sine over cosine at " << r;
        // The error in the reduced argument grows with |r|, so the library's values serve as a
        // reference only for the smaller arguments.
        if (std::fabs(r) < 1e8) {
            // Four times the error of |r| 2^-64. At r = 1e6 this is about 2.2e-13, far more than
            // the rounding to double adds.
            const long double bound = std::fabs(r) * 0x1p-62L;
            EXPECT_NEAR(s, sinl(r), bound) << r;
            EXPECT_NEAR(c, cosl(r), bound) << r;
            // The slope of the tangent is 1/cos^2, so an error in the argument reaches the result
            // enlarged by that factor.
            EXPECT_NEAR(t, sinl(r) / cosl(r), bound * 4 / (cosl(r) * cosl(r))) << r;
        }
    }
}

// The exact rule below 2^16: the double that the correctly rounded extended value rounds to. The
// reference is libquadmath's 113-bit value, rounded to extended (nearest even), then to double.
double QuadReference(double r, bool cosine) {
    const __float128 q = cosine ? cosq(r) : sinq(r);
    return Stored(static_cast<long double>(q));
}

// Half an extended ulp at a value of magnitude m.
__float128 HalfExtendedUlp(__float128 m) { return ldexpq(1, ilogbq(m) - 64); }

// Whether the 113-bit value lies within 2^-65 of itself of a point where the double rounding
// changes its answer: a midpoint between doubles, plus or minus half an extended ulp there.
bool NearDoubleRoundingBoundary(__float128 q) {
    const double d = Stored(static_cast<long double>(q));
    // Works on magnitudes, since rounding to nearest treats both signs alike.
    const __float128 m = fabsq(q), a = std::fabs(d);
    // Rounding to extended pulls whatever lies within half an extended ulp of a midpoint onto the
    // midpoint, where the tie goes to the even neighbour. The answer therefore turns at one edge
    // of that strip, and which edge depends on which neighbour is even, so both are tried.
    for (const __float128 mid : {(a + std::nextafter(a, INFINITY)) / 2, (a + std::nextafter(a, 0.0)) / 2})
        for (const __float128 boundary : {mid - HalfExtendedUlp(mid), mid + HalfExtendedUlp(mid)})
            if (fabsq(m - boundary) < m * 0x1p-65) return true;
    return false;
}

// Whether the 113-bit value lies within 2^-66 of itself of a midpoint between extended values.
bool NearExtendedMidpoint(__float128 q) {
    // e is the extended value nearest to m, so the midpoints that matter are half an extended ulp
    // to either side of it.
    const __float128 m = fabsq(q), e = static_cast<long double>(m);
    // An extended value has 64 significant bits, so half its ulp is 2^-64 times its leading power
    // of two. For 1.5 that is 2^-64.
    const __float128 half = HalfExtendedUlp(e);
    return fabsq(m - (e + half)) < m * 0x1p-66 || fabsq(m - (e - half)) < m * 0x1p-66;
}

TEST(Eval, SineAndCosineAreTheDoubleOfTheCorrectlyRoundedExtendedValue) {
    const TPostfixCode sine = Compile("sin(r)"), cosine = Compile("cos(r)");
    // Code refers to the programs compiled above, which have to outlive the table.
    struct TCase {
        double R;
        const TPostfixCode& Code;
        double Expected;
    };
    const TCase cases[] = {{0x1.06f7daa4727a6p+8, cosine, 0x1.33e48942b82bcp-1},
                           {-0x1.c6d1d899ecb66p-4, sine, -0x1.c5e2b9751207ep-4}};
    for (const TCase& c : cases) {
        std::string error;
        EXPECT_EQ(EvalFormula({c.R, 0}, c.Code, error), c.Expected) << std::hexfloat << c.R;
        EXPECT_EQ(EvalFormulaPortable({c.R, 0}, c.Code, error), c.Expected) << std::hexfloat << c.R;
    }

    // A fixed seed makes a failure repeatable.
    std::mt19937_64 random(17);
    int nearBoundary = 0;
    for (int i = 0; i < 300000; ++i) {
        // A power of two from 2^-30 to 2^15, each equally likely, so small arguments are tried as
        // often as large ones. The cast to int comes before the subtraction because the
        // generator's result is unsigned.
        const double range = std::ldexp(1.0, static_cast<int>(random() % 46) - 30);
        const double r = std::uniform_real_distribution<double>(-range, range)(random);
        if (!(std::fabs(r) < 65536)) continue;
        for (const bool isCosine : {false, true}) {
            const __float128 q = isCosine ? cosq(r) : sinq(r);
            const bool hard = NearDoubleRoundingBoundary(q);
            // All arguments near a boundary are tested, but just one in eight of the rest. The
            // 113-bit functions find the hard cases, so the evaluators run on a fraction of the
            // arguments.
            if (!hard && i % 8 != 0) continue;
            nearBoundary += hard;
            const double expected = QuadReference(r, isCosine);
            std::string error;
            const TPostfixCode& code = isCosine ? cosine : sine;
            const double got = EvalFormula({r, 0}, code, error), portable = EvalFormulaPortable({r, 0}, code, error);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
                << (isCosine ? "cos " : "sin ") << std::hexfloat << r;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(portable), std::bit_cast<std::uint64_t>(expected))
                << (isCosine ? "cos " : "sin ") << std::hexfloat << r;
        }
    }
    // Without this count the test could pass on easy arguments alone, where a less exact sine
    // gives the same double.
    EXPECT_GT(nearBoundary, 100) << "the search should reach arguments near a rounding boundary";
}

// The tangent divides the correctly rounded extended sine by the correctly rounded extended
// cosine. The search keeps arguments where a sine or cosine near an extended midpoint meets a
// quotient whose double turns with one extended ulp of either.
TEST(Eval, TangentDividesTheCorrectlyRoundedExtendedValues) {
    const TPostfixCode tangent = Compile("tan(r)");
    std::mt19937_64 random(23);
    int hard = 0;
    for (int i = 0; i < 400000; ++i) {
        // Powers of two from 2^-4 to 2^15, so all arguments stay below 2^16, where the exact rule
        // applies.
        const double range = std::ldexp(1.0, static_cast<int>(random() % 20) - 4);
        const double r = std::uniform_real_distribution<double>(-range, range)(random);
        const __float128 qs = sinq(r), qc = cosq(r);
        const long double s = static_cast<long double>(qs), c = static_cast<long double>(qc);
        // Three roundings in the rule's order: sine and cosine to extended, their quotient to
        // extended, then the store to double.
        const double expected = Stored(s / c);
        // Moves the sine, then the cosine, by one extended ulp in both directions. If none of the
        // four quotients stores differently, a wrong last bit would go unnoticed. Both values lie
        // within -1 and 1, so 2 and -2 give the direction.
        const bool sensitive = Stored(std::nextafter(s, 2.0L) / c) != expected ||
                               Stored(std::nextafter(s, -2.0L) / c) != expected ||
                               Stored(s / std::nextafter(c, 2.0L)) != expected ||
                               Stored(s / std::nextafter(c, -2.0L)) != expected;
        // Sensitivity alone is not enough: one of the two values must also lie so close to a
        // midpoint that a slightly inexact computation would round it the wrong way.
        const bool isHard = sensitive && (NearExtendedMidpoint(qs) || NearExtendedMidpoint(qc));
        if (!isHard && i % 40 != 0) continue;
        hard += isHard;
        std::string error;
        const double got = EvalFormula({r, 0}, tangent, error);
        // Where the cosine's magnitude is at most 1e-15 the evaluator answers with a message, so
        // there is no quotient to compare.
        if (std::fabs(c) <= 1e-15L) {
            EXPECT_EQ(error, "Nedefinovaný tangens") << r;
            continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << std::hexfloat << r;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(EvalFormulaPortable({r, 0}, tangent, error)),
                  std::bit_cast<std::uint64_t>(expected))
            << std::hexfloat << r;
    }
    EXPECT_GT(hard, 20) << "the search should reach arguments where the extended values matter";
}

// Whether a correctly computed extended value could round to either of two doubles, given an
// error of a few extended ulps in the library's value.
bool NearDoubleMidpoint(long double v) {
    const double d = Stored(v);
    const long double ulp = std::nextafter(std::fabs(d), INFINITY) - std::fabs(d);
    // How far storing moved the value; at a midpoint between two doubles this is half an ulp.
    const long double offset = std::fabs(std::fabs(v) - std::fabs(d));
    // |v| 2^-64 is between half an extended ulp and a whole one, so the margin is 4 to 8 extended
    // ulps. For v = 0 both the offset and the margin are 0 and the answer is false, so zeros stay
    // in the tests.
    return std::fabs(offset - ulp / 2) <= 8 * std::ldexp(std::fabs(v), -64);
}

// The panel's formula over its default grid against the C library's long double functions,
// each value rounded to double as the evaluator stores it.
TEST(Eval, PanelFormulaMatchesTheCLibrary) {
    const TPostfixCode x = Compile("sin(r)*(4+2*cos(s))"), y = Compile("cos(r)*(4+2*cos(s))"),
                       z = Compile("2*sin(s)");
    int checked = 0;
    for (int i = 0; i <= 50; ++i) {
        for (int j = 0; j <= 50; ++j) {
            // r runs from 0 to 6.29 and s from 3.15 to 6.29 in 50 steps. The step is stored as a
            // double before it is multiplied, and this order decides the last bit of the grid
            // points.
            const double r = Stored(i * Stored(6.29L * 0.02L)), s = Stored(3.15L + j * Stored(3.14L * 0.02L));
            const long double sr = sinl(r), cr = cosl(r), cs = cosl(s), ss = sinl(s);
            // Stores after each operation, in the order in which the formula runs: 2*cos(s) first,
            // then the sum with 4. Fewer roundings could give another last bit.
            const long double ring = Stored(4.0L + Stored(2.0L * Stored(cs)));
            std::string error;
            // At a near-midpoint the library's own error could decide the stored double, so such a
            // grid point says nothing about the evaluator and is skipped.
            if (!NearDoubleMidpoint(sr) && !NearDoubleMidpoint(cs)) {
                EXPECT_EQ(EvalFormula({r, s}, x, error), Stored(Stored(sr) * ring)) << r << " " << s;
                ++checked;
            }
            if (!NearDoubleMidpoint(cr) && !NearDoubleMidpoint(cs)) {
                EXPECT_EQ(EvalFormula({r, s}, y, error), Stored(Stored(cr) * ring)) << r << " " << s;
                ++checked;
            }
            if (!NearDoubleMidpoint(ss)) {
                EXPECT_EQ(EvalFormula({r, s}, z, error), Stored(2.0L * Stored(ss))) << s;
                ++checked;
            }
            EXPECT_EQ(error, "");
        }
    }
    // Of the 7803 comparisons possible, fewer than 200 may have been skipped.
    EXPECT_GT(checked, 3 * 51 * 51 - 200);
}

TEST(Eval, SineCosineAndTangentMatchTheCLibrary) {
    const TPostfixCode sine = Compile("sin(r)"), cosine = Compile("cos(r)"), tangent = Compile("tan(r)");
    std::mt19937_64 random(5);
    int checked = 0;
    // All ranges end below 65536, where sine and cosine follow the exact rule and equality can be
    // demanded.
    for (const double range : {1e-3, 1.0, 7.0, 100.0, 65000.0}) {
        std::uniform_real_distribution<double> pick(-range, range);
        for (int i = 0; i < 2000; ++i) {
            const double r = pick(random);
            const long double sr = sinl(r), cr = cosl(r), tr = sr / cr;
            // One doubtful value drops the argument for all three functions, so `checked` counts
            // arguments, not comparisons.
            if (NearDoubleMidpoint(sr) || NearDoubleMidpoint(cr) || NearDoubleMidpoint(tr)) continue;
            std::string error;
            EXPECT_EQ(EvalFormula({r, 0}, sine, error), Stored(sr)) << r;
            EXPECT_EQ(EvalFormula({r, 0}, cosine, error), Stored(cr)) << r;
            EXPECT_EQ(EvalFormula({r, 0}, tangent, error), Stored(tr)) << r;
            ++checked;
        }
    }
    EXPECT_GT(checked, 9500);
}

// Random operands, many of them at the few places where rounding the exact result first to
// extended and then to double differs from rounding it to double at once.
TEST(Eval, ArithmeticRoundsThroughExtended) {
    const TPostfixCode sum = Compile("r+s"), difference = Compile("r-s"), product = Compile("r*s"),
                       quotient = Compile("r/s"), square = Compile("sqr(r)");
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> shift(-70, 70);
    std::uniform_real_distribution<double> mantissa(1, 2);
    int doubleRoundings = 0;
    for (int i = 0; i < 200000; ++i) {
        // Integer division leaves exponents of -7 to 7 for r and -35 to 35 for s. With operands so
        // far apart, the exact sum often has bits beyond the double's.
        const double r = std::ldexp(mantissa(random), shift(random) / 10);
        const double s = (i & 1 ? -1 : 1) * std::ldexp(mantissa(random), shift(random) / 2);
        // Widening first makes the operations below run in extended; r + s on doubles would round
        // just once.
        const long double er = r, es = s;
        const double expected[] = {Stored(er + es), Stored(er - es), Stored(er * es), Stored(er / es), Stored(er * er)};
        const TPostfixCode* programs[] = {&sum, &difference, &product, &quotient, &square};
        for (int k = 0; k < 5; ++k) {
            std::string error;
            const double got = EvalFormula({r, s}, *programs[k], error);
            const double portable = EvalFormulaPortable({r, s}, *programs[k], error);
            EXPECT_EQ(error, "");
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected[k]))
                << k << ": " << r << " " << s;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(portable), std::bit_cast<std::uint64_t>(expected[k]))
                << k << ": " << r << " " << s;
        }
        // Plain double arithmetic serves as a contrast: where it differs from the expected value,
        // the two roundings gave another result than one.
        if (expected[0] != r + s || expected[2] != r * s || expected[3] != r / s) ++doubleRoundings;
    }
    EXPECT_GT(doubleRoundings, 50) << "the operands should reach the double-rounding cases";
    std::string error;
    // The exact sum 1 + 2^-53 + 2^-105 lies just above the midpoint between 1 and the next double,
    // so a single rounding would go up. Extended drops the 2^-105, which leaves a tie, and that
    // goes to the even 1.
    EXPECT_EQ(EvalFormula({1, 0x1p-53 + 0x1p-105}, sum, error), 1) << "extended rounding first";
}

// A fast evaluation and the careful one that follows an error must compute the same values:
// the value of a formula and the top value of "(1)(formula)", which ends with a message.
TEST(Eval, CarefulRunComputesTheSameValues) {
    for (const char* formula : {"sin(r)*(4+2*cos(s))", "r/s+s*s-r", "exp(r)^s/ln(s+7)", "tan(r)+arcsin(s/7)"}) {
        // In the fenced program the 1 stays below the formula's value, so the run ends with two
        // values and BadFormula while the formula's value is on top.
        const TPostfixCode plain = Compile(formula), fenced = Compile(std::string("(1)(") + formula + ")");
        for (double r = -3; r <= 3; r += 0.29) {
            // s passes from about -0.21 to 0.10 without hitting 0, so r/s has no division message
            // to come before BadFormula.
            for (double s = -3; s <= 3; s += 0.31) {
                std::string error1, error2;
                const double v1 = EvalFormula({r, s}, plain, error1), v2 = EvalFormula({r, s}, fenced, error2);
                ASSERT_EQ(error2, BadFormula);
                if (error1.empty()) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(v1), std::bit_cast<std::uint64_t>(v2)) << formula;
                }
            }
        }
    }
}

// The evaluator for processors without fused multiply-add must give the same values, messages and
// faults as the one this processor runs.
TEST(Eval, PortableEvaluatorAgrees) {
    // Some formulas leave the valid range on purpose: "(-r)^0.5" and "ln(r)" give messages for
    // part of the sweep, and "exp(r*300)" overflows from about r = 2.37 on.
    const char* formulas[] = {"sin(r)*(4+2*cos(s))", "cos(r)*(4+2*cos(s))", "2*sin(s)", "tan(r*s)",
                              "r/s-s*s+sqr(r)", "exp(r)^s/ln(abs(s)+2)", "arcsin(s/7)+arccos(r/4)+arctan(r)",
                              "sqrt(abs(r))^fa(3)", "1/(r-s)", "(-r)^0.5", "ln(r)", "exp(r*300)"};
    for (const char* formula : formulas) {
        const TPostfixCode code = Compile(formula);
        for (double r = -3.3; r <= 3.3; r += 0.23) {
            for (double s = -3.1; s <= 3.1; s += 0.27) {
                std::string e1, e2;
                bool f1 = false, f2 = false;
                double v1 = 0, v2 = 0;
                try {
                    v1 = EvalFormula({r, s}, code, e1);
                } catch (const FloatingPointError&) {
                    f1 = true;
                }
                try {
                    v2 = EvalFormulaPortable({r, s}, code, e2);
                } catch (const FloatingPointError&) {
                    f2 = true;
                }
                // Compares whether a fault was raised, not its kind.
                EXPECT_EQ(f1, f2) << formula << " at " << r << ", " << s;
                EXPECT_EQ(e1, e2) << formula << " at " << r << ", " << s;
                // Values are compared just where both runs succeeded; after a fault v1 and v2
                // still hold their initial 0.
                if (!f1 && e1.empty()) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(v1), std::bit_cast<std::uint64_t>(v2))
                        << formula << " at " << r << ", " << s;
                }
            }
        }
    }
}

TEST(Eval, AllocatesNothing) {
    const TPostfixCode code = Compile("sin(r)*(4+2*cos(s))+fa(3)-2^0.5/ln(s)");
    std::string error;
    // Reserved ahead, so that writing to the string need not allocate inside the counted loop.
    error.reserve(64);
    // Read after compiling and reserving, both of which may allocate. Nothing between this line
    // and the comparison may build a string or container.
    const long before = Allocations;
    double sum = 0;
    // The sum uses the results, and the check that it is not 0 shows that the loop computed
    // something.
    for (int i = 0; i < 1000; ++i) sum += EvalFormula({i * 0.01, 3.5}, code, error);
    EXPECT_EQ(Allocations, before);
    EXPECT_EQ(error, "");
    EXPECT_NE(sum, 0);
}

TEST(Factorial, WrapsModulo2To32) {
    // Arguments below 2 have no factors and give 1. 32! contains 31 factors of two, which leaves
    // just the top bit, INT32_MIN. The odd 33 keeps it, and 34 adds the 32nd factor of two and
    // clears it.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-5, 1}, {0, 1}, {1, 1}, {5, 120}, {12, 479001600}, {13, 1932053504}, {17, -288522240},
        {32, INT32_MIN}, {33, INT32_MIN}, {34, 0}, {INT32_MAX, 0}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(Factorial(n), expected) << n;
}

// The power's rule written plainly: start at 1, multiply by the base n times, rounding each
// extended product to double; an overflow at any step is the overflow fault.
struct TSteps {
    double Product = 1;
    long OverflowStep = 0;  // 0: none
};

// Takes a count of factors, not a signed exponent, and a finite base: an infinite one would be
// reported as an overflow at step 1.
TSteps StepwisePower(double base, long n) {
    TSteps steps;
    long double p = 1;
    for (long i = 1; i <= n; ++i) {
        // The product is formed in extended and stored as a double at each step. p is a long
        // double merely to carry that double into the next product.
        p = static_cast<double>(p * static_cast<long double>(base));
        if (std::isinf(p)) {
            steps.OverflowStep = i;
            return steps;
        }
    }
    steps.Product = static_cast<double>(p);
    return steps;
}

// IntPower(base, n) against the plain steps, and for a negative n the extended reciprocal.
void ExpectStepwise(double base, std::int32_t n) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << base << " ^ " << std::dec << n);
    // Negated as a long, because the opposite of INT32_MIN does not fit 32 bits.
    const long count = n < 0 ? -static_cast<long>(n) : n;
    const TSteps steps = StepwisePower(base, count);
    // Asked before the sign of n is considered: with a negative exponent the overflowing product
    // is a fault too, though its reciprocal would be tiny.
    if (steps.OverflowStep != 0) {
        ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] { IntPower(base, n); });
        return;
    }
    if (n < 0 && steps.Product == 0) {
        ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { IntPower(base, n); });
        return;
    }
    const double expected = n < 0 ? Stored(1.0L / steps.Product) : steps.Product;
    // The reciprocal of a subnormal product can overflow as well. 0.75^3000 stops at 2 subnormal
    // units, 2^-1073, whose reciprocal 2^1073 is beyond the range.
    if (std::isinf(expected)) {
        ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] { IntPower(base, n); });
        return;
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(IntPower(base, n)), std::bit_cast<std::uint64_t>(expected))
        << std::hexfloat << IntPower(base, n) << " instead of " << expected;
}

TEST(IntPower, MultipliesFactorByFactor) {
    EXPECT_EQ(IntPower(2, 10), 1024);
    EXPECT_EQ(IntPower(-2, 3), -8);
    EXPECT_EQ(IntPower(0, 0), 1);
    // INT32_MIN is even, so the result is +1, and INT32_MAX is odd, so the next line gives -1.
    EXPECT_EQ(IntPower(-1, INT32_MIN), 1);
    EXPECT_EQ(IntPower(-1, INT32_MAX), -1);
    // Underflow to 0 is a plain result for a positive exponent; it becomes a fault only when the
    // reciprocal is needed.
    EXPECT_EQ(IntPower(0.5, 1100), 0);
    const double bases[] = {1.1, -1.1, 0.97, -0.97, 1.0000001, -1.0001, 0.5000001, 1.9999999, 3, 0.3, -0.999, 2, 0.5};
    // 1024 and 1025 surround the overflow of base 2, which first happens at 2^1024. 1100 is past
    // the point where 0.5 reaches 0, so -1100 gives the division fault there.
    const std::int32_t exponents[] = {1, 2, 7, 1000, -1000, 1024, 1025, 1100, -1100, 3001, -7000, 40000, 100001};
    for (const double base : bases)
        for (const std::int32_t n : exponents) ExpectStepwise(base, n);
}

// Cases where the steps part ways with repeated squaring, each worked out from the rule.
TEST(IntPower, ExactWhereSquaringIsNot) {
    ExpectStepwise(1.0000001, 2000000);  // squaring is some 61,000 ulps off
    ExpectStepwise(1.0000001, -2000000);
    // 49 x 0.99 = 48.51 subnormal units rounds back to 49: the steps stop there.
    EXPECT_EQ(IntPower(0.99, 100000), 49 * std::numeric_limits<double>::denorm_min());
    // Checks the worked-out 49 units against the steps themselves.
    ExpectStepwise(0.99, 100000);
    // Just below the largest double by the steps; squaring overflows.
    EXPECT_EQ(IntPower(0x1.fc3df815f25acp+0, 1035), 0x1.fffffffffffa7p+1023);
    // The reverse: the last of the 1037 steps overflows.
    EXPECT_EQ(StepwisePower(0x1.fb91ff0decfdcp+0, 1037).OverflowStep, 1037);
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [] { IntPower(0x1.fb91ff0decfdcp+0, 1037); });
    // 2 x 0.75 = 1.5 subnormal units, a tie, rounds to the even 2: the steps end there.
    EXPECT_EQ(IntPower(0.75, 3000), 2 * std::numeric_limits<double>::denorm_min());
    // A zero keeps turning its sign with a negative base: (-0.5)^1075 is -0, then 26 more factors.
    EXPECT_TRUE(std::signbit(IntPower(-0.5, 1101)));
    // One more negative factor turns the sign back, so an even count ends in +0.
    EXPECT_FALSE(std::signbit(IntPower(-0.5, 1102)));
    ExpectStepwise(-0.5, 1101);
    ExpectStepwise(-0.0, 5);
    // A base near -1 ends in a two-value cycle of subnormals.
    ExpectStepwise(-0.999, 1000001);
    // One step further than the line above, so both values of the cycle are met.
    ExpectStepwise(-0.999, 1000002);
    ExpectStepwise(-0.999, -1000001);
    // Beyond the budget's count, steps that end within it are still exact.
    ExpectStepwise(0.999, 3000001);
    // The product overflows after about 1.77 million factors (709.78 / 0.0004), long before the
    // exponent's 2^31 - 1.
    ExpectStepwise(-1.0004, INT32_MAX);
}

// With these exponents the bits need not match. The bases are so close to 1 that the products stay
// between about 0.95 and 1.65, so neither overflow nor underflow comes into it.
TEST(IntPower, LargeExponentsStayCloseToTheStepwiseProduct) {
    for (const double base : {1.0000001, -1.00000001, 0.99999999}) {
        for (const int n : {3000000, 5000001}) {
            const double stepwise = StepwisePower(base, n).Product;
            EXPECT_NEAR(IntPower(base, n), stepwise, std::fabs(stepwise) * 1e-9) << base << "^" << n;
        }
    }
}

TEST(IntPower, HugeExponentsFinishFastWithTheStepwiseFaults) {
    // A steady clock, so a change of the system time cannot disturb the limit checked at the end.
    const auto start = std::chrono::steady_clock::now();
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [] { IntPower(2, INT32_MAX); });
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [] { IntPower(2, INT32_MIN); });
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [] { IntPower(0, INT32_MIN); });
    // A base below 1/2 turns even the smallest subnormal into 0, so the reciprocal meets a zero.
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [] { IntPower(0.4, -2000000); });
    // Factor by factor, a base between 1/2 and 1 sticks at a subnormal product, never 0.
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [] { IntPower(0.75, -3000); });
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [] { IntPower(-0.999, INT32_MIN); });

    const double up = IntPower(1.0000001, INT32_MAX), down = IntPower(1.0000001, INT32_MIN);
    // log1p keeps the digits that adding 1e-7 to 1 would lose. The double nearest 1.0000001 is off
    // by up to 1.1e-16, which 2^31 factors enlarge to about 2.4e-7; hence the tolerance of 1e-6.
    const long double logBase = log1pl(1e-7L);
    EXPECT_NEAR(up, expl(INT32_MAX * logBase), expl(INT32_MAX * logBase) * 1e-6);
    EXPECT_NEAR(down, expl(INT32_MIN * logBase), expl(INT32_MIN * logBase) * 1e-6);
    // An odd count with a negative base changes the sign alone, so exact equality with `up` is
    // expected.
    EXPECT_EQ(IntPower(-1.0000001, INT32_MAX), -up);
    EXPECT_EQ(IntPower(0.99999, INT32_MAX), std::numeric_limits<double>::denorm_min())
        << "beyond the steps' budget, squaring keeps a base between 1/2 and 1 off zero";
    // The limit covers all the calls above together, among them several exponents of magnitude
    // 2^31, so multiplying factor by factor to the end is no option.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace

namespace {

// Factors of an infinite base are exact: the steps leave an infinity of the product's sign, its
// reciprocal's signed 0, or 1 for no factor, and raise no fault; as does the evaluator.
TEST(IntPower, AnInfiniteBaseGivesWhatTheStepsGive) {
    // Infinity comes in as the operand here. No step turns a finite value into an infinite one,
    // which is what separates these cases from an overflow.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double base;
        std::int32_t n;
        double expected;
    } cases[] = {
        {"r^29 with r infinite", inf, 29, inf},
        {"a cube", inf, 3, inf},
        {"one factor", inf, 1, inf},
        {"no factor is 1", inf, 0, 1},
        {"a negative exponent gives the reciprocal 0", inf, -3, 0},
        {"a negative base, odd power", -inf, 3, -inf},
        {"a negative base, even power", -inf, 4, inf},
        {"a negative base, odd negative power gives -0", -inf, -3, -0.0},
        {"beyond the step budget", inf, INT32_MAX, inf},
        {"the lowest exponent", -inf, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stepwise product, independently: n factors multiplied in extended and stored.
        long double stepped = 1;
        // 64 factors stand for any larger count: after the first the magnitude stays infinite and
        // further ones can just flip the sign. labs works on a long, so INT32_MIN is no problem.
        const long steps = std::min<long>(std::labs(static_cast<long>(c.n)), 64);
        for (long i = 0; i < steps; ++i) stepped = static_cast<double>(stepped * c.base);
        // For INT32_MAX the 64 steps are even and the count is odd, so one more factor sets the
        // right sign.
        if (std::labs(static_cast<long>(c.n)) > steps && (std::labs(static_cast<long>(c.n)) & 1) != (steps & 1))
            stepped = static_cast<double>(stepped * c.base);  // the parity of the rest decides the sign
        const double naive = c.n < 0 ? static_cast<double>(1 / stepped) : static_cast<double>(stepped);
        // Checks the table against the steps first, so a wrong expectation shows up separately
        // from a wrong IntPower.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(naive), std::bit_cast<std::uint64_t>(c.expected));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(IntPower(c.base, c.n)), std::bit_cast<std::uint64_t>(c.expected));
    }
    struct FormulaCase {
        const char* formula;
        double r, expected;
    } formulas[] = {
        {"r^29", inf, inf}, {"r^3", inf, inf}, {"r^(0-3)", inf, 0}, {"r^3", -inf, -inf}, {"2*r^2", -inf, inf},
    };
    for (const FormulaCase& c : formulas) {
        SCOPED_TRACE(c.formula);
        // The same rule through the compiler and evaluator: the infinity comes back as an ordinary
        // value, without a message or an overflow fault.
        const TOutcome out = Eval(c.formula, c.r);
        EXPECT_EQ(out.Error, "");
        EXPECT_EQ(out.Value, c.expected);
    }
    // A finite base whose product overflows still faults.
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [] { IntPower(1e200, 2); });
}

}  // namespace
