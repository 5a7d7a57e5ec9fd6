#include "formula/number.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Powers of ten as the nearest extended values: 10^k for k < 32, 10^(32 k) for k < 16 and
// 10^(512 k) for k < 10, so that any scale below 10^5120 takes at most three roundings. Written
// in hexadecimal, exactly, so that a wider long double reads the same 64-bit values.
constexpr std::array<Extended, 32> Pow10Low = {
    0x8p-3L, 0xAp+0L, 0xC.8p+3L, 0xF.Ap+6L,
    0x9.C4p+10L, 0xC.35p+13L, 0xF.424p+16L, 0x9.8968p+20L,
    0xB.EBC2p+23L, 0xE.E6B28p+26L, 0x9.502F9p+30L, 0xB.A43B74p+33L,
    0xE.8D4A51p+36L, 0x9.184E72Ap+40L, 0xB.5E620F48p+43L, 0xE.35FA931Ap+46L,
    0x8.E1BC9BF04p+50L, 0xB.1A2BC2EC5p+53L, 0xD.E0B6B3A764p+56L, 0x8.AC7230489E8p+60L,
    0xA.D78EBC5AC62p+63L, 0xD.8D726B7177A8p+66L, 0x8.78678326EAC9p+70L, 0xA.968163F0A57B4p+73L,
    0xD.3C21BCECCEDA1p+76L, 0x8.4595161401484Ap+80L, 0xA.56FA5B99019A5C8p+83L, 0xC.ECB8F27F4200F3Ap+86L,
    0x8.13F3978F8940984p+90L, 0xA.18F07D736B90BE5p+93L, 0xC.9F2C9CD04674EDFp+96L, 0xF.C6F7C4045812296p+99L,
};
constexpr std::array<Extended, 16> Pow10Mid = {
    0x8p-3L, 0x9.DC5ADA82B70B59Ep+103L, 0xC.2781F49FFCFA6D5p+209L, 0xE.FB3AB16C59B14A3p+315L,
    0x9.3BA47C980E98CEp+422L, 0xB.616A12B7FE617AAp+528L, 0xE.070F78D3927556Bp+634L, 0x8.A5296FFE33CC93p+741L,
    0xA.A7EEBFB9DF9DE8Ep+847L, 0xD.226FC195C6A2F8Cp+953L, 0x8.1842F29F2CCE376p+1060L, 0x9.FA42700DB900AD2p+1166L,
    0xC.4C5E310AEF8AA17p+1272L, 0xF.28A9C07E9B09C59p+1378L, 0x9.57A4AE1EBF7F3D4p+1485L, 0xB.83ED8DC0795A262p+1591L,
};
constexpr std::array<Extended, 10> Pow10High = {
    0x8p-3L, 0xE.319A0AEA60E91C7p+1697L, 0xC.976758681750C17p+3398L,
    0xB.2B8353B3993A7E4p+5099L, 0x9.E8B3B5DC53D5DE5p+6800L, 0x8.CA554C020A1F0A6p+8501L,
    0xF.9895D25D88B5A8Bp+10201L, 0xD.D5DC8A2BF27F3F8p+11902L, 0xC.46052028A20979Bp+13603L,
    0xA.E3511626ED559Fp+15304L,
};

#ifdef VESKORAD_X87
constexpr bool SameValues(const auto& table, const auto& decimal) {
    for (std::size_t k = 0; k < table.size(); ++k)
        if (table[k] != decimal[k]) return false;
    return true;
}
static_assert(SameValues(Pow10Low, std::array{1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L,
                                               1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                               1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L,
                                               1e31L}));
static_assert(SameValues(Pow10Mid, std::array{1e0L, 1e32L, 1e64L, 1e96L, 1e128L, 1e160L, 1e192L, 1e224L, 1e256L,
                                               1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L}));
static_assert(SameValues(Pow10High, std::array{1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L,
                                                1e4096L, 1e4608L}));
#endif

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
    Extended v = std::fabs(number);
    int e = 0;
    if (v >= 10) {
        for (;;) {
            const int e2 = ExtExponent(v);
            const int q = e2 * 19728 / 65536;
            if (q == 0) break;
            v = ScaleByPowerOfTen(v, -q);
            e += q;
        }
    }

    // G is below 16 * 10^17, well inside the 64-bit range.
    std::int64_t g = ExtRoundToInt64(v * 1e17L);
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
