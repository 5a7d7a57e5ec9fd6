#include "formula/number.hpp"

#include <array>
#include <cstdint>

namespace {

// Powers of ten as the nearest extended values: 10^k for k < 32, 10^(32 k) for k < 16 and
// 10^(512 k) for k < 10, so that any scale below 10^5120 takes at most three roundings.
constexpr std::array<Extended, 32> Pow10Low = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L,
};
constexpr std::array<Extended, 16> Pow10Mid = {
    1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L,
};
constexpr std::array<Extended, 10> Pow10High = {
    1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L,
};

constexpr std::int64_t ScaleLimit = 5120;
// An exponent this large already decides the result; more digits cannot change it.
constexpr std::int64_t ExponentCap = 1'000'000'000'000LL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10^|p| applied to d in at most three rounded operations; |p| < 5120.
Extended ScaleByPowerOfTen(Extended d, std::int64_t p) {
    const std::int64_t m = p < 0 ? -p : p;
    const Extended factors[3] = {Pow10Low[m % 32], Pow10Mid[(m / 32) % 16], Pow10High[m / 512]};
    for (const Extended f : factors) {
        if (f == 1) continue;
        d = p > 0 ? d * f : d / f;
    }
    return d;
}

}  // namespace

Extended ParseReal(std::string_view text, std::int32_t& errorPos) {
    FpClear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    Extended digits = 0;

    // Every exit checks the flags: a digit run beyond the extended range overflows even
    // when the text later fails to convert.
    const auto fail = [&](std::size_t index) {
        FpCheck(digits);
        errorPos = static_cast<std::int32_t>(index + 1);
        return digits;
    };

    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n) return fail(n);

    std::int64_t fraction = 0;
    while (i < n && IsDigit(text[i])) digits = digits * 10 + (text[i++] - '0');
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            digits = digits * 10 + (text[i++] - '0');
            ++fraction;
        }
    }
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (i >= n) return fail(n);
        if (!IsDigit(text[i])) return fail(i);
        while (i < n && IsDigit(text[i])) {
            if (exponent < ExponentCap) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (i < n) return fail(i);

    const std::int64_t p = exponent - fraction;
    Extended value;
    if (p >= ScaleLimit) {
        if (digits != 0) RaiseFpFault(TFpFault::Overflow);
        value = 0;
    } else if (p <= -ScaleLimit) {
        value = 0;
    } else {
        value = ScaleByPowerOfTen(digits, p);
    }
    if (negative) value = -value;
    FpCheck(value);
    errorPos = 0;
    return value;
}
