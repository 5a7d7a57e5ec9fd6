#include "view/render.hpp"

#include <cmath>
#include <memory>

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

}  // namespace
