#pragma once
// Texts that name a range of an option ("1 to 2000"), made from the range's constants at compile
// time, so that a help line kept in a constant table and a message say the bounds that are checked.

#include <cstddef>
#include <string_view>

template <std::size_t N>
struct TFixedText {
    char Chars[N + 1]{};
    constexpr TFixedText() = default;
    constexpr TFixedText(const char (&text)[N + 1]) {
        for (std::size_t i = 0; i < N; ++i) Chars[i] = text[i];
    }
    constexpr std::string_view View() const { return {Chars, N}; }
};
template <std::size_t N>
TFixedText(const char (&)[N]) -> TFixedText<N - 1>;

namespace range_text {

// Decimal places enough for the bounds in use; a bound that needs more does not compile.
inline constexpr int MostDecimals = 6;

struct TDecimal {
    long long Whole = 0;
    long long Decimals = 0;  // the digits after the point, `Places` of them
    int Places = 0;
    std::size_t Size = 0;
};

constexpr TDecimal Decimal(double value) {
    TDecimal d;
    d.Whole = static_cast<long long>(value);
    double fraction = value - static_cast<double>(d.Whole);
    for (; fraction != 0 && d.Places < MostDecimals; ++d.Places) {
        fraction *= 10;
        const int digit = static_cast<int>(fraction);
        d.Decimals = d.Decimals * 10 + digit;
        fraction -= digit;
    }
    if (fraction != 0) throw "a bound with more decimals than MostDecimals";
    for (long long w = d.Whole;; w /= 10) {
        ++d.Size;
        if (w < 10) break;
    }
    if (d.Places > 0) d.Size += 1 + static_cast<std::size_t>(d.Places);
    return d;
}

// The shortest decimal text of a non-negative bound: 16384, 0.5.
template <auto Value>
constexpr auto NumberText() {
    constexpr TDecimal d = Decimal(static_cast<double>(Value));
    TFixedText<d.Size> text;
    std::size_t at = d.Size;
    for (long long decimals = d.Decimals, k = 0; k < d.Places; ++k, decimals /= 10)
        text.Chars[--at] = static_cast<char>('0' + decimals % 10);
    if (d.Places > 0) text.Chars[--at] = '.';
    for (long long whole = d.Whole; at > 0; whole /= 10) text.Chars[--at] = static_cast<char>('0' + whole % 10);
    return text;
}

template <TFixedText... Parts>
struct TJoined {
    static constexpr std::size_t Size = (Parts.View().size() + ...);
    static constexpr TFixedText<Size> Text = [] {
        TFixedText<Size> text;
        std::size_t at = 0;
        ((void)[&] {
            for (const char c : Parts.View()) text.Chars[at++] = c;
        }(), ...);
        return text;
    }();
};

}  // namespace range_text

// The parts, each a string literal or a RangeText, as one text.
template <TFixedText... Parts>
inline constexpr std::string_view Joined = range_text::TJoined<Parts...>::Text.View();

// "LOW to HIGH".
template <auto Low, auto High>
inline constexpr auto RangeText =
    range_text::TJoined<range_text::NumberText<Low>(), TFixedText(" to "), range_text::NumberText<High>()>::Text;
