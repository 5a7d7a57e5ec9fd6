/*
 * Keeps a 24-bit bitmap together with the list of rectangles written to it, and works out the
 * linear mapping from plane units to pixels. SetImageSize comes first, since it gives the bitmap
 * its rows; until then FillImage and the line drawing do nothing. Drawing a line adds its bounding
 * box through AddTouched, and TakeTouched hands the list over. SetWindow changes only the mapping,
 * so a new image size needs a new call of it.
 */
#include "view/canvas.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "formula/fpenv.hpp"

namespace {


inline void PutPixel(unsigned char* pixel, unsigned char red, unsigned char green, unsigned char blue) {
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
}

// Where nobody takes the rectangles (a picture without a window), they fold into their bounds.
constexpr std::size_t TouchedLimit = 4096;

// Both corners are included, hence the + 1; 64 bits keep the product of two 32-bit sides from
// overflowing.
std::int64_t Area(const TPixelRect& r) {
    return (std::int64_t{r.Right} - r.Left + 1) * (std::int64_t{r.Bottom} - r.Top + 1);
}

TPixelRect Bounds(const TPixelRect& a, const TPixelRect& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

}  // namespace

void AddTouched(std::vector<TPixelRect>& touched, const TPixelRect& r) {
    // Consecutive segments of a curve join; their rectangles merge while that adds little area.
    if (!touched.empty()) {
        TPixelRect& last = touched.back();
        const TPixelRect both = Bounds(last, r);
        // Two 11 x 11 boxes sharing one corner pixel stay apart: their bounds cover 441 pixels,
        // more than 121 + 121 + 64 = 306.
        if (Area(both) <= Area(last) + Area(r) + 64) {
            last = both;
            return;
        }
    }
    if (touched.size() < TouchedLimit) {
        touched.push_back(r);
        return;
    }
    TPixelRect all = r;
    for (const TPixelRect& t : touched) all = Bounds(all, t);
    touched.assign(1, all);
}

void SetImageSize(TCanvas& canvas, std::int32_t width, std::int32_t height) {
    TBitmap& b = canvas.Bitmap;
    if (width <= 0 || height <= 0) {
        b = TBitmap{};
        return;
    }
    b.Width = width;
    b.Height = height;
    // Rounds the row up to a multiple of four: width 5 needs 15 bytes and gets 16.
    b.Stride = (3 * static_cast<std::ptrdiff_t>(width) + 3) & ~std::ptrdiff_t{3};
    // A fresh bitmap starts black rather than with whatever was there before.
    b.Bytes.assign(static_cast<std::size_t>(b.Stride) * static_cast<std::size_t>(height), 0);
    canvas.Touched.assign(1, {0, 0, width - 1, height - 1});
}

std::vector<TPixelRect> TakeTouched(TCanvas& canvas) {
    std::vector<TPixelRect> touched;
    touched.swap(canvas.Touched);
    // The swap took the buffer away; reserving as much again spares the next round the regrowth.
    canvas.Touched.reserve(touched.capacity());
    return touched;
}

void FillImage(TCanvas& canvas, unsigned char red, unsigned char green, unsigned char blue) {
    TBitmap& b = canvas.Bitmap;
    if (b.Width <= 0 || b.Height <= 0) return;
    canvas.Touched.assign(1, {0, 0, b.Width - 1, b.Height - 1});
    unsigned char* const first = b.Row(0);
    for (std::int32_t x = 0; x < b.Width; ++x) PutPixel(first + 3 * static_cast<std::ptrdiff_t>(x), red, green, blue);
    // Copies pixels only, so the padding bytes keep their values.
    for (std::int32_t y = 1; y < b.Height; ++y) std::memcpy(b.Row(y), first, 3 * static_cast<std::size_t>(b.Width));
}

void SetWindow(TWindowMapping& mapping, std::int32_t width, std::int32_t height, double x1, double x2, double y1,
               double y2) {
    // Stale fault flags must go first, or the checked stores below could report them as their own.
    FpClear();
    mapping.X1 = x1;
    mapping.X2 = x2;
    mapping.Y1 = y1;
    mapping.Y2 = y2;
    const Extended w = width;
    const Extended h = height;
    mapping.Kx = StoreDouble(w / (static_cast<Extended>(x2) - x1));
    mapping.Ky = StoreDouble(h / (static_cast<Extended>(y2) - y1));
    mapping.Qx = StoreDouble(-static_cast<Extended>(x1) * mapping.Kx);
    // Rows grow downwards, so y2 lands on row 0: with height 100 and y from -1 to 1, Ky and Qy are
    // both 50, and y = -1 maps to 100.
    mapping.Qy = StoreDouble(static_cast<Extended>(y2) * mapping.Ky);
}


void DrawLine(TCanvas& canvas, TPixelPoint p1, TPixelPoint p2, unsigned char red, unsigned char green,
              unsigned char blue) {
    DrawLineWhere(canvas, p1, p2, red, green, blue, [](std::int32_t, std::int32_t) { return true; });
}
