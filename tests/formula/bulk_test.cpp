#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"

namespace {

struct Single {
    bool Fault = false;
    std::string Message;
    double Value = 0;
};

Single EvaluateOne(const TFormulaVariables& vars, const TPostfixCode& code) {
    Single out;
    try {
        out.Value = EvalFormula(vars, code, out.Message);
    } catch (const FloatingPointError& e) {
        out.Fault = true;
        out.Message = e.what();
    }
    return out;
}

// A random formula of the language over r and s, nested a few levels.
std::string RandomFormula(std::mt19937& random, int depth) {
    static const char* leaves[] = {"r", "s", "2", "0.5", "pi", "3", "r", "s", "x", "10"};
    static const char* functions[] = {"sin", "cos", "tan", "exp", "ln", "sqrt", "sqr", "abs", "arctan",
                                      "arcsin", "arccos", "fa"};
    static const char* operators[] = {"+", "-", "*", "/", "^"};
    std::uniform_int_distribution<int> pick(0, 9);
    if (depth == 0 || pick(random) < 2) return leaves[pick(random)];
    if (pick(random) < 4) return std::string(functions[pick(random) % 12]) + "(" + RandomFormula(random, depth - 1) + ")";
    return "(" + RandomFormula(random, depth - 1) + operators[pick(random) % 5] + RandomFormula(random, depth - 1) + ")";
}

// Along a curve, every sample the bulk evaluation vouches for has the single evaluation's value
// to the bit and neither message nor fault; the others are left to the single evaluation.
void ExpectCurveAgrees(const std::string& formula, char running, const std::vector<double>& values, int& vouched,
                       int& singleFine) {
    TPostfixCode code;
    std::string error;
    CompileFormula(formula, error, code);
    if (!error.empty()) return;
    const TFormulaVariables fixed{2.5, 4.25};
    std::vector<double> out(values.size());
    std::vector<unsigned char> ok(values.size());
    EvalFormulaBulk(fixed, running, values.data(), static_cast<int>(values.size()), code, out.data(), ok.data());
    for (std::size_t k = 0; k < values.size(); ++k) {
        TFormulaVariables vars = fixed;
        (running == 'R' ? vars.R : vars.S) = values[k];
        const Single single = EvaluateOne(vars, code);
        singleFine += !single.Fault && single.Message.empty();
        if (!ok[k]) continue;
        ++vouched;
        ASSERT_FALSE(single.Fault) << formula << " at " << values[k];
        ASSERT_EQ(single.Message, "") << formula << " at " << values[k];
        ASSERT_EQ(std::bit_cast<std::uint64_t>(single.Value), std::bit_cast<std::uint64_t>(out[k]))
            << formula << " at " << values[k];
    }
}

TEST(BulkEvaluation, AgreesWithTheSingleEvaluationBitForBit) {
    const std::vector<std::string> formulas = {
        "sin(r)*(4+2*cos(s))", "ln(r-5)",       "sqrt(1-r*r)", "1/(r-1)",   "r^29",         "exp(r*300)",
        "tan(r)",              "fa(r)",         "arcsin(r/7)", "2^r",       "(-2)^r",       "r^0.5",
        "sin(s)*r+cos(s)",     "1.0000001^(r*10000)", "r/0",   "r",         "7",            "x+s*0",
        "r^(-3)",              "arccos(s-r)",   "sqr(exp(r))", "(r-3)^(-1)", "abs(r)-r",    "2*pi*r/6.29",          "2^(-2000)",     "r^(-2000)",   "1/exp(r*1000)",
    };
    std::vector<double> curve;
    for (double v = -1; !(v > 7); v = static_cast<double>(v + 0.125L)) curve.push_back(v);
    int vouched = 0, singleFine = 0;
    for (const std::string& formula : formulas)
        for (const char running : {'R', 'S'}) ExpectCurveAgrees(formula, running, curve, vouched, singleFine);
    std::mt19937 random(16);
    for (int i = 0; i < 3000; ++i)
        ExpectCurveAgrees(RandomFormula(random, 4), i % 2 ? 'R' : 'S', curve, vouched, singleFine);
    // Nearly every sample that the single evaluation answers is answered in bulk.
    EXPECT_GE(vouched, singleFine * 99 / 100) << vouched << " of " << singleFine;
}

TEST(BulkEvaluation, AFaultInAnInvariantPartLeavesEverySampleToTheSingleEvaluation) {
    // exp(1000) does not read s: it overflows once for the whole curve of constant r.
    TPostfixCode code;
    std::string error;
    CompileFormula("exp(1000)+s", error, code);
    ASSERT_EQ(error, "");
    const double values[] = {0, 1, 2};
    double out[3];
    unsigned char ok[3] = {1, 1, 1};
    EvalFormulaBulk(TFormulaVariables{}, 'S', values, 3, code, out, ok);
    EXPECT_EQ(ok[0] + ok[1] + ok[2], 0);
    // And the flags are clear afterwards: a checked store goes through.
    EXPECT_NO_THROW(StoreDouble(1.5L));
}

}  // namespace
