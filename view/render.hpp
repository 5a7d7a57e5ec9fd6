#pragma once
// Curve rendering: segments of space projected, mapped and rasterised.

#include <array>
#include <cstdint>

#include "view/camera.hpp"
#include "view/canvas.hpp"

inline constexpr int CurveCapacity = 801;
using TCurve = std::array<TPoint3D, CurveCapacity>;

// Everything a curve needs on its way to pixels.
struct TView {
    TCanvas Canvas;
    TWindowMapping Mapping;
    TCamera Camera;
};

void DrawSegment(TView& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red, unsigned char green,
                 unsigned char blue);
void DrawPolyline(TView& view, const TCurve& points, std::uint16_t count, unsigned char red, unsigned char green,
                  unsigned char blue);
