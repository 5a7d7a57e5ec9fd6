#include "formula/check.hpp"

#include <cstddef>
#include <string_view>

namespace {

struct TName {
    std::string_view Text;
    char Code;
};

// Every name longer than one letter, with the byte that encodes it.
constexpr TName FunctionNames[] = {
    {"SIN", '\xC8'},    {"COS", '\xC9'},    {"EXP", '\xCA'},    {"LN", '\xCB'},
    {"ARCTAN", '\xCC'}, {"TAN", '\xCD'},    {"SQR", '\xCE'},    {"SQRT", '\xCF'},
    {"ABS", '\xD0'},    {"ARCSIN", '\xD1'}, {"ARCCOS", '\xD2'}, {"FA", '\xD3'},
};

bool IsIn(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAllowed(char c) { return IsDigit(c) || IsIn(c, "()*+-./^ABCEFIKLNOPQRSTXYZ"); }
bool IsNameLetter(char c) { return IsIn(c, "ABCEFIKLNOPQRSTXYZ"); }
bool IsNameStart(char c) { return IsIn(c, "ACEFKLNPRSTXYZ"); }
bool IsVariable(char c) { return IsIn(c, "KNRSTXYZ"); }
bool IsOperator(char c) { return IsIn(c, "*+-/^"); }
bool IsDigitOrPoint(char c) { return IsDigit(c) || c == '.'; }

// The length of the name that begins at `start`: the letter and every name letter after it.
std::size_t NameLength(std::string_view text, std::size_t start) {
    std::size_t end = start + 1;
    while (end < text.size() && IsNameLetter(text[end])) ++end;
    return end - start;
}

// The encoding of a name longer than one letter that the syntax pass accepted there; 0 otherwise.
char LongNameCode(std::string_view text, std::size_t start, std::size_t length) {
    const std::string_view name = text.substr(start, length);
    if (name == "PI") return 'P';
    const std::size_t next = start + length;
    if (next >= text.size() || text[next] != '(') return 0;
    for (const TName& f : FunctionNames)
        if (f.Text == name) return f.Code;
    return 0;
}

bool SyntaxIsValid(std::string_view text) {
    int opening = 0, closing = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '(') {
            ++opening;
        } else if (c == ')') {
            ++closing;
        } else if (IsDigit(c)) {
        } else if (IsOperator(c)) {
            if (i + 1 < n && IsIn(text[i + 1], ")*+-/^")) return false;
        } else if (c == '.') {
            if (i == 0 || !IsDigitOrPoint(text[i - 1])) return false;
            if (i + 1 >= n || !IsDigitOrPoint(text[i + 1])) return false;
        } else if (IsNameStart(c)) {
            const std::size_t length = NameLength(text, i);
            if (length == 1 ? !IsVariable(c) : LongNameCode(text, i, length) == 0) return false;
            i += length;
            continue;
        } else {
            return false;
        }
        ++i;
    }
    return opening == closing;
}

std::string Encode(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const bool unaryPlace = i == 0 || text[i - 1] == '(';
        if (c == '-') {
            encoded += unaryPlace ? '\xC7' : '-';
        } else if (c == '+') {
            if (!unaryPlace) encoded += '+';
        } else if (c >= 'A' && c <= 'Z') {
            const std::size_t length = NameLength(text, i);
            encoded += length == 1 ? c : LongNameCode(text, i, length);
            i += length;
            continue;
        } else {
            encoded += c;
        }
        ++i;
    }
    return encoded;
}

}  // namespace

std::string CheckFormula(std::string text) {
    // The passes judge each character against its neighbours; an empty text has none to judge.
    if (text.empty()) return CompileBadFormula;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (char& c : text) {
        if (c == ',') c = '.';
        if (!IsAllowed(c)) return CompileBadFormula;
    }
    if (!SyntaxIsValid(text)) return CompileBadFormula;
    return Encode(text);
}
