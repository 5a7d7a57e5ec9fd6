#pragma once
// Numbers written back into the panel's fields.

#include <string>

// The shortest decimal text that the panel reads back as exactly this number.
std::string ShortestFieldText(double value);

// The number rounded to two decimals, trailing zeros and a bare point dropped: 9.60 is "9.6".
std::string TwoDecimalsText(double value);

// Degrees that one pixel of a drag turns the camera by, and one arrow key.
inline constexpr double DegreesPerPixel = 0.5;
inline constexpr double DegreesPerKey = 5;

// An angle field's text after turning by `degrees`. FloatingPointError for a text beyond the
// double range, as a plot would meet it.
std::string TurnedAngleText(const std::string& angle, double degrees);

// The distance field's text after `notches` wheel notches, forward positive: each notch
// multiplies by 0.8 (backward by 1.25) and rounds to two decimals, as one notch at a time would.
std::string ZoomedDistanceText(const std::string& distance, int notches);
