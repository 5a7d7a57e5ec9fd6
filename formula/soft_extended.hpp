#pragma once
// Extended arithmetic in software: the x87's 80-bit format and its results, bit for bit, at 64-bit
// precision and round to nearest even, for processors that have no x87. The flags the x87 would
// raise are kept per thread, sticky, with the bits of the x87 status word.

#include <cfloat>
#include <cstdint>
#include <cstring>

// The bits of the x87 status word, so that a reader of the hardware's flags can read these instead.
inline constexpr unsigned SoftInvalidBit = 0x01;
inline constexpr unsigned SoftZeroDivideBit = 0x04;
inline constexpr unsigned SoftOverflowBit = 0x08;
inline constexpr unsigned SoftUnderflowBit = 0x10;
inline constexpr unsigned SoftInexactBit = 0x20;
inline constexpr unsigned SoftAllBits =
    SoftInvalidBit | SoftZeroDivideBit | SoftOverflowBit | SoftUnderflowBit | SoftInexactBit;

// Constant-initialised, so that other files reach it without a thread-local wrapper call.
constinit inline thread_local unsigned SoftFlagsRaised = 0;

inline void SoftFpClear() noexcept { SoftFlagsRaised = 0; }
inline unsigned SoftFpFlags() noexcept { return SoftFlagsRaised; }
inline unsigned SoftFpSave() noexcept { return SoftFlagsRaised; }
inline void SoftFpRestore(unsigned saved) noexcept { SoftFlagsRaised = saved & SoftAllBits; }
inline void SoftFpRaise(unsigned bits) noexcept { SoftFlagsRaised |= bits; }

// The 80-bit value as the x87 stores it: the significand with its explicit integer bit (bit 63),
// then the sign (bit 15) and the biased exponent. Every bit pattern is a value: encodings the x87
// rejects (unnormals, pseudo-infinities, pseudo-NaNs) give its invalid operation, as there.
struct TSoftExtended {
    std::uint64_t Significand = 0;
    std::uint16_t SignExponent = 0;

    static constexpr TSoftExtended FromBits(std::uint16_t signExponent, std::uint64_t significand) noexcept {
        TSoftExtended x;
        x.Significand = significand;
        x.SignExponent = signExponent;
        return x;
    }

    // Exact; a signalling NaN raises invalid and is made quiet, as fld does.
    static TSoftExtended FromDouble(double d) noexcept;
    static TSoftExtended FromInt(std::int64_t i) noexcept;  // exact, as fild

    // Nearest even, as fstp to a double: overflow gives infinity and raises overflow.
    double ToDouble() const noexcept;

    bool Negative() const noexcept { return (SignExponent & 0x8000) != 0; }
    unsigned BiasedExponent() const noexcept { return SignExponent & 0x7FFF; }

#if LDBL_MANT_DIG == 64
    // Where long double is the x87's own format, the two convert by their ten bytes.
    static TSoftExtended FromNative(long double x) noexcept {
        TSoftExtended r;
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &x, sizeof x);
        std::memcpy(&r.Significand, bytes, 8);
        std::memcpy(&r.SignExponent, bytes + 8, 2);
        return r;
    }
    long double ToNative() const noexcept {
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &Significand, 8);
        std::memcpy(bytes + 8, &SignExponent, 2);
        long double x;
        std::memcpy(&x, bytes, sizeof x);
        return x;
    }
#endif
};

TSoftExtended operator+(TSoftExtended a, TSoftExtended b) noexcept;
TSoftExtended operator-(TSoftExtended a, TSoftExtended b) noexcept;
TSoftExtended operator*(TSoftExtended a, TSoftExtended b) noexcept;
TSoftExtended operator/(TSoftExtended a, TSoftExtended b) noexcept;

// fchs and fabs: the sign bit alone, for every pattern, without a flag.
inline TSoftExtended operator-(TSoftExtended a) noexcept {
    a.SignExponent ^= 0x8000;
    return a;
}
inline TSoftExtended SoftAbs(TSoftExtended a) noexcept {
    a.SignExponent &= 0x7FFF;
    return a;
}

TSoftExtended SoftSqrt(TSoftExtended a) noexcept;  // fsqrt; sqrt(-0) is -0
TSoftExtended SoftRoundToIntegral(TSoftExtended a) noexcept;  // frndint, ties to even
TSoftExtended SoftScale(TSoftExtended a, std::int32_t n) noexcept;  // a * 2^n, as fscale by an integer
// fscale itself: a * 2^power, the power truncated toward zero; 2^+-inf and NaN powers as the x87's.
TSoftExtended SoftScale(TSoftExtended a, TSoftExtended power) noexcept;

// fistp: ties to even; NaN, infinity or a value beyond the range gives the integer indefinite
// (the lowest value) and raises invalid.
std::int64_t SoftRoundToInt64(TSoftExtended a) noexcept;
std::int32_t SoftRoundToInt32(TSoftExtended a) noexcept;

enum class TSoftOrder : unsigned char { Less, Equal, Greater, Unordered };

// fucom compares quietly (invalid for a signalling NaN only), fcom signals on every NaN.
TSoftOrder SoftCompareQuiet(TSoftExtended a, TSoftExtended b) noexcept;
TSoftOrder SoftCompareSignaling(TSoftExtended a, TSoftExtended b) noexcept;

// As C++ compares long double: == and != quietly, the orderings signalling.
inline bool operator==(TSoftExtended a, TSoftExtended b) noexcept { return SoftCompareQuiet(a, b) == TSoftOrder::Equal; }
inline bool operator<(TSoftExtended a, TSoftExtended b) noexcept { return SoftCompareSignaling(a, b) == TSoftOrder::Less; }
inline bool operator>(TSoftExtended a, TSoftExtended b) noexcept { return SoftCompareSignaling(a, b) == TSoftOrder::Greater; }
inline bool operator<=(TSoftExtended a, TSoftExtended b) noexcept {
    const TSoftOrder o = SoftCompareSignaling(a, b);
    return o == TSoftOrder::Less || o == TSoftOrder::Equal;
}
inline bool operator>=(TSoftExtended a, TSoftExtended b) noexcept {
    const TSoftOrder o = SoftCompareSignaling(a, b);
    return o == TSoftOrder::Greater || o == TSoftOrder::Equal;
}
