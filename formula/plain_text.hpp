#pragma once
// Texts that a user or a file gives (titles, formulas, file names, scene values): whether they
// are printable, and how a message on a terminal shows them. One rule for all of them, so that no
// path lets an escape sequence reach a terminal or a control byte reach a picture.

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate, nothing
// beyond U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at);
bool IsUtf8(std::string_view text);

// Whether the text is well-formed UTF-8 without control characters: none of U+0000 to U+001F
// (tab and line ends included), U+007F and U+0080 to U+009F.
bool IsPrintableText(std::string_view text);

// The text as a terminal message shows it: every byte of a control character and every byte that
// is no UTF-8 written as \xNN (ESC as \x1b, NUL as \x00, a stray 0xFF as \xff); the rest as it is.
// For one line: a line end inside it is escaped as well.
std::string TerminalText(std::string_view text);
