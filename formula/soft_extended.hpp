#pragma once
// Extended arithmetic in software: the x87's 80-bit format and its results, bit for bit, at 64-bit
// precision and round to nearest even, for processors that have no x87. The flags the x87 would
// raise are kept per thread, sticky, with the bits of the x87 status word.

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

    // Converting from the numbers of the language, as a long double would, so that arithmetic
    // written for long double reads the same: a double and an integer exactly, as fld and fild.
    constexpr TSoftExtended() noexcept = default;
    TSoftExtended(double d) noexcept : TSoftExtended(FromDouble(d)) {}
    template <typename Int>
        requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>)
    TSoftExtended(Int i) noexcept : TSoftExtended(FromInt(static_cast<std::int64_t>(i))) {}
    // A long double literal: exact when it has at most 64 significant bits, as the constants
    // here are written (in hexadecimal), else rounded once to nearest even.
    constexpr TSoftExtended(long double x) noexcept : TSoftExtended(FromLiteral(x)) {}

    explicit operator double() const noexcept { return ToDouble(); }
    // Toward zero, as a conversion of a long double to an integer, within the 64-bit range.
    explicit operator long long() const noexcept;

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

    static constexpr TSoftExtended FromLiteral(long double x) noexcept {
        // A literal's zero is a positive one.
        const bool negative = x < 0;
        if (x != x) return FromBits(0xFFFF, 0xC000000000000000ULL);
        long double m = negative ? -x : x;
        if (m == 0) return FromBits(negative ? 0x8000 : 0, 0);
        if (m > __LDBL_MAX__) return FromBits(negative ? 0xFFFF : 0x7FFF, 0x8000000000000000ULL);
        int exponent = 0;
        while (m >= 0x1p64L) m *= 0x1p-64L, exponent += 64;
        while (m < 0x1p-64L) m *= 0x1p64L, exponent -= 64;
        while (m >= 2) m /= 2, ++exponent;
        while (m < 1) m *= 2, --exponent;
        const long double scaled = m * 0x1p63L;
        std::uint64_t significand = static_cast<std::uint64_t>(scaled);
        const long double rest = scaled - static_cast<long double>(significand);
        if (rest > 0.5L || (rest == 0.5L && (significand & 1))) {
            if (++significand == 0) {
                significand = 0x8000000000000000ULL;
                ++exponent;
            }
        }
        return FromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + 16383)), significand);
    }

    // IEEE binary128 (WebAssembly's long double, __float128 elsewhere): from it rounded once to
    // nearest even with the flags of a rounding, to it exactly.
    static TSoftExtended FromBinary128(unsigned __int128 bits) noexcept;
    unsigned __int128 ToBinary128() const noexcept;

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

inline TSoftExtended& operator+=(TSoftExtended& a, TSoftExtended b) noexcept { return a = a + b; }
inline TSoftExtended& operator-=(TSoftExtended& a, TSoftExtended b) noexcept { return a = a - b; }
inline TSoftExtended& operator*=(TSoftExtended& a, TSoftExtended b) noexcept { return a = a * b; }
inline TSoftExtended& operator/=(TSoftExtended& a, TSoftExtended b) noexcept { return a = a / b; }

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
