#pragma once
// The raster canvas (a 24-bit bitmap and the drawing colour) and the mapping of the drawing
// window onto it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "formula/fpenv.hpp"
#include "view/geometry.hpp"

// Three bytes a pixel (blue, green, red), rows top to bottom, each row padded to a multiple of
// four bytes so that a toolkit image can wrap the bytes as they are.
struct TBitmap {
    std::int32_t Width = 0, Height = 0;
    std::ptrdiff_t Stride = 0;
    std::vector<unsigned char> Bytes;

    unsigned char* Row(std::int32_t y) { return Bytes.data() + y * Stride; }
    const unsigned char* Row(std::int32_t y) const { return Bytes.data() + y * Stride; }
};

// A rectangle of pixels, both corners included; empty when Right < Left.
struct TPixelRect {
    std::int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
    bool Empty() const { return Right < Left || Bottom < Top; }
};

struct TCanvas {
    TBitmap Bitmap;
    unsigned char Red = 0, Green = 0, Blue = 0;  // drawing colour
    // The rectangles written since the window last took them, so that only they are repainted.
    std::vector<TPixelRect> Touched;
};

// The touched rectangles, which start empty again.
std::vector<TPixelRect> TakeTouched(TCanvas& canvas);

// Adds a written rectangle to a touched list, merged with the last one while that adds little
// area, and folded into one bounding rectangle when nobody takes the list.
void AddTouched(std::vector<TPixelRect>& touched, const TPixelRect& r);

struct TWindowMapping {
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;  // drawing window in plane units
    double Kx = 0, Ky = 0, Qx = 0, Qy = 0;  // pixels per unit and the pixel of the plane origin
};

// A new black bitmap of width x height; the previous picture is discarded.
void SetImageSize(TCanvas& canvas, std::int32_t width, std::int32_t height);
void FillImage(TCanvas& canvas, unsigned char red, unsigned char green, unsigned char blue);

// Stores the drawing window and maps it onto a bitmap of width x height pixels.
void SetWindow(TWindowMapping& mapping, std::int32_t width, std::int32_t height, double x1, double x2, double y1,
               double y2);
std::int32_t ScreenX(const TWindowMapping& mapping, double x);
std::int32_t ScreenY(const TWindowMapping& mapping, double y);

namespace canvas_detail {

// The smallest extended magnitude that rounds to infinity as a double (ties go up from DBL_MAX).
inline constexpr Extended DoubleOverflowLimit = 0x1p1024L - 0x1p970L;

inline std::int32_t ToPixel(Extended product, Extended value) {
    if (product >= DoubleOverflowLimit || product <= -DoubleOverflowLimit) RaiseFpFault(TFpFault::Overflow);
    return RoundInt32(value);
}

}  // namespace canvas_detail

// Inline: the raster maps every point of every curve.
inline std::int32_t ScreenX(const TWindowMapping& mapping, double x) {
    const Extended product = static_cast<Extended>(mapping.Kx) * x;
    return canvas_detail::ToPixel(product, product + mapping.Qx);
}

inline std::int32_t ScreenY(const TWindowMapping& mapping, double y) {
    const Extended product = static_cast<Extended>(mapping.Ky) * y;
    return canvas_detail::ToPixel(product, mapping.Qy - product);
}

// ScreenX and ScreenY of a plane point without throwing: false, or a fault flag raised, where
// either would fault. The products are rounded to double and dropped: that store raises the
// overflow flag exactly where ScreenX's comparison with DoubleOverflowLimit throws.
inline bool TryScreenPoint(const TWindowMapping& mapping, const TPoint2D& f, TPixelPoint& pixel) {
    const Extended px = static_cast<Extended>(mapping.Kx) * f.x;
    const Extended py = static_cast<Extended>(mapping.Ky) * f.y;
    RoundToDouble(px);
    RoundToDouble(py);
    return TryRoundInt32(px + mapping.Qx, pixel.x) & TryRoundInt32(mapping.Qy - py, pixel.y);
}

inline bool InsideBitmap(const TBitmap& bitmap, TPixelPoint p) {
    return p.x >= 0 && p.x < bitmap.Width && p.y >= 0 && p.y < bitmap.Height;
}

// Draws nothing unless both ends lie inside the bitmap.
void DrawLine(TCanvas& canvas, TPixelPoint p1, TPixelPoint p2, unsigned char red, unsigned char green,
              unsigned char blue);

// The one Bresenham loop of every raster line: from the left end (p1 when both share a column),
// one step along the major axis per pixel, and a step along the minor axis as well where
// the decision value is positive. visit(x, y, cursor) is called for each pixel in that order; the
// cursor (a byte pointer or a byte offset) starts at origin + the left end's place in a bitmap of
// the given row stride and follows the pixels. The ends are not checked against any bitmap.
template <class Cursor, class Visit>
inline void WalkLine(TPixelPoint p1, TPixelPoint p2, Cursor origin, std::ptrdiff_t stride, Visit&& visit) {
    if (p2.x < p1.x) std::swap(p1, p2);
    // Decision values reach 2 * max(W, H); 64 bits keep them exact for any image size.
    const std::int64_t dx = std::int64_t{p2.x} - p1.x;
    const std::int64_t dy = std::int64_t{p2.y} - p1.y;
    const std::int64_t rise = dy < 0 ? -dy : dy;
    const bool steep = rise > dx;
    const std::int64_t major = steep ? rise : dx, minor = steep ? dx : rise;
    const std::ptrdiff_t rowStep = dy < 0 ? -stride : stride;
    const std::ptrdiff_t alongMajor = steep ? rowStep : 3, alongMinor = steep ? 3 : rowStep;
    const std::int32_t ySign = dy < 0 ? -1 : 1;
    const std::int32_t majorX = steep ? 0 : 1, majorY = steep ? ySign : 0;
    const std::int32_t minorX = steep ? 1 : 0, minorY = steep ? 0 : ySign;

    std::int32_t x = p1.x, y = p1.y;
    Cursor cursor = origin + (p1.y * stride + 3 * static_cast<std::ptrdiff_t>(p1.x));
    visit(x, y, cursor);
    std::int64_t d = 2 * minor - major;
    for (std::int64_t i = 0; i < major; ++i) {
        cursor += alongMajor;
        x += majorX;
        y += majorY;
        if (d > 0) {
            cursor += alongMinor;
            x += minorX;
            y += minorY;
            d += 2 * (minor - major);
        } else {
            d += 2 * minor;
        }
        visit(x, y, cursor);
    }
}

// DrawLine's pixels where keep(x, y) holds; the same bounds rule and the same touched rectangle.
template <class Keep>
inline void DrawLineWhere(TCanvas& canvas, TPixelPoint p1, TPixelPoint p2, unsigned char red, unsigned char green,
                          unsigned char blue, Keep&& keep) {
    TBitmap& b = canvas.Bitmap;
    if (!InsideBitmap(b, p1) || !InsideBitmap(b, p2)) return;
    AddTouched(canvas.Touched,
               {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)});
    WalkLine(p1, p2, b.Bytes.data(), b.Stride, [&](std::int32_t x, std::int32_t y, unsigned char* pixel) {
        if (!keep(x, y)) return;
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
    });
}
