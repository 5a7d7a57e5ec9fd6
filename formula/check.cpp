/*
 * Turns a typed formula into the compact text that the compiler reads, in which each function name
 * and pi is a single byte. EncodeFormula first folds the case, turns commas into points and
 * refuses foreign characters, then has SyntaxIsValid judge neighbours and names, and only then
 * calls Encode. That order matters: Encode tests nothing itself and relies on every name having
 * been accepted. CheckFormula wraps the same path and returns either the encoding or the message
 * text.
 */
#include "formula/check.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "formula/language.hpp"

namespace {

bool IsIn(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast keeps a byte above 127 from becoming a negative index where char is signed.
bool IsNameLetter(char c) { return ByteFacts.NameLetter[static_cast<unsigned char>(c)]; }
bool IsNameStart(char c) { return ByteFacts.NameStart[static_cast<unsigned char>(c)]; }
bool IsVariable(char c) { return IsIn(c, VariableNames); }
bool IsOperator(char c) { return ByteFacts.Binary[static_cast<unsigned char>(c)]; }
bool IsAllowed(char c) { return IsDigit(c) || IsIn(c, "().") || IsOperator(c) || IsNameLetter(c); }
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
    if (name == PiName) return static_cast<char>(KindPi);
    const std::size_t next = start + length;
    // A function counts only with "(" directly after its name; pi, matched above, needs none.
    if (next >= text.size() || text[next] != '(') return 0;
    for (const TFunctionName& f : FunctionNames)
        if (f.Name == name) return static_cast<char>(f.Code);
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
            // Two operators may not meet, so "2*-3" fails and has to be typed "2*(-3)".
            if (i + 1 < n && (text[i + 1] == ')' || IsOperator(text[i + 1]))) return false;
        } else if (c == '.') {
            // A point needs a digit or another point on both sides: ".5" and "5." fail, while
            // "1..2" passes and is left to the number parser.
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
    // Only the totals are compared, so ")(" passes here; Translate refuses it when ")" finds no
    // "(" on its stack.
    return opening == closing;
}

std::string Encode(std::string_view text) {
    std::string encoded;
    // The encoding is never longer than the text: a name shrinks to one byte and a prefix plus
    // vanishes.
    encoded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // With adjacent operators already refused, a sign is a prefix only at the start or after
        // "(". Thus "-(+X)" becomes the unary minus code followed by "(X)".
        const bool unaryPlace = i == 0 || text[i - 1] == '(';
        if (c == '-') {
            encoded += unaryPlace ? static_cast<char>(CodeUnaryMinus) : '-';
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

bool EncodeFormula(std::string text, std::string& encoded) {
    // The passes judge each character against its neighbours; an empty text has none to judge.
    if (text.empty()) return false;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The comma has to become a point before the test, so "2,5*x" goes on as "2.5*X".
    for (char& c : text) {
        if (c == ',') c = '.';
        if (!IsAllowed(c)) return false;
    }
    if (!SyntaxIsValid(text)) return false;
    encoded = Encode(text);
    return true;
}

std::string CheckFormula(std::string text) {
    std::string encoded;
    return EncodeFormula(std::move(text), encoded) ? encoded : MessageRow(TMessage::CompileBadFormula).Text;
}
