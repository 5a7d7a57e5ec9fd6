#include "plot/field_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/fpenv.hpp"
#include "formula/number.hpp"

double ReadNumber(const std::string& text) {
    std::int32_t errorPos;
    return StoreDouble(ParseReal(text, errorPos));
}

namespace {

bool ReadsBackAs(const std::string& text, double value) {
    try {
        return std::bit_cast<std::uint64_t>(ReadNumber(text)) == std::bit_cast<std::uint64_t>(value);
    } catch (const FloatingPointError&) {
        return false;
    }
}

// k x 10^exponent as a decimal without trailing zeros after the point; a scale far from the
// units is written with an exponent part, which the panel reads as well.
std::string DecimalText(long long k, int exponent) {
    if (k == 0) return "0";
    std::string digits = std::to_string(std::llabs(k));
    const std::string sign = k < 0 ? "-" : "";
    if (exponent > 0 && static_cast<int>(digits.size()) + exponent > 17)
        return sign + digits + "E" + std::to_string(exponent);
    if (exponent >= 0) return sign + digits + std::string(static_cast<std::size_t>(exponent), '0');
    const auto decimals = static_cast<std::size_t>(-exponent);
    if (decimals > 30) return sign + digits + "E" + std::to_string(exponent);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    digits.insert(digits.size() - decimals, 1, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return sign + digits;
}

}  // namespace

#ifdef __EMSCRIPTEN__
// Emscripten's libc++ has no std::to_chars of a double: the same text from the least count of
// correctly rounded digits that reads back, which is the nearest of the shortest.
char* ShortestChars(char* first, char* last, double value) {
    std::string text;
    if (std::signbit(value)) text = "-";
    if (value == 0) {
        text += "0";
    } else {
        char scientific[40];
        int digits = 1;
        for (; digits < 17; ++digits) {
            std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
            if (std::strtod(scientific, nullptr) == value) break;
        }
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, std::fabs(value));
        const char* e = std::strchr(scientific, 'e');
        const int exponent = std::atoi(e + 1);
        std::string significant(1, scientific[0]);
        if (digits > 1) significant.append(scientific + 2, static_cast<std::size_t>(e - scientific - 2));
        std::string fixed;
        if (exponent >= 0 && exponent + 1 >= digits)
            fixed = significant + std::string(static_cast<std::size_t>(exponent + 1 - digits), '0');
        else if (exponent >= 0)
            fixed = significant.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                    significant.substr(static_cast<std::size_t>(exponent + 1));
        else
            fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + significant;
        char exponentText[8];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        std::string sci = significant.substr(0, 1) + (digits > 1 ? "." + significant.substr(1) : "") + exponentText;
        text += fixed.size() <= sci.size() ? fixed : sci;
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(last - first));
    std::copy_n(text.data(), n, first);
    return first + n;
}
#else
char* ShortestChars(char* first, char* last, double value) { return std::to_chars(first, last, value).ptr; }
#endif

std::string ShortestFieldText(double value) {
    char buffer[40];
    *ShortestChars(buffer, buffer + sizeof buffer - 1, value) = '\0';
    if (ReadsBackAs(buffer, value)) return buffer;
    // The panel reads through extended arithmetic, which can round the shortest text of the
    // nearest-double rule to a neighbour; a few more digits settle it.
    for (int digits = 17; digits <= 21; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (ReadsBackAs(buffer, value)) return buffer;
    }
    return buffer;
}

std::string TwoDecimalsText(double value) {
    std::string text = FormatFixed(value, 0, 2);
    // From 2^120 on the text is in scientific form, which the two decimals do not describe.
    if (text.find('E') != std::string::npos) return ShortestFieldText(value);
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

int DigitPosition(double extent, int digits) {
    const long double magnitude = std::fabs(static_cast<long double>(extent));
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return 0;
    int position = static_cast<int>(std::floor(std::log10(magnitude)));
    // log10 of an exact power of ten may land just below it.
    if (std::pow(10.0L, position + 1) <= magnitude) ++position;
    if (std::pow(10.0L, position) > magnitude) --position;
    return position - (digits - 1);
}

std::string RoundedFieldText(double value, int exponent, TRounding rounding) {
    const long double scaled = static_cast<long double>(value) / std::pow(10.0L, exponent);
    if (!(std::fabs(scaled) < 9e17L)) return ShortestFieldText(value);
    const long double whole = rounding == TRounding::Down ? std::floor(scaled)
                        : rounding == TRounding::Up ? std::ceil(scaled)
                                                    : std::nearbyint(scaled);
    auto k = static_cast<long long>(whole);
    // The quotient above is rounded; the texts' own values settle the side, one step either way.
    const auto read = [&](long long n) { return ReadNumber(DecimalText(n, exponent)); };
    if (rounding == TRounding::Down) {
        if (read(k) > value) --k;
        else if (read(k + 1) <= value) ++k;
    } else if (rounding == TRounding::Up) {
        if (read(k) < value) ++k;
        else if (read(k - 1) >= value) --k;
    }
    return DecimalText(k, exponent);
}

std::string TurnedHorizontalText(const std::string& angle, double degrees) {
    const double turned = ReadNumber(angle) + degrees;
    if (std::fmod(turned, 360.0) == 0) return "360";
    return ShortestFieldText(turned);
}

std::string TurnedVerticalText(const std::string& angle, double degrees, double unit) {
    double turned = ReadNumber(angle) + degrees;
    if (turned == 0) turned = degrees < 0 ? -unit : unit;
    return ShortestFieldText(turned);
}

std::string ZoomedDistanceText(const std::string& distance, int notches) {
    std::string text = distance;
    for (int i = 0; i < notches; ++i) text = TwoDecimalsText(ReadNumber(text) * 0.8);
    for (int i = 0; i > notches; --i) text = TwoDecimalsText(ReadNumber(text) * 1.25);
    return text;
}
