// The evaluator on the software extended type (the page's arithmetic, built natively) against the
// same evaluator on this processor's x87: random formulas of the language at random samples, the
// doubles bit for bit and the messages and faults alike.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "formula/language.hpp"
#include "soft/formula_probe.hpp"

namespace {

// Formula texts over the language table. Exact: the operations that the software type computes
// as the x87 does to the last bit (+ - * / and integer powers, square roots, the sines, cosines
// and tangents below 2^16 that both round correctly, the rest of the table that only compares or
// moves the sign); the functions that go through fsin beyond 2^16, fpatan, fyl2x or f2xm1 are
// left to the shares below.
class TFormulaMaker {
public:
    explicit TFormulaMaker(std::uint32_t seed) : random_(seed) {}

    // With trig, also the sines, cosines and tangents of arguments that stay below 2^16 where r and
    // s stay within 100.
    std::string Formula(bool trig) {
        trig_ = trig;
        return Expression(4);
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string Number() {
        switch (Pick(5)) {
        case 0: return std::to_string(Pick(10));
        case 1: return std::to_string(Pick(1000000));
        case 2: return std::to_string(Pick(100)) + "." + std::to_string(Pick(100000));
        case 3: return "0.000" + std::to_string(Pick(1000000000));
        default: return std::to_string(Pick(1000000000)) + std::to_string(Pick(1000000000)) + "." + std::to_string(Pick(1000));
        }
    }

    std::string Leaf() {
        switch (Pick(6)) {
        case 0:
        case 1: return "r";
        case 2:
        case 3: return "s";
        case 4: return "pi";
        default: return Number();
        }
    }

    std::string SmallArgument() {
        static const char* const forms[] = {"r", "s", "r*s", "3*r-s", "r/7+s*pi", "sqr(r)+s", "r*s*s/100"};
        return forms[Pick(7)];
    }

    std::string Expression(int depth) {
        if (depth == 0 || Pick(4) == 0) return Leaf();
        const auto sub = [&] { return Expression(depth - 1); };
        switch (Pick(trig_ ? 14 : 12)) {
        case 0: return "(" + sub() + "+" + sub() + ")";
        case 1: return "(" + sub() + "-" + sub() + ")";
        case 2:
        case 3: return sub() + "*" + sub();
        case 4:
        case 5: return "(" + sub() + ")/(" + sub() + ")";
        case 6: return "(" + sub() + ")^" + std::to_string(Pick(40) - 12);
        case 7: return "sqrt(" + sub() + ")";
        case 8: return "sqr(" + sub() + ")";
        case 9: return "-(" + sub() + ")";
        case 10: return "abs(" + sub() + ")";
        case 11: return "fa(" + std::to_string(Pick(40)) + ")*" + sub();
        default: {
            static const char* const trig[] = {"sin", "cos", "tan"};
            return std::string(trig[Pick(3)]) + "(" + SmallArgument() + ")";
        }
        }
    }

    std::mt19937 random_;
    bool trig_ = true;
};

std::vector<TProbeSample> Samples(std::mt19937& random, int count, double low, double high, bool logarithmic,
                                  bool bothSigns) {
    std::vector<TProbeSample> samples(static_cast<std::size_t>(count));
    std::uniform_real_distribution<double> uniform(logarithmic ? std::log(low) : low, logarithmic ? std::log(high) : high);
    std::bernoulli_distribution sign(bothSigns ? 0.5 : 0);
    const auto draw = [&] {
        const double v = logarithmic ? std::exp(uniform(random)) : uniform(random);
        return sign(random) ? -v : v;
    };
    for (TProbeSample& s : samples) s = {draw(), draw()};
    return samples;
}

struct TComparison {
    long Samples = 0, Agree = 0;
    std::vector<std::string> Differences;

    void Add(const std::string& formula, const TProbeSample& at, const TProbeOutcome& hard, const TProbeOutcome& soft) {
        ++Samples;
        const bool same = hard.Message == soft.Message &&
                          (hard.Message != TMessage::None ||
                           std::bit_cast<std::uint64_t>(hard.Value) == std::bit_cast<std::uint64_t>(soft.Value));
        if (same) {
            ++Agree;
        } else if (Differences.size() < 8) {
            char line[256];
            std::snprintf(line, sizeof line, "%s at r=%a s=%a: x87 %a (%s), soft %a (%s)", formula.c_str(), at.R, at.S,
                          hard.Value, MessageRow(hard.Message).Text, soft.Value, MessageRow(soft.Message).Text);
            Differences.emplace_back(line);
        }
    }

    void Compare(const std::string& formula, const std::vector<TProbeSample>& samples) {
        const int n = static_cast<int>(samples.size());
        std::vector<TProbeOutcome> hard(samples.size()), soft(samples.size());
        ProbeFormula(formula.c_str(), samples.data(), n, hard.data());
        SoftProbeFormula(formula.c_str(), samples.data(), n, soft.data());
        for (std::size_t k = 0; k < samples.size(); ++k) Add(formula, samples[k], hard[k], soft[k]);
    }

    std::string Report() const {
        std::string text;
        for (const std::string& d : Differences) text += d + "\n";
        return text;
    }
};

TEST(SoftAgreement, RandomFormulasOfTheExactOperationsAgreeBitForBit) {
    TFormulaMaker maker(20260101);
    std::mt19937 random(7);
    TComparison all;
    long faults = 0, messages = 0;
    for (int f = 0; f < 6000; ++f) {
        // Most samples where the formulas are made for, some far out, where they overflow.
        const bool wide = f % 4 == 3;
        const std::string formula = maker.Formula(!wide);
        const std::vector<TProbeSample> samples = Samples(random, 500, wide ? 1e-30 : 0, wide ? 1e30 : 100, wide, true);
        std::vector<TProbeOutcome> hard(samples.size());
        ProbeFormula(formula.c_str(), samples.data(), static_cast<int>(samples.size()), hard.data());
        for (const TProbeOutcome& o : hard) {
            faults += MessageRow(o.Message).Kind == TMessageKind::Fault;
            messages += MessageRow(o.Message).Kind == TMessageKind::Evaluation;
        }
        all.Compare(formula, samples);
    }
    // The table reaches the faults and the messages, not only values.
    EXPECT_GT(faults, all.Samples / 1000);
    EXPECT_GT(messages, all.Samples / 100);
    EXPECT_EQ(all.Agree, all.Samples) << all.Report();
    std::printf("exact operations: %ld of %ld samples agree, %ld faults and %ld messages among them\n", all.Agree,
                all.Samples, faults, messages);
}

// The emulated functions: each on its own, over the arguments where the evaluator hands it to the
// x87's instruction, with the share of samples whose double is the processor's.
TEST(SoftAgreement, EmulatedFunctionsAgreeInNearlyAllSamples) {
    struct TCase {
        const char* Formula;
        double Low, High;
        bool Logarithmic, BothSigns;
        double LeastShare;
    };
    const TCase cases[] = {
        {"sin(r)", 0x1p16, 0x1p62, true, true, 0.999},
        {"cos(r)", 0x1p16, 0x1p62, true, true, 0.999},
        {"tan(r)", 0x1p16, 0x1p40, true, true, 0.999},
        {"arctan(r)", 1e-8, 1e8, true, true, 0.999},
        {"ln(r)", 1e-15, 1e300, true, false, 0.999},
        {"exp(r)", -700, 700, false, false, 0.999},
        {"r^s", 1e-3, 1e3, true, true, 0.999},
        {"arcsin(r)", -1, 1, false, false, 0.999},
        {"arccos(r)", -1, 1, false, false, 0.999},
    };
    std::mt19937 random(11);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Formula);
        TComparison comparison;
        for (int round = 0; round < 50; ++round)
            comparison.Compare(c.Formula, Samples(random, 10000, c.Low, c.High, c.Logarithmic, c.BothSigns));
        const double share = static_cast<double>(comparison.Agree) / static_cast<double>(comparison.Samples);
        std::printf("%-10s %ld of %ld samples agree (%.5f %%)\n", c.Formula, comparison.Agree, comparison.Samples,
                    100 * share);
        EXPECT_GE(share, c.LeastShare) << comparison.Report();
    }
}

// The same functions one level down: their extended results, at extended operands with all 64
// bits of the significand in use, as the camera's angles and the formulas' chains hand them over.
// The processor's results are not all correctly rounded: where the exact value (of the 66-bit
// reduction, of the 64-bit ln 2 times log2 x) lies within a few hundredths of an ulp of a tie, it
// may round the other way, so about one extended result in a hundred differs in its last bit;
// the doubles above differ far less often.
TEST(SoftAgreement, EmulatedInstructionsGiveTheProcessorsExtendedResults) {
    struct TCase {
        const char* Name;
        TProbeFunction Function;
        double Low, High;
        bool BothSigns;
        double LeastShare;
    };
    const TCase cases[] = {
        {"fsin below 2 pi", TProbeFunction::Sin, 1e-3, 6.3, true, 0.98},
        {"fcos below 2 pi", TProbeFunction::Cos, 1e-3, 6.3, true, 0.98},
        {"fsin 2 pi to 2^16", TProbeFunction::Sin, 6.3, 0x1p16, true, 0.98},
        {"fsin from 2^16", TProbeFunction::Sin, 0x1p16, 0x1p62, true, 0.98},
        {"fcos from 2^16", TProbeFunction::Cos, 0x1p16, 0x1p62, true, 0.98},
        {"fpatan", TProbeFunction::ArcTan, 1e-8, 1e8, true, 0.98},
        {"fyl2x", TProbeFunction::Ln, 1e-15, 1e300, false, 0.97},
        {"exp steps", TProbeFunction::Exp, 1e-6, 700, true, 0.98},
        {"fsqrt", TProbeFunction::Sqrt, 1e-300, 1e300, false, 1},
    };
    std::mt19937 random(13);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        constexpr int n = 200000;
        std::vector<TSoftExtended> operands(n), hard(n), soft(n);
        std::uniform_real_distribution<double> exponent(std::log(c.Low), std::log(c.High));
        std::uniform_int_distribution<std::uint64_t> low(0, 0x7FF);
        for (TSoftExtended& x : operands) {
            const double d = std::exp(exponent(random));
            x = TSoftExtended::FromDouble(c.BothSigns && (random() & 1) ? -d : d);
            x.Significand |= low(random);
        }
        ProbeFunction(c.Function, operands.data(), n, hard.data());
        SoftProbeFunction(c.Function, operands.data(), n, soft.data());
        long agree = 0;
        std::string differences;
        for (int k = 0; k < n; ++k) {
            const bool same = hard[k].Significand == soft[k].Significand && hard[k].SignExponent == soft[k].SignExponent;
            agree += same;
            if (!same && differences.size() < 600) {
                char line[160];
                std::snprintf(line, sizeof line, "at %04X:%016llX: x87 %04X:%016llX, soft %04X:%016llX\n",
                              operands[k].SignExponent, static_cast<unsigned long long>(operands[k].Significand),
                              hard[k].SignExponent, static_cast<unsigned long long>(hard[k].Significand),
                              soft[k].SignExponent, static_cast<unsigned long long>(soft[k].Significand));
                differences += line;
            }
        }
        const double share = static_cast<double>(agree) / n;
        std::printf("%-18s %ld of %d extended results agree (%.4f %%)\n", c.Name, agree, n, 100 * share);
        EXPECT_GE(share, c.LeastShare) << differences;
    }
}

}  // namespace
