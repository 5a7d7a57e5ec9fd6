#pragma once
// Names that a user may type in any case: examples, colours, keywords, suffixes.

#include <algorithm>
#include <string_view>

// The ASCII letter in lower case; any other byte as it is, whatever the locale.
constexpr char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the texts are equal but for the case of ASCII letters.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerLetter(x) == LowerLetter(y); });
}
