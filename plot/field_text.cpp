#include "plot/field_text.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "formula/fpenv.hpp"
#include "formula/number.hpp"
#include "plot/driver.hpp"

namespace {

bool ReadsBackAs(const std::string& text, double value) {
    try {
        return std::bit_cast<std::uint64_t>(ReadNumber(text)) == std::bit_cast<std::uint64_t>(value);
    } catch (const FloatingPointError&) {
        return false;
    }
}

}  // namespace

std::string ShortestFieldText(double value) {
    char buffer[40];
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *shortest.ptr = '\0';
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

std::string TurnedAngleText(const std::string& angle, double degrees) {
    return ShortestFieldText(ReadNumber(angle) + degrees);
}

std::string ZoomedDistanceText(const std::string& distance, int notches) {
    std::string text = distance;
    for (int i = 0; i < notches; ++i) text = TwoDecimalsText(ReadNumber(text) * 0.8);
    for (int i = 0; i > notches; --i) text = TwoDecimalsText(ReadNumber(text) * 1.25);
    return text;
}
