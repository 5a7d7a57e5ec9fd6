/*
 * Runs one operation of the software type and its x87 counterpart on the same operands and
 * compares results bit for bit, exception flags included. CompareWithHardware draws a TOperands
 * from each entry of OperandSources and passes it to both function pointers of a TSoftOperation,
 * whose outcomes must then be equal. OnHardware and InSoftware clear the sticky flags just before
 * the operation and read them just after, so a result carries no flags from making its operands.
 * Everything past the text helpers needs a long double with a 64-bit significand and VESKORAD_X87.
 */
#pragma once
// The operations of the software extended type beside the same operations on the x87, and
// sources of operands biased to where rounding, overflow, underflow and the special encodings
// are decided. Shared by the comparison test and the bench.

#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>

#include "formula/fpenv.hpp"
#include "formula/soft_extended.hpp"

// One set of operands serves the whole operation table. Each operation reads just the fields it
// needs, so a source may bias one field and leave the others to WithScalars.
struct TOperands {
    TSoftExtended A, B;
    double D = 0;
    std::int64_t I = 0;
    std::int32_t N = 0;  // the power of two of a scaling
    TSoftExtended P;     // the same, as fscale reads it, often with a fraction
};

// A result as its bits (an extended value's sign and exponent, then its significand; a double's
// or an integer's bits in the second) and the flags raised.
struct TOutcome {
    // Stays 0 for doubles and integers, so their comparison rests on Bits and Flags.
    std::uint16_t High = 0;
    std::uint64_t Bits = 0;
    // Compared as a plain word by operator==, so SoftFpFlags must use the same bit positions as
    // the FE_ macros that OnHardware stores here.
    unsigned Flags = 0;
    bool operator==(const TOutcome&) const = default;
};

// Prints 1.0 as 3fff:8000000000000000. The leading 1 of the significand is explicit in this
// format, so unnormals show up as a first digit below 8.
inline std::string Hex(TSoftExtended x) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64, x.SignExponent, x.Significand);
    return text;
}

inline std::string Describe(const TOperands& o) {
    char text[64];
    // The longest text is 56 characters (19 for d, 23 for i, 14 for n), which fits the buffer with
    // its terminator.
    std::snprintf(text, sizeof text, " d=%016" PRIx64 " i=%" PRId64 " n=%d", std::bit_cast<std::uint64_t>(o.D),
                  o.I, o.N);
    return "a=" + Hex(o.A) + " b=" + Hex(o.B) + text;
}

inline std::string Describe(const TOutcome& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64 " flags %02x", r.High, r.Bits, r.Flags);
    return text;
}

#if LDBL_MANT_DIG == 64 && defined(VESKORAD_X87)

// Each a call the compiler cannot see through, so that it stays between the clearing and the
// reading of the flags and is never folded.
namespace hardware {
[[gnu::noipa]] inline long double Add(long double a, long double b) { return a + b; }
[[gnu::noipa]] inline long double Subtract(long double a, long double b) { return a - b; }
[[gnu::noipa]] inline long double Multiply(long double a, long double b) { return a * b; }
[[gnu::noipa]] inline long double Divide(long double a, long double b) { return a / b; }
[[gnu::noipa]] inline long double Sqrt(long double a) {
    // The "+t" constraint makes the top of the x87 stack both input and output, so the instruction
    // replaces a in place.
    asm("fsqrt" : "+t"(a));
    return a;
}
[[gnu::noipa]] inline long double RoundToIntegral(long double a) {
    asm("frndint" : "+t"(a));
    return a;
}
[[gnu::noipa]] inline long double Scale(long double a, std::int32_t n) {
    // Any int32 is exact in a long double, so the conversion adds no inexact flag to those of
    // fscale, which reads its power from st(1), the "u" register.
    const long double power = n;
    asm("fscale" : "+t"(a) : "u"(power));
    return a;
}
[[gnu::noipa]] inline long double ScaleBy(long double a, long double power) {
    asm("fscale" : "+t"(a) : "u"(power));
    return a;
}
[[gnu::noipa]] inline std::int64_t ToInt64(long double a) {
    std::int64_t r;
    // fistp pops its operand. The "st" clobber tells the compiler so; without it the compiler's
    // idea of the register stack would be one entry off afterwards.
    asm("fistpll %0" : "=m"(r) : "t"(a) : "st");
    return r;
}
[[gnu::noipa]] inline std::int32_t ToInt32(long double a) {
    std::int32_t r;
    asm("fistpl %0" : "=m"(r) : "t"(a) : "st");
    return r;
}
[[gnu::noipa]] inline double ToDouble(long double a) { return RoundToDouble(a); }
[[gnu::noipa]] inline long double FromDouble(double d) { return d; }
[[gnu::noipa]] inline long double FromInt(std::int64_t i) { return i; }
// Bit 0 is equality and bit 1 inequality, so equal values give 1 and a NaN on either side gives 2.
// These comparisons raise invalid for signalling NaNs but not for quiet ones.
[[gnu::noipa]] inline unsigned CompareQuiet(long double a, long double b) { return (a == b) | (a != b) << 1; }
// Packs the four relations into one number: less gives 1 + 4 = 5, greater 2 + 8 = 10, equal 4 + 8
// = 12, and unordered 0. Unlike equality, these raise invalid for quiet NaNs too.
[[gnu::noipa]] inline unsigned CompareSignaling(long double a, long double b) {
    return (a < b) | (a > b) << 1 | (a <= b) << 2 | (a >= b) << 3;
}
}  // namespace hardware

// The callable also converts the operands with ToNative and the result with Of, between the
// clearing and the reading. Those conversions must therefore raise no flags themselves, or they
// would be charged to the operation.
template <typename F>
TOutcome OnHardware(F f) {
    std::feclearexcept(FE_ALL_EXCEPT);
    TOutcome r = f();
    r.Flags = static_cast<unsigned>(std::fetestexcept(FE_ALL_EXCEPT));
    return r;
}

// Mirrors OnHardware with the software type's own flag state. The flags are written after f
// returns because the Of helpers fill them with 0.
template <typename F>
TOutcome InSoftware(F f) {
    SoftFpClear();
    TOutcome r = f();
    r.Flags = SoftFpFlags();
    return r;
}

// Both sides end up as raw bits, so a comparison tells -0 from +0 and one NaN payload from
// another, which == on the values could not do.
inline TOutcome Of(TSoftExtended x) { return {x.SignExponent, x.Significand, 0}; }
inline TOutcome Of(long double x) { return Of(TSoftExtended::FromNative(x)); }
inline TOutcome Of(double x) { return {0, std::bit_cast<std::uint64_t>(x), 0}; }
// A 32-bit result is sign-extended on both sides, so -1 becomes ffffffffffffffff in either
// outcome.
inline TOutcome OfInteger(std::int64_t x) { return {0, static_cast<std::uint64_t>(x), 0}; }

// Both functions take the full TOperands, which lets unary, binary and scaling operations share
// one table. They are plain pointers, so the lambdas stored here cannot capture.
struct TSoftOperation {
    const char* Name;
    TOutcome (*Hardware)(const TOperands&);
    TOutcome (*Software)(const TOperands&);
};

// Takes the operator as a token for the software side and a wrapper function for the x87 side. The
// outer lambdas capture nothing and so convert to pointers; the inner ones capture o by reference
// and run at once.
#define VESKORAD_BINARY(name, op, hw)                                                                      \
    TSoftOperation {                                                                                      \
        name, [](const TOperands& o) { return OnHardware([&] { return Of(hw(o.A.ToNative(), o.B.ToNative())); }); }, \
            [](const TOperands& o) { return InSoftware([&] { return Of(o.A op o.B); }); }                  \
    }

inline std::span<const TSoftOperation> SoftOperations() {
    // Static, so the returned span stays valid after the function returns.
    static const TSoftOperation operations[] = {
        VESKORAD_BINARY("a + b", +, hardware::Add),
        VESKORAD_BINARY("a - b", -, hardware::Subtract),
        VESKORAD_BINARY("a * b", *, hardware::Multiply),
        VESKORAD_BINARY("a / b", /, hardware::Divide),
        {"sqrt a", [](const TOperands& o) { return OnHardware([&] { return Of(hardware::Sqrt(o.A.ToNative())); }); },
         [](const TOperands& o) { return InSoftware([&] { return Of(SoftSqrt(o.A)); }); }},
        {"frndint a",
         [](const TOperands& o) { return OnHardware([&] { return Of(hardware::RoundToIntegral(o.A.ToNative())); }); },
         [](const TOperands& o) { return InSoftware([&] { return Of(SoftRoundToIntegral(o.A)); }); }},
        {"fscale a by n",
         [](const TOperands& o) { return OnHardware([&] { return Of(hardware::Scale(o.A.ToNative(), o.N)); }); },
         [](const TOperands& o) { return InSoftware([&] { return Of(SoftScale(o.A, o.N)); }); }},
        {"fscale a by p",
         [](const TOperands& o) {
             // fscale drops the fraction of its power, rounding toward zero. This entry checks
             // that on P, while the one above gives the integer N to the other SoftScale overload.
             return OnHardware([&] { return Of(hardware::ScaleBy(o.A.ToNative(), o.P.ToNative())); });
         },
         [](const TOperands& o) { return InSoftware([&] { return Of(SoftScale(o.A, o.P)); }); }},
        {"fistp a to int64",
         [](const TOperands& o) { return OnHardware([&] { return OfInteger(hardware::ToInt64(o.A.ToNative())); }); },
         [](const TOperands& o) { return InSoftware([&] { return OfInteger(SoftRoundToInt64(o.A)); }); }},
        {"fistp a to int32",
         [](const TOperands& o) { return OnHardware([&] { return OfInteger(hardware::ToInt32(o.A.ToNative())); }); },
         [](const TOperands& o) { return InSoftware([&] { return OfInteger(SoftRoundToInt32(o.A)); }); }},
        {"a to double",
         [](const TOperands& o) { return OnHardware([&] { return Of(hardware::ToDouble(o.A.ToNative())); }); },
         [](const TOperands& o) { return InSoftware([&] { return Of(o.A.ToDouble()); }); }},
        {"d to extended", [](const TOperands& o) { return OnHardware([&] { return Of(hardware::FromDouble(o.D)); }); },
         [](const TOperands& o) { return InSoftware([&] { return Of(TSoftExtended::FromDouble(o.D)); }); }},
        {"i to extended", [](const TOperands& o) { return OnHardware([&] { return Of(hardware::FromInt(o.I)); }); },
         [](const TOperands& o) { return InSoftware([&] { return Of(TSoftExtended::FromInt(o.I)); }); }},
        {"a == b, a != b",
         [](const TOperands& o) {
             return OnHardware([&] { return OfInteger(hardware::CompareQuiet(o.A.ToNative(), o.B.ToNative())); });
         },
         [](const TOperands& o) { return InSoftware([&] { return OfInteger((o.A == o.B) | (o.A != o.B) << 1); }); }},
        {"a < b, a > b, a <= b, a >= b",
         [](const TOperands& o) {
             return OnHardware([&] { return OfInteger(hardware::CompareSignaling(o.A.ToNative(), o.B.ToNative())); });
         },
         [](const TOperands& o) {
             // The bit order must match hardware::CompareSignaling. The flags read afterwards are
             // the union of those raised by all four comparisons.
             return InSoftware(
                 [&] { return OfInteger((o.A < o.B) | (o.A > o.B) << 1 | (o.A <= o.B) << 2 | (o.A >= o.B) << 3); });
         }},
    };
    return operations;
}

#undef VESKORAD_BINARY

// Operand sources -------------------------------------------------------------------------------

inline constexpr std::uint16_t SoftBias = 16383;

// n must not be 0. The result runs from 0 to n - 1.
inline std::uint64_t Uniform(std::mt19937_64& r, std::uint64_t n) { return r() % n; }
inline bool OneIn(std::mt19937_64& r, unsigned n) { return Uniform(r, n) == 0; }

// Random bits in every field; the integer bit mostly set, so that unnormals stay a small share.
inline TSoftExtended RandomBits(std::mt19937_64& r) {
    std::uint64_t m = r();
    // One draw in 16 keeps the random integer bit, and half of those have it clear, so about one
    // value in 32 lacks it.
    if (!OneIn(r, 16)) m |= 0x8000000000000000ULL;
    return TSoftExtended::FromBits(static_cast<std::uint16_t>(r()), m);
}

// Significands where rounding is decided: the extremes, a tie or one off it at 64 and at 53 bits,
// few bits (whose products and sums are exact or halfway), random.
inline std::uint64_t EdgeSignificand(std::mt19937_64& r) {
    // The explicit integer bit. Every case below leaves it set, which WithExponent relies on to
    // make normal values.
    const std::uint64_t j = 0x8000000000000000ULL;
    switch (Uniform(r, 10)) {
    case 0: return j;
    case 1: return ~0ULL - Uniform(r, 3);
    case 2: return j | Uniform(r, 4);
    // Rounding to 53 bits drops the low 11, and half of that unit is 0x400. The tail becomes 0x400
    // (a tie), 0x401 (just above it) or 0x7FF (just below the next step).
    case 3: return ((r() | j) & ~0x7FFULL) | 0x400 | Uniform(r, 2) * (Uniform(r, 2) ? 1 : 0x3FF);
    // Clears between 0 and 61 low bits, so at least the top three survive.
    case 4: return (r() | j) & ~((1ULL << Uniform(r, 62)) - 1);  // few low bits
    // The larger the shift, the longer the run of zeros under the integer bit; a shift of 63
    // leaves a lowest bit of 0 or 1.
    case 5: return j | (r() >> Uniform(r, 64));
    // The value 1.5 or its neighbour. With the exponent 0x7FFF these bits form a quiet NaN.
    case 6: return 0xC000000000000000ULL | Uniform(r, 2);
    default: return r() | j;
    }
}

// Exponents at the edges of the ranges: zero (zeros, denormals and pseudo-denormals), the
// smallest normals, near 1, near the largest finite, infinities and NaNs, and the double's limits.
inline std::uint16_t EdgeExponent(std::mt19937_64& r) {
    // Uniform over e - spread to e + spread, both included: near(3, 2) gives 1 to 5. The caller
    // must keep that interval inside the 15-bit exponent.
    const auto near = [&](int e, int spread) {
        return static_cast<std::uint16_t>(e + static_cast<int>(Uniform(r, 2 * spread + 1)) - spread);
    };
    switch (Uniform(r, 10)) {
    case 0: return 0;
    case 1: return near(3, 2);
    case 2: return near(SoftBias, 3);
    // Yields 0x7FFA to 0x7FFE, so it stops just short of the exponent of infinities and NaNs.
    case 3: return near(0x7FFE - 2, 2);
    case 4: return 0x7FFF;
    case 5: return near(SoftBias + 1024, 3);
    case 6: return near(SoftBias - 1022, 3);
    // Covers unbiased exponents from -1129 to -1019: the double's denormals, whose last bit is
    // 2^-1074, and values so far below that they round to zero.
    case 7: return near(SoftBias - 1074, 55);
    // Unbiased exponents from -1 to 127, from a half to well past 2^63, so conversions to integers
    // meet both small fractions and out-of-range values.
    case 8: return near(SoftBias + 63, 64);
    default: return static_cast<std::uint16_t>(1 + Uniform(r, 0x7FFE));
    }
}

inline TSoftExtended EdgeValue(std::mt19937_64& r) {
    const std::uint16_t sign = OneIn(r, 2) ? 0x8000 : 0;
    const std::uint16_t e = EdgeExponent(r);
    std::uint64_t m = EdgeSignificand(r);
    // Clearing the integer bit makes a denormal, and the shift thins it from 63 bits down to none,
    // which gives zero. One time in eight the bit is kept, which gives a pseudo-denormal.
    if (e == 0 && !OneIn(r, 8)) m &= 0x7FFFFFFFFFFFFFFFULL >> Uniform(r, 64);  // denormals; some zero
    // Clears bit 62, the quiet bit. C000000000000001 becomes a signalling NaN, while
    // C000000000000000 becomes 8000000000000000, an infinity.
    if (e == 0x7FFF && OneIn(r, 3)) m &= 0xBFFFFFFFFFFFFFFFULL;  // signalling NaNs and infinities
    if (e != 0 && OneIn(r, 40)) m &= 0x7FFFFFFFFFFFFFFFULL;  // unnormals, pseudo-NaNs and pseudo-infinities
    return TSoftExtended::FromBits(static_cast<std::uint16_t>(sign | e), m);
}

// A normal value of the given biased exponent.
inline TSoftExtended WithExponent(std::mt19937_64& r, std::int64_t e) {
    // Callers compute exponents that may fall outside the normal range. Clamping keeps them from
    // reaching the encodings of denormals or infinities, or spilling into the sign bit.
    if (e < 1) e = 1;
    if (e > 0x7FFE) e = 0x7FFE;
    return TSoftExtended::FromBits(static_cast<std::uint16_t>((OneIn(r, 2) ? 0x8000 : 0) | e), EdgeSignificand(r));
}

inline double EdgeDouble(std::mt19937_64& r) {
    const std::uint64_t sign = OneIn(r, 2) ? 0x8000000000000000ULL : 0;
    switch (Uniform(r, 5)) {
    case 0: return std::bit_cast<double>(sign | (r() >> 12));  // denormals
    // The shift leaves 52 down to 1 fraction bits. Only a shift of 12 can set the top one, the
    // quiet bit, so most of these NaNs are signalling; a fraction of zero gives an infinity.
    case 1: return std::bit_cast<double>(sign | 0x7FF0000000000000ULL | (r() >> (12 + Uniform(r, 52))));  // NaNs
    case 2: return std::bit_cast<double>(sign | (Uniform(r, 2) ? 0x7FF0000000000000ULL : 0));
    default: return std::bit_cast<double>(r());
    }
}

inline std::int64_t EdgeInteger(std::mt19937_64& r) {
    // The random shift spreads the values over all bit lengths; without it nearly all would be
    // close to 2^63 in size.
    const std::int64_t i = static_cast<std::int64_t>(r() >> Uniform(r, 64));
    return OneIn(r, 2) ? i : -i;
}

// A power of two for a scaling, mostly one that carries a value across a limit of the range.
inline std::int32_t EdgePower(std::mt19937_64& r) {
    switch (Uniform(r, 4)) {
    // The exponents of the type, denormals included, span about 32800 powers of two, so a power
    // near 70000 takes any finite nonzero value out of the range.
    case 0: return static_cast<std::int32_t>(Uniform(r, 140001)) - 70000;
    case 1: return static_cast<std::int32_t>(Uniform(r, 2001)) - 1000;
    default: return static_cast<std::int32_t>(Uniform(r, 65537)) - 32768;
    }
}

// The power as an extended value: the integer itself, with a fraction to drop, or an edge value.
inline TSoftExtended EdgePowerExtended(std::mt19937_64& r, std::int32_t n) {
    TSoftExtended p = TSoftExtended::FromInt(n);
    switch (Uniform(r, 4)) {
    case 0: return EdgeValue(r);
    case 1:
        // A zero power is left alone, since bits added to it would form a denormal instead of a
        // number with a fraction. After a small shift the bits also reach the integer part: 5,
        // with significand A000000000000000, can become 7 and a fraction. N and P go to separate
        // operations, so they need not agree.
        if (p.Significand) p.Significand |= r() >> Uniform(r, 64) >> 1;
        return p;
    // Gives powers from nearly 2^63 down to below 2^-26, both far too large and truncated to zero.
    // The software flags this scaling may raise do no harm, as InSoftware clears them before the
    // operation.
    case 2: return SoftScale(TSoftExtended::FromInt(static_cast<std::int64_t>(r() >> 1)), -static_cast<int>(Uniform(r, 90)));
    default: return p;
    }
}

inline TOperands WithScalars(std::mt19937_64& r, TSoftExtended a, TSoftExtended b) {
    // Drawn first because both N and P are built from it. The braces below evaluate left to right,
    // so the remaining draws come in a fixed order.
    const std::int32_t n = EdgePower(r);
    return {a, b, EdgeDouble(r), EdgeInteger(r), n, EdgePowerExtended(r, n)};
}

struct TOperandSource {
    const char* Name;
    TOperands (*Make)(std::mt19937_64&);
};

inline std::span<const TOperandSource> OperandSources() {
    static const TOperandSource sources[] = {
        {"random bits",
         [](std::mt19937_64& r) {
             TOperands o = WithScalars(r, RandomBits(r), RandomBits(r));
             // Replaces the edge-biased scalars with plain random bits; N and P keep what
             // WithScalars chose.
             o.D = std::bit_cast<double>(r());
             o.I = static_cast<std::int64_t>(r());
             return o;
         }},
        {"edge values", [](std::mt19937_64& r) { return WithScalars(r, EdgeValue(r), EdgeValue(r)); }},
        {"close values, which cancel",
         [](std::mt19937_64& r) {
             const TSoftExtended a = EdgeValue(r);
             TSoftExtended b = a;
             // Three times in four the signs differ and a + b cancels; otherwise they match and a
             // - b does.
             b.SignExponent = static_cast<std::uint16_t>(b.SignExponent ^ (OneIn(r, 4) ? 0 : 0x8000));
             // The exponent moves by -1, 0 or 1. The bounds keep it between 1 and 0x7FFE, so b
             // neither turns into a special encoding nor carries into the sign.
             if (OneIn(r, 2) && b.BiasedExponent() > 1 && b.BiasedExponent() < 0x7FFE)
                 b.SignExponent = static_cast<std::uint16_t>(b.SignExponent + Uniform(r, 3) - 1);
             // Only the low bits differ: a shift of 60 changes at most the last four, so the upper
             // 60 cancel in the subtraction.
             b.Significand ^= r() >> Uniform(r, 64);
             // The exclusive or may have cleared the integer bit. Exponent 0 is left out, where a
             // clear bit is the ordinary denormal.
             if (a.BiasedExponent() != 0) b.Significand |= 0x8000000000000000ULL;
             return WithScalars(r, a, b);
         }},
        {"one operand near the other's last bit",
         [](std::mt19937_64& r) {
             const TSoftExtended a = WithExponent(r, static_cast<std::int64_t>(1 + Uniform(r, 0x7FFE)));
             // With b 60 to 69 exponents lower, its leading bit falls between bit 3 of a and six
             // places under a's last bit. At a difference of 64 it is worth half a unit of a's
             // last place, so it decides the rounding.
             const TSoftExtended b =
                 WithExponent(r, static_cast<std::int64_t>(a.BiasedExponent()) - 60 - static_cast<int>(Uniform(r, 10)));
             return OneIn(r, 2) ? WithScalars(r, a, b) : WithScalars(r, b, a);
         }},
        {"products and quotients at the limits of the range",
         [](std::mt19937_64& r) {
             const std::int64_t ea = static_cast<std::int64_t>(1 + Uniform(r, 0x7FFE));
             // The sum or difference of the exponents lands near overflow or near underflow.
             const std::int64_t target = OneIn(r, 2) ? 0x7FFF : -static_cast<std::int64_t>(Uniform(r, 70));
             const std::int64_t delta = static_cast<std::int64_t>(Uniform(r, 5)) - 2;
             // A product has the exponent ea + eb - bias, a quotient ea - eb + bias. For ea = 100,
             // target = -10 and delta = 0, the first choice gives eb = 16273 and the product -10;
             // the second gives 16493 and the quotient -10. WithExponent clamps an eb outside the
             // range.
             const std::int64_t eb = OneIn(r, 2) ? target + SoftBias - ea + delta : ea - target + SoftBias + delta;
             TOperands o = WithScalars(r, WithExponent(r, ea), WithExponent(r, eb));
             // Aims the scalings at the same limit, since ea + N is target + delta.
             o.N = static_cast<std::int32_t>(target - ea + delta);
             o.P = TSoftExtended::FromInt(o.N);
             return o;
         }},
        {"products that round up to a power of two at the limits of the range",
         [](std::mt19937_64& r) {
             // Significands whose product lies within 2^63 below 2^127: only the rounding carries it
             // to the next power, which decides tininess at the smallest normal and overflow.
             const std::uint64_t ma = r() | 0x8000000000000001ULL;
             const unsigned __int128 below = (static_cast<unsigned __int128>(1) << 127) - (r() >> 1);
             // The quotient rounded up. The low bit forced into ma keeps it above 2^63, so mb
             // stays below 2^64; and as below exceeds 2^127 - 2^63, mb is at least 2^63 and has
             // its integer bit set.
             const auto mb = static_cast<std::uint64_t>((below + ma - 1) / ma);
             const std::int64_t ea = static_cast<std::int64_t>(1 + Uniform(r, 0x7FFE));
             // A product exponent of 0 that rounds up becomes 1, the smallest normal; 0x7FFE that
             // rounds up becomes 0x7FFF, an overflow.
             const std::int64_t product = OneIn(r, 2) ? static_cast<std::int64_t>(Uniform(r, 3)) - 1 : 0x7FFE;
             const std::int64_t eb = product + SoftBias - ea;
             // Not every ea has a partner: 0x7FFE with a product of 0 would need eb = -16383.
             // Clamping would move the product away from the limit, so such draws become plain
             // edge values and the case count still holds.
             if (eb < 1 || eb > 0x7FFE) return WithScalars(r, EdgeValue(r), EdgeValue(r));
             const auto sign = [&] { return static_cast<std::uint16_t>(OneIn(r, 2) ? 0x8000 : 0); };
             return WithScalars(r, TSoftExtended::FromBits(static_cast<std::uint16_t>(sign() | ea), ma),
                                TSoftExtended::FromBits(static_cast<std::uint16_t>(sign() | eb), mb));
         }},
        {"values near integers and halves",
         [](std::mt19937_64& r) {
             // An integer of up to 65 bits, plus a half, or a tiny bit more or less.
             const int fraction = static_cast<int>(Uniform(r, 66));
             std::uint64_t m = r() | 0x8000000000000000ULL;
             // The low fraction bits lie under the binary point. With 62 of them, A000000000000000
             // is 2.5, a tie that goes to 2 under rounding to even. At 0 there is no fraction, and
             // at 64 or 65 the value is below 1 and the shift would be too wide, so m stays
             // random.
             if (fraction > 0 && fraction < 64) {
                 m &= ~((1ULL << fraction) - 1);
                 m |= 1ULL << (fraction - 1);
                 // One unit in the last place off the tie, so 2.5 must now round to 3 or to 2 by
                 // that bit alone.
                 if (OneIn(r, 3)) m += Uniform(r, 2) ? 1 : -1;
             }
             const auto e = static_cast<std::uint16_t>(SoftBias + 63 - fraction);
             TSoftExtended a = TSoftExtended::FromBits(static_cast<std::uint16_t>((OneIn(r, 2) ? 0x8000 : 0) | e), m);
             TOperands o = WithScalars(r, a, EdgeValue(r));
             // From 2^52 on a double has no bit for the half, so there the sum rounds to an
             // integer.
             o.D = static_cast<double>(static_cast<std::int64_t>(r() >> Uniform(r, 64))) + 0.5;
             return o;
         }},
    };
    return sources;
}

struct TMismatches {
    long long Cases = 0;
    long long Count = 0;
    std::string First;  // the first disagreement: its source, operands and both outcomes
};

// The operation on the hardware and in software for cases from every source, each source's
// random numbers from its own seed.
inline TMismatches CompareWithHardware(const TSoftOperation& operation, long long casesPerSource, std::uint64_t seed) {
    TMismatches found;
    for (const TOperandSource& source : OperandSources()) {
        // The address difference is the source's index. A source appended at the end leaves the
        // random numbers of the others unchanged; one inserted earlier shifts the seeds of those
        // after it.
        std::mt19937_64 random(seed + static_cast<std::uint64_t>(&source - OperandSources().data()));
        for (long long i = 0; i < casesPerSource; ++i) {
            const TOperands operands = source.Make(random);
            const TOutcome hardware = operation.Hardware(operands);
            const TOutcome software = operation.Software(operands);
            ++found.Cases;
            // Equality includes the flags, so a correct value with a missing or extra flag counts
            // as a mismatch.
            if (hardware == software) continue;
            // The old count is 0 just once, so the text is built for the first mismatch and later
            // ones are merely counted.
            if (found.Count++ == 0)
                found.First = std::string(source.Name) + ": " + Describe(operands) + " hardware " + Describe(hardware) +
                              ", software " + Describe(software);
        }
    }
    return found;
}

#endif
