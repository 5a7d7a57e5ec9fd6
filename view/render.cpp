#include "view/render.hpp"

#include <algorithm>

#include "formula/fpenv.hpp"
#include "view/canvas.hpp"
#include "view/projection.hpp"

namespace {

// One segment with the fault flags clear on entry. The ends are projected with one check of the
// flags; after a fault they are projected again checked, which throws where the fault arose.
void Segment(TViewState& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red, unsigned char green,
             unsigned char blue) {
    TPoint3D q1, q2;
    TPoint2D f1, f2;
    ProjectCentrally<false>(view, p1, q1);
    ProjectCentrally<false>(view, p2, q2);
    ToPlaneCoords<false>(view, q1, f1);
    ToPlaneCoords<false>(view, q2, f2);
    if (FpFaultsAfter(f2)) {
        FpClear();
        ProjectCentrally<true>(view, p1, q1);
        ProjectCentrally<true>(view, p2, q2);
        ToPlaneCoords<true>(view, q1, f1);
        ToPlaneCoords<true>(view, q2, f2);
    }
    TPixelPoint s1, s2;
    s1.x = ScreenX(view, f1.x);
    s1.y = ScreenY(view, f1.y);
    s2.x = ScreenX(view, f2.x);
    s2.y = ScreenY(view, f2.y);
    DrawLine(view, s1, s2, red, green, blue);
}

}  // namespace

void DrawSegment(TViewState& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red,
                 unsigned char green, unsigned char blue) {
    FpClear();
    Segment(view, p1, p2, red, green, blue);
}

void DrawPolyline(TViewState& view, const TCurve& points, std::uint16_t count, unsigned char red,
                  unsigned char green, unsigned char blue) {
    // A count beyond the buffer draws the whole buffer rather than reading past its end.
    const int n = std::min<int>(count, CurveCapacity);
    // Only a fault raises a flag, and a fault ends the curve, so the flags stay clear from segment to segment.
    FpClear();
    for (int i = 0; i + 1 < n; ++i) Segment(view, points[i], points[i + 1], red, green, blue);
}
