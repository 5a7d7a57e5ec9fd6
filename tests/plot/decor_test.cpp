#include "plot/decor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "plot/compose.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/fit.hpp"
#include "plot/style.hpp"
#include "view/text.hpp"

namespace {

// A picture fitted by the fit of the view and of Keep fitted, drawn as a plot draws it, with its drawing.
struct TFramed {
    TPlotState Plot;
    TVectorPicture Drawing;
};

void Frame(TFramed& framed, const char* example, const TPictureStyle& style, int width, int height) {
    TPanelTexts texts = FindExample(example)->Texts;
    ASSERT_TRUE(FitTexts(texts, width, height, style));
    framed.Plot.Style = style;
    framed.Plot.Vector = &framed.Drawing;
    SetImageSize(framed.Plot.View.Canvas, width, height);
    RunPlot(framed.Plot, texts, TPlotHooks());
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos;
}

struct TFramingCase {
    const char* Name;
    bool Box, Shade, ColorBar;
    std::string Title;
};

// Everything drawn beside the surface lies inside the picture once fitted, at a small and a large
// size: each text's box, the arrows' tips with their heads, the box's corners, the colour bar; the
// title lies above every face and every line of the surface; the letters have the sizes that
// scale with the picture.
TEST(Framing, FitHoldsTheAxesTheBoxTheColourBarAndTheTitle) {
    const std::vector<TFramingCase> cases = {
        {"axes and title", false, false, false, "Sphere"},
        {"with the box", true, false, false, "Sphere"},
        {"box and colour bar", true, true, true, "Sphere"},
        {"a title wider than the picture", true, true, true,
         "A sphere of radius one, drawn for a worksheet on surfaces of revolution and their parametrisations"},
    };
    for (const auto& [width, height] : {std::pair{600, 400}, std::pair{1920, 1080}})
        for (const TFramingCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(width) + "x" + std::to_string(height));
            TPictureStyle style;
            style.Axes = true;
            style.Box = c.Box;
            style.Shade = c.Shade;
            style.Hidden = c.Shade;
            style.ColorBar = c.ColorBar;
            style.Title = c.Title;
            TFramed framed;
            Frame(framed, "sphere", style, width, height);
            const TVectorPicture& drawing = framed.Drawing;

            const int letters = std::max(static_cast<int>(std::lround(height * 0.025)), 11);
            int titleBottom = -1, letterCount = 0, numbers = 0;
            for (const TVectorText& text : drawing.Texts) {
                TTextExtent extent;
                std::string reason;
                ASSERT_TRUE(MeasureText(text.Text, static_cast<int>(text.Size), extent, reason)) << reason;
                SCOPED_TRACE(text.Text);
                EXPECT_GE(text.At.x - extent.Width / 2.0, 0);
                EXPECT_LE(text.At.x + extent.Width / 2.0, width);
                EXPECT_GE(text.At.y - extent.Ascent, 0);
                EXPECT_LE(text.At.y + extent.Descent, height);
                if (text.Text == c.Title) {
                    titleBottom = static_cast<int>(text.At.y) + extent.Descent;
                    EXPECT_LE(text.Size, std::max(std::lround(height * 0.04), 14L));
                    if (c.Title.size() < 10) {
                        EXPECT_EQ(text.Size, std::max(std::lround(height * 0.04), 14L));
                    }
                } else {
                    EXPECT_EQ(text.Size, letters);
                    letterCount += text.Text == "x" || text.Text == "y" || text.Text == "z";
                    numbers += IsNumber(text.Text);
                }
            }
            ASSERT_GE(titleBottom, 0) << "no title";
            EXPECT_EQ(letterCount, c.Box ? 6 : 3);  // the axes' letters, and the box's
            // The box's three edges of 4 to 8 numbers, and the colour bar's 4 to 6.
            EXPECT_GE(numbers, (c.Box ? 12 : 0) + (c.ColorBar ? 4 : 0));
            EXPECT_LE(numbers, (c.Box ? 24 : 0) + (c.ColorBar ? 6 : 0));

            // The arrows: each axis's tip, where the record of the samples puts it, with its head.
            TSurfaceExtent extent;
            for (const TPoint3D& p : framed.Plot.Record.Points) extent.Add(p);
            const auto pixel = [&](const TPoint3D& p) {
                TProjectedPoint out;
                ProjectPoint(framed.Plot.View, p, out);
                return out.At;
            };
            for (int axis = 0; axis < 3; ++axis) {
                const TDepthVertex tip = pixel(AxisTip(extent, axis));
                EXPECT_GE(tip.X - AxisArrowPixels, 0);
                EXPECT_LE(tip.X + AxisArrowPixels, width);
                EXPECT_GE(tip.Y - AxisArrowPixels, titleBottom);
                EXPECT_LE(tip.Y + AxisArrowPixels, height);
                // The shaft was drawn up to the tip: a line of the drawing ends there.
                bool drawn = false;
                for (const TVectorPolyline& line : drawing.Lines)
                    for (const TPoint2D& p : line.Points) drawn |= std::hypot(p.x - tip.X, p.y - tip.Y) < 0.01;
                EXPECT_TRUE(drawn) << "axis " << axis;
            }
            if (c.Box)
                for (int corner = 0; corner < 8; ++corner) {
                    const TDepthVertex at = pixel({corner & 1 ? extent.High[0] : extent.Low[0],
                                                   corner & 2 ? extent.High[1] : extent.Low[1],
                                                   corner & 4 ? extent.High[2] : extent.Low[2]});
                    EXPECT_GE(at.X, 0);
                    EXPECT_LE(at.X, width);
                    EXPECT_GT(at.Y, titleBottom);
                    EXPECT_LE(at.Y, height);
                }
            // The title over no face and no line of the surface, and every face inside.
            for (const TVectorFace& face : drawing.Faces)
                for (const TPoint2D& p : face.Corners) {
                    EXPECT_GT(p.y, titleBottom);
                    EXPECT_GE(p.x, 0);
                    EXPECT_LE(p.x, width);
                    EXPECT_LE(p.y, height);
                }
            const TRgb wire = style.WireColour();
            for (const TVectorPolyline& line : drawing.Lines)
                if (line.Red == wire.R && line.Green == wire.G && line.Blue == wire.B) {
                    for (const TPoint2D& p : line.Points) EXPECT_GT(p.y, titleBottom);
                }
        }
}

// The bar's colours run from the map's low end at the bottom to its high end at the top, and its
// numbers are the z range's round values, the highest nearest the top.
TEST(ColourBar, ShowsTheMapOverTheZRangeWithRoundNumbers) {
    TPictureStyle style;
    style.Shade = true;
    style.ColorBar = true;
    TFramed framed;
    Frame(framed, "sphere", style, 600, 400);
    std::vector<std::pair<double, double>> numbers;  // value, baseline
    for (const TVectorText& text : framed.Drawing.Texts)
        if (IsNumber(text.Text)) numbers.emplace_back(std::stod(text.Text), text.At.y);
    ASSERT_GE(numbers.size(), 4u);
    ASSERT_LE(numbers.size(), 6u);
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_LT(numbers[i].second, numbers[i - 1].second);
    TSurfaceExtent extent;
    for (const TPoint3D& p : framed.Plot.Record.Points) extent.Add(p);
    EXPECT_GE(numbers.front().first, extent.Low[2]);
    EXPECT_LE(numbers.back().first, extent.High[2]);
    EXPECT_LT(numbers.front().first - extent.Low[2], (extent.High[2] - extent.Low[2]) / 3);
    EXPECT_LT(extent.High[2] - numbers.back().first, (extent.High[2] - extent.Low[2]) / 3);
    // The bar's bands: the lowest of the map's colours at the bottom.
    const TVectorFace* bottom = nullptr;
    const TVectorFace* top = nullptr;
    for (const TVectorFace& face : framed.Drawing.Faces)
        if (face.Depth == -1) {
            if (!bottom || face.Corners[0].y > bottom->Corners[0].y) bottom = &face;
            if (!top || face.Corners[0].y < top->Corners[0].y) top = &face;
        }
    ASSERT_TRUE(bottom && top);
    const TRgb low = MapColour(style.Colormap, 0), high = MapColour(style.Colormap, 1);
    EXPECT_LE(std::abs(bottom->Fill.R - low.R) + std::abs(bottom->Fill.G - low.G) + std::abs(bottom->Fill.B - low.B), 12);
    EXPECT_LE(std::abs(top->Fill.R - high.R) + std::abs(top->Fill.G - high.G) + std::abs(top->Fill.B - high.B), 12);
    // The same bar in the pixels: the picture's right part holds the map's low end near the bottom.
    const TBitmap& bitmap = framed.Plot.View.Canvas.Bitmap;
    bool lowSeen = false;
    for (int y = bitmap.Height / 2; y < bitmap.Height; ++y)
        for (int x = bitmap.Width * 3 / 4; x < bitmap.Width; ++x) {
            const unsigned char* p = bitmap.Row(y) + 3 * x;
            lowSeen |= std::abs(p[2] - low.R) + std::abs(p[1] - low.G) + std::abs(p[0] - low.B) <= 12;
        }
    EXPECT_TRUE(lowSeen);
}

// The box: the edges between two faces turned away from the camera are dashed, the others whole,
// whichever side the camera looks from; numbers on three edges.
TEST(Box, DashesTheEdgesBehindAndNumbersThreeEdges) {
    TSurfaceExtent extent;
    extent.Add({-1, -2, 0});
    extent.Add({3, 2, 1});
    for (const double alpha : {30.0, 120.0, 210.0, 300.0})
        for (const double beta : {35.0, -35.0}) {
            SCOPED_TRACE(std::to_string(alpha) + " " + std::to_string(beta));
            TCamera camera;
            SetPerspective(camera, alpha, beta, 25);
            std::string warning;
            const TBoxDrawing box = BoxDrawing(camera, extent, 11, warning);
            ASSERT_TRUE(warning.empty()) << warning;
            int edges = 0, dashed = 0, ticks = 0;
            for (const TDecorLine& line : box.Lines) {
                const bool tick = line.From.x == line.To.x && line.From.y == line.To.y;
                ticks += tick;
                edges += !tick;
                dashed += line.Dashed;
            }
            EXPECT_EQ(edges, 12);
            // From outside a box in general position three faces turn away, meeting in three edges.
            EXPECT_EQ(dashed, 3);
            std::set<std::string> letters;
            int numbers = 0;
            for (const TDecorText& text : box.Texts) {
                if (IsNumber(text.Text)) ++numbers;
                else letters.insert(text.Text);
            }
            EXPECT_EQ(letters, (std::set<std::string>{"x", "y", "z"}));
            EXPECT_EQ(numbers, ticks);
            EXPECT_GE(numbers, 12);
        }
}

// A flat surface (z from 0 to 0) gets a box of no height with its one number of z, and a colour
// bar of one colour with one number.
TEST(Box, AFlatSurfaceGetsOneNumberOfZ) {
    TPictureStyle style;
    style.Box = true;
    style.Shade = true;
    style.ColorBar = true;
    TPanelTexts texts = FindExample("sphere")->Texts;
    texts.EditRovZ = "0";
    TPlotState plot;
    TVectorPicture drawing;
    plot.Style = style;
    plot.Vector = &drawing;
    SetImageSize(plot.View.Canvas, 600, 400);
    ASSERT_TRUE(FitTexts(texts, 600, 400, style));
    RunPlot(plot, texts, TPlotHooks());
    int zeros = 0;
    for (const TVectorText& text : drawing.Texts) zeros += text.Text == "0";
    EXPECT_EQ(zeros, 4);  // the middles of the x and y edges, the z edge's one number and the colour bar's
    int numbers = 0;
    for (const TVectorText& text : drawing.Texts) numbers += IsNumber(text.Text);
    TSurfaceExtent extent;
    for (const TPoint3D& p : plot.Record.Points) extent.Add(p);
    EXPECT_EQ(extent.Low[2], 0);
    EXPECT_EQ(extent.High[2], 0);
    EXPECT_EQ(static_cast<std::size_t>(numbers), RoundTicks(extent.Low[0], extent.High[0]).Values.size() +
                                                     RoundTicks(extent.Low[1], extent.High[1]).Values.size() + 2);
}

}  // namespace

namespace {

// In a window that does not hold the box, its edges are cut at the picture's edge, not left out.
TEST(Box, EdgesPastThePictureAreCutAtItsEdge) {
    TPictureStyle style;
    style.Box = true;
    TPlotState plot;
    TVectorPicture drawing;
    plot.Style = style;
    plot.Vector = &drawing;
    SetImageSize(plot.View.Canvas, 600, 400);
    TPanelTexts texts;  // the fields' own window, which the default surface's box overreaches
    texts.EditX1 = "-3", texts.EditX2 = "3", texts.EditY1 = "-2";
    RunPlot(plot, texts, TPlotHooks());
    int atEdge = 0;
    for (const TVectorPolyline& line : drawing.Lines) {
        if (line.Red != 0 || line.Green != 0 || line.Blue != 0) continue;
        for (const TPoint2D& p : line.Points) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 599);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 399);
            atEdge += p.x < 1e-9 || p.x > 599 - 1e-9 || p.y < 1e-9 || p.y > 399 - 1e-9;
        }
    }
    EXPECT_GE(atEdge, 2);
    // The raster shows them too: ink on the picture's border.
    const TBitmap& bitmap = plot.View.Canvas.Bitmap;
    int inkOnBorder = 0;
    for (int x = 0; x < bitmap.Width; ++x)
        for (const int y : {0, bitmap.Height - 1}) inkOnBorder += bitmap.Row(y)[3 * x] == 0 && bitmap.Row(y)[3 * x + 2] == 0;
    for (int y = 0; y < bitmap.Height; ++y)
        for (const int x : {0, bitmap.Width - 1}) inkOnBorder += bitmap.Row(y)[3 * x] == 0 && bitmap.Row(y)[3 * x + 2] == 0;
    EXPECT_GE(inkOnBorder, 2);
}

}  // namespace

// A shaded picture samples each upper limit, which the open sweep of the fields alone may stop
// short of: the fit samples the same grid, so the corner at the last row lies inside too.
TEST(Framing, AFittedShadedSurfaceHoldsItsLastRow) {
    TPictureStyle style;
    style.Shade = true;
    TFramed framed;
    // The bowl's highest corner is its grid's last one, at r = s = 3.
    Frame(framed, "descent", style, 600, 400);
    const TBitmap& bitmap = framed.Plot.View.Canvas.Bitmap;
    int top = bitmap.Height, bottom = -1, left = bitmap.Width, right = -1;
    for (int y = 0; y < bitmap.Height; ++y)
        for (int x = 0; x < bitmap.Width; ++x) {
            const unsigned char* px = bitmap.Row(y) + 3 * x;
            if (px[0] == 255 && px[1] == 255 && px[2] == 255) continue;
            top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
        }
    EXPECT_GT(top, 0);
    EXPECT_GT(left, 0);
    EXPECT_LT(bottom, bitmap.Height - 1);
    EXPECT_LT(right, bitmap.Width - 1);
}
