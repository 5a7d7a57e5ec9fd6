/*
 * Checks hidden-surface removal and the smooth painting of lines. A depth buffer keeps an InvDepth
 * per pixel, where larger means nearer, and AddTriangle updates it and can paint the pixels it
 * wins. Lines are then tested against that buffer, either pixel by pixel while drawing or as
 * visible fractions of their length. TCoverage gathers how much of each pixel thick lines cover
 * and blends a colour in one go. Buffers and coverages need Reset with the picture's size before
 * use. Most tests use planes, whose depth at a pixel can be computed directly.
 */
#include "view/surface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image_probe.hpp"
#include "view/canvas.hpp"

namespace {

// InvDepth as an affine function of the screen, which is what a plane of space is.
struct Plane {
    // C is the value at pixel (0, 0), Gx the change per column and Gy the change per row.
    double C, Gx, Gy;
    double At(double x, double y) const { return C + Gx * x + Gy * y; }
    TDepthVertex Vertex(double x, double y) const { return {x, y, At(x, y)}; }
};

struct Colour {
    unsigned char R, G, B;
};

// Two triangles covering the rectangle, split along its falling diagonal.
void AddRectangle(TDepthBuffer& depth, const Plane& plane, double left, double top, double right, double bottom,
                  TCanvas* paint = nullptr, Colour c = {}) {
    // Both triangles have the edge from tl to br, and pixels on it must go to one of them. Callers
    // pass -1 and the picture's size as bounds, which puts all pixel centres, at whole
    // coordinates, strictly inside. Without a canvas only the depth changes.
    const TDepthVertex tl = plane.Vertex(left, top), tr = plane.Vertex(right, top);
    const TDepthVertex bl = plane.Vertex(left, bottom), br = plane.Vertex(right, bottom);
    depth.AddTriangle(tl, tr, br, paint, c.R, c.G, c.B);
    depth.AddTriangle(tl, br, bl, paint, c.R, c.G, c.B);
}

TCanvas WhiteCanvas(int width, int height) {
    TCanvas canvas;
    SetImageSize(canvas, width, height);
    FillImage(canvas, 255, 255, 255);
    // Drops the rectangles recorded by the fill, so a later TakeTouched reports only what was
    // painted after this point.
    TakeTouched(canvas);
    return canvas;
}

bool InsideSome(const std::vector<TPixelRect>& rects, int x, int y) {
    // The right and bottom bounds belong to the rectangle.
    for (const TPixelRect& r : rects)
        if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) return true;
    return false;
}

PixelSet LinePixels(int width, int height, TPixelPoint a, TPixelPoint b) {
    // The pixels plain DrawLine sets, used as the reference for depth-tested lines. The set is
    // empty if an end lies outside the picture.
    TCanvas canvas = WhiteCanvas(width, height);
    DrawLine(canvas, a, b, 0, 0, 0);
    return PaintedPixels(canvas.Bitmap, 0, 0, 0);
}

// The pixel's position projected on a -> b, as a fraction of the way.
double Along(TPixelPoint a, TPixelPoint b, int x, int y) {
    // The ends must differ, or the division would be 0 / 0; the caller skips such pairs.
    const double dx = b.x - a.x, dy = b.y - a.y;
    return ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy);
}

constexpr int W = 64, H = 48;

TEST(DepthBuffer, TheNearerPlaneWinsWhicheverComesFirst) {
    // The near plane's smallest value is 0.5, at (0, 0), and the far plane's largest is 0.25 +
    // 0.063 + 0.094 = 0.407, at (63, 47), so the planes do not cross inside the picture.
    const Plane nearPlane{0.5, 0.002, 0.001}, farPlane{0.25, 0.001, 0.002};
    for (const bool nearFirst : {true, false}) {
        TCanvas canvas = WhiteCanvas(W, H);
        TDepthBuffer depth;
        depth.Reset(W, H);
        const Colour nearColour{200, 10, 20}, farColour{5, 6, 150};
        for (int pass = 0; pass < 2; ++pass) {
            // True in the first pass if the near plane goes first, and in the second pass if it
            // does not.
            const bool drawNear = (pass == 0) == nearFirst;
            AddRectangle(depth, drawNear ? nearPlane : farPlane, -1, -1, W, H, &canvas,
                         drawNear ? nearColour : farColour);
        }
        const char* order = nearFirst ? "near plane first" : "far plane first";
        EXPECT_EQ(PaintedPixels(canvas.Bitmap, 200, 10, 20).size(), std::size_t{W * H}) << order;
        const std::vector<TPixelRect> touched = TakeTouched(canvas);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_TRUE(InsideSome(touched, x, y)) << order << ": (" << x << ", " << y << ") painted, not touched";
                // A point exactly at the stored depth counts as visible, which lets a line lying
                // on a surface show.
                ASSERT_TRUE(depth.Visible(x, y, nearPlane.At(x, y))) << order;
                ASSERT_FALSE(depth.Visible(x, y, farPlane.At(x, y))) << order;
            }
    }
}

TEST(DepthBuffer, EmptyBufferAndPixelsOutsideItHideNothing) {
    TDepthBuffer depth;
    depth.Reset(W, H);
    EXPECT_EQ(depth.Width(), W);
    EXPECT_EQ(depth.Height(), H);
    // An empty buffer hides nothing, however small the InvDepth, meaning however far the point.
    EXPECT_TRUE(depth.Visible(3, 4, 1e-300));
    AddRectangle(depth, {1, 0, 0}, -1, -1, W, H);
    EXPECT_FALSE(depth.Visible(3, 4, 0.5));
    EXPECT_TRUE(depth.Visible(-1, 4, 0.5));
    // Column W and row H are one past the last, so nothing is stored for them and the point
    // passes.
    EXPECT_TRUE(depth.Visible(W, 4, 0.5));
    EXPECT_TRUE(depth.Visible(3, H, 0.5));
    depth.Reset(W, H);
    EXPECT_TRUE(depth.Visible(3, 4, 0.5)) << "reset empties the buffer";
}

TEST(DepthBuffer, TrianglesBehindTheCameraOrNotFiniteAreIgnored) {
    const double nan = std::nan("");
    // One bad vertex drops the whole triangle; it is not clipped to its good part. An InvDepth of
    // 0 counts as bad, since it stands for a point infinitely deep or in the camera's plane.
    struct Row {
        const char* name;
        TDepthVertex a, b, c;
    } rows[] = {
        {"a vertex at the camera's plane", {-1, -1, 1}, {W, -1, 0}, {W, H, 1}},
        {"a vertex behind the camera", {-1, -1, 1}, {W, -1, 1}, {W, H, -0.5}},
        {"a coordinate not a number", {-1, -1, 1}, {nan, -1, 1}, {W, H, 1}},
        {"an infinite coordinate", {-1, -1, 1}, {W, -1, 1}, {W, HUGE_VAL, 1}},
        {"InvDepth not a number", {-1, -1, 1}, {W, -1, nan}, {W, H, 1}},
        {"no area", {-1, -1, 1}, {10, 10, 1}, {30, 30, 1}},
    };
    for (const Row& r : rows) {
        TCanvas canvas = WhiteCanvas(W, H);
        TDepthBuffer depth;
        depth.Reset(W, H);
        depth.AddTriangle(r.a, r.b, r.c, &canvas, 1, 2, 3);
        EXPECT_EQ(NonWhitePixels(canvas.Bitmap), 0) << r.name;
        // (40, 10) lies within the triangle (-1, -1), (W, -1), (W, H), from which most of these
        // rows differ in one value, so a stored depth would show here.
        EXPECT_TRUE(depth.Visible(40, 10, 1e-9)) << r.name;
    }
}

// The top-left rule on a mesh whose edges run through pixel centres, between them and anywhere:
// each triangle is rasterised alone and the pixels it paints are counted.
TEST(DepthBuffer, AMeshCoversEachPixelExactlyOnce) {
    constexpr int w = 40, h = 30, columns = 9, rows = 7;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-1.4, 1.4);
    // One more point than cells in each direction; point (i, j) is at j * (columns + 1) + i.
    std::vector<TDepthVertex> grid((columns + 1) * (rows + 1));
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            double x = -2.5 + i * 45.0 / columns, y = -2.5 + j * 35.0 / rows;
            // Points start 5 pixels apart and move by at most 1.4, so neighbours cannot pass each
            // other. The outer ring stays put, from -2.5 to 42.5 across and to 32.5 down, and so
            // the mesh covers the whole picture.
            if (i > 0 && i < columns) x = i % 3 == 0 ? std::round(x) : i % 3 == 1 ? std::floor(x) + 0.5 : x + jitter(rng);
            if (j > 0 && j < rows) y = j % 2 == 0 ? std::round(y) : y + jitter(rng);
            grid[j * (columns + 1) + i] = {x, y, 1};
        }
    std::vector<int> count(w * h, 0);
    int triangles = 0;
    const auto add = [&](TDepthVertex a, TDepthVertex b, TDepthVertex c) {
        // Either winding and any first vertex.
        if (triangles % 2) std::swap(b, c);
        // The two swaps turn (a, b, c) into (b, c, a), which changes the first vertex but keeps
        // the winding.
        for (int turn = triangles % 3; turn > 0; --turn) std::swap(a, b), std::swap(b, c);
        ++triangles;
        // A fresh canvas and buffer per triangle: with a shared one, the equal depths of
        // neighbours could hide a pixel painted twice.
        TCanvas canvas = WhiteCanvas(w, h);
        TDepthBuffer depth;
        depth.Reset(w, h);
        depth.AddTriangle(a, b, c, &canvas, 0, 0, 0);
        for (const auto& [x, y] : PaintedPixels(canvas.Bitmap, 0, 0, 0)) ++count[y * w + x];
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const TDepthVertex& p = grid[j * (columns + 1) + i];
            const TDepthVertex& q = grid[j * (columns + 1) + i + 1];
            const TDepthVertex& r = grid[(j + 1) * (columns + 1) + i];
            const TDepthVertex& s = grid[(j + 1) * (columns + 1) + i + 1];
            // Cells alternate between the two diagonals, so shared edges slope both ways.
            if ((i + j) % 2) {
                add(p, q, s);
                add(p, s, r);
            } else {
                add(p, q, r);
                add(q, s, r);
            }
        }
    // A count of 0 is a gap between triangles and 2 is a pixel claimed by both neighbours of an
    // edge.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(count[y * w + x], 1) << "(" << x << ", " << y << ")";
}

TEST(DepthBuffer, InterpenetratingPlanesShowTheNearerOneAtEachPixel) {
    const Plane a{0.5, 0.010, -0.004}, b{0.9, -0.012, 0.006};
    // The most by which the difference of the two planes can change over one column and one row
    // together.
    const double slopes = std::fabs(a.Gx - b.Gx) + std::fabs(a.Gy - b.Gy);
    for (const bool aFirst : {true, false}) {
        TCanvas canvas = WhiteCanvas(W, H);
        TDepthBuffer depth;
        depth.Reset(W, H);
        for (int pass = 0; pass < 2; ++pass) {
            const bool drawA = (pass == 0) == aFirst;
            AddRectangle(depth, drawA ? a : b, -1, -1, W, H, &canvas, drawA ? Colour{255, 0, 0} : Colour{0, 0, 255});
        }
        int checked = 0, eachSide[2] = {0, 0};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double difference = a.At(x, y) - b.At(x, y);
                // Distance from the intersection line along the nearer axis-aligned square.
                if (std::fabs(difference) / slopes < 1) continue;
                const unsigned char* pixel = canvas.Bitmap.Row(y) + 3 * x;
                const bool aNearer = difference > 0;
                ASSERT_EQ(pixel[2], aNearer ? 255 : 0) << "(" << x << ", " << y << ")" << (aFirst ? " a first" : " b first");
                ASSERT_EQ(pixel[0], aNearer ? 0 : 255) << "(" << x << ", " << y << ")";
                ++checked;
                // The flag serves as an index: 0 counts pixels where b is nearer, 1 those where a
                // is.
                ++eachSide[aNearer];
            }
        // Guards against a test that passes by skipping: at least nine tenths of the pixels must
        // have been compared, with a fair share on either side.
        EXPECT_GT(checked, W * H * 9 / 10);
        EXPECT_GT(eachSide[0], W * H / 5);
        EXPECT_GT(eachSide[1], W * H / 5);
    }
}

// The depth pushed back by one pixel's change keeps lines on a mesh's edges in view, however
// steeply the surface recedes; a line three pixels' change, or a ten-thousandth, behind the
// surface stays hidden.
TEST(DepthBuffer, LinesOnTheEdgesOfASteepSurfaceStayVisible) {
    // InvDepth must stay above 0 over the whole grid, or triangles would be dropped. The first
    // plane is lowest at the corner (-3, -3), with 0.12 - 0.06 - 0.033 = 0.027.
    struct Row {
        const char* name;
        Plane plane;
    } rows[] = {
        {"receding to the left and up", {0.12, 0.02, 0.011}},
        {"receding to the right and down", {2.0, -0.02, -0.011}},
        {"grazing along x", {0.1, 0.03, 0.0005}},
        {"parallel to the screen, where floats round up", {1.0 / 3, 0, 0}},
        {"nearly parallel", {0.3, 1e-9, -1e-9}},
    };
    constexpr int columns = 12, gridRows = 9;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    for (const Row& r : rows) {
        std::vector<TDepthVertex> grid((columns + 1) * (gridRows + 1));
        for (int j = 0; j <= gridRows; ++j)
            for (int i = 0; i <= columns; ++i) {
                double x = -3 + i * (W + 5.0) / columns, y = -3 + j * (H + 5.0) / gridRows;
                // Cells are 5.75 by about 5.9 pixels, so moves of up to 2 keep neighbouring points
                // in order.
                if (i > 0 && i < columns) x += jitter(rng);
                if (j > 0 && j < gridRows) y += jitter(rng);
                grid[j * (columns + 1) + i] = r.plane.Vertex(x, y);
            }
        TDepthBuffer depth;
        depth.Reset(W, H);
        std::vector<std::pair<TDepthVertex, TDepthVertex>> edges;
        for (int j = 0; j < gridRows; ++j)
            for (int i = 0; i < columns; ++i) {
                const TDepthVertex& p = grid[j * (columns + 1) + i];
                const TDepthVertex& q = grid[j * (columns + 1) + i + 1];
                const TDepthVertex& s = grid[(j + 1) * (columns + 1) + i];
                const TDepthVertex& t = grid[(j + 1) * (columns + 1) + i + 1];
                depth.AddTriangle(p, q, t);
                depth.AddTriangle(p, t, s);
                // The four sides and the diagonal of the cell. An inner side is listed again by
                // the neighbouring cell, which only repeats a check.
                edges.insert(edges.end(), {{p, q}, {q, t}, {p, t}, {t, s}, {s, p}});
            }
        // How much InvDepth can change over one pixel in both directions, which is the slack that
        // the lines need.
        const double pixelChange = std::fabs(r.plane.Gx) + std::fabs(r.plane.Gy);
        int linesDrawn = 0;
        for (const auto& [e1, e2] : edges) {
            // The ends move to whole pixels but keep the depth of the exact vertex, so a line can
            // be off its plane by up to half a pixel's change along each axis. Without slack in
            // the buffer, parts of it would vanish.
            const TPixelPoint a{static_cast<int>(std::lround(e1.X)), static_cast<int>(std::lround(e1.Y))};
            const TPixelPoint b{static_cast<int>(std::lround(e2.X)), static_cast<int>(std::lround(e2.Y))};
            const PixelSet expected = LinePixels(W, H, a, b);
            // The grid reaches beyond the picture, and a line with an end outside draws nothing.
            if (expected.empty()) continue;
            ++linesDrawn;
            TCanvas canvas = WhiteCanvas(W, H);
            DrawLineDepthTested(canvas, a, b, e1.InvDepth, e2.InvDepth, depth, 0, 0, 0);
            ASSERT_EQ(PaintedPixels(canvas.Bitmap, 0, 0, 0), expected) << r.name;
            std::vector<std::pair<double, double>> pieces;
            VisiblePieces(a, b, e1.InvDepth, e2.InvDepth, depth, pieces);
            // Wholly visible means one unbroken piece over the full length, with ends that are
            // exactly 0 and 1.
            ASSERT_EQ(pieces, (std::vector<std::pair<double, double>>{{0.0, 1.0}})) << r.name;

            FillImage(canvas, 255, 255, 255);
            const double behind = 1 - 1e-4;
            // For the first plane this is 3 * 0.031 = 0.093 below the surface. For the plane
            // parallel to the screen the change is 0, and only the factor 0.9999 puts the line
            // behind.
            DrawLineDepthTested(canvas, a, b, e1.InvDepth * behind - 3 * pixelChange,
                                e2.InvDepth * behind - 3 * pixelChange, depth, 0, 0, 0);
            ASSERT_EQ(NonWhitePixels(canvas.Bitmap), 0) << r.name << ": a line behind the surface";
        }
        EXPECT_GT(linesDrawn, 150) << r.name;
    }
}

TEST(DepthTestedLine, OnAnEmptyBufferItIsDrawLine) {
    std::mt19937 rng(3);
    // The ranges reach two pixels beyond the picture on each side, so lines that must be dropped
    // are compared too.
    std::uniform_int_distribution<int> column(-2, W + 1), row(-2, H + 1);
    std::uniform_real_distribution<double> inv(0.01, 2.0);
    TDepthBuffer depth;
    depth.Reset(W, H);
    int drawn = 0;
    for (int n = 0; n < 2000; ++n) {
        const TPixelPoint a{column(rng), row(rng)}, b{column(rng), row(rng)};
        TCanvas plain = WhiteCanvas(W, H), tested = WhiteCanvas(W, H);
        DrawLine(plain, a, b, 9, 8, 7);
        DrawLineDepthTested(tested, a, b, inv(rng), inv(rng), depth, 9, 8, 7);
        ASSERT_TRUE(SamePixels(plain.Bitmap, tested.Bitmap))
            << "(" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ")";
        // The recorded rectangles must match as well, not only the pixels.
        const std::vector<TPixelRect> p = TakeTouched(plain), t = TakeTouched(tested);
        ASSERT_EQ(p.size(), t.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].Left, t[i].Left);
            EXPECT_EQ(p[i].Top, t[i].Top);
            EXPECT_EQ(p[i].Right, t[i].Right);
            EXPECT_EQ(p[i].Bottom, t[i].Bottom);
        }
        drawn += NonWhitePixels(plain.Bitmap) > 0;
    }
    EXPECT_GT(drawn, 1000) << "most lines lie inside the picture";
}

TEST(DepthTestedLine, BehindAFullPlaneNothingIsDrawn) {
    TDepthBuffer depth;
    depth.Reset(W, H);
    // The plane is at least 1.0 throughout, while the lines run between 0.5 and 0.9 and so stay
    // behind it.
    AddRectangle(depth, {1.0, 0.001, 0.001}, -1, -1, W, H);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> column(0, W - 1), row(0, H - 1);
    for (int n = 0; n < 300; ++n) {
        TCanvas canvas = WhiteCanvas(W, H);
        DrawLineDepthTested(canvas, {column(rng), row(rng)}, {column(rng), row(rng)}, 0.5, 0.9, depth, 0, 0, 0);
        ASSERT_EQ(NonWhitePixels(canvas.Bitmap), 0);
    }
}

// A back plane over the whole picture and a front one over its left part, up to column 23.
struct HalfHidden : ::testing::Test {
    const Plane back{0.2, 0.001, -0.0005};
    TDepthBuffer depth;
    void SetUp() override {
        depth.Reset(W, H);
        AddRectangle(depth, back, -1, -1, W, H);
        // The edge at 23.5 lies between two columns, so column 23 is covered and column 24 is not.
        // The front plane's 0.5 beats the back one, which stays below 0.27.
        AddRectangle(depth, {0.5, 0, 0}, -1, -1, 23.5, H);
    }
};

TEST_F(HalfHidden, ALineOnTheBackPlaneShowsOnlyBesideTheFrontOne) {
    // The line from (23, 5) to (24, 40) is the tightest case: it changes columns exactly at the
    // border.
    const std::pair<TPixelPoint, TPixelPoint> lines[] = {
        {{2, 10}, {45, 10}}, {{3, 30}, {60, 4}}, {{50, 47}, {0, 0}}, {{23, 5}, {24, 40}}, {{10, 2}, {20, 40}}};
    for (const auto& [a, b] : lines) {
        TCanvas canvas = WhiteCanvas(W, H);
        // The line takes its depth from the back plane itself, so where nothing is in front it has
        // to count as visible.
        DrawLineDepthTested(canvas, a, b, back.At(a.x, a.y), back.At(b.x, b.y), depth, 0, 0, 0);
        PixelSet expected;
        for (const auto& p : LinePixels(W, H, a, b))
            if (p.first >= 24) expected.insert(p);
        EXPECT_EQ(PaintedPixels(canvas.Bitmap, 0, 0, 0), expected) << a.x << ", " << a.y << " - " << b.x << ", " << b.y;
    }
}

TEST_F(HalfHidden, PiecesOfAHalfHiddenLineEndHalfwayBetweenPixels) {
    // From column 2 to 45 there are 43 steps. The last hidden pixel is in column 23 and the first
    // visible one in 24, so the piece starts at (23.5 - 2) / 43 = 21.5 / 43.
    struct Row {
        const char* name;
        TPixelPoint a, b;
        std::vector<std::pair<double, double>> pieces;
    } rows[] = {
        {"from the hidden side", {2, 10}, {45, 10}, {{21.5 / 43, 1}}},
        {"from the visible side", {45, 10}, {2, 10}, {{0, 21.5 / 43}}},
        {"wholly hidden", {2, 10}, {20, 12}, {}},
        {"wholly visible", {30, 1}, {60, 40}, {{0, 1}}},
        {"a single visible pixel", {40, 40}, {40, 40}, {{0, 1}}},
        {"an end outside the buffer", {30, 1}, {64, 40}, {}},
    };
    for (const Row& r : rows) {
        // Filled with a meaningless piece to show that the call replaces the contents rather than
        // adding to them.
        std::vector<std::pair<double, double>> pieces{{5, 6}};
        VisiblePieces(r.a, r.b, back.At(r.a.x, r.a.y), back.At(r.b.x, r.b.y), depth, pieces);
        ASSERT_EQ(pieces.size(), r.pieces.size()) << r.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_NEAR(pieces[i].first, r.pieces[i].first, 1e-12) << r.name;
            EXPECT_NEAR(pieces[i].second, r.pieces[i].second, 1e-12) << r.name;
        }
    }
}

// A front triangle and a back plane cut lines into several pieces; a drawn pixel's position on
// the line lies inside a piece, a hidden one's outside every piece, and the pieces of the line
// drawn the other way round are the same stretches.
TEST(VisiblePieces, AgreeWithTheDrawnPixelsInBothDirections) {
    const Plane back{0.2, 0.001, 0.0005};
    TDepthBuffer depth;
    depth.Reset(W, H);
    AddRectangle(depth, back, -1, -1, W, H);
    // Both triangles are at 0.5 or more and the back plane stays below 0.29, so they hide any line
    // lying on it.
    depth.AddTriangle({10, 5, 0.5}, {55, 12, 0.7}, {25, 44, 0.6});
    depth.AddTriangle({40, 30, 0.5}, {63, 47, 0.5}, {40, 47, 0.5});
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> column(0, W - 1), row(0, H - 1);
    int severalPieces = 0;
    for (int n = 0; n < 500; ++n) {
        const TPixelPoint a{column(rng), row(rng)}, b{column(rng), row(rng)};
        if (a.x == b.x && a.y == b.y) continue;
        const double invA = back.At(a.x, a.y), invB = back.At(b.x, b.y);
        TCanvas canvas = WhiteCanvas(W, H);
        DrawLineDepthTested(canvas, a, b, invA, invB, depth, 0, 0, 0);
        const PixelSet drawn = PaintedPixels(canvas.Bitmap, 0, 0, 0);
        std::vector<std::pair<double, double>> pieces, reversed;
        VisiblePieces(a, b, invA, invB, depth, pieces);
        VisiblePieces(b, a, invB, invA, depth, reversed);
        severalPieces += pieces.size() > 1;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // A piece has a positive length, and a gap separates it from the next; touching pieces
            // would have to be one.
            ASSERT_LT(pieces[i].first, pieces[i].second);
            if (i > 0) {
                ASSERT_LT(pieces[i - 1].second, pieces[i].first);
            }
        }
        ASSERT_EQ(reversed.size(), pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // Walked from the other end, the pieces come in reverse order and a fraction t becomes
            // 1 - t, so start and end change places.
            const auto& mirror = reversed[pieces.size() - 1 - i];
            EXPECT_NEAR(pieces[i].first, 1 - mirror.second, 1e-12);
            EXPECT_NEAR(pieces[i].second, 1 - mirror.first, 1e-12);
        }
        for (const auto& [x, y] : LinePixels(W, H, a, b)) {
            // Rounding to a pixel shifts its position along the line by less than half a step.
            // Pieces end halfway between pixels, so the shift cannot carry a pixel across an end.
            const double t = Along(a, b, x, y);
            const bool inPiece = std::any_of(pieces.begin(), pieces.end(),
                                             [&](const auto& p) { return t >= p.first && t <= p.second; });
            ASSERT_EQ(inPiece, drawn.count({x, y}) == 1) << "(" << x << ", " << y << ") at " << t;
        }
    }
    // Makes sure that lines cut into several pieces really occurred.
    EXPECT_GT(severalPieces, 10);
}

struct CoverageTest : ::testing::Test {
    TCoverage cover;
    // Each test starts from an empty coverage of the picture's size.
    void SetUp() override { cover.Reset(W, H); }
};

TEST_F(CoverageTest, HorizontalLinesCoverTheirRowsByWidth) {
    struct Row {
        const char* name;
        double y, width;
        int fullFirst, fullLast;  // rows covered fully in the middle
    } rows[] = {
        {"width 1 on a row of centres", 10.0, 1, 10, 10},
        {"width 3 on a row of centres", 10.0, 3, 9, 11},
        {"width 2 between rows", 20.5, 2, 20, 21},
        {"width 5", 30.0, 5, 28, 32},
    };
    for (const Row& r : rows) {
        cover.Reset(W, H);
        cover.AddSegment({8, r.y, 1}, {50, r.y, 1}, r.width);
        for (int y = 0; y < H; ++y) {
            const bool full = y >= r.fullFirst && y <= r.fullLast;
            const double distance = std::fabs(y - r.y);
            // Keeps clear of the round caps at 8 and 50, so the coverage here depends on the row
            // alone.
            for (int x = 12; x <= 46; ++x) {
                if (full) {
                    ASSERT_EQ(cover.At(x, y), 1.0f) << r.name << " (" << x << ", " << y << ")";
                } else if (distance >= (r.width + 1) / 2) {
                    ASSERT_EQ(cover.At(x, y), 0.0f) << r.name << " (" << x << ", " << y << ")";
                }
            }
        }
        for (int y = 0; y < H; ++y) {
            // The widest line reaches 2.5 + 0.5 = 3 pixels beyond its ends, to columns 5 and 53.
            EXPECT_EQ(cover.At(3, y), 0.0f) << r.name << ": left of the round cap";
            EXPECT_EQ(cover.At(55, y), 0.0f) << r.name << ": right of the round cap";
        }
    }
}

// Coverage falls off linearly over one pixel at the rim of the line: a pixel centre half a pixel
// outside the nominal edge is half covered.
TEST_F(CoverageTest, TheRimIsCoveredByDistance) {
    cover.AddSegment({10, 20.5, 1}, {40, 20.5, 1}, 1);
    // Rows 20 and 21 are each half a pixel from the line's middle, right on the nominal edge,
    // while row 19 is 1.5 away and beyond the rim.
    EXPECT_EQ(cover.At(25, 20), 0.5f);
    EXPECT_EQ(cover.At(25, 21), 0.5f);
    EXPECT_EQ(cover.At(25, 19), 0.0f);
    cover.Reset(W, H);
    // A segment without length must not divide by zero; it covers the pixels around its point by
    // distance.
    cover.AddSegment({30, 20, 1}, {30, 20, 1}, 4);
    EXPECT_EQ(cover.At(30, 20), 1.0f) << "a dot is a disc";
    EXPECT_NEAR(cover.At(32, 20), 0.5, 1e-6);
    // The distance is the root of 1 + 4, and coverage is half the width plus a half, minus the
    // distance: 2 + 0.5 - 2.236 = 0.264.
    EXPECT_NEAR(cover.At(31, 22), 2.5 - std::sqrt(5.0), 1e-6);
    EXPECT_EQ(cover.At(32, 22), 0.0f);
}

TEST_F(CoverageTest, ASegmentsCoverageIsSymmetricAndIndependentOfItsDirection) {
    // The midpoint (20.5, 10) makes (x, y) -> (41 - x, 20 - y) the half turn about it.
    const TDepthVertex a{10.25, 5.5, 1}, b{30.75, 14.5, 1};
    cover.AddSegment(a, b, 2.6);
    TCoverage reversed;
    reversed.Reset(W, H);
    reversed.AddSegment(b, a, 2.6);
    int covered = 0;
    for (int y = 0; y <= 20; ++y)
        for (int x = 0; x <= 41; ++x) {
            ASSERT_NEAR(cover.At(x, y), cover.At(41 - x, 20 - y), 1e-6) << x << ", " << y;
            // The direction of the segment must not matter beyond rounding.
            ASSERT_NEAR(cover.At(x, y), reversed.At(x, y), 1e-6) << x << ", " << y;
            covered += cover.At(x, y) > 0;
        }
    // About the capsule's area: length 22.4 by width 2.6 plus the caps' disc, widened by the rim.
    EXPECT_GT(covered, 22.4 * 2.6 + 3.14 * 1.3 * 1.3);
    // A covered pixel can lie half a pixel beyond the nominal half width of 1.3. The bounds use
    // 1.3 below and 2.3 above, so the count must fall between about 63.5 and 119.7.
    EXPECT_LT(covered, 22.4 * 4.6 + 3.15 * 2.3 * 2.3);
}

TEST_F(CoverageTest, PaintBlendsByCoverage) {
    cover.AddSegment({10, 10, 1}, {40, 10, 1}, 1);
    cover.AddSegment({10, 20.5, 1}, {40, 20.5, 1}, 1);
    TCanvas canvas = WhiteCanvas(W, H);
    // A coloured ground instead of white shows that the blend starts from what is already there,
    // separately for each channel: half of 200 and half of 100 give 150.
    FillImage(canvas, 200, 150, 100);
    // The second fill was recorded too and has to be dropped, or it would make the check below
    // pass for any pixel.
    TakeTouched(canvas);
    cover.Paint(canvas, 100, 50, 0);
    struct Row {
        const char* name;
        int x, y;
        Colour expected;
    } rows[] = {
        {"full coverage is the colour", 25, 10, {100, 50, 0}},
        {"half coverage is the midpoint", 25, 20, {150, 100, 50}},
        {"half coverage below", 25, 21, {150, 100, 50}},
        {"no coverage is left alone", 25, 15, {200, 150, 100}},
        {"beyond the cap", 5, 10, {200, 150, 100}},
    };
    for (const Row& r : rows) {
        const unsigned char* pixel = canvas.Bitmap.Row(r.y) + 3 * r.x;
        EXPECT_EQ(pixel[2], r.expected.R) << r.name;
        EXPECT_EQ(pixel[1], r.expected.G) << r.name;
        EXPECT_EQ(pixel[0], r.expected.B) << r.name;
    }
    const std::vector<TPixelRect> touched = TakeTouched(canvas);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const unsigned char* pixel = canvas.Bitmap.Row(y) + 3 * x;
            // The check goes one way: a changed pixel must be reported, while a reported one need
            // not have changed.
            if (pixel[2] != 200 || pixel[1] != 150 || pixel[0] != 100) {
                ASSERT_TRUE(InsideSome(touched, x, y)) << "(" << x << ", " << y << ") changed, not touched";
            }
        }
    EXPECT_EQ(cover.At(25, 20), 0.5f) << "painting leaves the coverage";
}

// A polyline's coverage is the larger of its segments' at each pixel, so the joint is painted
// once with it and never darker than the line.
TEST_F(CoverageTest, JoinedSegmentsTakeTheLargerCoverage) {
    const TDepthVertex p{5, 5, 1}, q{30.3, 20.6, 1}, r{58, 4, 1};
    cover.AddSegment(p, q, 3);
    cover.AddSegment(q, r, 3);
    TCoverage first, second;
    first.Reset(W, H);
    second.Reset(W, H);
    first.AddSegment(p, q, 3);
    second.AddSegment(q, r, 3);
    TCanvas canvas = WhiteCanvas(W, H);
    cover.Paint(canvas, 0, 0, 0);
    int overlap = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The larger value, not the sum: two segments that each half cover a pixel leave it
            // half covered, so the joint does not darken.
            const float c = std::max(first.At(x, y), second.At(x, y));
            ASSERT_EQ(cover.At(x, y), c) << x << ", " << y;
            ASSERT_LE(c, 1.0f);
            overlap += first.At(x, y) > 0 && second.At(x, y) > 0;
            // White blended towards black and rounded to the nearest: a coverage of 0.5 gives
            // 127.5 + 0.5 = 128. The channels are alike, so reading one byte is enough.
            const int expected = static_cast<int>(255 - 255.0 * c + 0.5);
            ASSERT_EQ(canvas.Bitmap.Row(y)[3 * x], expected) << x << ", " << y;
        }
    EXPECT_GT(overlap, 8) << "the segments do overlap at the joint";
}

TEST_F(CoverageTest, ResetClearsAndADepthBufferHidesCoverage) {
    cover.AddSegment({5, 5, 1}, {60, 40, 1}, 4);
    cover.Reset(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(cover.At(x, y), 0.0f);

    TDepthBuffer depth;
    depth.Reset(W, H);
    AddRectangle(depth, {0.5, 0, 0}, -1, -1, 23.5, H);
    // With a depth buffer given, pixels where the line is behind the stored depth gain no
    // coverage: 0.2 loses to 0.5 up to column 23. Beyond that the buffer is empty and hides
    // nothing.
    cover.AddSegment({2, 10, 0.2}, {60, 10, 0.2}, 3, &depth);
    for (int x = 0; x <= 23; ++x) EXPECT_EQ(cover.At(x, 10), 0.0f) << x << ": behind the front plane";
    for (int x = 24; x <= 59; ++x) EXPECT_EQ(cover.At(x, 10), 1.0f) << x;
    cover.Reset(W, H);
    // The same line at 0.6 is nearer than 0.5 and is covered in front of the plane as well.
    cover.AddSegment({2, 10, 0.6}, {60, 10, 0.6}, 3, &depth);
    EXPECT_EQ(cover.At(10, 10), 1.0f) << "in front of the front plane";
}

// The buffers of a picture grow from the ordinary heap into huge-page blocks, keep their values, and
// a freed block serves the next buffer of its size.
TEST(LargeBuffer, KeepsItsValuesAcrossEveryBlockSizeAndIsReused) {
    TLargeVector<std::uint32_t> values;
    // Grows one value at a time to 12 MiB, so the contents move through many block sizes. The
    // product wraps modulo 2^32, and the odd factor makes all values distinct, so a value copied
    // to the wrong place is noticed.
    for (std::uint32_t i = 0; i < (3u << 20); ++i) values.push_back(i * 2654435761u);
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < values.size(); ++i) wrong += values[i] != i * 2654435761u;
    EXPECT_EQ(wrong, 0u);
    TLargeVector<std::uint32_t> copy(values.begin() + 100, values.begin() + 200);
    // The range starts at index 100 and stops before 200, so the copy's last value is the one from
    // index 199.
    EXPECT_EQ(copy.front(), 100u * 2654435761u);
    EXPECT_EQ(copy.back(), 199u * 2654435761u);

    // A redrawn picture of the same size finds its buffer's pages already touched.
    const void* block = nullptr;
    {
        // The buffer takes about 8 MB and is freed at the closing brace, and its address is kept
        // for comparison.
        TLargeVector<float> depth(1920 * 1080);
        block = depth.data();
    }
    TLargeVector<float> again(1920 * 1080);
    // The next request of the same size must be served by the block just freed, which shows as the
    // same address.
    EXPECT_EQ(again.data(), block);
}

}  // namespace
