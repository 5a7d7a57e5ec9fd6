/*
 * Turns a zoom, a pan, a resize or a fit into four decimal texts for the window's edges. Zoom and
 * pan reduce to a plane point pinned at a pixel position and round to the nearest, while resize
 * and fit go through the covering window, which rounds outwards. In both paths x1, x2 and y1
 * become texts first, and the proportion rule then takes those rounded texts to give y2. The
 * functions keep no state between calls, and differences and centres are taken in Extended before
 * narrowing to double.
 */
#include "plot/window_texts.hpp"

#include <algorithm>
#include <cmath>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"

namespace {

// The upper edge that the proportion rule gives for the texts, with the panel's arithmetic.
double ProportionalY2(const std::string& x1, const std::string& x2, const std::string& y1, int width, int height) {
    // The rule writes its result into a mapping, so a local one receives it and no caller's
    // mapping changes.
    TWindowMapping scratch;
    ComputeY2(scratch, x1, x2, y1, width, height);
    return scratch.Y2;
}

}  // namespace

// A 1920x1080 picture gets 5 digits: 1920 exceeds 999 and adds one, then 192 ends the loop.
int WindowDigitsFor(int width, int height) {
    int digits = WindowDigits;
    for (int side = std::max(width, height); side > 999; side /= 10) ++digits;
    return digits;
}

TPlaneWindow WindowOf(const TPanelTexts& texts) {
    return {ReadNumber(texts.EditX1), ReadNumber(texts.EditX2), ReadNumber(texts.EditY1), ReadNumber(texts.EditY2)};
}

void SetWindowTexts(TPanelTexts& texts, const TWindowTexts& window) {
    texts.EditX1 = window.X1;
    texts.EditX2 = window.X2;
    texts.EditY1 = window.Y1;
    texts.EditY2 = window.Y2;
}

TWindowTexts AnchoredWindowTexts(double x, double y, double px, double py, double unitsPerPixel, int width,
                                 int height) {
    const Extended s = unitsPerPixel;
    // Pixel rows count downwards and y upwards, so the lower edge lies height - py pixels below
    // the anchor.
    const Extended x1 = x - px * s, x2 = x1 + width * s, y1 = y - (height - py) * s;
    // One position, taken from the width, serves all four texts, so the edges share the same last
    // decimal place.
    const int exponent = DigitPosition(static_cast<double>(width * s), WindowDigitsFor(width, height));
    TWindowTexts texts;
    texts.X1 = RoundedFieldText(static_cast<double>(x1), exponent, TRounding::Nearest);
    texts.X2 = RoundedFieldText(static_cast<double>(x2), exponent, TRounding::Nearest);
    texts.Y1 = RoundedFieldText(static_cast<double>(y1), exponent, TRounding::Nearest);
    texts.Y2 = RoundedFieldText(ProportionalY2(texts.X1, texts.X2, texts.Y1, width, height), exponent,
                                TRounding::Nearest);
    return texts;
}

TWindowTexts ZoomedWindowTexts(const TPlaneWindow& window, int width, int height, double px, double py,
                               int notches) {
    // The anchor point is found with each axis's own scale, but only the horizontal one is passed
    // on, as y2 follows from the rule. With x from 0 to 10 over 100 pixels, one notch forward at
    // px 25 pins x = 2.5 at 0.08 per pixel, giving 0.5 to 8.5.
    const Extended sx = (Extended(window.X2) - window.X1) / width;
    const Extended sy = (Extended(window.Y2) - window.Y1) / height;
    const Extended x = window.X1 + px * sx, y = window.Y2 - py * sy;
    Extended scale = 1;
    // At most one of the two loops runs, depending on the sign of notches; zero leaves the scale
    // at 1.
    for (int i = 0; i < notches; ++i) scale *= WindowZoomPerNotch;
    for (int i = 0; i > notches; --i) scale /= WindowZoomPerNotch;
    return AnchoredWindowTexts(static_cast<double>(x), static_cast<double>(y), px, py,
                               static_cast<double>(sx * scale), width, height);
}

TWindowTexts PannedWindowTexts(const TPlaneWindow& window, int width, int height, double dx, double dy) {
    // The centre is the anchor: where the window is not in proportion, the error spreads both ways.
    const Extended sx = (Extended(window.X2) - window.X1) / width;
    const Extended x = (Extended(window.X1) + window.X2) / 2;
    const Extended y = (Extended(window.Y1) + window.Y2) / 2;
    // Moving the picture right lowers the x limits: 0 to 10 over 100 pixels with dx = 10 becomes
    // -1 to 9.
    return AnchoredWindowTexts(static_cast<double>(x), static_cast<double>(y), width / 2.0 + dx, height / 2.0 + dy,
                               static_cast<double>(sx), width, height);
}

TWindowTexts CoveringWindowTexts(const TPlaneWindow& inner, int width, int height, int exponent) {
    TWindowTexts texts;
    // y1 is rounded first because its text decides the height to cover, and so the width. For x 0
    // to 10 and y 0.5 to 10.5 in a square picture at exponent 0, y1 becomes 0, the needed width
    // 10.5, and x runs from -0.25 to 10.25, rounded to -1 and 11.
    texts.Y1 = RoundedFieldText(inner.Y1, exponent, TRounding::Down);
    const Extended y1 = ReadNumber(texts.Y1);
    // The rounded lower edge moved down: the width grows so that the rule's upper edge still reaches.
    const Extended neededWidth = std::max(Extended(inner.X2) - inner.X1,
                                             (inner.Y2 - y1) * width / height);
    const Extended centre = (Extended(inner.X1) + inner.X2) / 2;
    // The comparison with the inner edges keeps them covered even if centre and half width round
    // inwards.
    const auto left = static_cast<double>(std::min<Extended>(centre - neededWidth / 2, inner.X1));
    const auto right = static_cast<double>(std::max<Extended>(centre + neededWidth / 2, inner.X2));
    texts.X1 = RoundedFieldText(left, exponent, TRounding::Down);
    texts.X2 = RoundedFieldText(right, exponent, TRounding::Up);
    const double y2 = std::max(ProportionalY2(texts.X1, texts.X2, texts.Y1, width, height), inner.Y2);
    // y2 gets its own, height-based position, so a coarse exponent for the other edges does not
    // push it far up.
    const int y2Exponent = DigitPosition(static_cast<double>(y2 - y1), WindowDigitsFor(width, height));
    texts.Y2 = RoundedFieldText(y2, y2Exponent, TRounding::Up);
    return texts;
}

TWindowTexts ShortCoveringWindowTexts(const TPlaneWindow& inner, int width, int height, double slack) {
    const double extentX = inner.X2 - inner.X1, extentY = inner.Y2 - inner.Y1;
    const int coarsest = DigitPosition(std::min(extentX, extentY) * slack, 1) + 1;
    TWindowTexts texts;
    // Starts coarse and goes one decimal place finer until all four margins, measured on the texts
    // as read back, fit the slack. After 20 tries without a fit, the finest texts tried are
    // returned.
    for (int exponent = coarsest; exponent > coarsest - 20; --exponent) {
        texts = CoveringWindowTexts(inner, width, height, exponent);
        const TPlaneWindow w{ReadNumber(texts.X1), ReadNumber(texts.X2), ReadNumber(texts.Y1), ReadNumber(texts.Y2)};
        if (inner.X1 - w.X1 <= slack * extentX && w.X2 - inner.X2 <= slack * extentX &&
            inner.Y1 - w.Y1 <= slack * extentY && w.Y2 - inner.Y2 <= slack * extentY)
            break;
    }
    return texts;
}

TWindowTexts ResizedWindowTexts(const TPlaneWindow& shown, int width, int height) {
    // The larger scale fits both directions: 0 to 10 on both axes, resized to 200x100, takes 0.1
    // per pixel and shows x from -5 to 15 with y unchanged.
    const Extended unitsPerPixel = std::max((Extended(shown.X2) - shown.X1) / width,
                                               (Extended(shown.Y2) - shown.Y1) / height);
    const Extended cx = (Extended(shown.X1) + shown.X2) / 2;
    const Extended cy = (Extended(shown.Y1) + shown.Y2) / 2;
    const Extended halfWidth = unitsPerPixel * width / 2, halfHeight = unitsPerPixel * height / 2;
    const TPlaneWindow centred{static_cast<double>(std::min<Extended>(cx - halfWidth, shown.X1)),
                               static_cast<double>(std::max<Extended>(cx + halfWidth, shown.X2)),
                               static_cast<double>(std::min<Extended>(cy - halfHeight, shown.Y1)),
                               static_cast<double>(std::max<Extended>(cy + halfHeight, shown.Y2))};
    return CoveringWindowTexts(centred, width, height,
                               DigitPosition(centred.X2 - centred.X1, WindowDigitsFor(width, height)));
}
