#pragma once
// The drawing window's texts that the view writes for a zoom, a pan, a resize or a fit: short
// decimals that keep what the operation promises, with y2 by the proportion rule.

#include <string>

#include "plot/texts.hpp"

struct TPlaneWindow {
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};

struct TWindowTexts {
    std::string X1, X2, Y1, Y2;
};

// The window that the texts read as; FloatingPointError for a text beyond the doubles.
TPlaneWindow WindowOf(const TPanelTexts& texts);
void SetWindowTexts(TPanelTexts& texts, const TWindowTexts& window);

// Significant digits of the window's width that zoom, pan and resize keep: four, and one more for
// each power of ten that the picture's longer side has beyond 999 pixels, so that a text's
// rounding moves the picture by less than a pixel.
inline constexpr int WindowDigits = 4;
int WindowDigitsFor(int width, int height);
// One notch of the wheel forward scales the window by this, backward by its inverse 1.25.
inline constexpr double WindowZoomPerNotch = 0.8;

// The window of a width x height picture in which the plane point (x, y) lies at the pixel
// position (px, py), counted from the top-left corner, at `unitsPerPixel` across and upwards.
// Rounded to the nearest at WindowDigitsFor of its width; y2 by the proportion rule.
TWindowTexts AnchoredWindowTexts(double x, double y, double px, double py, double unitsPerPixel, int width,
                                 int height);

// The window zoomed by `notches` (forward positive) about the pixel position (px, py), whose
// plane point stays there.
TWindowTexts ZoomedWindowTexts(const TPlaneWindow& window, int width, int height, double px, double py,
                               int notches);

// The window moved so that the picture moves by (dx, dy) pixels, rightwards and downwards.
TWindowTexts PannedWindowTexts(const TPlaneWindow& window, int width, int height, double dx, double dy);

// A window that holds `inner` whole in the proportions of a width x height picture: x1 and y1
// rounded down and x2 up at the position 10^exponent, widened where the rounded y1 needs it, and
// y2 by the proportion rule rounded up at WindowDigitsFor of the height.
TWindowTexts CoveringWindowTexts(const TPlaneWindow& inner, int width, int height, int exponent);

// The covering texts at the coarsest decimal position whose margins beyond `inner` stay within
// `slack` of its extent on every side.
TWindowTexts ShortCoveringWindowTexts(const TPlaneWindow& inner, int width, int height, double slack);

// The window for a picture resized to width x height that shows all of `shown` (the window the
// picture showed before) centred, the direction that grew getting the extra room; rounded
// outwards at WindowDigitsFor. `shown` must have X1 < X2 and Y1 < Y2.
TWindowTexts ResizedWindowTexts(const TPlaneWindow& shown, int width, int height);
