#pragma once
// Curve rendering: segments of space projected, mapped and rasterised.

#include <array>
#include <cstddef>
#include <cstdint>

#include "view/camera.hpp"
#include "view/canvas.hpp"
#include "view/surface.hpp"

inline constexpr int CurveCapacity = 801;
using TCurve = std::array<TPoint3D, CurveCapacity>;

// Told of every projected segment in plane coordinates, before it is mapped to pixels.
class TSegmentSink {
public:
    virtual ~TSegmentSink() = default;
    virtual void Segment(const TPoint2D& a, const TPoint2D& b) = 0;
    // The curve's last segment has been told; the next one starts a new run.
    virtual void CurveEnd() {}
};

// Everything a curve needs on its way to pixels.
struct TView {
    TCanvas Canvas;
    TWindowMapping Mapping;
    TCamera Camera;
    TSegmentSink* Sink = nullptr;  // not owned
    bool Raster = true;            // false: project and tell the sink only, no mapping, no pixels
    // Pixels per unit of the sizes that a style gives in pixels (line width, arrow heads, letters):
    // a screen's device pixels per logical one where the picture is drawn at device pixels.
    double Scale = 1;
};

void DrawSegment(TView& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red, unsigned char green,
                 unsigned char blue);
void DrawPolyline(TView& view, const TCurve& points, std::uint16_t count, unsigned char red, unsigned char green,
                  unsigned char blue);
// The same for a curve of any length.
void DrawPolyline(TView& view, const TPoint3D* points, int count, unsigned char red, unsigned char green,
                  unsigned char blue);

// A point on its way to pixels: the pixel the raster draws it at, and where it lies before the
// rounding, with its depth.
struct TProjectedPoint {
    TPixelPoint Pixel;
    TDepthVertex At;
    bool Valid = true;  // false for a point that was left out
};

// One point projected and mapped as DrawSegment does it, with its faults (the flags are cleared first).
void ProjectPoint(const TView& view, const TPoint3D& p, TProjectedPoint& out);

// Projects and maps the points of a curve as DrawPolyline does, with the same faults at the same
// point: `done` counts the points written to `out` so far, so that after a FloatingPointError the
// curve's segments up to the fault can still be drawn. A curve of fewer than two points is
// neither projected nor mapped, as DrawPolyline draws nothing of it. The sink is not told.
void ProjectCurve(const TView& view, const TPoint3D* points, int count, TProjectedPoint* out, int& done);

// ProjectCurve's pixels alone, which is all the plain raster draws: the same pixels, `done` and
// faults.
void ProjectCurvePixels(const TView& view, const TPoint3D* points, int count, TPixelPoint* out, int& done);

// DrawLine for each segment of `count` pixels in turn, the i-th at first[i * stride] (stride 1 for
// a curve of its own, the grid's width for a column of a grid): the same pixels and the same
// touched rectangles, with the rectangles kept at hand between the segments.
void DrawPixelCurve(TCanvas& canvas, const TPixelPoint* first, std::ptrdiff_t stride, int count, unsigned char red,
                    unsigned char green, unsigned char blue);
