#include "view/render.hpp"

#include <algorithm>

#include "view/camera.hpp"
#include "view/canvas.hpp"

void DrawSegment(TViewState& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red,
                 unsigned char green, unsigned char blue) {
    TPoint3D q1, q2;
    CentralProjection(view, p1, q1);
    CentralProjection(view, p2, q2);
    TPoint2D f1, f2;
    PlaneCoords(view, q1, f1);
    PlaneCoords(view, q2, f2);
    TPixelPoint s1, s2;
    s1.x = ScreenX(view, f1.x);
    s1.y = ScreenY(view, f1.y);
    s2.x = ScreenX(view, f2.x);
    s2.y = ScreenY(view, f2.y);
    DrawLine(view, s1, s2, red, green, blue);
}

void DrawPolyline(TViewState& view, const TCurve& points, std::uint16_t count, unsigned char red,
                  unsigned char green, unsigned char blue) {
    // A count beyond the buffer draws the whole buffer rather than reading past its end.
    const int n = std::min<int>(count, CurveCapacity);
    for (int i = 0; i + 1 < n; ++i) DrawSegment(view, points[i], points[i + 1], red, green, blue);
}
