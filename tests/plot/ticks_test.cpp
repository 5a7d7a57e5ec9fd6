#include "plot/ticks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

struct TTickCase {
    double Low, High;
    int Fewest, Most;
    double Step;                      // the step expected
    std::vector<std::string> Labels;  // the numbers expected
};

TEST(Ticks, RoundValuesForATableOfRanges) {
    const std::vector<TTickCase> cases = {
        {0, 6.28, 4, 8, 2, {"0", "2", "4", "6"}},
        {0, 6.2831853071795862, 4, 8, 2, {"0", "2", "4", "6"}},
        {-0.001, 0.001, 4, 8, 0.0005, {"-0.0010", "-0.0005", "0.0000", "0.0005", "0.0010"}},
        {1e6, 1e6 + 3, 4, 8, 1, {"1000000", "1000001", "1000002", "1000003"}},
        {-3, -1, 4, 8, 0.5, {"-3.0", "-2.5", "-2.0", "-1.5", "-1.0"}},
        {-7.5, -2.2, 4, 8, 1, {"-7", "-6", "-5", "-4", "-3"}},
        {-1, 1, 4, 6, 0.5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        {0.1, 0.3, 4, 8, 0.05, {"0.10", "0.15", "0.20", "0.25", "0.30"}},
        {-250, 1250, 4, 6, 500, {"0", "500", "1000"}},  // 3 (500), 7 (250) or 8 (200): the nearest, the fewer
        {-12, 0, 4, 6, 2.5, {"-10.0", "-7.5", "-5.0", "-2.5", "0.0"}},  // 7 (2) or 3 (5): 2.5 between
        {-1.5, 1.5, 4, 6, 1, {"-1", "0", "1"}},                         // 7 (0.5), 3 (1): no step between
        {2, 2, 4, 8, 0, {"2"}},                         // a flat surface: one number
        {0, 0, 4, 8, 0, {"0"}},
    };
    for (const TTickCase& c : cases) {
        const TTicks ticks = RoundTicks(c.Low, c.High, c.Fewest, c.Most);
        SCOPED_TRACE(std::to_string(c.Low) + " to " + std::to_string(c.High));
        EXPECT_DOUBLE_EQ(ticks.Step, c.Step);
        EXPECT_EQ(ticks.Labels, c.Labels);
        ASSERT_EQ(ticks.Values.size(), ticks.Labels.size());
        for (const double v : ticks.Values) {
            EXPECT_GE(v, std::min(c.Low, c.High) - 1e-12 * std::fabs(c.Low));
            EXPECT_LE(v, std::max(c.Low, c.High) + 1e-12 * std::fabs(c.High));
        }
    }
}

TEST(Ticks, EveryRangeGetsFourToEightDistinctRoundNumbers) {
    // Ranges of every scale and sign: the steps 1, 2, 2.5, 5 x 10^k are at most twice apart, so
    // 4 to 8 values always fit; every label is distinct, and each value a multiple of the step.
    int quarter = 0, total = 0;
    for (int e = -12; e <= 12; e += 3)
        for (double low = -7.3; low < 7.3; low += 1.37)
            for (double length = 0.11; length < 90; length *= 1.9) {
                const double scale = std::pow(10.0, e), a = low * scale, b = a + length * scale;
                const TTicks ticks = RoundTicks(a, b);
                ++total;
                const auto count = static_cast<int>(ticks.Values.size());
                EXPECT_GE(count, 4) << a << " " << b;
                EXPECT_LE(count, 8) << a << " " << b;
                EXPECT_EQ(std::set<std::string>(ticks.Labels.begin(), ticks.Labels.end()).size(), ticks.Labels.size())
                    << a << " " << b;
                const double m = ticks.Step / std::pow(10.0, std::floor(std::log10(ticks.Step) + 1e-9));
                EXPECT_TRUE(std::fabs(m - 1) < 1e-9 || std::fabs(m - 2) < 1e-9 || std::fabs(m - 5) < 1e-9 ||
                            std::fabs(m - 2.5) < 1e-9)
                    << m;
                quarter += std::fabs(m - 2.5) < 1e-9;
                for (const double v : ticks.Values) {
                    EXPECT_NEAR(v / ticks.Step, std::round(v / ticks.Step), 1e-6) << v;
                    EXPECT_GE(v, a - 1e-9 * std::fabs(ticks.Step));
                    EXPECT_LE(v, b + 1e-9 * std::fabs(ticks.Step));
                }
            }
    // 2.5 only where 1, 2 and 5 all miss the band: rarely.
    EXPECT_LT(quarter * 10, total);
}

// A colour bar with fewer than four round values also names the ends of its range, where they
// stand clear of those values.
TEST(Ticks, AScaleOfTooFewRoundValuesNamesItsEnds) {
    struct Case {
        double low, high;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {-1.5, 1.5, {"-1.5", "-1", "0", "1", "1.5"}},
        {-0.99, 0.99, {"-0.99", "-0.5", "0.0", "0.5", "0.99"}},
        {-1, 1, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},  // enough round values: unchanged
    };
    for (const Case& c : cases) {
        const TTicks ticks = WithRangeEnds(RoundTicks(c.low, c.high, 4, 6), c.low, c.high);
        EXPECT_EQ(ticks.Labels, c.labels) << c.low << " " << c.high;
        ASSERT_EQ(ticks.Values.size(), ticks.Labels.size());
        EXPECT_TRUE(std::is_sorted(ticks.Values.begin(), ticks.Values.end()));
    }
    // Ends within a quarter step of a round value would crowd it: -1, 0 and 1 stay alone.
    const TTicks crowded = WithRangeEnds(RoundTicks(-1.02, 1.02, 2, 3), -1.02, 1.02);
    EXPECT_EQ(crowded.Labels, (std::vector<std::string>{"-1", "0", "1"}));
}

TEST(Ticks, NoMinusZeroAndNoneForRangesThatAreNotFinite) {
    EXPECT_EQ(TickText(-1e-17, 2), "0.00");
    EXPECT_EQ(TickText(-0.5, 1), "-0.5");
    EXPECT_TRUE(RoundTicks(0, INFINITY).Values.empty());
    EXPECT_TRUE(RoundTicks(NAN, 1).Values.empty());
    EXPECT_TRUE(RoundTicks(-1e308, 1e308).Values.empty());
}

}  // namespace
