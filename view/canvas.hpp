#pragma once
// The raster canvas (a 24-bit bitmap and the drawing colour) and the mapping of the drawing
// window onto it.

#include <cstddef>
#include <cstdint>
#include <vector>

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

inline bool InsideBitmap(const TBitmap& bitmap, TPixelPoint p) {
    return p.x >= 0 && p.x < bitmap.Width && p.y >= 0 && p.y < bitmap.Height;
}

// Draws nothing unless both ends lie inside the bitmap.
void DrawLine(TCanvas& canvas, TPixelPoint p1, TPixelPoint p2, unsigned char red, unsigned char green,
              unsigned char blue);
