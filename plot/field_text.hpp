#pragma once
// Numbers read from the panel's fields and written back into them.

#include <string>

#include "formula/fpenv.hpp"

// Reads a numeric field as the panel does: the converted value, whether or not it converted.
double ReadNumber(const std::string& text);

// The shortest decimal text that the panel reads back as exactly this number.
std::string ShortestFieldText(double value);

// std::to_chars's shortest text of a double that reads back as it, fixed or with an exponent part,
// whichever is shorter; the end of what it wrote into [first, last), which holds 32 bytes at least.
char* ShortestChars(char* first, char* last, double value);

// The number rounded to two decimals, trailing zeros and a bare point dropped: 9.60 is "9.6".
std::string TwoDecimalsText(double value);

enum class TRounding { Down, Up, Nearest };

// The decimal position 10^exponent that keeps `digits` significant digits of a positive extent:
// -2 for an extent of 16 at four digits.
int DigitPosition(double extent, int digits);

// 10^n in extended precision as the texts below divide by it.
Extended FieldPowerOfTen(int n);

// The value rounded at the decimal position 10^exponent, as the shortest text of that decimal:
// "-8.12", "1500". Rounded down, the text reads back at or below the value; up, at or above.
std::string RoundedFieldText(double value, int exponent, TRounding rounding);

// Degrees that one pixel of a drag turns the camera by, and one arrow key.
inline constexpr double DegreesPerPixel = 0.5;
inline constexpr double DegreesPerKey = 5;

// The horizontal angle's text after turning by `degrees`. A multiple of 360 is written as 360:
// the same camera, without the division by zero that an angle of exactly 0 meets.
// FloatingPointError for a text beyond the double range, as a plot would meet it.
std::string TurnedHorizontalText(const std::string& angle, double degrees);

// The vertical angle's text after turning by `degrees`. No camera has a vertical angle of exactly
// 0, so a turn that lands there goes on by `unit` (a pixel's or a key's degrees) the same way.
std::string TurnedVerticalText(const std::string& angle, double degrees, double unit);

// The distance field's text after `notches` notches, forward positive: each notch
// multiplies by 0.8 (backward by 1.25) and rounds to two decimals, as one notch at a time would.
std::string ZoomedDistanceText(const std::string& distance, int notches);
