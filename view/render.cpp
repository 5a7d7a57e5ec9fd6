#include "view/render.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formula/fpenv.hpp"
#include "view/canvas.hpp"
#include "view/projection.hpp"

namespace {

// One segment with the fault flags clear on entry. The ends are projected with one check of the
// flags; after a fault they are projected again checked, which throws where the fault arose.
void Segment(TView& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red, unsigned char green,
             unsigned char blue) {
    const TCamera& camera = view.Camera;
    TPoint3D q1, q2;
    TPoint2D f1, f2;
    ProjectCentrally<false>(camera, p1, q1);
    ProjectCentrally<false>(camera, p2, q2);
    ToPlaneCoords<false>(camera, q1, f1);
    ToPlaneCoords<false>(camera, q2, f2);
    if (FpFaultsAfter(f2)) {
        FpClear();
        ProjectCentrally<true>(camera, p1, q1);
        ProjectCentrally<true>(camera, p2, q2);
        ToPlaneCoords<true>(camera, q1, f1);
        ToPlaneCoords<true>(camera, q2, f2);
    }
    if (view.Sink) view.Sink->Segment(f1, f2);
    if (!view.Raster) return;
    const TWindowMapping& mapping = view.Mapping;
    TPixelPoint s1, s2;
    s1.x = ScreenX(mapping, f1.x);
    s1.y = ScreenY(mapping, f1.y);
    s2.x = ScreenX(mapping, f2.x);
    s2.y = ScreenY(mapping, f2.y);
    DrawLine(view.Canvas, s1, s2, red, green, blue);
}

}  // namespace

void DrawSegment(TView& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red, unsigned char green,
                 unsigned char blue) {
    FpClear();
    Segment(view, p1, p2, red, green, blue);
}

void DrawPolyline(TView& view, const TCurve& points, std::uint16_t count, unsigned char red, unsigned char green,
                  unsigned char blue) {
    // A count beyond the buffer draws the whole buffer rather than reading past its end.
    DrawPolyline(view, points.data(), std::min<int>(count, CurveCapacity), red, green, blue);
}

void DrawPolyline(TView& view, const TPoint3D* points, int n, unsigned char red, unsigned char green,
                  unsigned char blue) {
    // Only a fault raises a flag, and a fault ends the curve, so the flags stay clear from segment to segment.
    FpClear();
    for (int i = 0; i + 1 < n; ++i) Segment(view, points[i], points[i + 1], red, green, blue);
    if (view.Sink) view.Sink->CurveEnd();
}

namespace {

// A point projected and mapped, checked: throws where the fault arises. The flags are clear on entry.
void ProjectToPlane(const TView& view, const TPoint3D& p, TPoint2D& f) {
    const TCamera& camera = view.Camera;
    TPoint3D q;
    ProjectCentrally<false>(camera, p, q);
    ToPlaneCoords<false>(camera, q, f);
    if (FpFaultsAfter(f)) {
        FpClear();
        ProjectCentrally<true>(camera, p, q);
        ToPlaneCoords<true>(camera, q, f);
    }
}

void MapPoint(const TView& view, const TPoint3D& p, const TPoint2D& f, TProjectedPoint& out) {
    const TWindowMapping& m = view.Mapping;
    out.Pixel = {ScreenX(m, f.x), ScreenY(m, f.y)};
    // The unrounded position and the depth only steer faces and smooth lines, so plain doubles do.
    const TCamera& camera = view.Camera;
    const TPoint3D& e = camera.Centre;
    const TPoint3D& n = camera.Normal;
    const double w = (p.x - e.x) * n.x + (p.y - e.y) * n.y + (p.z - e.z) * n.z;
    // Pixel positions within the 32-bit range, as ScreenX and ScreenY have just found them: these
    // stores raise no fault flag.
    out.At = {static_cast<double>(static_cast<Extended>(m.Kx) * f.x + m.Qx),
              static_cast<double>(m.Qy - static_cast<Extended>(m.Ky) * f.y), -1 / w};
}

}  // namespace

void ProjectCurve(const TView& view, const TPoint3D* points, int count, TProjectedPoint* out, int& done) {
    done = 0;
    if (count < 2) return;
    FpClear();
    // The whole curve projected with one look at the fault flags; without a fault, mapping in the
    // points' order meets the first mapping fault where DrawSegment would. The camera's own step
    // is taken once: it gives the same value, and the same fault, at every point.
    thread_local std::vector<TPoint2D> plane;
    plane.resize(static_cast<std::size_t>(count));
    const TCamera& camera = view.Camera;
    const double u = ProjectionScale<false>(camera);
    for (int i = 0; i < count; ++i) {
        TPoint3D q;
        ProjectCentrallyFrom<false>(camera, u, points[i], q);
        ToPlaneCoords<false>(camera, q, plane[static_cast<std::size_t>(i)]);
    }
    if (!FpFaultsAfter(plane[static_cast<std::size_t>(count) - 1])) {
        for (int i = 0; i < count; ++i) {
            MapPoint(view, points[i], plane[static_cast<std::size_t>(i)], out[i]);
            done = i + 1;
        }
        return;
    }
    FpClear();
    // A fault: point by point in DrawSegment's order: both ends of the first segment projected before either is mapped,
    // then one new end a segment.
    TPoint2D f0, f;
    ProjectToPlane(view, points[0], f0);
    ProjectToPlane(view, points[1], f);
    MapPoint(view, points[0], f0, out[0]);
    done = 1;
    MapPoint(view, points[1], f, out[1]);
    done = 2;
    for (int i = 2; i < count; ++i) {
        ProjectToPlane(view, points[i], f);
        MapPoint(view, points[i], f, out[i]);
        done = i + 1;
    }
}

void ProjectCurvePixels(const TView& view, const TPoint3D* points, int count, TPixelPoint* out, int& done) {
    done = 0;
    if (count < 2) return;
    FpClear();
    // Projected and mapped unchecked: where no flag is raised and no pixel leaves the 32-bit range
    // anywhere on the curve, the checked steps give these values and no fault.
    TCamera camera = view.Camera;
    TWindowMapping m = view.Mapping;
    double u = ProjectionScale<false>(camera);
    // A step at a time for the whole curve: a point's own steps wait on each other (a division,
    // and a round trip through memory at every rounding), the points' do not, so the processor
    // overlaps many points' steps.
    thread_local std::vector<double> factors;
    factors.resize(static_cast<std::size_t>(count));
    double* const t = factors.data();
    // The camera's, the mapping's and the scale's doubles are read from memory at each point, as
    // operands of the arithmetic, rather than kept widened to 80 bits ahead of the loops: loading
    // 80 bits again costs many times more.
    for (int i = 0; i < count; ++i) {
        asm("" : "+m"(camera));
        t[i] = ProjectionDepth<false>(camera, points[i]);
    }
    for (int i = 0; i < count; ++i) {
        asm("" : "+m"(u));
        t[i] = ProjectionFactor<false>(u, t[i]);
    }
    thread_local std::vector<TPoint3D> images;
    images.resize(static_cast<std::size_t>(count));
    TPoint3D* const q = images.data();
    for (int i = 0; i < count; ++i) {
        asm("" : "+m"(camera));
        ProjectAlong<false>(camera, t[i], points[i], q[i]);
    }
    bool mapped = true;
    for (int i = 0; i < count; ++i) {
        asm("" : "+m"(camera), "+m"(m));
        TPoint2D f;
        ToPlaneCoords<false>(camera, q[i], f);
        mapped &= TryScreenPoint(m, f, out[i]);
    }
    if (mapped && !FpFaultsAfter(out[count - 1])) {
        done = count;
        return;
    }
    // Otherwise point by point in DrawSegment's order, which throws where it does.
    FpClear();
    const auto map = [&](const TPoint2D& f, int i) {
        out[i] = {ScreenX(view.Mapping, f.x), ScreenY(view.Mapping, f.y)};
        done = i + 1;
    };
    TPoint2D f0, f;
    ProjectToPlane(view, points[0], f0);
    ProjectToPlane(view, points[1], f);
    map(f0, 0);
    map(f, 1);
    for (int i = 2; i < count; ++i) {
        ProjectToPlane(view, points[i], f);
        map(f, i);
    }
}

void ProjectPoint(const TView& view, const TPoint3D& p, TProjectedPoint& out) {
    FpClear();
    TPoint2D f;
    ProjectToPlane(view, p, f);
    MapPoint(view, p, f, out);
}

namespace {

std::int64_t RectArea(const TPixelRect& r) {
    return (std::int64_t{r.Right} - r.Left + 1) * (std::int64_t{r.Bottom} - r.Top + 1);
}

}  // namespace

namespace {

// A segment longer than its two ends, out of the curve's loop, which keeps that loop's few values
// in registers for the short segments that most curves are made of.
[[gnu::noinline]] void WalkSegment(unsigned char* bytes, std::ptrdiff_t rowStride, TPixelPoint p1, TPixelPoint p2,
                                   unsigned char red, unsigned char green, unsigned char blue) {
    WalkLine(p1, p2, bytes, rowStride, [=](std::int32_t, std::int32_t, unsigned char* pixel) {
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
    });
}

// The pixels of a short segment beyond its first end, as WalkLine draws them from (0, 0) to
// (dx, dy), dx and dy within ShortReach: most segments of a dense grid are a few pixels long,
// and looking their pixels up costs less than setting up the loop.
constexpr int ShortReach = 4, ShortSide = 2 * ShortReach + 1;
struct TShortSegment {
    std::int8_t Count = 0;
    std::int8_t Dx[ShortReach] = {}, Dy[ShortReach] = {};
};
using TShortSegments = std::array<TShortSegment, ShortSide * ShortSide>;

const TShortSegments& ShortSegments() {
    static const TShortSegments table = [] {
        TShortSegments t;
        for (int dy = -ShortReach; dy <= ShortReach; ++dy)
            for (int dx = -ShortReach; dx <= ShortReach; ++dx) {
                TShortSegment& s = t[(dy + ShortReach) * ShortSide + dx + ShortReach];
                WalkLine({0, 0}, {dx, dy}, std::ptrdiff_t{0}, 0, [&](std::int32_t x, std::int32_t y, std::ptrdiff_t) {
                    if (x == 0 && y == 0) return;
                    s.Dx[s.Count] = static_cast<std::int8_t>(x);
                    s.Dy[s.Count] = static_cast<std::int8_t>(y);
                    ++s.Count;
                });
            }
        return t;
    }();
    return table;
}

// The segments of a curve of pixels; with `Merge`, their touched rectangles as well. Without it,
// the last touched rectangle covers the whole bitmap, which every drawn segment lies in.
template <bool Merge>
void DrawPixels(TCanvas& canvas, const TPixelPoint* at, std::ptrdiff_t stride, int count, unsigned char red,
                unsigned char green, unsigned char blue) {
    // The bitmap's sizes held here: a store of a byte could otherwise be the bitmap's own fields,
    // which would be read again after every pixel.
    TBitmap& b = canvas.Bitmap;
    unsigned char* const bytes = b.Bytes.data();
    const std::ptrdiff_t rowStride = b.Stride;
    const std::uint32_t width = static_cast<std::uint32_t>(b.Width), height = static_cast<std::uint32_t>(b.Height);
    const auto inside = [width, height](TPixelPoint p) {
        return static_cast<std::uint32_t>(p.x) < width && static_cast<std::uint32_t>(p.y) < height;
    };
    std::vector<TPixelRect>& touched = canvas.Touched;
    // AddTouched's merge with the last rectangle, done here; anything else goes to AddTouched.
    bool have = !touched.empty();
    TPixelRect last = have ? touched.back() : TPixelRect{};
    std::int64_t lastArea = have ? RectArea(last) : 0;
    const unsigned char blueGreen[2] = {blue, green};
    const auto put = [&blueGreen, red](unsigned char* pixel) {
        std::memcpy(pixel, blueGreen, 2);
        pixel[2] = red;
    };
    const TShortSegments& shorts = ShortSegments();
    TPixelPoint p1 = *at;
    bool inside1 = inside(p1);
    unsigned char* pixel1 = inside1 ? bytes + p1.y * rowStride + 3 * static_cast<std::ptrdiff_t>(p1.x) : nullptr;
    // Whether the segment before was drawn, and so p1's pixel already is: one colour for the curve.
    bool joined = false;
    for (int i = 1; i < count; ++i) {
        at += stride;
        const TPixelPoint p2 = *at;
        if (!inside(p2)) {
            inside1 = joined = false;
            p1 = p2;
            continue;
        }
        unsigned char* const pixel2 = bytes + p2.y * rowStride + 3 * static_cast<std::ptrdiff_t>(p2.x);
        if (inside1) {
            if constexpr (Merge) {
                const TPixelRect r{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x),
                                   std::max(p1.y, p2.y)};
                // Inside the last rectangle the merge would leave it as it is: the test costs less
                // than the areas.
                const bool within =
                    have && r.Left >= last.Left && r.Top >= last.Top && r.Right <= last.Right && r.Bottom <= last.Bottom;
                if (!within) {
                    const TPixelRect both{std::min(last.Left, r.Left), std::min(last.Top, r.Top),
                                          std::max(last.Right, r.Right), std::max(last.Bottom, r.Bottom)};
                    const std::int64_t bothArea = RectArea(both);
                    if (have && bothArea <= lastArea + RectArea(r) + 64) {
                        last = both;
                        lastArea = bothArea;
                    } else {
                        if (have) touched.back() = last;
                        AddTouched(touched, r);
                        have = true;
                        last = touched.back();
                        lastArea = RectArea(last);
                    }
                }
            }
            const std::int32_t dx = p2.x - p1.x, dy = p2.y - p1.y;
            if (static_cast<std::uint32_t>(dx + 1) <= 2 && static_cast<std::uint32_t>(dy + 1) <= 2) {
                // To a neighbouring pixel or onto itself: the two ends.
                if (!joined) put(pixel1);
                put(pixel2);
            } else if (static_cast<std::uint32_t>(dx + ShortReach) < ShortSide &&
                       static_cast<std::uint32_t>(dy + ShortReach) < ShortSide) {
                if (!joined) put(pixel1);
                const TShortSegment& rest = shorts[(dy + ShortReach) * ShortSide + dx + ShortReach];
                for (int k = 0; k < rest.Count; ++k) put(pixel1 + rest.Dy[k] * rowStride + 3 * rest.Dx[k]);
            } else {
                WalkSegment(bytes, rowStride, p1, p2, red, green, blue);
            }
            joined = true;
        }
        p1 = p2;
        pixel1 = pixel2;
        inside1 = true;
    }
    if constexpr (Merge)
        if (have) touched.back() = last;
}

}  // namespace

void DrawPixelCurve(TCanvas& canvas, const TPixelPoint* first, std::ptrdiff_t stride, int count, unsigned char red,
                    unsigned char green, unsigned char blue) {
    if (count < 2) return;
    const TBitmap& b = canvas.Bitmap;
    // After the whole picture was cleared, every segment lies in the one rectangle touched.
    const bool whole = !canvas.Touched.empty() && canvas.Touched.back().Left <= 0 && canvas.Touched.back().Top <= 0 &&
                       canvas.Touched.back().Right >= b.Width - 1 && canvas.Touched.back().Bottom >= b.Height - 1;
    if (whole)
        DrawPixels<false>(canvas, first, stride, count, red, green, blue);
    else
        DrawPixels<true>(canvas, first, stride, count, red, green, blue);
}
