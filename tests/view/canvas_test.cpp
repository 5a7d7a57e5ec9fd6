/*
 * Checks the pixel side of a view: the bitmap's layout, the mapping from a plane window to columns
 * and rows, and line drawing. SetWindow derives a scale and an offset per axis, and ScreenX and
 * ScreenY apply them and round. Lines are checked by wiping the image to white, drawing, and
 * collecting the pixels that are no longer white. Hand-written pixel sets cover the typical
 * slopes, and random lines are compared with an independent closed form.
 */
#include "view/canvas.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "fault_expect.hpp"

#include "formula/fpenv.hpp"
#include "image_probe.hpp"

namespace {

struct CanvasTest : ::testing::Test {
    TCanvas canvas;
    TWindowMapping mapping;
    void SetUp() override {
        SetImageSize(canvas, 600, 400);
        // The image has to be white before drawing, since PaintedPixels takes white to mean
        // unpainted.
        FillImage(canvas, 255, 255, 255);
    }
    // This member hides the global function of the same name, so the call inside needs the leading
    // ::.
    void SetWindow(TWindowMapping& target, double x1, double x2, double y1, double y2) {
        ::SetWindow(target, canvas.Bitmap.Width, canvas.Bitmap.Height, x1, x2, y1, y2);
    }
    // Wipes the image first, so the result holds this line alone. The three colour values differ,
    // which exposes exchanged bytes.
    PixelSet Line(TPixelPoint a, TPixelPoint b) {
        FillImage(canvas, 255, 255, 255);
        DrawLine(canvas, a, b, 10, 20, 30);
        return PaintedPixels(canvas.Bitmap, 10, 20, 30);
    }
};

TEST(Canvas, ImageIsSizedAs24BitBgrAndFilledInThatByteOrder) {
    TCanvas canvas;
    SetImageSize(canvas, 7, 5);  // 21 bytes a row: the rows are padded, so the stride matters
    const TBitmap& b = canvas.Bitmap;
    EXPECT_EQ(b.Width, 7);
    EXPECT_EQ(b.Height, 5);
    EXPECT_EQ(b.Stride, 24) << "rows padded to whole 32-bit words";
    EXPECT_EQ(b.Bytes.size(), 24u * 5);
    FillImage(canvas, 255, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Pixels are stored blue, green, red, so pure red sets the third byte.
            const unsigned char* px = b.Row(y) + 3 * x;
            ASSERT_EQ(px[0], 0);
            ASSERT_EQ(px[1], 0);
            ASSERT_EQ(px[2], 255);
        }
    // Row 4, column 6: 4 * 24 + 18 + 2 = 116 of 120 bytes, followed by three bytes of row padding.
    EXPECT_EQ(b.Bytes[4 * 24 + 18 + 2], 255) << "the last pixel's red byte";

    FillImage(canvas, 1, 2, 3);
    SetImageSize(canvas, 3, 2);
    EXPECT_EQ(b.Width, 3);
    EXPECT_EQ(b.Height, 2);
    EXPECT_EQ(b.Row(0)[2], 0) << "the previous picture is discarded";
}

TEST_F(CanvasTest, WindowMapsToPixelsWithTiesToEven) {
    SetWindow(mapping, -8, 8, -7, 3);
    EXPECT_EQ(mapping.X1, -8);
    EXPECT_EQ(mapping.Y2, 3);
    // Kx = 600 / 16 = 37.5 and Qx = 8 * 37.5 = 300; Ky = 400 / 10 = 40 and Qy = 3 * 40 = 120. Rows
    // grow downwards, so a row is Qy - Ky * y: for y = -8 that is 120 + 320 = 440.
    EXPECT_EQ(mapping.Kx, 37.5);
    EXPECT_EQ(mapping.Qx, 300);
    EXPECT_EQ(mapping.Ky, 40);
    EXPECT_EQ(mapping.Qy, 120);
    // Each plane value goes through both axes, so one entry can test a column and a row that have
    // nothing to do with each other.
    struct Row {
        const char* name;
        double plane;
        std::int32_t column, row;
    } rows[] = {
        {"left edge", -8, 0, 440},
        {"337.5 goes to the even 338", 1, 338, 80},
        {"412.5 goes to the even 412; top edge", 3, 412, 0},
        {"plane origin", 0, 300, 120},
        {"right edge is one past the last column", 8, 600, -200},
        {"37.5 goes to the even 38; bottom edge is one past the last row", -7, 38, 400},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ScreenX(mapping, r.plane), r.column) << r.name;
        EXPECT_EQ(ScreenY(mapping, r.plane), r.row) << r.name;
    }
}

TEST_F(CanvasTest, WindowCornersLandOnImageCorners) {
    // The last window runs backwards on both axes. Its x1 = 8 still goes to column 0 and its y2 =
    // -7 to row 0, which mirrors the picture.
    struct Window {
        double x1, x2, y1, y2;
    } windows[] = {{-8, 8, -7, 3.7}, {-1e-3, 2e-3, 5, 5.3}, {0.1, 0.7, -0.3, 0.2}, {8, -8, 3, -7}};
    for (const Window& w : windows) {
        SetWindow(mapping, w.x1, w.x2, w.y1, w.y2);
        EXPECT_EQ(ScreenX(mapping, w.x1), 0) << w.x1;
        EXPECT_EQ(ScreenY(mapping, w.y2), 0) << w.y2;
        EXPECT_EQ(ScreenX(mapping, w.x2), 600) << w.x2;
        EXPECT_EQ(ScreenY(mapping, w.y1), 400) << w.y1;
    }
}

TEST_F(CanvasTest, MappingFaults) {
    // A window without width or height would need a scale of 600 / 0 or 400 / 0.
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { SetWindow(mapping, 2, 2, -7, 3); });
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { SetWindow(mapping, -8, 8, 1, 1); });

    // With scale 1 and offset 0, ScreenX rounds its argument and ScreenY rounds the negated
    // argument, so the limits of the 32-bit result can be hit exactly.
    mapping.Kx = mapping.Ky = 1;
    mapping.Qx = mapping.Qy = 0;
    EXPECT_EQ(ScreenX(mapping, 2147483647.4), 2147483647);
    EXPECT_EQ(ScreenX(mapping, -2147483648.5), INT32_MIN) << "the tie goes to the even end of the range";
    EXPECT_EQ(ScreenY(mapping, 2147483648.0), INT32_MIN);
    // The tie goes to the even 2147483648, one more than the largest 32-bit value.
    ExpectFault(TFpFault::InvalidOperation, "Invalid floating point operation",
                [&] { ScreenX(mapping, 2147483647.5); });
    ExpectFault(TFpFault::InvalidOperation, "Invalid floating point operation", [&] { ScreenY(mapping, -2147483648.0); });
    ExpectFault(TFpFault::InvalidOperation, "Invalid floating point operation", [&] { ScreenX(mapping, 1e300); });

    SetWindow(mapping, -8, 8, -7, 3);
    // 37.5 * 1e308 already leaves the double range, so the overflow arises before the conversion
    // to an integer.
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] { ScreenX(mapping, 1e308); });
    ExpectFault(TFpFault::Overflow, "Floating point overflow", [&] { ScreenY(mapping, -1e308); });
}

TEST_F(CanvasTest, LineExamplesSetTheSamePixelsInEitherOrder) {
    // From (0, 0) to (4, 2) the exact rows at columns 1 and 3 are 0.5 and 1.5. Both ties stay with
    // the row nearer the left end, giving 0 and 1, whichever end is passed first.
    struct Row {
        const char* name;
        TPixelPoint a, b;
        PixelSet pixels;
    } rows[] = {
        {"shallow: the row does not advance at d = 0", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"steep: the column does not advance at d = 0", {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"vertical", {5, 9}, {5, 3}, {{5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 9}}},
        {"diagonal upwards", {2, 7}, {6, 3}, {{2, 7}, {3, 6}, {4, 5}, {5, 4}, {6, 3}}},
        {"diagonal downwards", {597, 396}, {599, 398}, {{597, 396}, {598, 397}, {599, 398}}},
        {"horizontal", {596, 399}, {599, 399}, {{596, 399}, {597, 399}, {598, 399}, {599, 399}}},
        {"single point", {599, 0}, {599, 0}, {{599, 0}}},
        {"shallow upwards", {10, 12}, {14, 10}, {{10, 12}, {11, 12}, {12, 11}, {13, 11}, {14, 10}}},
        {"steep upwards", {10, 14}, {12, 10}, {{10, 14}, {10, 13}, {11, 12}, {11, 11}, {12, 10}}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Line(r.a, r.b), r.pixels) << r.name;
        EXPECT_EQ(Line(r.b, r.a), r.pixels) << r.name << ", ends exchanged";
    }
}

TEST_F(CanvasTest, SegmentWithAnEndOutsideTheImageIsDroppedWhole) {
    const TPixelPoint inside{300, 200};
    // Column 600 and row 400 are one past the last. For INT32_MIN even the difference INT32_MIN -
    // 200 does not fit in 32 bits.
    const TPixelPoint outside[] = {{600, 200}, {300, 400}, {-1, 200}, {300, -1}, {INT32_MAX, 0}, {0, INT32_MIN}};
    for (const TPixelPoint& o : outside) {
        EXPECT_TRUE(Line(inside, o).empty()) << o.x << ", " << o.y;
        EXPECT_TRUE(Line(o, inside).empty()) << o.x << ", " << o.y;
    }
    EXPECT_EQ(Line({599, 399}, {599, 399}), PixelSet({{599, 399}}));
}

// The pixels of a line from the closed form: the minor offset at major step i is i * m / M
// rounded to the nearest integer, a tie going back towards the left end.
PixelSet ReferenceLine(TPixelPoint a, TPixelPoint b) {
    // Ties depend on which end is the left one, so the ends are put in order first. A vertical
    // line needs no order, as its minor offset is 0 throughout.
    if (b.x < a.x) std::swap(a, b);
    const long dx = b.x - a.x, dy = b.y - a.y;
    const long major = std::max(dx, std::labs(dy)), minor = std::min(dx, std::labs(dy));
    const bool steep = std::labs(dy) > dx;
    const long sy = dy < 0 ? -1 : 1;
    PixelSet pixels;
    for (long i = 0; i <= major; ++i) {
        // ceil((2 i m - M) / 2M); the numerator is never below -M, so the division floors.
        const long off = major == 0 ? 0 : ((2 * i * minor - major) + 2 * major - 1) / (2 * major);
        // For (0, 0) to (4, 2), major is 4 and minor 2, so off is 7/8, 11/8, 15/8 and 19/8 at
        // steps 1 to 4, cut to 0, 1, 1 and 2.
        const long col = steep ? a.x + off : a.x + i;
        const long row = steep ? a.y + sy * i : a.y + sy * off;
        pixels.insert({static_cast<int>(col), static_cast<int>(row)});
    }
    return pixels;
}

TEST(Canvas, RandomLinesAgreeWithTheClosedForm) {
    TCanvas canvas;
    SetImageSize(canvas, 61, 47);
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> column(0, 60), row(0, 46);
    for (int n = 0; n < 3000; ++n) {
        const TPixelPoint a{column(rng), row(rng)};
        // One line in four is vertical or three columns wide, as such steep lines are rare among
        // random ends. The second kind can run past column 60 and is then skipped.
        const TPixelPoint b = n % 4 == 0 ? TPixelPoint{a.x + (n % 8 == 0 ? 0 : 3), row(rng)}
                                         : TPixelPoint{column(rng), row(rng)};
        if (b.x > 60) continue;
        FillImage(canvas, 255, 255, 255);
        DrawLine(canvas, a, b, 255, 0, 0);
        const PixelSet drawn = PaintedPixels(canvas.Bitmap, 255, 0, 0);
        ASSERT_EQ(drawn, ReferenceLine(a, b)) << "(" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ")";
        // A line has one pixel per step along its longer direction, plus the starting one.
        ASSERT_EQ(drawn.size(), std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1u);
        FillImage(canvas, 255, 255, 255);
        DrawLine(canvas, b, a, 255, 0, 0);
        ASSERT_EQ(PaintedPixels(canvas.Bitmap, 255, 0, 0), drawn) << "ends exchanged";
    }
}

}  // namespace
