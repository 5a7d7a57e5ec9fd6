/*
 * Renders small scenes through the composer or whole plots and checks the bitmaps against answers
 * worked out another way: plain rasters of chosen segments, projected polygons, rays cast at the
 * surface's triangles, or a second plot that should match. The helpers build a view and a
 * camera-aligned frame, so that sheets can be placed at a known depth, and turn points or segments
 * into pixels. Pixel sets compare what was painted, with red as the line colour and white as the
 * background. The later tests hold styled plots against plain ones and check which grid lines a
 * mesh keeps.
 */
#include "plot/compose.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"

namespace {

// The 3:2 shape matches both the window set in MakeView (12 by 8 units) and the one in Sphere, so
// a unit is about 50 pixels in either direction and the picture's middle is (300, 200), which the
// sphere test relies on.
constexpr int W = 600, H = 400;

// A view with the window -6..6 across in the picture's proportions and the camera of the angles.
TView MakeView(double alpha, double beta, double distance) {
    // Tests that feed the composer directly need the canvas, mapping and camera set here. Those
    // that go through RunPlot set just the canvas size and leave the rest to the panel texts.
    // White is painted first because blank pixels are recognised by that colour.
    TView view;
    SetImageSize(view.Canvas, W, H);
    FillImage(view.Canvas, 255, 255, 255);
    SetWindow(view.Mapping, W, H, -6, 6, -4, 4);
    SetPerspective(view.Camera, alpha, beta, distance);
    return view;
}

// Returns a + k b, so k = -1 gives the vector from b to a, and an empty a gives b scaled by k.
TPoint3D Add(const TPoint3D& a, const TPoint3D& b, double k) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
double Dot(const TPoint3D& a, const TPoint3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The camera's frame: n towards the camera, u to the right, v up (the plane matrix's columns).
struct Frame {
    TPoint3D n, u, v;
    // PlaneMatrix is read as three rows of two: entries 0, 2, 4 form the column u, and entries 1,
    // 3, 5 the column v.
    explicit Frame(const TCamera& c)
        : n(c.Normal), u{c.PlaneMatrix[0], c.PlaneMatrix[2], c.PlaneMatrix[4]}, v{c.PlaneMatrix[1], c.PlaneMatrix[3], c.PlaneMatrix[5]} {}
    // Starts at the origin and goes depth along n, a along u and b along v. At(2, -1, -2) is 2n -
    // u - 2v, so a larger depth is nearer the camera.
    TPoint3D At(double depth, double a, double b) const { return Add(Add(Add({}, n, depth), u, a), v, b); }
};

// The pixels of a plain raster of the segments, on a canvas of their own.
PixelSet PlainPixels(const TView& like, const std::vector<std::array<TPoint3D, 2>>& segments) {
    // The mapping and camera of the picture under test are kept, so a pixel here and the same
    // pixel there show the same place. Nothing is hidden in this raster: it is the full set of
    // pixels the segments could take.
    TView view = like;
    FillImage(view.Canvas, 255, 255, 255);
    for (const auto& s : segments) DrawSegment(view, s[0], s[1], 255, 0, 0);
    return PaintedPixels(view.Canvas.Bitmap, 255, 0, 0);
}

// Where the raster puts a point before rounding.
TPoint2D PixelOf(const TView& view, const TPoint3D& p) {
    // The point is handed over as a curve of two equal samples and the first result is taken. The
    // fraction is kept, so that callers can measure distances finer than a pixel. The point must
    // be one the camera can project, since done is not consulted.
    TProjectedPoint out[2];
    int done = 0;
    const TPoint3D both[2] = {p, p};
    ProjectCurve(view, both, 2, out, done);
    return {out[0].At.X, out[0].At.Y};
}

// Distance in pixels from a convex polygon's nearest edge line: positive inside, negative
// outside (either winding).
double Inside(const std::vector<TPoint2D>& polygon, double x, double y) {
    // Twice the signed area of the polygon. Its sign tells the winding, and multiplying by that
    // sign below makes the inner side positive for either order of corners.
    double area = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const TPoint2D &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    double nearest = 1e300;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const TPoint2D &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        // The cross product over the edge's length is the signed distance to that edge's line, and
        // the smallest one wins. For the square (0,0), (10,0), (10,10), (0,10) the point (3,5)
        // gives 5, 7, 5 and 3, so 3. The point (13,14) gives -4, the distance to a line and not to
        // the corner. Neighbouring corners must differ, or the length is zero.
        nearest = std::min(nearest, (area > 0 ? 1 : -1) * (ex * (y - a.y) - ey * (x - a.x)) / std::hypot(ex, ey));
    }
    return nearest;
}

// A grid of curves at constant a, b running, with the segments of both families.
struct Sheet {
    std::vector<std::vector<TPoint3D>> Curves;  // constant a
    std::vector<std::vector<TPoint3D>> Cross;   // constant b
    // Neighbouring samples of both families joined in pairs, ready for the plain raster.
    std::vector<std::array<TPoint3D, 2>> Segments;
};

// Lays an n by n grid on a plane square to the view direction. Each family has n + 1 curves of n +
// 1 samples, both limits included, so n = 10 gives 11 curves a family and 220 segments.
Sheet MakeSheet(const Frame& f, double depth, double a0, double a1, double b0, double b1, int n) {
    Sheet sheet;
    for (int i = 0; i <= n; ++i) {
        sheet.Curves.emplace_back();
        sheet.Cross.emplace_back();
        for (int j = 0; j <= n; ++j) {
            // The two indices swap roles: i fixes a for Curves and b for Cross, while j runs along
            // the curve. Both families therefore meet in the same grid points.
            sheet.Curves.back().push_back(f.At(depth, a0 + (a1 - a0) * i / n, b0 + (b1 - b0) * j / n));
            sheet.Cross.back().push_back(f.At(depth, a0 + (a1 - a0) * j / n, b0 + (b1 - b0) * i / n));
        }
    }
    for (const auto* family : {&sheet.Curves, &sheet.Cross})
        for (const auto& c : *family)
            for (std::size_t k = 0; k + 1 < c.size(); ++k) sheet.Segments.push_back({c[k], c[k + 1]});
    return sheet;
}

// The front sheet covers a part of the back one, so the same back lines have a stretch that must
// vanish and a stretch that must stay. Both are checked, since a composer that hides too much is
// as wrong as one that hides too little.
TEST(HiddenLines, APlaneInFrontHidesTheLinesBehindItAndNoMore) {
    TView view = MakeView(40, 30, 25);
    const Frame f(view.Camera);
    const Sheet back = MakeSheet(f, -2, -5, 5, -3.5, 3.5, 10);
    const Sheet front = MakeSheet(f, 2, -1, 4, -2, 2, 5);
    TPictureStyle style;
    style.Hidden = true;
    TPictureComposer composer(view, style);
    // The first family goes in whole, sheet by sheet, before EndFirstFamily, and the cross curves
    // follow. Faces come from neighbouring curves of the first family, which is why the two sheets
    // need separating. The bitmap is read after Finish.
    for (const auto& c : back.Curves) composer.Curve(c.data(), static_cast<int>(c.size()));
    const TPoint3D gap{};
    composer.Curve(&gap, 1);  // one sample: no faces join the two sheets
    for (const auto& c : front.Curves) composer.Curve(c.data(), static_cast<int>(c.size()));
    composer.EndFirstFamily();
    for (const auto* sheet : {&back, &front})
        for (const auto& c : sheet->Cross) composer.Curve(c.data(), static_cast<int>(c.size()));
    composer.Finish();
    const PixelSet drawn = PaintedPixels(view.Canvas.Bitmap, 255, 0, 0);

    // The corners go round the front sheet in order, which Inside needs to see a convex polygon.
    const std::vector<TPoint2D> cover = {PixelOf(view, f.At(2, -1, -2)), PixelOf(view, f.At(2, 4, -2)),
                                         PixelOf(view, f.At(2, 4, 2)), PixelOf(view, f.At(2, -1, 2))};
    const PixelSet frontLines = PlainPixels(view, front.Segments);
    int hidden = 0, shown = 0;
    for (const auto& [x, y] : PlainPixels(view, back.Segments)) {
        // A band of 1.5 pixels on each side of the cover's edge is left undecided, because
        // rounding can put a pixel on either side there. Inside the cover, pixels that a front
        // line also paints are skipped: they are rightly red though the back line is hidden.
        const double inside = Inside(cover, x, y);
        if (inside > 1.5 && !frontLines.count({x, y})) {
            EXPECT_FALSE(drawn.count({x, y})) << "behind the front plane: " << x << "," << y;
            ++hidden;
        } else if (inside < -1.5) {
            EXPECT_TRUE(drawn.count({x, y})) << "beside the front plane: " << x << "," << y;
            ++shown;
        }
    }
    for (const auto& p : frontLines) EXPECT_TRUE(drawn.count(p)) << "front line " << p.first << "," << p.second;
    // Without these counts the test would also pass if the sheets did not overlap or the back
    // lines fell outside the picture.
    EXPECT_GT(hidden, 300);
    EXPECT_GT(shown, 1000);
}

// A sphere of radius 3 about the origin, with r as longitude and s as latitude from pole to pole.
// The tests below use the radius as the numbers 3 and 9, so a change here must reach them too.
TPanelTexts Sphere() {
    TPanelTexts t;
    t.EditRovX = "3*cos(r)*cos(s)";
    t.EditRovY = "3*sin(r)*cos(s)";
    t.EditRovZ = "3*sin(s)";
    t.EditR1 = "0";
    t.EditR2 = "6.5";  // the last curves pass 2 pi: the faces close the surface
    t.EditS1 = "-1.5708";
    t.EditS2 = "1.5708";
    t.EditX1 = "-6";
    t.EditX2 = "6";
    t.EditY1 = "-4";
    t.EditY2 = "4";
    return t;
}

TEST(HiddenLines, ASphereShowsItsNearSideOnly) {
    TPlotState hidden, plain;
    for (TPlotState* p : {&hidden, &plain}) SetImageSize(p->View.Canvas, W, H);
    hidden.Style.Hidden = true;
    ASSERT_EQ(RunPlot(hidden, Sphere()), TPlotEnd::Finished);
    ASSERT_EQ(RunPlot(plain, Sphere()), TPlotEnd::Finished);
    const PixelSet drawn = PaintedPixels(hidden.View.Canvas.Bitmap, 255, 0, 0);
    EXPECT_LT(drawn.size(), PaintedPixels(plain.View.Canvas.Bitmap, 255, 0, 0).size());

    // A point of the sphere of radius R is seen from the centre E exactly where P . E > R^2.
    const TPoint3D eye = plain.View.Camera.Centre;
    // Two sets bracket the answer: segments in seen must be drawn in full, and pixels well within
    // the outline may come from those in partly alone. Segments close to the horizon are in partly
    // but not in seen, so they may go either way.
    std::vector<std::array<TPoint3D, 2>> seen, partly;
    const TPlotRecord& record = plain.Record;
    std::size_t first = 0;
    for (const std::uint16_t count : record.Counts) {
        // Points holds the curves end to end and Counts their lengths. Stopping one short of first
        // + count keeps the last sample of a curve from being joined to the first of the next.
        for (std::size_t k = first; k + 1 < first + count; ++k) {
            // Divided by R^2 = 9, the horizon lies at 1. With the eye 15 away, the point facing it
            // gives 3 * 15 / 9 = 5 and the opposite one -5. The limits 1.15 and 0.85 leave a
            // margin around 1.
            const double a = Dot(record.Points[k], eye) / 9, b = Dot(record.Points[k + 1], eye) / 9;
            if (a > 1.15 && b > 1.15) seen.push_back({record.Points[k], record.Points[k + 1]});
            if (a > 0.85 || b > 0.85) partly.push_back({record.Points[k], record.Points[k + 1]});
        }
        first += count;
    }
    const PixelSet seenPixels = PlainPixels(plain.View, seen), partlyPixels = PlainPixels(plain.View, partly);
    for (const auto& p : seenPixels) EXPECT_TRUE(drawn.count(p)) << "near side " << p.first << "," << p.second;
    // The outline is the circle of radius R d / sqrt(d^2 - R^2) about the plane's origin; within a
    // pixel or two of it the far side's lines may show.
    const double outline = 3 * 15 / std::sqrt(15.0 * 15 - 9) * plain.View.Mapping.Kx;
    // The formula gives 45 / sqrt(216), about 3.06 units or 153 pixels, measured from the
    // picture's middle. Pixels nearer than 2.5 to that circle are left out.
    for (const auto& p : drawn)
        if (std::hypot(p.first - 300, p.second - 200) < outline - 2.5) {
            EXPECT_TRUE(partlyPixels.count(p)) << "far side " << p.first << "," << p.second;
        }
}

// Whether the segment from the eye to p meets a triangle before 0.98 of the way.
bool Occluded(const TPoint3D& eye, const TPoint3D& p, const std::vector<std::array<TPoint3D, 3>>& triangles,
              double until) {
    // The direction is not normalised, so t0 below is a share of the way: 0 at the eye and 1 at p.
    // The parameter until sets how close to p a hit still counts. For a point 10 units off, 0.995
    // ignores the last 0.05 and 0.9 the last whole unit.
    const TPoint3D d = Add(p, eye, -1);
    for (const auto& t : triangles) {
        const TPoint3D e1 = Add(t[1], t[0], -1), e2 = Add(t[2], t[0], -1);
        const TPoint3D h{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
        const double det = Dot(e1, h);
        // The sight line runs parallel to the triangle, or the triangle has shrunk to a line or a
        // point; neither gives a usable crossing, and the divisions below would blow up.
        if (std::fabs(det) < 1e-12) continue;
        const TPoint3D s = Add(eye, t[0], -1);
        // Here u and v are the crossing's coordinates along the edges e1 and e2. It lies in the
        // triangle when both are at least 0 and their sum is at most 1.
        const double u = Dot(s, h) / det;
        if (u < 0 || u > 1) continue;
        const TPoint3D q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        const double v = Dot(d, q) / det;
        if (v < 0 || u + v > 1) continue;
        const double t0 = Dot(e2, q) / det;
        // Hits at or behind the eye do not count. A limit below 1 also keeps the triangles that
        // share the corner p from hiding their own point.
        if (t0 > 1e-9 && t0 < until) return true;
    }
    return false;
}

// The plain plot supplies the sampled points and the hidden one the pixels. Visibility is then
// decided a second time in space, by rays, with no use of the composer's own depth handling.
TEST(HiddenLines, TheKleinBottleAgreesWithRaysCastFromTheCamera) {
    const TExample* klein = FindExample("klein");
    ASSERT_NE(klein, nullptr);
    TPlotState hidden, plain;
    for (TPlotState* p : {&hidden, &plain}) SetImageSize(p->View.Canvas, W, H);
    hidden.Style.Hidden = true;
    ASSERT_EQ(RunPlot(hidden, klein->Texts), TPlotEnd::Finished);
    ASSERT_EQ(RunPlot(plain, klein->Texts), TPlotEnd::Finished);
    const PixelSet drawn = PaintedPixels(hidden.View.Canvas.Bitmap, 255, 0, 0);

    // The surface's triangles, as the grid of the first family makes them.
    const TPlotRecord& record = plain.Record;
    std::vector<std::size_t> starts;
    std::size_t first = 0;
    for (std::size_t c = 0; c < record.FirstFamilyCurves; ++c) {
        starts.push_back(first);
        first += record.Counts[c];
    }
    std::vector<std::array<TPoint3D, 3>> triangles;
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
        // Neighbouring curves may hold different numbers of samples, so faces reach as far as the
        // shorter one.
        const int m = std::min(record.Counts[c], record.Counts[c + 1]);
        for (int j = 0; j + 1 < m; ++j) {
            const TPoint3D &p00 = record.Points[starts[c] + j], &p01 = record.Points[starts[c] + j + 1],
                           &p10 = record.Points[starts[c + 1] + j], &p11 = record.Points[starts[c + 1] + j + 1];
            // Each grid cell is split along the diagonal from p00 to p11, because a ray can be
            // tested exactly against a triangle while four corners need not lie in one plane.
            triangles.push_back({p00, p10, p11});
            triangles.push_back({p00, p11, p01});
        }
    }
    const TPoint3D eye = plain.View.Camera.Centre;
    // Each grid point's pixel: present where nothing lies clearly in front of it, absent where a
    // face lies well in front, unless a line that is seen passes the same pixel.
    int agree = 0, total = 0;
    std::vector<std::array<TPoint3D, 2>> seenSegments;
    for (std::size_t c = 0; c < starts.size(); ++c)
        for (std::size_t k = starts[c]; k + 1 < starts[c] + record.Counts[c]; ++k)
            if (!Occluded(eye, record.Points[k], triangles, 0.995) && !Occluded(eye, record.Points[k + 1], triangles, 0.995))
                seenSegments.push_back({record.Points[k], record.Points[k + 1]});
    const PixelSet seenPixels = PlainPixels(plain.View, seenSegments);
    // Here first is the number of samples in the first family, so the loop tests every other one
    // of them and none of the second family.
    for (std::size_t i = 0; i < first; i += 2) {
        const TPoint3D& p = record.Points[i];
        const TPoint2D at = PixelOf(plain.View, p);
        const std::pair<int, int> pixel{static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))};
        // Points fall into three groups. With a face within 0.9 of the way the pixel should be
        // blank; with none before 0.995 it should be red; those between are too close to a face to
        // judge and are not counted. Blocked points on a pixel that a visible line also crosses
        // are dropped, as red there proves nothing.
        if (Occluded(eye, p, triangles, 0.9)) {
            if (seenPixels.count(pixel)) continue;
            ++total;
            agree += drawn.count(pixel) == 0;
        } else if (!Occluded(eye, p, triangles, 0.995)) {
            ++total;
            agree += drawn.count(pixel) == 1;
        }
    }
    EXPECT_GT(total, 500);
    // Silhouettes and pixels shared by crossing lines allow a few disagreements.
    EXPECT_GE(agree, total * 97 / 100) << agree << " of " << total;
}

TEST(ShadedSurface, FacesTakeTheColourMapAndTheLightAndFillTheirProjection) {
    TView view = MakeView(40, 30, 25);
    const Frame f(view.Camera);
    // A sheet tilted away from the camera, z rising across it.
    std::vector<std::vector<TPoint3D>> curves;
    // The tilt adds half a unit of n to each unit of u, so the sheet's normal makes a cosine of
    // about 0.89 with the view direction. A sheet facing the camera would give 1 and would not
    // show whether the light is applied.
    const TPoint3D tilt = Add(f.u, f.n, 0.5);
    for (int i = 0; i <= 4; ++i) {
        curves.emplace_back();
        for (int j = 0; j <= 4; ++j) curves.back().push_back(Add(Add({}, tilt, -2 + i), f.v, -2 + j));
    }
    TPictureStyle style;
    style.Shade = true;
    style.Lines = false;
    TPictureComposer composer(view, style);
    for (const auto& c : curves) composer.Curve(c.data(), 5);
    composer.Finish();

    const std::vector<TPoint2D> outline = {PixelOf(view, curves[0][0]), PixelOf(view, curves[4][0]),
                                           PixelOf(view, curves[4][4]), PixelOf(view, curves[0][4])};
    // The colour map runs over the height range of the whole surface, so the expected colour needs
    // the lowest and highest z of all samples and not those of one face.
    double zLow = 1e300, zHigh = -1e300;
    for (const auto& c : curves)
        for (const TPoint3D& p : c) zLow = std::min(zLow, p.z), zHigh = std::max(zHigh, p.z);
    int filled = 0, expectedInside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // A pixel takes three bytes in the order blue, green, red, which is why red is
            // compared with px[2] further down.
            const unsigned char* px = view.Canvas.Bitmap.Row(y) + 3 * x;
            const bool painted = !(px[0] == 255 && px[1] == 255 && px[2] == 255);
            const double inside = Inside(outline, x, y);
            filled += painted;
            expectedInside += inside > 0;
            // Pixels within 0.01 of the outline could fall on either side through rounding and are
            // judged by the total count alone. Elsewhere the fill must match exactly, so a gap
            // between two faces or a spill over the edge fails.
            if (std::fabs(inside) > 0.01) {
                EXPECT_EQ(painted, inside > 0) << x << "," << y;
            }
        }
    EXPECT_NEAR(filled, expectedInside, 2);

    // The middle of face (1, 2): its colour from the map at its mean height, lit by the cosine
    // between its normal and the direction to the camera.
    const TPoint3D &p00 = curves[1][2], &p11 = curves[2][3], &p01 = curves[1][3], &p10 = curves[2][2];
    const TPoint3D middle{(p00.x + p01.x + p10.x + p11.x) / 4, (p00.y + p01.y + p10.y + p11.y) / 4,
                          (p00.z + p01.z + p10.z + p11.z) / 4};
    const TPoint3D du = Add(p10, p00, -1), dv = Add(p01, p00, -1);
    const TPoint3D normal{du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x};
    const TPoint3D toEye = Add(view.Camera.Centre, middle, -1);
    const double cosine = Dot(normal, toEye) / std::sqrt(Dot(normal, normal) * Dot(toEye, toEye));
    // Makes sure that the normal built from du and dv points to the camera's side; the light below
    // uses the cosine without taking its absolute value.
    ASSERT_GT(cosine, 0.2);
    const TRgb base = MapColour(TColormap::Viridis, (middle.z - zLow) / (zHigh - zLow));
    // The light runs from 0.3 for a face seen edge-on to 1 for one seen head-on; a cosine of 0.89
    // gives about 0.92. The tolerance of 1.01 allows for the step to whole bytes.
    const double light = 0.3 + 0.7 * cosine;
    const TPoint2D at = PixelOf(view, middle);
    const unsigned char* px = view.Canvas.Bitmap.Row(static_cast<int>(std::lround(at.y))) + 3 * std::lround(at.x);
    EXPECT_NEAR(px[2], base.R * light, 1.01);
    EXPECT_NEAR(px[1], base.G * light, 1.01);
    EXPECT_NEAR(px[0], base.B * light, 1.01);
}

TEST(StyledPlot, AMessageOrAFaultEndsAsInThePlainPlotWithTheSameCurves) {
    struct Case {
        const char* name;
        const char *x, *d;
        bool fault;
    };
    // The first term is multiplied by 0, so it leaves the shape alone until it fails. The square
    // root loses its real value once r passes 0.45, and exp(200 r) leaves the range of a double
    // once r passes about 3.55.
    for (const Case c : {Case{"a message in the fifth curve", "sqrt(0.45-r)*0+sin(r)*(4+2*cos(s))", "15", false},
                         Case{"a fault in the 29th curve", "exp(r*200)*0+sin(r)*(4+2*cos(s))", "15", true}}) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditRovX = c.x;
        texts.EditD = c.d;
        std::vector<std::string> messages[2];
        std::vector<std::uint16_t> counts[2];
        for (int styled = 0; styled < 2; ++styled) {
            // The plot lives outside the try block, so its record and picture can still be read
            // after an exception has ended RunPlot.
            TPlotState plot;
            SetImageSize(plot.View.Canvas, W, H);
            plot.Style.Hidden = plot.Style.Shade = styled == 1;
            TPlotHooks hooks;
            hooks.ShowError = [&](TMessage shown) { messages[styled].push_back(MessageText(shown)); };
            try {
                RunPlot(plot, texts, hooks);
                // Reached when RunPlot returns normally, which is right for a message but not for
                // a fault; the handler checks the opposite.
                EXPECT_FALSE(c.fault);
            } catch (const FloatingPointError& e) {
                EXPECT_TRUE(c.fault);
                messages[styled].push_back(e.what());
            }
            counts[styled] = plot.Record.Counts;
            if (styled) {
                // The faces and lines gathered before the stop must still reach the bitmap, even
                // when the plot ended in an exception.
                EXPECT_GT(NonWhitePixels(plot.View.Canvas.Bitmap), 100);
            }
        }
        EXPECT_EQ(messages[0], messages[1]);
        // The styled grid is closed: a curve whose sums stop short of s2 holds s2 as well.
        ASSERT_EQ(counts[0].size(), counts[1].size());
        for (std::size_t i = 0; i < counts[0].size(); ++i) EXPECT_EQ(counts[1][i], counts[0][i] + 1) << i;
        EXPECT_EQ(messages[0].size(), 1u);
    }
}

}  // namespace

namespace {

// A face's colour does not depend on which way the parameters run: the torus and its twin with r
// running backwards (r replaced by r1 + r2 - r) give the same picture inside the surface.
TEST(StyledPlot, ColoursDoNotDependOnTheParametrisationsOrientation) {
    TPanelTexts torus;
    torus.EditS1 = "0";
    const auto reversed = [](std::string formula) {
        // Turns "sin(r)" into "sin(6.29-r)". The step of 8 is the length of the inserted text, so
        // the search resumes behind it. The assertion further down guards against formulas in
        // which nothing was replaced, since the test would then compare a plot with itself.
        for (std::size_t at = 0; (at = formula.find("(r)", at)) != std::string::npos; at += 8)
            formula.replace(at, 3, "(6.29-r)");
        return formula;
    };
    TPanelTexts twin = torus;
    twin.EditRovX = reversed(torus.EditRovX);
    twin.EditRovY = reversed(torus.EditRovY);
    ASSERT_NE(twin.EditRovX, torus.EditRovX);
    TPlotState plots[2];
    for (int k = 0; k < 2; ++k) {
        SetImageSize(plots[k].View.Canvas, W, H);
        plots[k].Style.Shade = plots[k].Style.Hidden = true;
        plots[k].Style.Lines = false;
        ASSERT_EQ(RunPlot(plots[k], k == 0 ? torus : twin), TPlotEnd::Finished);
    }
    const TBitmap &a = plots[0].View.Canvas.Bitmap, &b = plots[1].View.Canvas.Bitmap;
    const auto background = [](const TBitmap& bitmap, int x, int y) {
        const unsigned char* px = bitmap.Row(y) + 3 * x;
        return px[0] == 255 && px[1] == 255 && px[2] == 255;
    };
    // Two pixels away from every silhouette: the pixel's neighbourhood is surface in both pictures.
    long long difference = 0, compared = 0;
    // The margin of 2 keeps the neighbourhood of each pixel within the bitmap.
    for (int y = 2; y + 2 < H; ++y)
        for (int x = 2; x + 2 < W; ++x) {
            bool inside = true;
            for (int dy = -2; dy <= 2 && inside; ++dy)
                for (int dx = -2; dx <= 2 && inside; ++dx)
                    inside = !background(a, x + dx, y + dy) && !background(b, x + dx, y + dy);
            if (!inside) continue;
            for (int c = 0; c < 3; ++c) difference += std::abs(a.Row(y)[3 * x + c] - b.Row(y)[3 * x + c]);
            compared += 3;
        }
    ASSERT_GT(compared, 3 * 20000);
    // The mean difference per colour channel, out of 255. An average is used because the two grids
    // sample the surface at slightly different places, while a normal taken from the wrong side
    // would change whole areas.
    EXPECT_LE(static_cast<double>(difference) / compared, 3.0);
}

}  // namespace

namespace {

TEST(Mesh, TheStrideTakesEveryKthCurveOfTheDensity) {
    struct Case {
        const char* name;
        int steps, mesh;
        bool shade;
        int stride;
    };
    // The stride is the density over the mesh, rounded up: 120 over the limit of 50 is 2.4, so 3,
    // which leaves 40 intervals. Rounding down would give 60 and break the limit. A mesh of 0
    // stands for none given.
    for (const Case c : {Case{"no mesh: every curve", 200, 0, false, 1}, Case{"over faces: at most 50", 200, 0, true, 4},
                         Case{"over faces at 50: every curve", 50, 0, true, 1},
                         Case{"over faces at 120: rounded up", 120, 0, true, 3}, Case{"as given", 12, 4, false, 3},
                         Case{"as given, rounded up", 10, 3, true, 4}, Case{"finer than the density", 10, 40, false, 1}}) {
        SCOPED_TRACE(c.name);
        TPictureStyle style;
        style.RSteps = c.steps;
        style.SMesh = c.mesh;
        style.SSteps = c.steps;
        style.RMesh = c.mesh;
        style.Shade = c.shade;
        // The argument chooses the family. Density and mesh are set alike for both, so the two
        // calls must agree.
        EXPECT_EQ(style.MeshStride(true), c.stride);
        EXPECT_EQ(style.MeshStride(false), c.stride);
    }
}

// A flat grid x = r, y = s: the lines drawn are the mesh's, the last curve of each family included.
TEST(Mesh, OnlyTheMeshsCurvesAreDrawnAndTheLastOfEachFamily) {
    struct Case {
        const char* name;
        int steps, mesh;
        bool shade;
        std::vector<int> drawn;  // the grid lines drawn, in steps from the lower limit
    };
    for (const Case& c : {Case{"12 steps, 4 intervals", 12, 4, false, {0, 3, 6, 9, 12}},
                          Case{"10 steps, 3 intervals: the last too", 10, 3, true, {0, 4, 8, 10}},
                          Case{"shaded, no mesh given: all of 12", 12, 0, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditRovX = "r";
        texts.EditRovY = "s";
        texts.EditRovZ = "0";
        const std::string top = std::to_string(c.steps);
        texts.EditR1 = texts.EditS1 = "0";
        texts.EditR2 = texts.EditS2 = top;
        texts.EditX1 = "-20", texts.EditX2 = "20", texts.EditY1 = "-15", texts.EditY2 = "12";
        texts.EditD = "40", texts.EditAlfa = "30", texts.EditBeta = "60";
        TPlotState plot;
        SetImageSize(plot.View.Canvas, W, H);
        plot.Style.RSteps = plot.Style.SSteps = c.steps;
        plot.Style.RMesh = plot.Style.SMesh = c.mesh;
        plot.Style.Shade = c.shade;
        // Set outright so that the search for pure red also works over shaded faces.
        plot.Style.LineColour = TRgb{255, 0, 0};
        ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
        const auto redNear = [&](const TPoint3D& p) {
            const TPoint2D at = PixelOf(plot.View, p);
            // A probe outside the picture would find no red and pass for a line that was not
            // drawn, so each one must land inside. The margin also keeps the search of one pixel
            // around it, which absorbs rounding, within the bitmap.
            EXPECT_TRUE(at.x > 2 && at.x < W - 3 && at.y > 2 && at.y < H - 3) << at.x << ", " << at.y;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = static_cast<int>(std::lround(at.x)) + dx, y = static_cast<int>(std::lround(at.y)) + dy;
                    const unsigned char* px = plot.View.Canvas.Bitmap.Row(y) + 3 * x;
                    if (px[2] == 255 && px[1] == 0 && px[0] == 0) return true;
                }
            return false;
        };
        for (int line = 0; line <= c.steps; ++line) {
            const bool expected = std::find(c.drawn.begin(), c.drawn.end(), line) != c.drawn.end();
            // Halfway between two lines of the other family, so that only this line can be there.
            const double across = c.drawn[0] + 0.5 * (c.drawn[1] - c.drawn[0]);
            EXPECT_EQ(redNear({static_cast<double>(line), across, 0}), expected) << "r = " << line;
            EXPECT_EQ(redNear({across, static_cast<double>(line), 0}), expected) << "s = " << line;
        }
    }
}

}  // namespace
