/*
 * Walks text one UTF-8 sequence at a time, either to judge it or to make it fit for a terminal.
 * Each walk advances by what Utf8Length returns; on its 0, for malformed bytes, the two checks
 * stop with false while TerminalText escapes a byte and goes on. IsControlAt must come after that
 * call, since it reads a second byte without a bounds check.
 */
#include "formula/plain_text.hpp"

namespace {

// The control character that the well-formed sequence of `length` bytes at `at` encodes.
bool IsControlAt(std::string_view text, std::size_t at, std::size_t length) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (length == 1) return c < 0x20 || c == 0x7F;
    // U+0080 to U+009F: C2 80 to C2 9F; some terminals take U+009B as the start of a sequence.
    return length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    // An unsigned byte keeps both indices within 0 to 15: 0x9B gives 9, then b.
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

}  // namespace

// Needs at < text.size(), as the first byte is read unchecked.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so they yield
    // 0, as does a stray continuation byte.
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(at + 1);
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

bool IsPrintableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0 || IsControlAt(text, i, length)) return false;
        i += length;
    }
    return true;
}

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            // Consuming just one byte lets a valid character after a broken lead survive: E2 41
            // gives \xe2, then A.
            AppendEscaped(out, static_cast<unsigned char>(text[i++]));
            continue;
        }
        if (IsControlAt(text, i, length))
            for (std::size_t k = 0; k < length; ++k) AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}
