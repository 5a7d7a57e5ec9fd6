/*
 * Works out where a picture's decorations go, drawing nothing: the box with its numbers, the axes'
 * tips, the colour bar and the title. Places tied to the surface are given on the projection plane
 * with offsets in pixels, so they can be found before the window is mapped. DecorationLayout runs
 * the same layouts to tell how much room the decorations need, which makes it depend on the sizes
 * and offsets used when they are drawn. Text that cannot be measured is left out, with the reason
 * passed back in a string.
 */
#include "plot/decor.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formula/fpenv.hpp"
#include "view/projection.hpp"

namespace {

constexpr double AxisOvershoot = 1.15;  // an axis reaches this far past the surface's extent

// The point's place on the projection plane, or nothing where the camera cannot project it.
std::optional<TPoint2D> PlanePoint(const TCamera& camera, const TPoint3D& p) {
    try {
        // Clears what earlier arithmetic left behind, so that a fault raised here belongs to this
        // point.
        FpClear();
        TPoint3D q;
        ProjectCentrally<true>(camera, p, q);
        TPoint2D f;
        ToPlaneCoords<true>(camera, q, f);
        // Behind the camera (which looks at the origin) a point projects through it, mirrored.
        const TPoint3D& e = camera.Centre;
        // The test is the dot product of the vector from p to the eye with the eye's own position.
        // For an eye at (0, 0, 10), a point at z = 3 gives 70 and is kept; one at z = 12 gives -20
        // and is dropped.
        if ((e.x - p.x) * e.x + (e.y - p.y) * e.y + (e.z - p.z) * e.z <= 0) return std::nullopt;
        return f;
    } catch (const FloatingPointError&) {
        FpClear();
        return std::nullopt;
    }
}

// The pixel direction of a step on the plane (pixel rows run against the plane's y), unit length.
TPoint2D PixelDirection(const TPoint2D& from, const TPoint2D& to, TPoint2D fallback) {
    const double dx = to.x - from.x, dy = -(to.y - from.y), length = std::hypot(dx, dy);
    // Written as a negation so that NaN takes the fallback along with zero length.
    if (!(length > 0) || !std::isfinite(length)) return fallback;
    return {dx / length, dy / length};
}

// A text whose box starts `gap` pixels from the anchor in direction `dir`.
TDecorText TextBeside(const TPoint2D& at, const TPoint2D& dir, double gap, const std::string& text, int size,
                      const TTextExtent& extent) {
    const double height = extent.Ascent + extent.Descent;
    // Half the text's size is added to the gap, so the near side of the box, not its middle, keeps
    // the distance: to the right with a gap of 5 and a width of 20, the centre is at 15 and the
    // left edge at 5.
    const double cx = dir.x * (gap + extent.Width / 2.0), cy = dir.y * (gap + height / 2.0);
    return {at, cx, cy + (extent.Ascent - extent.Descent) / 2.0, text, size, extent};
}

}  // namespace

// The first finite point sets the range outright, so the fields' initial values never count as
// part of the surface. Largest is the greatest distance from zero, not a width; AxisTip needs it
// because axes start at the origin.
void TSurfaceExtent::Add(const TPoint3D& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        Low[a] = Any ? std::min(Low[a], c[a]) : c[a];
        High[a] = Any ? std::max(High[a], c[a]) : c[a];
        Largest[a] = std::max(Largest[a], std::fabs(c[a]));
    }
    Any = true;
}

// 2.5 percent of the height, but at least 11 scaled pixels to stay readable: 1000 rows give 25,
// 200 rows at scale 1 give 11.
int LetterPixels(int height, double scale) {
    return static_cast<int>(std::max(std::lround(height * 0.025), std::lround(11 * scale)));
}

int TitlePixels(int height, double scale) {
    return static_cast<int>(std::max(std::lround(height * 0.04), std::lround(14 * scale)));
}

// Builds the twelve edges, then for three of them the tick marks, numbers and a letter. An empty
// extent, or one corner that cannot be projected, gives an empty drawing rather than part of a
// box.
TBoxDrawing BoxDrawing(const TCamera& camera, const TSurfaceExtent& extent, int letterSize, std::string& warning) {
    TBoxDrawing drawing;
    if (!extent.Any) return drawing;
    const double* low = extent.Low;
    const double* high = extent.High;
    const auto corner = [&](int i, int j, int k) {
        return TPoint3D{i ? high[0] : low[0], j ? high[1] : low[1], k ? high[2] : low[2]};
    };
    TPoint2D plane[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const std::optional<TPoint2D> f = PlanePoint(camera, corner(i, j, k));
                if (!f) return drawing;  // a box the camera stands in or behind is left out
                plane[i][j][k] = *f;
            }
    const TPoint3D& eye = camera.Centre;
    const double e[3] = {eye.x, eye.y, eye.z};
    // Whether the face of coordinate a at its low (0) or high (1) end is turned to the camera.
    const auto faces = [&](int a, int end) { return end ? e[a] > high[a] : e[a] < low[a]; };
    // An edge along coordinate a, at the ends (b, c) of the other two, in order.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int u = 0; u < 2; ++u)
            for (int v = 0; v < 2; ++v) {
                int from[3], to[3];
                from[a] = 0, to[a] = 1, from[b] = to[b] = u, from[c] = to[c] = v;
                // An edge belongs to the two faces b = u and c = v, and is hidden, so dashed, only
                // if both are turned away. An eye beyond the high end of all three coordinates
                // leaves the three edges at the low corner dashed.
                const bool behind = !faces(b, u) && !faces(c, v);
                drawing.Lines.push_back({plane[from[0]][from[1]][from[2]], plane[to[0]][to[1]][to[2]], 0, 0, 0, 0,
                                         behind});
            }
    }
    // The centre of the box on the plane: numbers go away from it.
    TPoint2D centre{0, 0};
    // The bits of n pick the corner: n = 5 is i = 1, j = 0, k = 1.
    for (int n = 0; n < 8; ++n) {
        centre.x += plane[n >> 2][(n >> 1) & 1][n & 1].x / 8;
        centre.y += plane[n >> 2][(n >> 1) & 1][n & 1].y / 8;
    }
    // The bottom edge of x nearest the camera, that of y, and the vertical edge at the left.
    const int nearY = e[1] < (low[1] + high[1]) / 2 ? 0 : 1, nearX = e[0] < (low[0] + high[0]) / 2 ? 0 : 1;
    int leftI = 0, leftJ = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double mid = (plane[i][j][0].x + plane[i][j][1].x) / 2;
            // Compares the middles of the four vertical edges and keeps the one with the smallest
            // x on the plane; on a tie the earlier one stays.
            if (mid < (plane[leftI][leftJ][0].x + plane[leftI][leftJ][1].x) / 2) leftI = i, leftJ = j;
        }
    struct TEdge {
        int Axis;
        TPoint3D From;
        TPoint2D Dir;
    };
    const auto mid = [](const TPoint2D& p, const TPoint2D& q) { return TPoint2D{(p.x + q.x) / 2, (p.y + q.y) / 2}; };
    // Dir points away from the box's centre in pixels, with straight down as the fallback when the
    // two coincide. The z numbers go to the left in any case.
    const TEdge edges[3] = {
        {0, corner(0, nearY, 0), PixelDirection(centre, mid(plane[0][nearY][0], plane[1][nearY][0]), {0, 1})},
        {1, corner(nearX, 0, 0), PixelDirection(centre, mid(plane[nearX][0][0], plane[nearX][1][0]), {0, 1})},
        {2, corner(leftI, leftJ, 0), {-1, 0}},
    };
    const double tick = std::max(3.0, letterSize / 3.0), gap = std::max(2.0, letterSize / 4.0);
    static constexpr const char* Letters[3] = {"x", "y", "z"};
    for (const TEdge& edge : edges) {
        const TTicks ticks = RoundTicks(low[edge.Axis], high[edge.Axis]);
        double along = 0;  // the numbers' reach in the edge's direction
        std::string reason;
        for (std::size_t n = 0; n < ticks.Values.size(); ++n) {
            TPoint3D p = edge.From;
            (edge.Axis == 0 ? p.x : edge.Axis == 1 ? p.y : p.z) = ticks.Values[n];
            const std::optional<TPoint2D> f = PlanePoint(camera, p);
            if (!f) continue;
            // Both ends share one anchor; the mark gets its length from the pixel offset alone, so
            // it does not change with the zoom.
            drawing.Lines.push_back({*f, *f, 0, 0, edge.Dir.x * tick, edge.Dir.y * tick, false});
            TTextExtent size;
            if (!MeasureText(ticks.Labels[n], letterSize, size, reason)) {
                warning = "the box's numbers are left out: " + reason;
                continue;
            }
            drawing.Texts.push_back(TextBeside(*f, edge.Dir, tick + gap, ticks.Labels[n], letterSize, size));
            // For the z edge, whose direction is level, this is the widest number; for a direction
            // straight down it is the tallest. The letter is then set beyond it.
            along = std::max(along, std::fabs(edge.Dir.x) * size.Width +
                                        std::fabs(edge.Dir.y) * (size.Ascent + size.Descent));
        }
        // The axis letter stands at the middle of the range, past the tick, the longest number and
        // a second gap, so it clears the numbers.
        TPoint3D m = edge.From;
        (edge.Axis == 0 ? m.x : edge.Axis == 1 ? m.y : m.z) = (low[edge.Axis] + high[edge.Axis]) / 2;
        const std::optional<TPoint2D> f = PlanePoint(camera, m);
        TTextExtent size;
        if (f && MeasureText(Letters[edge.Axis], letterSize, size, reason))
            drawing.Texts.push_back(
                TextBeside(*f, edge.Dir, tick + 2 * gap + along, Letters[edge.Axis], letterSize, size));
    }
    return drawing;
}

TColourBarLayout ColourBarLayout(double zLow, double zHigh, int width, int height, int topBand, int letterSize,
                                 std::string& warning) {
    TColourBarLayout bar;
    bar.Size = letterSize;
    // Where no round step gives four numbers (-1.5 to 1.5: 3 or 7), the bar names its ends too.
    bar.Ticks = WithRangeEnds(RoundTicks(zLow, zHigh, 4, 6), zLow, zHigh);
    int widest = 0;
    for (const std::string& label : bar.Ticks.Labels) {
        TTextExtent extent;
        std::string reason;
        if (!MeasureText(label, letterSize, extent, reason)) {
            warning = "the colour bar's numbers are left out: " + reason;
            // Either all numbers are shown or none: one failure discards the extents already
            // gathered.
            bar.Extents.clear();
            break;
        }
        bar.Extents.push_back(extent);
        widest = std::max(widest, static_cast<int>(extent.Width));
    }
    const int gap = letterSize, barWidth = std::max(8, letterSize), tick = std::max(3, letterSize / 3);
    // With letters of 12 and a widest number of 30 the band is 12 + 12 + 4 + 4 + 30 + 6 = 68. In a
    // picture 400 wide the bar covers 344 to 356 and the numbers 364 to 394. DrawColourBar repeats
    // the tick and the letterSize / 3 space, so they must change together.
    bar.Band = gap + barWidth + tick + letterSize / 3 + widest + gap / 2;
    bar.Width = barWidth;
    bar.Left = width - bar.Band + gap;
    bar.Top = topBand + letterSize;
    bar.Bottom = height - letterSize;
    // A bar shorter than two letters, or one with no room at its left, is not drawn.
    bar.Drawn = bar.Bottom - bar.Top >= 2 * letterSize && bar.Left > 0;
    return bar;
}

TTitleLayout TitleLayout(const std::string& title, int width, int height, double scale, std::string& reason) {
    TTitleLayout layout;
    int size = TitlePixels(height, scale);
    TTextExtent extent;
    // A title wider than the picture shrinks, keeping half its size free at each side.
    for (int tries = 0; tries < 8; ++tries) {
        if (!MeasureText(title, size, extent, reason)) return layout;
        const int room = width - size;
        if (extent.Width <= room || size <= 4) break;
        // Scales the size by the room available, then measures again, as text width need not
        // follow size exactly. In a width of 400, a title of size 40 measuring 720 has room for
        // 360 and drops to 20. Size 4 is the floor, accepted even if too wide.
        size = std::max(4, static_cast<int>(std::floor(size * static_cast<double>(room) / extent.Width)));
    }
    layout.Drawn = true;
    layout.Size = size;
    layout.Extent = extent;
    layout.Left = (width - extent.Width) / 2;
    // Half the size is left free above the text and a quarter below. Size 20 with ascent 15 and
    // descent 5 gives a baseline of 25 and a band of 35.
    layout.Baseline = size / 2 + extent.Ascent;
    layout.Band = layout.Baseline + extent.Descent + size / 4;
    return layout;
}

TPoint3D AxisTip(const TSurfaceExtent& extent, int axis) {
    const double largest = std::max({extent.Largest[0], extent.Largest[1], extent.Largest[2]});
    // An axis along which the surface is all zero borrows the largest reach of the others: with 2,
    // 3 and 0 the z axis is 1.15 * 3 = 3.45 long. With no points at all it is 1.15. The tip lies
    // on the positive side even for a surface on the negative one.
    const double length = AxisOvershoot * (extent.Largest[axis] > 0 ? extent.Largest[axis] : largest > 0 ? largest : 1);
    TPoint3D tip{0, 0, 0};
    (axis == 0 ? tip.x : axis == 1 ? tip.y : tip.z) = length;
    return tip;
}

// Adds up the room the decorations take: bands for the title and the colour bar, and for
// everything tied to the surface a point on the plane with its reach in pixels. The title comes
// first because its band moves the bar's top.
TDecorationLayout DecorationLayout(const TCamera& camera, const TPictureStyle& style, const TSurfaceExtent& extent,
                                   int width, int height) {
    TDecorationLayout layout;
    const int letters = LetterPixels(height);
    std::string reason;
    if (!style.Title.empty()) layout.TopBand = TitleLayout(style.Title, width, height, 1, reason).Band;
    if (style.ColorBar && style.Shade && extent.Any) {
        const TColourBarLayout bar = ColourBarLayout(extent.Low[2], extent.High[2], width, height, layout.TopBand,
                                                     letters, reason);
        if (bar.Drawn) layout.RightBand = bar.Band;
    }
    if (style.Axes) {
        static constexpr const char* Letters[3] = {"x", "y", "z"};
        const std::optional<TPoint2D> origin = PlanePoint(camera, {0, 0, 0});
        if (origin) layout.Reaches.push_back({*origin});
        for (int a = 0; a < 3; ++a) {
            const std::optional<TPoint2D> tip = PlanePoint(camera, AxisTip(extent, a));
            if (!tip) continue;
            // The arrow's length is reserved on every side, since its barbs can point any way
            // depending on the camera.
            TReach reach{*tip, AxisArrowPixels, AxisArrowPixels, AxisArrowPixels, AxisArrowPixels};
            TTextExtent size;
            if (origin && MeasureText(Letters[a], letters, size, reason)) {
                const TPoint2D u = PixelDirection(*origin, *tip, {0, 0});
                // The same 0.9 letter sizes beyond the tip that DrawAxes uses; if one changes and
                // the other does not, the letters no longer fit the room kept for them.
                const double cx = u.x * letters * 0.9, cy = u.y * letters * 0.9;
                const double w = size.Width / 2.0, h = (size.Ascent + size.Descent) / 2.0;
                reach.Left = std::max(reach.Left, w - cx);
                reach.Right = std::max(reach.Right, w + cx);
                reach.Up = std::max(reach.Up, h - cy);
                reach.Down = std::max(reach.Down, h + cy);
            }
            layout.Reaches.push_back(reach);
        }
    }
    if (style.Box) {
        const TBoxDrawing box = BoxDrawing(camera, extent, letters, reason);
        for (const TDecorLine& line : box.Lines) {
            // Splits a signed offset into the four one-sided reaches: a tick of -7 across needs 7
            // pixels at the left and none at the right.
            layout.Reaches.push_back({line.From, -std::min(line.FromDx, 0.0), std::max(line.FromDx, 0.0),
                                      -std::min(line.FromDy, 0.0), std::max(line.FromDy, 0.0)});
            layout.Reaches.push_back({line.To, -std::min(line.ToDx, 0.0), std::max(line.ToDx, 0.0),
                                      -std::min(line.ToDy, 0.0), std::max(line.ToDy, 0.0)});
        }
        // Dx moves the text's middle and Dy its baseline, so a reach can be negative when the text
        // lies wholly to one side: a width of 20 with Dx = 15 gives -5 to the left and 25 to the
        // right.
        for (const TDecorText& text : box.Texts)
            layout.Reaches.push_back({text.At, text.Extent.Width / 2.0 - text.Dx, text.Extent.Width / 2.0 + text.Dx,
                                      text.Extent.Ascent - text.Dy, text.Extent.Descent + text.Dy});
    }
    return layout;
}
