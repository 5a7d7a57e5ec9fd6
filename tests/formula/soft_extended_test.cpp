/*
 * Checks the software 80-bit arithmetic in two ways: against the processor's own results where the
 * build has them, and against fixed bit patterns everywhere. Results are compared as raw
 * sign-exponent and significand fields together with the exception flags an operation leaves.
 * Those flags accumulate in per-thread state, so a check of one operation has to clear them first,
 * run it, then read them on the same thread.
 */
#include "formula/soft_extended.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <functional>
#include <thread>

#include "formula/fpenv.hpp"
#include "soft_extended_cases.hpp"

namespace {

#if LDBL_MANT_DIG == 64 && defined(VESKORAD_X87)
// Equal bit values let flag words from the two sides be compared without translation.
static_assert(SoftInvalidBit == FE_INVALID && SoftZeroDivideBit == FE_DIVBYZERO && SoftOverflowBit == FE_OVERFLOW &&
              SoftUnderflowBit == FE_UNDERFLOW && SoftInexactBit == FE_INEXACT);

// Cases per operation and source of operands: about ten million in all.
constexpr int CasesPerSource = 100000;

// Every operation against every source of operands, each run on the hardware and in software.
TEST(SoftExtended, EveryOperationGivesTheHardwaresBitsAndFlags) {
    for (const TSoftOperation& operation : SoftOperations()) {
        const TMismatches found = CompareWithHardware(operation, CasesPerSource, 0x5EED'0000);
        EXPECT_EQ(found.Count, 0) << operation.Name << " disagrees in " << found.Count << " of " << found.Cases
                                  << " cases, first " << found.First;
    }
}

#endif

// Fixed cases whose answers are known without the hardware, so that a fault shared by both
// sides of the comparison (a wrapper that folds at compile time) still shows.
TEST(SoftExtended, KnownResultsAndFlags) {
    const TSoftExtended one = TSoftExtended::FromInt(1), three = TSoftExtended::FromInt(3);
    // Exponent field 0x7FFF is reserved for infinities and NaNs, so 0x7FFE with all 64 significand
    // bits set is the largest finite value.
    const TSoftExtended zero = TSoftExtended::FromInt(0), max = TSoftExtended::FromBits(0x7FFE, ~0ULL);
    const TSoftExtended smallest = TSoftExtended::FromBits(0, 1), half = TSoftExtended::FromDouble(0.5);
    const struct {
        const char* name;
        // Deferred, so that the operation runs after the loop clears the flags and not while the
        // table is built.
        std::function<TSoftExtended()> operation;
        // The sign is bit 15, above an exponent biased by 0x3FFF: 1/3 is 1.33 x 2^-2, which gives
        // 0x3FFF - 2 = 0x3FFD.
        std::uint16_t signExponent;
        // The leading 1 is stored explicitly in bit 63, so 2 has the significand
        // 0x8000000000000000.
        std::uint64_t significand;
        unsigned flags;
    } cases[] = {
        {"1/3 rounds up", [&] { return one / three; }, 0x3FFD, 0xAAAAAAAAAAAAAAABULL, SoftInexactBit},
        {"0/0 is the real indefinite", [&] { return zero / zero; }, 0xFFFF, 0xC000000000000000ULL, SoftInvalidBit},
        {"1/0 divides by zero", [&] { return one / zero; }, 0x7FFF, 0x8000000000000000ULL, SoftZeroDivideBit},
        {"max + max overflows", [&] { return max + max; }, 0x7FFF, 0x8000000000000000ULL,
         SoftOverflowBit | SoftInexactBit},
        {"half the smallest denormal is a tie to zero", [&] { return smallest * half; }, 0, 0,
         SoftUnderflowBit | SoftInexactBit},
        {"x - x is +0", [&] { return three - three; }, 0, 0, 0},
        {"sqrt(-1) is invalid", [&] { return SoftSqrt(-one); }, 0xFFFF, 0xC000000000000000ULL, SoftInvalidBit},
        {"sqrt(-0) is -0", [&] { return SoftSqrt(-zero); }, 0x8000, 0, 0},
        {"2.5 rounds to 2", [&] { return SoftRoundToIntegral(TSoftExtended::FromDouble(2.5)); }, 0x4000,
         0x8000000000000000ULL, SoftInexactBit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoftFpClear();
        const TSoftExtended r = c.operation();
        // Fields are compared instead of values because a NaN never equals itself and -0 equals
        // +0.
        EXPECT_EQ(r.SignExponent, c.signExponent);
        EXPECT_EQ(r.Significand, c.significand);
        // Equality of the whole word also catches a flag raised needlessly.
        EXPECT_EQ(SoftFpFlags(), c.flags);
    }
}

TEST(SoftExtended, FlagsAreStickyAndSavedPerThread) {
    SoftFpClear();
    (void)(TSoftExtended::FromInt(1) / TSoftExtended::FromInt(0));
    (void)(TSoftExtended::FromInt(1) + TSoftExtended::FromInt(1));
    EXPECT_EQ(SoftFpFlags(), SoftZeroDivideBit) << "an exact operation keeps the raised flag";
    const unsigned saved = SoftFpSave();
    // No flag word looks like this, so a thread that stored nothing would fail the check.
    unsigned otherThread = ~0U;
    std::thread([&] {
        (void)SoftSqrt(TSoftExtended::FromInt(-1));
        otherThread = SoftFpFlags();
    }).join();
    EXPECT_EQ(otherThread, SoftInvalidBit);
    EXPECT_EQ(SoftFpFlags(), SoftZeroDivideBit) << "another thread's fault is its own";
    // Cleared first, so that the flag seen at the end can only have come from the saved word.
    SoftFpClear();
    EXPECT_EQ(SoftFpFlags(), 0U);
    SoftFpRestore(saved);
    EXPECT_EQ(SoftFpFlags(), SoftZeroDivideBit);
}

}  // namespace
