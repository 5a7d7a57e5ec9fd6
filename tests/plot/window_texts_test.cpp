// The texts that zoom, pan, resize and fit write for the drawing window, and which fields a
// redraw from the recorded samples can stand for.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/window_texts.hpp"

namespace {

// The exponent is the power of ten of the last digit kept: -2 keeps hundredths, 1 keeps tens. Down
// means towards minus infinity and not towards zero, so -8.1234 goes down to -8.13 and up to
// -8.12.
TEST(RoundedFieldText, RoundsAtTheDecimalPositionAndReadsBackOnItsSide) {
    struct Case {
        const char* name;
        double value;
        int exponent;
        TRounding rounding;
        const char* text;
    } cases[] = {
        {"down at hundredths", -8.1234, -2, TRounding::Down, "-8.13"},
        {"up at hundredths", -8.1234, -2, TRounding::Up, "-8.12"},
        {"nearest", 3.66666, -3, TRounding::Nearest, "3.667"},
        {"trailing zeros go", 2.5, -4, TRounding::Nearest, "2.5"},
        {"a whole number", 7.0000001, -3, TRounding::Nearest, "7"},
        {"tens", 1234.5, 1, TRounding::Down, "1230"},
        {"no minus for zero", -0.0004, -2, TRounding::Nearest, "0"},
        {"a tenth that is no double: up stays at or above", 0.1, -1, TRounding::Up, "0.1"},
        {"a tenth that is no double: down stays at or below", 0.1, -1, TRounding::Down, "0.1"},
        {"small", 0.000123456, -7, TRounding::Nearest, "0.0001235"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = RoundedFieldText(c.value, c.exponent, c.rounding);
        EXPECT_EQ(text, c.text);
        // The side is checked on the number read back, since the decimal text may have no exact
        // double and could land just across the value.
        if (c.rounding == TRounding::Down) {
            EXPECT_LE(ReadNumber(text), c.value);
        }
        if (c.rounding == TRounding::Up) {
            EXPECT_GE(ReadNumber(text), c.value);
        }
    }
    // The position is that of the last of the wanted significant digits. For 16 the leading digit
    // stands at 10^1, so four digits end at 10^-2; 9.99 starts at 10^0 and ends at 10^-3.
    struct Position {
        double extent;
        int digits, exponent;
    } positions[] = {{16, 4, -2}, {10, 4, -2}, {9.99, 4, -3}, {0.001, 1, -3}, {1000, 2, 2}, {1e-300, 4, -303}};
    for (const Position& p : positions) EXPECT_EQ(DigitPosition(p.extent, p.digits), p.exponent) << p.extent;
}

// Zoom keeps the plane point under the cursor at its pixel and scales the window by 0.8 a notch.
// The texts divide by this machine's powl(10, n), which is not always the nearest extended value
// (10^-2 is one unit above it): the table must stay what powl gives, or the texts move.
TEST(FieldPowerOfTen, IsThePowerThatTheDesktopTextsWereMadeWith) {
#if defined(VESKORAD_SOFT_FLAGS) || LDBL_MANT_DIG != 64
    GTEST_SKIP() << "the table is held to the x87's powl";
#else
    for (int n = -400; n <= 400; ++n) {
        volatile long double ten = 10;
        const long double expected = std::pow(ten, n);
        const long double got = FieldPowerOfTen(n);
        EXPECT_EQ(std::memcmp(&expected, &got, 10), 0) << n;
    }
    // Beyond the table the last power stands in.
    EXPECT_EQ(FieldPowerOfTen(401), FieldPowerOfTen(400));
    EXPECT_EQ(FieldPowerOfTen(-1000), FieldPowerOfTen(-400));
#endif
}

// Zoom keeps the plane point under the cursor at its pixel and scales the window by 0.8 a notch.
TEST(WindowTexts, ZoomKeepsThePointUnderTheCursor) {
    std::mt19937 rng(14);
    std::uniform_real_distribution<double> along(0, 1);
    // The third window is a thousandth wide at 1000, so its texts need many more digits than the
    // others to keep the point within a pixel.
    const TPlaneWindow windows[] = {{-8, 8, -7, 3.7}, {-8, 8, -7, 3.6666666}, {1000, 1000.001, 5, 5.0007}, {-0.3, 0.2, 7, 7.4}};
    for (const TPlaneWindow& w : windows) {
        for (int i = 0; i < 50; ++i) {
            // The last ten rounds draw widths up to about 4200 pixels, where one pixel is a
            // smaller share of the window and the rounding of the texts matters more.
            const int width = 200 + static_cast<int>(along(rng) * (i < 40 ? 800 : 4000));
            const int height = 150 + static_cast<int>(along(rng) * 600);
            const double px = along(rng) * width, py = along(rng) * height;
            // Truncation gives 0 to 6, so the notches run from -3 to 3 and include 0, which
            // changes only the proportions.
            const int notches = static_cast<int>(along(rng) * 7) - 3;
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(px) + "," +
                         std::to_string(py) + " notches " + std::to_string(notches));
            // The plane point under the cursor. Rows count downwards from Y2, hence the
            // subtraction: in a window from -8 to 8 across 600 pixels, px 150 is x = -4.
            const double x = w.X1 + px * (w.X2 - w.X1) / width, y = w.Y2 - py * (w.Y2 - w.Y1) / height;
            TPanelTexts texts;
            // The result goes through the texts and back, so the errors below include the rounding
            // that the fields really carry.
            SetWindowTexts(texts, ZoomedWindowTexts(w, width, height, px, py, notches));
            const TPlaneWindow z = WindowOf(texts);
            EXPECT_NEAR((x - z.X1) * width / (z.X2 - z.X1), px, 1.0) << "to a pixel";
            EXPECT_NEAR((z.Y2 - y) * height / (z.Y2 - z.Y1), py, 1.0) << "to a pixel";
            // Positive notches shrink the window: two leave 0.64 of its width.
            EXPECT_NEAR((z.X2 - z.X1) / (w.X2 - w.X1), std::pow(0.8, notches), 2e-3 * std::pow(0.8, notches));
            // The new height follows from the bitmap's proportions and not from the old window's,
            // which rarely fit the random sizes.
            EXPECT_NEAR((z.Y2 - z.Y1) / (z.X2 - z.X1), static_cast<double>(height) / width, 1e-3);
        }
    }
}

// A pan moves every plane point by the dragged pixels, and keeps the scale.
TEST(WindowTexts, PanMovesThePictureByTheDraggedPixels) {
    const TPlaneWindow w{-8, 8, -7, 3.6666666666666665};
    const struct {
        // Pixels to the right and downwards. A pixel is 16 / 600 of a unit here, so a drag by 30
        // to the right moves X1 from -8 to about -8.8.
        double dx, dy;
    } drags[] = {{30, -20}, {-1, 0}, {0, 1}, {250.5, 117}, {-600, 400}};
    for (const auto& d : drags) {
        SCOPED_TRACE(std::to_string(d.dx) + ", " + std::to_string(d.dy));
        TPanelTexts texts;
        SetWindowTexts(texts, PannedWindowTexts(w, 600, 400, d.dx, d.dy));
        const TPlaneWindow p = WindowOf(texts);
        // Three points far apart are needed, because a single one could move correctly even if the
        // scale had changed.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{-7.5, 3.0}, std::pair{6.0, -6.5}}) {
            const double before = (x - w.X1) * 600 / (w.X2 - w.X1), after = (x - p.X1) * 600 / (p.X2 - p.X1);
            EXPECT_NEAR(after - before, d.dx, 0.5);
            const double top = (w.Y2 - y) * 400 / (w.Y2 - w.Y1), topAfter = (p.Y2 - y) * 400 / (p.Y2 - p.Y1);
            EXPECT_NEAR(topAfter - top, d.dy, 0.5);
        }
    }
}

// A resize keeps the old window whole and centred; the direction that grew gets the room.
TEST(WindowTexts, ResizeKeepsTheOldWindowWhole) {
    struct Case {
        const char* name;
        TPlaneWindow shown;
        int width, height;
    } cases[] = {
        {"wider", {-8, 8, -7, 3.7}, 900, 500},
        {"taller", {-8, 8, -7, 3.7}, 400, 600},
        {"smaller", {-8, 8, -7, 3.6666666666666665}, 300, 250},
        {"a window off the origin", {1000.25, 1000.75, -0.125, 0.2}, 640, 480},
        {"one pixel more", {-7.1, 7.1, -6.3, 3.167}, 601, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        // At 900 by 500 the first window keeps its height of 10.7 and widens from 16 to about
        // 19.26, the width that fits these proportions.
        SetWindowTexts(texts, ResizedWindowTexts(c.shown, c.width, c.height));
        const TPlaneWindow w = WindowOf(texts);
        // These four comparisons have no tolerance, so each edge must be rounded outwards;
        // rounding to the nearest could cut off a strip of the old window.
        EXPECT_LE(w.X1, c.shown.X1);
        EXPECT_GE(w.X2, c.shown.X2);
        EXPECT_LE(w.Y1, c.shown.Y1);
        EXPECT_GE(w.Y2, c.shown.Y2);
        const double pixel = (w.X2 - w.X1) / c.width;
        EXPECT_NEAR(w.X1 + w.X2, c.shown.X1 + c.shown.X2, 2 * pixel);
        EXPECT_NEAR(w.Y1 + w.Y2, c.shown.Y1 + c.shown.Y2, 2 * pixel);
        EXPECT_NEAR((w.Y2 - w.Y1) / (w.X2 - w.X1), static_cast<double>(c.height) / c.width, 2e-3);
        // At least one direction may grow by no more than 0.2 percent, which leaves room for
        // rounding. Without this a window that is far too large would pass the checks above.
        const bool tightAcross = w.X2 - w.X1 <= (c.shown.X2 - c.shown.X1) * 1.002;
        const bool tightUp = w.Y2 - w.Y1 <= (c.shown.Y2 - c.shown.Y1) * 1.002;
        EXPECT_TRUE(tightAcross || tightUp);
        for (const std::string* text : {&texts.EditX1, &texts.EditX2, &texts.EditY1, &texts.EditY2})
            EXPECT_LE(text->size(), 9u) << *text;
    }
}

// Each of the fourteen fields, changed: the fields that change the samples need a new plot, the
// others are drawn again from the record; the table's column says which, and Redraw agrees.
TEST(PanelFields, TheSampleColumnDecidesWhetherARedrawCanStand) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    const TPanelTexts start;
    ASSERT_EQ(RunPlot(plot, start), TPlotEnd::Finished);
    // Another text for each field that still plots without a message or a fault.
    const struct {
        TTextField field;
        const char* other;
        bool samples;  // an independent statement of which fields give other samples
    } changes[] = {
        {&TPanelTexts::EditX1, "-9", false},          {&TPanelTexts::EditX2, "9", false},
        {&TPanelTexts::EditY1, "-6", false},          {&TPanelTexts::EditY2, "4", false},
        {&TPanelTexts::EditR1, "0.1", true},          {&TPanelTexts::EditR2, "6", true},
        {&TPanelTexts::EditS1, "3", true},            {&TPanelTexts::EditS2, "6", true},
        {&TPanelTexts::EditRovX, "sin(r)*(4+cos(s))", true},
        {&TPanelTexts::EditRovY, "cos(r)*(4+cos(s))", true},
        {&TPanelTexts::EditRovZ, "sin(s)", true},     {&TPanelTexts::EditAlfa, "40", false},
        {&TPanelTexts::EditBeta, "20", false},        {&TPanelTexts::EditD, "20", false},
    };
    // Equal counts make a field added to the table fail here until it gets a row above.
    ASSERT_EQ(std::size(changes), PanelFields.size());
    for (const auto& c : changes) {
        const TPanelField& row = PanelFieldOf(c.field);
        SCOPED_TRACE(std::string(row.Name));
        EXPECT_EQ(ChangesSamples(row.Role), c.samples);
        TPanelTexts changed = start;
        // The row holds a pointer to a member, so one loop can change a different field of the
        // copy each time.
        changed.*c.field = c.other;
        EXPECT_EQ(SameSamples(changed, start), !c.samples);
        // Plotted anew for every field, so each redraw is judged against a record of the start
        // texts and not against what an earlier round left.
        ASSERT_EQ(RunPlot(plot, start), TPlotEnd::Finished);
        // A redraw must be refused exactly where the samples change, because the recorded points
        // would then belong to another surface.
        EXPECT_EQ(Redraw(plot, changed), !c.samples);
    }
    int formulas = 0;
    for (const TPanelField& f : PanelFields) formulas += f.Role == TFieldRole::Formula;
    EXPECT_EQ(formulas, 3);
    EXPECT_EQ(FormulaFields[0], &TPanelTexts::EditRovX);
    EXPECT_EQ(FormulaFields[2], &TPanelTexts::EditRovZ);
}

}  // namespace
