#include "formula/number.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formula/fpenv.hpp"
#include "fault_expect.hpp"

namespace {

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

Extended ExtUlp(Extended x) { return std::nextafter(std::fabs(x), HUGE_VALL) - std::fabs(x); }

struct ParseCase {
    const char* name;
    std::string text;
    double value;
    std::int32_t errorPos;
};

// Compares bit patterns, so that -0 and 0 differ.
void ExpectParses(const ParseCase& c) {
    SCOPED_TRACE(c.name);
    std::int32_t errorPos = -1;
    const double value = StoreDouble(ParseReal(c.text, errorPos));
    EXPECT_EQ(Bits(value), Bits(c.value)) << '"' << c.text << "\" gave " << value << ", expected " << c.value;
    EXPECT_EQ(errorPos, c.errorPos) << '"' << c.text << '"';
}

TEST(ParseReal, GrammarAndFailureValues) {
    const ParseCase cases[] = {
        {"integer", "12", 12, 0},
        {"leading spaces are skipped", "  12", 12, 0},
        {"leading zeros", "007", 7, 0},
        {"fraction and exponent", "1.5e3", 1500, 0},
        {"negative number, negative exponent", "-1.5E-3", -0.0015, 0},
        {"a lone point is zero", ".", 0.0, 0},
        {"a signed lone point is minus zero", "-.", -0.0, 0},
        {"no digit before the point", ".5", 0.5, 0},
        {"no digit after the point", "5.", 5, 0},
        {"no digit before the exponent", "E5", 0.0, 0},
        {"plus sign then exponent only", "+E1", 0.0, 0},
        {"empty text", "", 0.0, 1},
        {"spaces only", "   ", 0.0, 4},
        {"lone sign", "-", 0.0, 2},
        {"space after the sign", "- 5", 0.0, 2},
        {"exponent letter alone needs digits", "e", 0.0, 2},
        {"exponent without digits", "1e", 1, 3},
        {"exponent sign without digits", "1e+", 1, 4},
        {"trailing space", "12 ", 12, 3},
        {"no thousands separator", "1 000", 1, 2},
        {"comma ends the number", "1,5", 1, 2},
        {"sign is not applied on failure", "-2,5", 2, 3},
        {"point is not applied on failure", "-2.5 ", 25, 5},
        {"letter after the fraction", "1.5x", 15, 4},
        {"exponent digits never enter the value", "3e2x", 3, 4},
        {"two points in a row", "1..2", 1, 3},
        {"second point", "1.2.3", 12, 4},
        {"fractional exponent", "1e5.5", 1, 4},
        {"a tab is not skipped", "\t5", 0.0, 1},
        {"zero with an exponent beyond the scale limit", "0E6000", 0.0, 0},
        {"every digit after the point counts", "1." + std::string(200, '0') + "E0", 1, 0},
        {"exponent far below the range is zero", "1e-6000", 0.0, 0},
        {"tiny value becomes subnormal", "4.9e-324", 4.9e-324, 0},
        {"value below the subnormals becomes zero", "1e-400", 0.0, 0},
        {"zero with an exponent beyond 64 bits", "0e9223372036854775808", 0.0, 0},
        {"an exponent below -2^63 is zero", "1e-9223372036854775809", 0.0, 0},
        {"forty exponent digits below the range", "-7e-" + std::string(40, '9'), -0.0, 0},
        {"a huge exponent still fails on a later letter", "1e99999999999999999999x", 1, 23},
        {"digits after the point offset a huge exponent only in full", "1." + std::string(30, '0') + "e-9223372036854775808", 0.0, 0},
    };
    for (const ParseCase& c : cases) ExpectParses(c);
}

TEST(ParseReal, OverflowRaisesWhenStored) {
    const std::string cases[] = {
        "1e400",                        // fits the extended range, overflows at the store
        "-1e400",                       // likewise, negative
        "1E6000",                       // exponent beyond the scale limit with a nonzero digit
        "1" + std::string(5000, '0'),   // the digit run itself leaves the extended range
        "1" + std::string(5000, '0') + "x",  // and that still overflows when the text fails
        "1e9223372036854775808",        // an exponent beyond 64 bits
        "1e" + std::string(40, '9'),
        "0.5e+18446744073709551616",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 12));
        std::int32_t errorPos = -1;
        ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] { StoreDouble(ParseReal(text, errorPos)); });
    }
}

// One rounded extended operation, then the store: where the extended result lands exactly on
// the midpoint between two doubles, the store's tie-to-even can differ from a correctly rounded
// conversion. 83 * 5^25 is a 65-bit odd number, so 8.3e26 is itself a tie in extended precision.
TEST(ParseReal, StoreRoundsTheExtendedValue) {
    for (const char* text : {"8.3e26", "62773.e-15", "960.832e-21"}) {
        SCOPED_TRACE(text);
        std::int32_t errorPos = -1;
        const Extended extended = ParseReal(text, errorPos);
        EXPECT_EQ(errorPos, 0);
        EXPECT_EQ(extended, std::strtold(text, nullptr));
        const double stored = StoreDouble(extended);
        EXPECT_EQ(Bits(stored), Bits(static_cast<double>(std::strtold(text, nullptr))));
        EXPECT_NE(Bits(stored), Bits(std::strtod(text, nullptr))) << "not a double-rounding case";
    }
}

// Random decimal strings against the C library. D is exact up to 19 digits and 10^|p| is exact
// up to p = 27, so there ParseReal is one correctly rounded operation and must equal strtold;
// wider exponents take up to three roundings. The stored double then equals strtod except where
// the extended value lies on or next to a double midpoint.
TEST(ParseReal, AgreesWithTheCLibrary) {
    std::mt19937_64 rng(20240611);
    int doubleRounded = 0;
    for (int k = 0; k < 40000; ++k) {
        const bool oneRounding = k % 2 == 0;
        const int digitCount = 1 + static_cast<int>(rng() % 19);
        std::string text;
        if (rng() % 4 == 0) text += '-';
        const std::size_t signLength = text.size();
        for (int i = 0; i < digitCount; ++i) text += static_cast<char>('0' + rng() % 10);
        const int pointAt = static_cast<int>(rng() % (digitCount + 1));
        text.insert(signLength + pointAt, ".");
        const int fraction = digitCount - pointAt;
        const int exponent = oneRounding ? static_cast<int>(rng() % 55) - 27 + fraction
                                         : static_cast<int>(rng() % 591) - 300 - pointAt;
        text += (rng() % 2 ? "e" : "E") + std::to_string(exponent);
        SCOPED_TRACE(text);

        std::int32_t errorPos = -1;
        const Extended extended = ParseReal(text, errorPos);
        ASSERT_EQ(errorPos, 0);
        const Extended exact = std::strtold(text.c_str(), nullptr);
        const double correct = std::strtod(text.c_str(), nullptr);
        if (oneRounding) {
            ASSERT_EQ(extended, exact);
        } else {
            ASSERT_LE(std::fabs(extended - exact) / ExtUlp(exact), 3.0L);
        }
        const double stored = StoreDouble(extended);
        if (Bits(stored) == Bits(correct)) continue;
        ++doubleRounded;
        const double neighbour = std::nextafter(correct, stored);
        ASSERT_EQ(Bits(stored), Bits(neighbour)) << "more than one double away";
        const Extended midpoint = (static_cast<Extended>(correct) + neighbour) / 2;
        if (oneRounding) {
            ASSERT_EQ(extended, midpoint);
        } else {
            ASSERT_LE(std::fabs(exact - midpoint) / ExtUlp(exact), 3.0L);
        }
    }
    // About one in 4096 extended results lands on a midpoint the wrong way; far more means a fault.
    EXPECT_LT(doubleRounded, 60);
}

struct FormatCase {
    const char* name;
    double number;
    int width;
    int decimals;
    const char* text;
};

void ExpectFormats(const FormatCase& c) {
    EXPECT_EQ(FormatFixed(c.number, c.width, c.decimals), c.text)
        << c.name << ": " << c.number << " width " << c.width << " decimals " << c.decimals;
}

TEST(FormatFixed, TheY2Field) {
    const double belowTwoTo120 = std::nextafter(0x1p120, 0.0);
    const FormatCase cases[] = {
        {"rounds down", 3.14159, 4, 2, "3.14"},
        {"adds trailing zeros", 0.5, 4, 2, "0.50"},
        {"two integer digits", 10, 4, 2, "10.00"},
        {"carry adds an integer digit", 99.999, 4, 2, "100.00"},
        {"carry from the eighteen-digit string", 0.995, 4, 2, "1.00"},
        {"negative, rounds up", -1234.5678, 4, 2, "-1234.57"},
        {"exact tie rounds away from zero", 0.125, 4, 2, "0.13"},
        {"exact tie, odd digit", 0.375, 4, 2, "0.38"},
        {"negative tie rounds away from zero", -0.125, 4, 2, "-0.13"},
        {"double above the tie", 12.345, 4, 2, "12.35"},
        {"double below the tie", 2.675, 4, 2, "2.67"},
        {"double below the tie, 1.005", 1.005, 4, 2, "1.00"},
        {"small value rounds up", 0.005, 4, 2, "0.01"},
        {"zero", 0.0, 4, 2, "0.00"},
        {"minus zero keeps its sign", -0.0, 4, 2, "-0.00"},
        {"sign taken before rounding", -0.004, 4, 2, "-0.00"},
        {"tiny value", 1e-300, 4, 2, "0.00"},
        {"power of ten", 1e20, 4, 2, "100000000000000000000.00"},
        {"digits beyond eighteen are zeros", 0x1p70, 4, 2, "1180591620717411300000.00"},
        {"largest fixed exponent", 1e35, 4, 2, "99999999999999996900000000000000000.00"},
        {"largest fixed value", belowTwoTo120, 4, 2, "1329227995784915725000000000000000000.00"},
        {"scientific from 2^120", 0x1p120, 4, 2, " 1.3E+0036"},
        {"scientific", 1.5e36, 4, 2, " 1.5E+0036"},
        {"scientific negative", -1.5e36, 4, 2, "-1.5E+0036"},
        {"scientific carry out of the first digit", 9.96e37, 4, 2, " 1.0E+0038"},
        {"scientific with lead digit 1", 1.29e38, 4, 2, " 1.3E+0038"},
        {"scientific three-digit exponent", 1e300, 4, 2, " 1.0E+0300"},
    };
    for (const FormatCase& c : cases) ExpectFormats(c);
}

TEST(FormatFixed, WidthAndDecimals) {
    const FormatCase cases[] = {
        {"pads on the left to the width", 3.14159, 8, 2, "    3.14"},
        {"never cuts a longer text", -1234.5678, 2, 2, "-1234.57"},
        {"no rounding beyond eighteen digits", 0.1, 0, 20, "0.10000000000000001000"},
        {"rounds at the seventeenth digit", 1.0 / 3.0, 0, 16, "0.3333333333333333"},
        {"no decimals writes no point", 2.5, 0, 0, "3"},
        {"negative decimals act as none", 1234.5, 6, -3, "  1235"},
        {"scientific digits follow the width", 1.5e36, 14, 2, " 1.50000E+0036"},
        {"scientific keeps at most 18 digits", 0x1p120, 30, 2, "     1.32922799578491587E+0036"},
        {"scientific largest double", 1.7976931348623157e308, 4, 2, " 1.8E+0308"},
        {"infinity does not crash", HUGE_VAL, 4, 2, " Inf"},
    };
    for (const FormatCase& c : cases) ExpectFormats(c);
}

TEST(FormatFixed, NeverLongerThan255) {
    const double largestFixed = -std::nextafter(0x1p120, 0.0);
    EXPECT_EQ(FormatFixed(largestFixed, 255, 100000).size(), 255u);
    EXPECT_EQ(FormatFixed(1.0, 100000, 2).size(), 255u);
    EXPECT_EQ(FormatFixed(-1e300, 100000, 2).size(), 255u);
}

// The eighteen-digit string, read back by the C library, must match the double at every
// magnitude: fixed form up to 2^120, scientific form (width 26: 18 digits) beyond. Powers of
// two and their lower neighbours are where the normalisation could overshoot a power of ten.
TEST(FormatFixed, DigitsMatchTheExactValue) {
    std::vector<double> numbers;
    for (int e = -10; e <= 1023; ++e) {
        numbers.push_back(std::ldexp(1.0, e));
        numbers.push_back(-std::nextafter(std::ldexp(1.0, e), 0.0));
    }
    std::mt19937_64 rng(7);
    for (int k = 0; k < 20000; ++k) {
        const std::uint64_t biased = 1013 + rng() % (2046 - 1013 + 1);
        numbers.push_back(std::bit_cast<double>((rng() & 0x800F'FFFF'FFFF'FFFFULL) | (biased << 52)));
    }
    for (const double x : numbers) {
        const std::string text = FormatFixed(x, 26, 40);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.find('E') != std::string::npos, std::fabs(x) >= 0x1p120);
        if (std::fabs(x) >= 1) {
            ASSERT_NE(text[text.find_first_of("0123456789")], '0');
        }
        const Extended readBack = std::strtold(text.c_str(), nullptr);
        const int magnitude = std::max(0, static_cast<int>(std::floor(std::log10(std::fabs(x)))));
        const Extended unit = std::pow(10.0L, magnitude - 17);
        ASSERT_LE(std::fabs(readBack - x), 1.5L * unit) << x;
    }
}

// The y2 field is read back with ParseReal, which must accept every text, the scientific
// form's leading space included.
TEST(FormatFixed, ReadsBackWithParseReal) {
    for (const double x : {-0.0, 0.004, -2.675, 123456.789, 1e35, 0x1p120, -9.96e37, 1e300}) {
        const std::string text = FormatFixed(x, 4, 2);
        SCOPED_TRACE(text);
        std::int32_t errorPos = -1;
        const double value = StoreDouble(ParseReal(text, errorPos));
        EXPECT_EQ(errorPos, 0);
        const double tolerance = std::fabs(x) < 0x1p120 ? 0.005 : 0.05 * std::fabs(x);
        EXPECT_LE(std::fabs(value - x), tolerance);
        EXPECT_EQ(std::signbit(value), std::signbit(x));
    }
}

struct FaultCase {
    const char* name;
    std::function<void()> action;
    const char* message;
    TFpFault fault;
};

TEST(FpEnv, FaultsRaiseTheirMessages) {
    const FaultCase cases[] = {
        // Through a volatile, so that the compiler cannot fold the conversion away.
        {"store beyond the double range",
         [] {
             FpClear();
             volatile Extended huge = 1e400L;
             StoreDouble(huge);
         },
         "Floating point overflow", TFpFault::Overflow},
        {"nonzero divided by zero",
         [] {
             FpClear();
             volatile Extended zero = 0;
             StoreDouble(1.0L / zero);
         },
         "Floating point division by zero", TFpFault::DivisionByZero},
        {"zero divided by zero",
         [] {
             FpClear();
             volatile Extended zero = 0;
             StoreDouble(zero / zero);
         },
         "Invalid floating point operation", TFpFault::InvalidOperation},
        {"rounding beyond 32 bits", [] { RoundInt32(2147483648.0L); },
         "Invalid floating point operation", TFpFault::InvalidOperation},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFault(c.fault, c.message, c.action);
        // The raise clears the flags, so the catcher's next computation does not fault again.
        EXPECT_EQ(FpFaults(), 0u);
        EXPECT_EQ(StoreDouble(1.5L), 1.5);
    }
}

TEST(FpEnv, FlagsAreClearedPerComputation) {
    FpClear();
    volatile Extended zero = 0;
    const volatile Extended infinite = 1.0L / zero;
    static_cast<void>(infinite);
    EXPECT_NE(FpFaults(), 0u);
    FpClear();
    EXPECT_EQ(FpFaults(), 0u);
    EXPECT_EQ(StoreDouble(1.5L), 1.5);
}

TEST(FpEnv, RoundInt32TiesToEven) {
    const struct {
        Extended x;
        std::int32_t rounded;
    } fits[] = {
        {2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {0.5L, 0}, {-0.5L, 0}, {1.4999L, 1},
        {2147483647.4L, 2147483647}, {-2147483648.0L, INT32_MIN}, {-2147483648.5L, INT32_MIN},
    };
    for (const auto& c : fits) EXPECT_EQ(RoundInt32(c.x), c.rounded) << static_cast<double>(c.x);

    // 2147483647.5 is a tie that goes to the even 2^31, which no longer fits.
    for (const Extended x : {2147483648.0L, 2147483647.5L, -2147483648.6L, -2147483649.0L, 1e30L, -1e30L}) {
        std::int32_t out = 12345;
        EXPECT_FALSE(TryRoundInt32(x, out)) << static_cast<double>(x);
        EXPECT_EQ(out, 12345);
        EXPECT_THROW(RoundInt32(x), FloatingPointError) << static_cast<double>(x);
    }
}

struct FunctionCase {
    const char* name;
    Extended (*ours)(Extended);
    Extended (*library)(Extended);
    Extended from, to;
    Extended ulps;       // allowed error,
    Extended ulpsPerX;   // plus this many for each unit of |x|
};

// The x87 reduces trigonometric arguments with a 66-bit pi, so sin and cos are compared only
// where they keep full accuracy: away from the zeros beyond the first. Exp rounds log2 e and
// t = x log2 e to 64 bits; that relative error of 2^-63 in t costs up to 2 |x| ulps.
TEST(FpEnv, FunctionsMatchTheCLibrary) {
    const FunctionCase cases[] = {
        {"sin", FpSin, [](Extended x) { return sinl(x); }, -3.0L, 3.0L, 2, 0},
        {"cos", FpCos, [](Extended x) { return cosl(x); }, -1.5L, 1.5L, 2, 0},
        {"arctan", FpArcTan, [](Extended x) { return atanl(x); }, -1000.0L, 1000.0L, 2, 0},
        {"ln", FpLn, [](Extended x) { return logl(x); }, 1e-6L, 1e6L, 2, 0},
        {"ln near 1", FpLn, [](Extended x) { return logl(x); }, 0.5L, 2.0L, 2, 0},
        {"sqrt is correctly rounded", FpSqrt, [](Extended x) { return sqrtl(x); }, 0.0L, 1e6L, 0, 0},
        {"exp", FpExp, [](Extended x) { return expl(x); }, -1.0L, 1.0L, 3, 0},
        {"exp wide", FpExp, [](Extended x) { return expl(x); }, -700.0L, 700.0L, 3, 2},
    };
    for (const FunctionCase& c : cases) {
        constexpr int Steps = 4000;
        for (int k = 0; k <= Steps; ++k) {
            // An irrational offset keeps the samples off special points such as 0 and 1.
            const Extended x = c.from + (c.to - c.from) * (k + 0.318309886L) / (Steps + 1);
            const Extended expected = c.library(x);
            const Extended allowed = c.ulps + c.ulpsPerX * std::fabs(x);
            ASSERT_LE(std::fabs(c.ours(x) - expected) / ExtUlp(expected), allowed)
                << c.name << " at " << static_cast<double>(x);
        }
    }
    EXPECT_EQ(FpSqrt(2.25L), 1.5L);
    EXPECT_EQ(FpLn(1.0L), 0.0L);
    EXPECT_EQ(FpExp(0.0L), 1.0L);
}

TEST(FpEnv, TrigonometryBeyond2To63IsZero) {
    for (const Extended x : {1e19L, -1e19L, 0x1p63L, 1e300L}) {
        EXPECT_EQ(FpSin(x), 0.0L) << static_cast<double>(x);
        EXPECT_EQ(FpCos(x), 0.0L) << static_cast<double>(x);
        Extended s = 1, c = 1;
        FpSinCos(x, s, c);
        EXPECT_EQ(s, 0.0L);
        EXPECT_EQ(c, 0.0L);
    }
    // Just inside the limit the instruction still answers.
    const Extended inside = std::nextafter(0x1p63L, 0.0L);
    EXPECT_NE(FpSin(inside) * FpSin(inside) + FpCos(inside) * FpCos(inside), 0.0L);
}

}  // namespace
