#include "formula/number.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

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

bool IsNumberText(std::string_view text) {
    // ParseReal's grammar, without its leading spaces and without computing the value.
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    if (i >= n) return false;
    while (i < n && IsDigit(text[i])) ++i;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i;
    }
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (i >= n || !IsDigit(text[i])) return false;
        while (i < n && IsDigit(text[i])) ++i;
    }
    return i == n;
}

namespace {

// With these bounds every text fits in 255 characters: at most 37 integer digits, a sign
// and a point leave room for 216 decimals.
constexpr int MaxWidth = 255;
constexpr int MaxDecimals = 216;
// The significant digits that one extended-precision value yields: G has 18 of them.
constexpr int GDigits = 18;
constexpr std::int64_t TenPow18 = 1'000'000'000'000'000'000LL;
// E reaches this exactly from 2^120 on.
constexpr int ScientificFrom = 36;

// Adds one at digits[last], carrying left through '9's; returns true on a carry out of digits[0].
bool IncrementDigits(std::string& digits, std::size_t last) {
    for (std::size_t i = last + 1; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

std::string PadLeft(std::string text, int width) {
    const int w = width > MaxWidth ? MaxWidth : width;
    if (static_cast<int>(text.size()) < w) text.insert(0, static_cast<std::size_t>(w) - text.size(), ' ');
    return text;
}

}  // namespace

std::string FormatFixed(double number, int width, int decimals) {
    const bool negative = std::signbit(number);
    if (!std::isfinite(number)) return PadLeft(std::isnan(number) ? "NaN" : negative ? "-Inf" : "Inf", width);
    if (decimals < 0) decimals = 0;
    if (decimals > MaxDecimals) decimals = MaxDecimals;

    // 1 <= V < 16 with M = V * 10^E, or E = 0 and V = M below 10.
    Extended v = std::fabs(static_cast<Extended>(number));
    int e = 0;
    if (v >= 10) {
        for (;;) {
            const int e2 = std::ilogb(v);
            const int q = e2 * 19728 / 65536;
            if (q == 0) break;
            v = ScaleByPowerOfTen(v, -q);
            e += q;
        }
    }

    // G is below 16 * 10^17, well inside the 64-bit range.
    std::int64_t g = std::llrint(v * 1e17L);
    char lead = '0';
    if (g >= TenPow18) {
        lead = '1';
        g -= TenPow18;
    }
    // digits[0] is the lead digit, digits[1..18] the digits of G.
    std::string digits(1 + GDigits, '0');
    digits[0] = lead;
    for (int i = GDigits; i >= 1; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + g % 10);
        g /= 10;
    }

    if (e >= ScientificFrom) {
        const int p = std::clamp(width - 8, 2, GDigits);
        std::string significant = lead == '0' ? digits.substr(1) : digits;
        int exponent = lead == '0' ? e : e + 1;
        if (static_cast<int>(significant.size()) > p && significant[static_cast<std::size_t>(p)] >= '5' &&
            IncrementDigits(significant, static_cast<std::size_t>(p - 1))) {
            significant.insert(significant.begin(), '1');
            ++exponent;
        }
        std::string text(1, negative ? '-' : ' ');
        text += significant[0];
        text += '.';
        text.append(significant, 1, static_cast<std::size_t>(p - 1));
        text += 'E';
        text += exponent < 0 ? '-' : '+';
        const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
        if (magnitude.size() < 4) text.append(4 - magnitude.size(), '0');
        text += magnitude;
        return PadLeft(std::move(text), width);
    }

    int n = e + 1;
    const int kept = n + decimals;
    if (kept < GDigits) {
        if (digits[static_cast<std::size_t>(kept) + 1] >= '5') IncrementDigits(digits, static_cast<std::size_t>(kept));
    } else {
        digits.resize(static_cast<std::size_t>(kept) + 1, '0');
    }
    std::size_t first = 1;
    if (digits[0] != '0') {
        first = 0;
        ++n;
    }

    std::string text;
    if (negative) text += '-';
    text.append(digits, first, static_cast<std::size_t>(n));
    if (decimals > 0) {
        text += '.';
        text.append(digits, first + static_cast<std::size_t>(n), static_cast<std::size_t>(decimals));
    }
    return PadLeft(std::move(text), width);
}
