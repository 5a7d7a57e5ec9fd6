#include "view/render.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_expect.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The default picture's set-up: the plane origin lands on pixel (300, 138) and the image of
// (0, 0, 2), at plane (0, 1.773972), on (300, 72).
struct RenderTest : ::testing::Test {
    TView view;
    TCurve curve{};
    void SetUp() override {
        SetImageSize(view.Canvas, 600, 400);
        FillImage(view.Canvas, 255, 255, 255);
        SetWindow(view.Mapping, 600, 400, -8, 8, -7, 3.7);
        SetPerspective(view.Camera, 30, 35, 15);
    }
    PixelSet Red() const { return PaintedPixels(view.Canvas.Bitmap, 255, 0, 0); }
    static PixelSet Column(int x, int fromRow, int toRow) {
        PixelSet pixels;
        for (int y = fromRow; y <= toRow; ++y) pixels.insert({x, y});
        return pixels;
    }
    static PixelSet Row(int y, int fromColumn, int toColumn) {
        PixelSet pixels;
        for (int x = fromColumn; x <= toColumn; ++x) pixels.insert({x, y});
        return pixels;
    }
};

TEST_F(RenderTest, PolylineDrawsCountMinusOneSegments) {
    curve[0] = {0, 0, 0};
    curve[1] = {0, 0, 2};
    curve[2] = {0, 0, 1};
    DrawPolyline(view, curve, 0, 255, 0, 0);
    DrawPolyline(view, curve, 1, 255, 0, 0);
    EXPECT_TRUE(Red().empty()) << "fewer than two points draw nothing";
    DrawPolyline(view, curve, 2, 255, 0, 0);
    EXPECT_EQ(Red(), Column(300, 72, 138)) << "two points draw the one segment between them";

    curve[1] = curve[0];
    FillImage(view.Canvas, 255, 255, 255);
    DrawPolyline(view, curve, 2, 255, 0, 0);
    EXPECT_EQ(Red(), PixelSet({{300, 138}})) << "two equal points draw their one pixel";
}

// Points along the plane's horizontal axis project onto themselves: point i at plane x = -4 + 0.4 i
// lands on column 150 + 15 i of row 138, inside the image up to point 29 (column 585) and at
// column 600 from point 30 on.
TEST_F(RenderTest, CurveCrossingTheRightEdgeLosesTheSegmentsWithAnEndOutside) {
    const double a = 30 * Pi / 180;
    for (int i = 0; i < 51; ++i) {
        const double t = -4 + 0.4 * i;
        curve[i] = {-std::sin(a) * t, std::cos(a) * t, 0};
    }
    DrawPolyline(view, curve, 51, 255, 0, 0);
    EXPECT_EQ(Red(), Row(138, 150, 585));

    for (int i = 0; i < 51; ++i) {
        curve[i].x -= 30 * std::sin(a);
        curve[i].y += 30 * std::cos(a);
    }
    FillImage(view.Canvas, 255, 255, 255);
    EXPECT_NO_THROW(DrawPolyline(view, curve, 51, 255, 0, 0));
    EXPECT_TRUE(Red().empty()) << "a curve wholly outside the image draws nothing and reports nothing";
}

TEST_F(RenderTest, FaultEndsTheCurveAndKeepsTheSegmentsBeforeIt) {
    curve[0] = {0, 0, 0};
    curve[1] = {0, 0, 2};
    curve[2] = view.Camera.Centre;
    curve[3] = {0, 0, 0};
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero",
                [&] { DrawPolyline(view, curve, 4, 255, 0, 0); });
    EXPECT_EQ(Red(), Column(300, 72, 138));
}

// Looking along -x from (15, 0, 0): a point a hair off the centre's plane but far out along y
// projects beyond the double range, and the infinity would then give 0 * infinity in the plane
// coordinates. The overflow comes first and is the fault reported.
TEST_F(RenderTest, FaultIsTheFirstThatArisesNotALaterOne) {
    view.Camera.Centre = {15, 0, 0};
    view.Camera.Normal = {1, 0, 0};
    view.Camera.PlaneMatrix = {0, 0, 1, 0, 0, 1};
    const TPoint3D offPlane{15 + 0x1p-49, 1e300, 0};
    TPoint3D q;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] {
            if (way == 0) CentralProjection(view.Camera, offPlane, q);
            if (way == 1) DrawSegment(view, {0, 0, 0}, offPlane, 255, 0, 0);
            if (way == 2) {
                curve[0] = offPlane;
                DrawPolyline(view, curve, 2, 255, 0, 0);
            }
        });
    }
}

// A point of the plane projects onto itself, finite; only its plane coordinates y + z leave the
// double range. The unchecked pass must not let the infinity through to the pixel rounding,
// which would report an invalid operation instead.
TEST_F(RenderTest, FaultFirstArisingInThePlaneCoordinatesIsThatFault) {
    view.Camera.Centre = {15, 0, 0};
    view.Camera.Normal = {1, 0, 0};
    view.Camera.PlaneMatrix = {0, 0, 1, 0, 1, 1};
    const TPoint3D inPlane{0, 1.5e308, 1.5e308};
    TPoint3D q;
    CentralProjection(view.Camera, inPlane, q);
    EXPECT_EQ(q.y, inPlane.y);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] {
            if (way == 0) DrawSegment(view, {0, 0, 0}, inPlane, 255, 0, 0);
            curve[0] = {0, 0, 0};
            curve[1] = {0, 0, 1};
            curve[2] = inPlane;
            if (way == 1) DrawPolyline(view, curve, 3, 255, 0, 0);
        });
    }
    EXPECT_FALSE(Red().empty()) << "the segment before the fault stays";
}

TEST_F(RenderTest, CountBeyondTheBufferDrawsTheWholeBufferOnly) {
    auto curve = std::make_unique<TCurve>();
    for (int i = 0; i < CurveCapacity; ++i) (*curve)[i] = {0, 0, (i % 2) * 2.0};
    DrawPolyline(view, *curve, 65535, 255, 0, 0);
    EXPECT_EQ(Red(), Column(300, 72, 138));
}

// The plain raster's own path, the curve's pixels projected in one pass and drawn from a run of
// pixels (here every third entry, the rest of the run filled with pixels that would show), must
// give DrawPolyline's pixels, touched rectangles and fault, and ProjectCurve's pixels and count:
// for segments of every length and direction, segments leaving the picture, and faults of the
// projection and of the mapping at the first, the second and a later point. Both with the touched
// list empty, as a window leaves it, and with the whole picture touched, as after clearing it.
TEST_F(RenderTest, CurveOfPixelsDrawsWhatThePolylineDraws) {
    const double a = 30 * Pi / 180;
    // On the plane's horizontal axis, plane x = t.
    const auto onAxis = [&](double t) { return TPoint3D{-std::sin(a) * t, std::cos(a) * t, 0}; };
    std::vector<TPoint3D> spiral;
    for (int i = 0; i < 400; ++i) {
        const double turn = 0.05 * i, step = 0.002 * i;
        spiral.push_back({step * 6 * std::cos(turn), step * 6 * std::sin(turn), 0.3 * std::sin(0.7 * turn)});
    }
    std::vector<TPoint3D> wide;
    for (int i = 0; i < 60; ++i) wide.push_back({9 * std::sin(1.3 * i), 7 * std::cos(0.9 * i), 2 * std::sin(0.4 * i)});
    const TPoint3D centre = view.Camera.Centre;
    const double nan = std::nan("");
    struct TCase {
        const char* name;
        std::vector<TPoint3D> points;
        std::optional<TFpFault> fault;
        double halfWidth = 8;  // of the drawing window about the plane origin
    };
    const std::optional<TFpFault> none;
    const std::vector<TCase> cases = {
        {"segments of every length and direction", spiral, none},
        {"segments leaving the picture", wide, none},
        // Plane x = 8 is column 600, the first outside.
        {"a short segment first", {onAxis(1), onAxis(1.05), onAxis(1.2), onAxis(1.21)}, none},
        {"a short segment after one leaving the picture", {onAxis(7.95), onAxis(8.1), onAxis(7.95), onAxis(7.9)}, none},
        {"a point at the camera's centre", {{0, 0, 0}, {0, 0, 2}, {1, 1, 1}, centre, {0, 0, 0}}, TFpFault::DivisionByZero},
        {"the camera's centre first", {centre, {0, 0, 2}, {1, 1, 1}}, TFpFault::DivisionByZero},
        {"the camera's centre second", {{0, 0, 2}, centre, {1, 1, 1}}, TFpFault::DivisionByZero},
        {"a point that is no number", {{0, 0, 0}, {1, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, TFpFault::InvalidOperation},
        {"a pixel beyond 32 bits", {onAxis(-1), onAxis(1), onAxis(2), onAxis(1e9), onAxis(0)}, TFpFault::InvalidOperation},
        // A window of 2e-300 units: plane x = 1e7 lies 3e309 pixels out.
        {"a pixel beyond the double range", {onAxis(0), onAxis(0), onAxis(0), onAxis(1e7), onAxis(0)}, TFpFault::Overflow,
         1e-300},
        {"the pixel beyond 32 bits first", {onAxis(-1e9), onAxis(1), onAxis(2)}, TFpFault::InvalidOperation},
    };
    for (const TCase& c : cases) {
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (whole ? ", the whole picture touched" : ", nothing touched"));
            const int n = static_cast<int>(c.points.size());
            SetWindow(view.Mapping, 600, 400, -c.halfWidth, c.halfWidth, -c.halfWidth / 1.5, c.halfWidth / 1.5);
            TView polyline = view, pixels = view;
            if (!whole) {
                TakeTouched(polyline.Canvas);
                TakeTouched(pixels.Canvas);
            }
            std::optional<TFpFault> expected, fault;
            try {
                DrawPolyline(polyline, c.points.data(), n, 255, 0, 0);
            } catch (const FloatingPointError& e) {
                expected = e.Fault();
            }
            std::vector<TPixelPoint> out(c.points.size());
            int done = -1;
            try {
                ProjectCurvePixels(pixels, c.points.data(), n, out.data(), done);
            } catch (const FloatingPointError& e) {
                fault = e.Fault();
            }
            constexpr int Stride = 3;
            std::vector<TPixelPoint> run(Stride * c.points.size(), TPixelPoint{5, 7});
            for (int i = 0; i < done; ++i) run[static_cast<std::size_t>(Stride * i)] = out[static_cast<std::size_t>(i)];
            DrawPixelCurve(pixels.Canvas, run.data(), Stride, done, 255, 0, 0);
            EXPECT_EQ(expected, c.fault);
            EXPECT_EQ(fault, expected);
            EXPECT_TRUE(SamePixels(pixels.Canvas.Bitmap, polyline.Canvas.Bitmap));
            ASSERT_EQ(pixels.Canvas.Touched.size(), polyline.Canvas.Touched.size());
            for (std::size_t r = 0; r < polyline.Canvas.Touched.size(); ++r) {
                const TPixelRect &p = pixels.Canvas.Touched[r], &q = polyline.Canvas.Touched[r];
                EXPECT_TRUE(p.Left == q.Left && p.Top == q.Top && p.Right == q.Right && p.Bottom == q.Bottom) << r;
            }

            std::vector<TProjectedPoint> projected(c.points.size());
            int projectedDone = -1;
            try {
                ProjectCurve(view, c.points.data(), n, projected.data(), projectedDone);
            } catch (const FloatingPointError&) {
            }
            ASSERT_EQ(done, projectedDone);
            if (&c == &cases[0]) {
                // The spiral's segments reach from one pixel onto itself to beyond the short ones.
                std::set<int> lengths;
                for (int i = 0; i + 1 < done; ++i)
                    lengths.insert(std::max(std::abs(out[i + 1].x - out[i].x), std::abs(out[i + 1].y - out[i].y)));
                for (const int length : {0, 1, 2, 3, 4, 5, 8}) EXPECT_TRUE(lengths.count(length)) << length;
            }
            for (int i = 0; i < done; ++i) {
                EXPECT_EQ(out[static_cast<std::size_t>(i)].x, projected[static_cast<std::size_t>(i)].Pixel.x) << i;
                EXPECT_EQ(out[static_cast<std::size_t>(i)].y, projected[static_cast<std::size_t>(i)].Pixel.y) << i;
            }
        }
    }
}

}  // namespace
