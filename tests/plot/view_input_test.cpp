// What the view's camera, fit and vector output compute, without a window.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fault_expect.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/vector.hpp"
#include "threads_asked.hpp"
#include "view/canvas.hpp"

namespace {

// Each row puts one text and one turn through both functions. They agree except where the sum
// lands on a whole turn. There the horizontal angle is written as 360, while the vertical one
// keeps 720 or -360 and steps over 0.
TEST(FieldText, AnglesAndDistancesFromDragsAndNotches) {
    // The expected texts hold only while a pixel turns by half a degree and a key by five: 40
    // pixels turn 30 by 20 degrees to 50, and one key back turns 30 to 25.
    struct AngleCase {
        const char* name;
        std::string before;
        double degrees;
        std::string horizontal, vertical;  // the text after the turn, as either angle
    } angles[] = {
        {"40 pixels to the right", "30", 40 * DegreesPerPixel, "50", "50"},
        {"7 pixels upwards", "35", 7 * DegreesPerPixel, "38.5", "38.5"},
        {"left past zero", "1", -3 * DegreesPerPixel, "-0.5", "-0.5"},
        {"an arrow key", "30", -DegreesPerKey, "25", "25"},
        {"a text that reads as a number first", "30 deg", 1, "31", "31"},
        {"a tenth keeps its shortest text", "0.1", 0, "0.1", "0.1"},
        {"onto 0: the horizontal angle writes 360, the vertical goes on", "0.5", -DegreesPerPixel, "360", "-0.5"},
        {"onto 0 from below", "-5", DegreesPerKey, "360", "0.5"},
        {"onto 720: the same camera as 360", "710", 10, "360", "720"},
        {"onto -360", "-350", -10, "360", "-360"},
        {"past 360 stays as it is", "355", 10, "365", "365"},
    };
    // The vertical function's last argument is how far it goes on when the sum is exactly 0, in
    // the direction of the turn: 0.5 less half a degree becomes -0.5, and -5 plus 5 becomes 0.5.
    for (const AngleCase& c : angles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TurnedHorizontalText(c.before, c.degrees), c.horizontal);
        EXPECT_EQ(TurnedVerticalText(c.before, c.degrees, DegreesPerPixel), c.vertical);
    }
    // The sum is 0 here too, but the step is now a key's five degrees, so the text passes from 5
    // to -5 instead of stopping at -0.5.
    EXPECT_EQ(TurnedVerticalText("5", -DegreesPerKey, DegreesPerKey), "-5") << "an arrow key goes on by a key's degrees";

    // A forward notch multiplies the distance by 0.8 and a backward one divides by it, with
    // rounding after each: 15, 12, 9.6, 7.68, then 6.144 written as 6.14. Zero notches must return
    // the text unchanged, trailing zeros included.
    struct DistanceCase {
        const char* name;
        std::string before;
        int notches;
        std::string after;
    } distances[] = {
        {"one notch forward", "15", 1, "12"},
        {"two notches", "15", 2, "9.6"},
        {"three", "15", 3, "7.68"},
        {"four: rounded to two decimals at every notch", "15", 4, "6.14"},
        {"one notch backward", "12", -1, "15"},
        {"backward from a rounded value", "7.68", -1, "9.6"},
        {"no notch leaves the text", "15.000", 0, "15.000"},
        {"a tiny distance rounds to zero", "0.004", 1, "0"},
    };
    for (const DistanceCase& c : distances) EXPECT_EQ(ZoomedDistanceText(c.before, c.notches), c.after) << c.name;
}

// Half of the values are ordinary numbers of either sign up to a thousand, the other half random
// bit patterns of nearly every magnitude. The fixed seed makes a failing value come back on the
// next run.
TEST(FieldText, ShortestTextReadsBackExactly) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1e3, 1e3);
    for (int i = 0; i < 20000; ++i) {
        // The mask clears the sign bit and the lowest exponent bit. The exponent can then never be
        // all ones, so no infinity or NaN turns up, and negative values come from the uniform
        // draws alone.
        const double value = i % 2 ? uniform(rng) : std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFULL);
        const std::string text = ShortestFieldText(value);
        // Comparing bits instead of values allows no tolerance and also tells 0 from -0, which
        // compare equal as doubles.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(ReadNumber(text)), std::bit_cast<std::uint64_t>(value)) << text;
    }
    EXPECT_EQ(ShortestFieldText(0.5), "0.5");
    // The minus has to stay, or the text would read back as a zero with other bits.
    EXPECT_EQ(ShortestFieldText(-0.0), "-0");
    EXPECT_EQ(ShortestFieldText(1e300), "1e+300");
}

// Both parameters start at 0 and only their upper limits are given. The camera and window fields
// keep their defaults, so a caller can still set its own window afterwards.
TPanelTexts Surface(const char* x, const char* y, const char* z, const char* r2, const char* s2) {
    TPanelTexts t;
    t.EditRovX = x;
    t.EditRovY = y;
    t.EditRovZ = z;
    t.EditR1 = "0";
    t.EditR2 = r2;
    t.EditS1 = "0";
    t.EditS2 = s2;
    return t;
}

// Counts the projected segments and those whose ends both land inside the bitmap.
class TSegmentCount : public TSegmentSink {
public:
    // Keeps a reference, so the view must outlive the counter, and the mapping used is the one in
    // force when a segment arrives, not the one at construction.
    explicit TSegmentCount(const TView& view) : view_(view) {}
    // Receives plane coordinates and rounds both ends to pixels through the view's mapping. The
    // bitmap is a rectangle, so two ends inside mean that the whole segment is inside.
    void Segment(const TPoint2D& a, const TPoint2D& b) override {
        ++All;
        const TWindowMapping& m = view_.Mapping;
        const TBitmap& bitmap = view_.Canvas.Bitmap;
        Inside += InsideBitmap(bitmap, {ScreenX(m, a.x), ScreenY(m, a.y)}) &&
                  InsideBitmap(bitmap, {ScreenX(m, b.x), ScreenY(m, b.y)});
    }
    int All = 0, Inside = 0;

private:
    const TView& view_;
};

struct Box {
    // Starts inverted, so the first pixel sets all four sides. Without any red pixel it stays
    // inverted, and the margin check below then fails instead of passing by chance.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

// Looks for the pure red that the curves are drawn in; every other colour counts as background.
Box RedBox(const TBitmap& bitmap) {
    Box box;
    for (const auto& [x, y] : PaintedPixels(bitmap, 255, 0, 0)) {
        box.minX = std::min(box.minX, x);
        box.maxX = std::max(box.maxX, x);
        box.minY = std::min(box.minY, y);
        box.maxY = std::max(box.maxY, y);
    }
    return box;
}

// Fits the texts first, then runs a real plot with the fitted texts and measures it twice: by the
// segments handed to the sink and by the red pixels left in the bitmap.
TEST(Fit, EverySegmentLandsInsideWithTheMarginOnTheBindingSide) {
    struct Case {
        const char* name;
        TPanelTexts texts;
        int width, height;
    } cases[] = {
        {"default torus, far too large a window first", [] { TPanelTexts t; t.EditX1 = "-800"; t.EditX2 = "800"; return t; }(), 600, 400},
        {"sphere cut off by a tiny window", [] {
             TPanelTexts t = Surface("cos(r)*sin(s)", "sin(r)*sin(s)", "cos(s)", "6.29", "3.15");
             // This window shows a sliver of the unit sphere, so a fit that measured only what the
             // old window lets through would come out far too small.
             t.EditX1 = "0.1"; t.EditX2 = "0.2"; t.EditY1 = "0.1"; t.EditY2 = "0.15";
             return t; }(), 600, 400},
        {"a tall window binds the other side", TPanelTexts{}, 200, 500},
        {"a small patch far from the origin", Surface("1000+r/1000", "1000+s/1000", "0", "1", "1"), 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts = c.texts;
        ASSERT_TRUE(FitTexts(texts, c.width, c.height));
        TPlotState plot;
        // The bitmap must have the size the fit was given, since the fitted window has the
        // proportions of that size.
        SetImageSize(plot.View.Canvas, c.width, c.height);
        TSegmentCount count(plot.View);
        // The sink has to be in place before the plot runs, because segments are reported while
        // they are drawn.
        plot.View.Sink = &count;
        ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
        // Without this the next check would also hold for a plot that drew nothing, as 0 equals 0.
        EXPECT_GT(count.All, 0);
        EXPECT_EQ(count.Inside, count.All) << "a segment was dropped at the edge";

        // The texts' rounding adds at most FitTextSlack of the picture to a margin; the window keeps the
        // picture's proportions up to the rounding of y2, so one side binds and the other is centred.
        const TWindowMapping& m = plot.View.Mapping;
        EXPECT_NEAR((m.Y2 - m.Y1) / (m.X2 - m.X1), static_cast<double>(c.height) / c.width, 1e-3);
        const Box box = RedBox(plot.View.Canvas.Bitmap);
        // True when the free pixels at both ends lie between the margin and the margin plus the
        // text slack. The extra 1.5 pixels absorb rounding to whole pixels; size - 1 - high is the
        // free space beyond the far end.
        const auto margins = [](int low, int high, int size) {
            const double least = FitMargin * size - 1.5, most = (FitMargin + FitTextSlack) * size + 1.5;
            return low >= least && low <= most && size - 1 - high >= least && size - 1 - high <= most;
        };
        const bool xBinds = margins(box.minX, box.maxX, c.width), yBinds = margins(box.minY, box.maxY, c.height);
        EXPECT_TRUE(xBinds || yBinds) << box.minX << ".." << box.maxX << " x " << box.minY << ".." << box.maxY;
        // Equal margins make the two outer pixels add up to the size less one: in a width of 600,
        // a picture from 30 to 569 gives 599.
        EXPECT_NEAR(box.minX + box.maxX, c.width - 1, FitTextSlack * c.width + 2.5);
        EXPECT_NEAR(box.minY + box.maxY, c.height - 1, FitTextSlack * c.height + 2.5);

        // Short texts, and a second fit of the fitted fields writes the same ones.
        for (const std::string* text : {&texts.EditX1, &texts.EditX2, &texts.EditY1, &texts.EditY2})
            EXPECT_LE(text->size(), 12u) << *text;
        TPanelTexts again = texts;
        ASSERT_TRUE(FitTexts(again, c.width, c.height));
        EXPECT_EQ(again, texts);
    }
}

// The fit reports failure by returning false, and the caller's window fields must then still hold
// what the user had typed.
TEST(Fit, NothingToFitLeavesTheTextsAlone) {
    const TPanelTexts broken[] = {
        [] { TPanelTexts t; t.EditRovX = "sin("; return t; }(),   // no sample at all
        [] { TPanelTexts t; t.EditBeta = "0"; return t; }(),      // the camera faults first
    };
    for (const TPanelTexts& texts : broken) {
        TPanelTexts t = texts;
        EXPECT_FALSE(FitTexts(t, 600, 400));
        EXPECT_EQ(t.EditX1, texts.EditX1);
        EXPECT_EQ(t.EditY2, texts.EditY2);
    }
    // A surface that is one point still gets a window with distinct edges.
    TPanelTexts point = Surface("1", "2", "3", "1", "1");
    // Constant formulas give a picture without extent. Taken as it is, it would give a window of
    // zero width, which has no scale to map to pixels.
    ASSERT_TRUE(FitTexts(point, 600, 400));
    EXPECT_NE(ReadNumber(point.EditX1), ReadNumber(point.EditX2));
    EXPECT_NE(ReadNumber(point.EditY1), ReadNumber(point.EditY2));
}

// Plots into a fresh state, so nothing recorded or drawn earlier can reach the bitmap, which is
// returned by value and outlives that state.
TBitmap FullPlot(const TPanelTexts& texts, int width = 600, int height = 400) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, width, height);
    RunPlot(plot, texts);
    return plot.View.Canvas.Bitmap;
}

// One recorded plot serves all the cases in turn. The last case returns to the default texts,
// which shows that the redraws before it left the record usable.
TEST(Redraw, EqualsAFullPlotForAnotherCameraOrWindow) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    ASSERT_EQ(RunPlot(plot, TPanelTexts{}), TPlotEnd::Finished);
    // Builds default texts with just the given fields changed. The formulas and limits stay equal
    // to the recorded ones, which a redraw depends on.
    const auto with = [](auto change) {
        TPanelTexts t;
        change(t);
        return t;
    };
    const TPanelTexts cases[] = {
        with([](TPanelTexts& t) { t.EditAlfa = "50"; }),
        with([](TPanelTexts& t) { t.EditBeta = "-20.5"; t.EditD = "9.6"; }),
        with([](TPanelTexts& t) { t.EditAlfa = "271"; t.EditBeta = "100"; }),
        with([](TPanelTexts& t) { t.EditX1 = "-3"; t.EditY2 = "1"; }),  // curves cross the edges
        with([](TPanelTexts& t) { t.EditD = "4"; }),                     // the camera inside the surface
        TPanelTexts{},
    };
    for (const TPanelTexts& texts : cases) {
        SCOPED_TRACE(texts.EditAlfa + " " + texts.EditBeta + " " + texts.EditD + " " + texts.EditX1);
        ASSERT_TRUE(Redraw(plot, texts));
        EXPECT_TRUE(SamePixels(plot.View.Canvas.Bitmap, FullPlot(texts)));
    }

    // A fault ends the redrawn picture where it ends the plot.
    const TPanelTexts faulting = with([](TPanelTexts& t) { t.EditAlfa = "0"; });
    // Redraw and plot must raise the same fault, and the pixels drawn up to that moment must match
    // as well.
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { Redraw(plot, faulting); });
    TPlotState full;
    SetImageSize(full.View.Canvas, 600, 400);
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { RunPlot(full, faulting); });
    EXPECT_TRUE(SamePixels(plot.View.Canvas.Bitmap, full.View.Canvas.Bitmap));
}

// A redraw of the plain raster projects each grid point once where the second family is the
// first one's grid read across, and draws the second family from the first one's pixels: the
// picture is still the plot's, for open and closed grids, with one and with several threads, at
// a camera where curves cross the edges; a grid point at the camera's centre ends the redraw
// with the fault and the picture that drawing the curves one by one gives. A grid of one point a
// curve has no pixels to read across, and a second family that is not the grid read across (one
// point changed) is projected as it stands.
TEST(Redraw, TheGridReadAcrossDrawsThePlotsPixels) {
    const TKeepThreadsAsked keep;
    struct TCase {
        const char* name;
        int rSteps, sSteps;
        const char* threads;
        void (*fields)(TPanelTexts&) = nullptr;  // of the plot and the redraw
        bool across = true;
    };
    const auto oneColumn = [](TPanelTexts& t) { t.EditS2 = t.EditS1; };
    const TCase cases[] = {
        {"the default open grid", 50, 50, "1"},
        {"a closed grid, one thread", 120, 90, "1"},
        {"a closed grid, two threads", 120, 90, "2"},
        {"a square closed grid, two threads", 200, 200, "2"},
        {"curves of one point, one thread", 50, 50, "1", oneColumn, false},
        {"curves of one point, two threads", 50, 50, "2", oneColumn, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("VESKORAD_THREADS", c.threads, 1);
        TPanelTexts fields;
        if (c.fields) c.fields(fields);
        TPanelTexts turned = fields;
        turned.EditAlfa = "117.5";
        turned.EditBeta = "-12";
        turned.EditX1 = "-3";  // curves cross the edges
        TPlotState plot, full;
        for (TPlotState* state : {&plot, &full}) {
            SetImageSize(state->View.Canvas, 600, 400);
            state->Style.RSteps = c.rSteps;
            state->Style.SSteps = c.sSteps;
        }
        ASSERT_EQ(RunPlot(plot, fields), TPlotEnd::Finished);
        ASSERT_TRUE(Redraw(plot, turned));
        EXPECT_EQ(plot.Record.Across, c.across);
        ASSERT_EQ(RunPlot(full, turned), TPlotEnd::Finished);
        EXPECT_TRUE(SamePixels(plot.View.Canvas.Bitmap, full.View.Canvas.Bitmap));
        EXPECT_GT(NonWhitePixels(full.View.Canvas.Bitmap), 0);
        // Twice: the second redraw keeps what the first found out about the record.
        ASSERT_TRUE(Redraw(plot, fields));
        ASSERT_TRUE(Redraw(plot, turned));
        EXPECT_TRUE(SamePixels(plot.View.Canvas.Bitmap, full.View.Canvas.Bitmap));
        if (!c.across) continue;

        // A point of a later curve of each family at the camera's centre, the grid still read across.
        TPlotState centred;
        SetImageSize(centred.View.Canvas, 600, 400);
        centred.Style = plot.Style;
        ASSERT_EQ(RunPlot(centred, fields), TPlotEnd::Finished);
        {
            TPlotRecord& record = centred.Record;
            const std::size_t rows = record.FirstFamilyCurves, columns = record.Counts[0];
            const std::size_t row = rows / 2, column = columns / 3;
            const TPoint3D centre = plot.View.Camera.Centre;
            record.Points[row * columns + column] = centre;
            record.Points[rows * columns + column * rows + row] = centre;
        }
        ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { Redraw(centred, turned); });
        EXPECT_TRUE(centred.Record.Across);
        TPlotState oneByOne = full;
        FillImage(oneByOne.View.Canvas, 255, 255, 255);
        ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] {
            const TPoint3D* at = centred.Record.Points.data();
            for (const std::uint16_t count : centred.Record.Counts) {
                DrawPolyline(oneByOne.View, at, count, 255, 0, 0);
                at += count;
            }
        });
        EXPECT_TRUE(SamePixels(centred.View.Canvas.Bitmap, oneByOne.View.Canvas.Bitmap));
        EXPECT_GT(NonWhitePixels(oneByOne.View.Canvas.Bitmap), 0) << "the curves before the fault";

        // One point of the second family moved: no longer the grid read across.
        TPlotState moved;
        SetImageSize(moved.View.Canvas, 600, 400);
        moved.Style = plot.Style;
        ASSERT_EQ(RunPlot(moved, TPanelTexts{}), TPlotEnd::Finished);
        const std::size_t second = moved.Record.FirstFamilyCurves * moved.Record.Counts[0];
        // Into the torus's hole, where its two segments cross empty picture.
        moved.Record.Points[second + moved.Record.Points.size() / 4 + 7] = {0, 0, 0};
        // The whole surface in the window, seen from above, so that the hole shows.
        TPanelTexts above;
        above.EditAlfa = "117.5";
        ASSERT_TRUE(Redraw(moved, above));
        EXPECT_FALSE(moved.Record.Across);
        // What each curve of the record draws, curve by curve.
        TPlotState expected;
        SetImageSize(expected.View.Canvas, 600, 400);
        expected.Style = plot.Style;
        ASSERT_EQ(RunPlot(expected, above), TPlotEnd::Finished);
        const TBitmap unmoved = expected.View.Canvas.Bitmap;
        FillImage(expected.View.Canvas, 255, 255, 255);
        const TPoint3D* at = moved.Record.Points.data();
        for (const std::uint16_t count : moved.Record.Counts) {
            DrawPolyline(expected.View, at, count, 255, 0, 0);
            at += count;
        }
        EXPECT_TRUE(SamePixels(moved.View.Canvas.Bitmap, expected.View.Canvas.Bitmap));
        EXPECT_FALSE(SamePixels(moved.View.Canvas.Bitmap, unmoved)) << "the moved point shows";
    }
}

TEST(Redraw, RefusesWhatTheRecordCannotStandFor) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    RunPlot(plot, TPanelTexts{});
    TPanelTexts other;
    other.EditRovZ = "sin(s)";
    EXPECT_FALSE(Redraw(plot, other)) << "another formula gives other samples";
    other = TPanelTexts{};
    other.EditS2 = "6.3";
    EXPECT_FALSE(Redraw(plot, other)) << "another limit gives other samples";

    TPanelTexts failing;
    // The root's argument turns negative once r passes 0.45, which ends the plot with a message.
    // The redraw is then asked for the very same texts, so the refusal comes from how the plot
    // ended and not from a changed field.
    failing.EditRovX = "sqrt(0.45-r)";
    EXPECT_EQ(RunPlot(plot, failing), TPlotEnd::ErrorShown);
    EXPECT_FALSE(Redraw(plot, failing)) << "a plot ended by a message is no record";

    TPlotHooks nesting;
    bool nested = false;
    // Starts a second plot on the same state from within the first. The flag is set before the
    // inner run and limits it to one, instead of one after each curve.
    nesting.AfterCurve = [&](int) {
        if (!nested) {
            nested = true;
            RunPlot(plot, TPanelTexts{});
        }
    };
    // The outer plot still reports that it finished, and the texts are the same, so the end value
    // alone does not tell whether the record can be used.
    EXPECT_EQ(RunPlot(plot, TPanelTexts{}, nesting), TPlotEnd::Finished);
    EXPECT_FALSE(Redraw(plot, TPanelTexts{})) << "a plot interrupted by a nested one is no record";
}

TEST(VectorOutput, PolylinesFollowTheDrawnSegmentsOnly) {
    for (const char* x1 : {"-8", "-3"}) {  // the second window cuts curves at its edges
        SCOPED_TRACE(x1);
        TPanelTexts texts;
        texts.EditX1 = x1;
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 600, 400);
        // The recorder reads the view it is given and must be installed as its sink before the
        // plot, or it would see no segments.
        TVectorRecorder recorder(plot.View);
        plot.View.Sink = &recorder;
        ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
        const TBitmap& bitmap = plot.View.Canvas.Bitmap;

        // Every rounded end is a red pixel, and the segments of the polylines redraw the bitmap.
        TCanvas redrawn;
        SetImageSize(redrawn, 600, 400);
        // The copy needs the plot's white background, since the final comparison covers every
        // pixel and not just the red ones.
        FillImage(redrawn, 255, 255, 255);
        int segments = 0;
        for (const auto& polyline : recorder.Polylines()) {
            ASSERT_GE(polyline.Points.size(), 2u);
            EXPECT_EQ(polyline.Red, 255);
            TPixelPoint previous{};
            for (std::size_t i = 0; i < polyline.Points.size(); ++i) {
                // The rounding must match the one used for drawing. In the default mode nearbyint
                // takes halves to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
                const TPixelPoint p{static_cast<std::int32_t>(std::nearbyint(polyline.Points[i].x)),
                                    static_cast<std::int32_t>(std::nearbyint(polyline.Points[i].y))};
                // Checked before the row is addressed, because a point outside would read beyond
                // the bitmap.
                ASSERT_TRUE(InsideBitmap(bitmap, p));
                // Three bytes make a pixel, with red in byte 2 and green in byte 1.
                const unsigned char* px = bitmap.Row(p.y) + 3 * p.x;
                EXPECT_EQ(px[2], 255);
                EXPECT_EQ(px[1], 0);
                // The first point only sets the start, so n points give n - 1 segments and no line
                // joins one polyline to the next.
                if (i > 0) {
                    DrawLine(redrawn, previous, p, 255, 0, 0);
                    ++segments;
                }
                previous = p;
            }
        }
        EXPECT_GT(segments, 1000);
        // Fails both when a drawn segment is absent from the polylines and when a polyline bridges
        // a gap where a curve left the window, as the bridge would paint extra pixels.
        EXPECT_TRUE(SamePixels(redrawn.Bitmap, bitmap));

        const std::string svg = SvgText(recorder.Polylines(), 600, 400);
        EXPECT_NE(svg.find("width=\"600\" height=\"400\""), std::string::npos);
        std::size_t polylines = 0;
        // The search resumes one character after the last match, so that the same element is not
        // counted twice.
        for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
            ++polylines;
        EXPECT_EQ(polylines, recorder.Polylines().size());
    }
}

}  // namespace
