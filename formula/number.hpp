#pragma once
// Conversion between decimal text and numbers, by fixed rules that ignore the locale.

#include <cstdint>
#include <string>
#include <string_view>

#include "formula/fpenv.hpp"

// The value of `text`; errorPos is 0 on success, else the 1-based position of the first
// character that does not fit (the length + 1 when the text ends too early), and the value
// is then the digits read so far taken as one integer. Throws FloatingPointError(Overflow)
// for a value beyond the extended range.
Extended ParseReal(std::string_view text, std::int32_t& errorPos);

// Whether all of the text reads as a number by ParseReal, with no space before or after it: the
// one strict rule of the command line and of scene files. A value beyond the range counts (the
// plot reports the overflow); empty text and a sign alone do not.
bool IsNumberText(std::string_view text);

// Fixed-point text with `decimals` digits after the point, padded on the left to `width`;
// from 2^120 on, the scientific form.
std::string FormatFixed(double number, int width, int decimals);
