/*
 * Checks how a picture's style steers a plot, from the texts of its options to the samples and
 * pixels. A test that plots fills in the style and the panel texts first, calls RunPlot, and then
 * reads the samples from the plot's record or the pixels from its canvas. The expected samples are
 * computed here by repeated addition in extended precision and compared exactly, so the order of
 * the operations and each rounding count. The option tests draw nothing: they pass texts through
 * the option table and compare whole styles. No state is shared between the tests.
 */
#include "plot/style.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"

namespace {

// A density of 50 must give the same bits as multiplying the range by 0.02L, or pictures with the
// default density would shift by a rounding.
TEST(PictureStyle, FiftyStepsIsTheStepOfTheFieldsAloneBitForBit) {
    // Differences exact in extended but not in double, and random limits.
    std::vector<std::pair<double, double>> limits = {{-8.56, 9.96}, {0, 6.29}, {3.15, 6.29}, {1e-300, 1}, {-1e300, 1e300}};
    // The fixed seed repeats the same limits in each run. The two are drawn independently, so
    // about half the pairs run downwards and give a negative step.
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> any(-1000, 1000);
    for (int i = 0; i < 1000; ++i) limits.emplace_back(any(random), any(random));
    for (const auto& [low, high] : limits) {
        FpClear();
        const double seed = StoreDouble((static_cast<Extended>(high) - low) * 0.02L);
        const double step = ParameterStep(low, high, 50);
        // Comparing the bytes is stricter than ==, which takes 0 and -0 for equal.
        EXPECT_EQ(std::memcmp(&seed, &step, sizeof seed), 0) << low << " to " << high;
    }
    // The case the extended step exists for: the double difference would round away a bit.
    const double plainDouble = (9.96 - -8.56) * 0.02;
    EXPECT_NE(ParameterStep(-8.56, 9.96, 50), plainDouble);
}

// The parameter values of one sweep as the test computes them: by addition, each sum rounded;
// closed, the upper limit ends them (a last sum within a thousandth of a step below it becomes it).
std::vector<double> SweepValues(double low, double high, int steps, bool closed = true) {
    // The step is rounded to double but kept in a long double, so that v + step is added in
    // extended precision and rounded once, when it is stored. At 50 steps, 1.0L / steps is the
    // same number as 0.02L.
    const long double step = static_cast<double>((static_cast<long double>(high) - low) * (1.0L / steps));
    std::vector<double> values;
    // The cap ends a sweep whose step is too small to move v. For 50 steps it is 16 * 50 + 1 = 801
    // values.
    for (double v = low; !(v > high) && values.size() < static_cast<std::size_t>(16 * steps + 1);
         v = static_cast<double>(v + step))
        values.push_back(v);
    // Needs at least one value, which high > low ensures, as low itself is then in the list. With
    // a step of 0.1 towards 1, a last sum of 0.99995 becomes 1, while 0.93 stays and 1 is added
    // after it.
    if (closed && high > low && values.back() < high) {
        if (high - values.back() < step / 1000)
            values.back() = high;
        else
            values.push_back(high);
    }
    return values;
}

// With the formulas r, s and 0, the recorded points are the parameter values themselves, so the
// sweep can be checked without any arithmetic of the surface. No case uses 50 by 50, the one
// density that can keep the open sweep.
TEST(PictureStyle, DensitySamplesTheGridThatAdditionGives) {
    struct Case {
        int rSteps, sSteps;
        const char *r1, *r2, *s1, *s2;
    };
    for (const Case c : {Case{100, 100, "0", "6.29", "3.15", "6.29"}, Case{37, 37, "-8.56", "9.96", "0", "1"},
                         Case{37, 100, "0", "1", "-2", "2"}, Case{1, 3, "0", "1", "0", "1"}}) {
        SCOPED_TRACE(std::to_string(c.rSteps) + " x " + std::to_string(c.sSteps) + " over r " + c.r1 + ".." + c.r2);
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 600, 400);
        plot.Style.RSteps = c.rSteps;
        plot.Style.SSteps = c.sSteps;
        TPanelTexts texts;
        texts.EditR1 = c.r1;
        texts.EditR2 = c.r2;
        texts.EditS1 = c.s1;
        texts.EditS2 = c.s2;
        texts.EditRovX = "r";
        texts.EditRovY = "s";
        texts.EditRovZ = "0";
        ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
        // The limits go through ReadNumber from the same texts that the plot gets, so both sides
        // start from the same doubles.
        const std::vector<double> rs = SweepValues(ReadNumber(c.r1), ReadNumber(c.r2), c.rSteps);
        const std::vector<double> ss = SweepValues(ReadNumber(c.s1), ReadNumber(c.s2), c.sSteps);
        std::vector<TPoint3D> expected;
        std::vector<std::uint16_t> counts;
        // The record holds the curves of fixed r first, then those of fixed s, so each grid point
        // is in it twice. One step in r and three in s give 2 and 4 values: curve lengths 4, 4, 2,
        // 2, 2, 2 and 16 points.
        for (double r : rs) {
            for (double s : ss) expected.push_back({r, s, 0});
            counts.push_back(static_cast<std::uint16_t>(ss.size()));
        }
        for (double s : ss) {
            for (double r : rs) expected.push_back({r, s, 0});
            counts.push_back(static_cast<std::uint16_t>(rs.size()));
        }
        const TPlotRecord& record = plot.Record;
        EXPECT_EQ(record.Counts, counts);
        EXPECT_EQ(record.FirstFamilyCurves, rs.size());
        // Must stop the test on a difference, because the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(record.Points.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(record.Points[i].x, expected[i].x) << "sample " << i;
            ASSERT_EQ(record.Points[i].y, expected[i].y) << "sample " << i;
        }
    }
}

TEST(PictureStyle, AStepTooSmallEndsTheCurveAtTheDensitysBound) {
    for (const int steps : {1, 7, 50, 2000}) {
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 100, 100);
        plot.Style.RSteps = plot.Style.SSteps = steps;
        TPanelTexts texts;
        texts.EditRovX = texts.EditRovY = texts.EditRovZ = "0";
        // s never passes its limit: the step is too small to move it.
        texts.EditS1 = "1e16";
        texts.EditS2 = "1.00000000000000002e16";
        texts.EditR1 = "0";
        texts.EditR2 = "1";
        ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
        // The first curve runs along s, whose value cannot move, so it ends with a single sample.
        EXPECT_EQ(plot.Record.Counts.front(), 1) << steps;  // stuck at once
        // Whatever the density, no curve may grow past the room set aside for it.
        EXPECT_LE(*std::max_element(plot.Record.Counts.begin(), plot.Record.Counts.end()), CurveRoomFor(steps));
    }
    EXPECT_EQ(CurveSamplesFor(50), 801);
}

// Colours alone change neither the grid nor the samples. Each option in the list below, set by
// itself, must close the grid and call for new samples.
TEST(PictureStyle, OnlyTheFieldsOwnPictureKeepsTheOpenSweep) {
    TPictureStyle plain;
    plain.LineColour = TRgb{0, 0, 255};
    plain.Background = TRgb{0, 0, 0};
    EXPECT_FALSE(plain.ClosedGrid());
    // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
    // have different types and could not stand in one list.
    for (auto change : {+[](TPictureStyle& s) { s.Hidden = true; }, +[](TPictureStyle& s) { s.Shade = true; },
                        +[](TPictureStyle& s) { s.RSteps = 49; }, +[](TPictureStyle& s) { s.SSteps = 51; },
                        +[](TPictureStyle& s) { s.Axes = true; }, +[](TPictureStyle& s) { s.Smooth = true; },
                        +[](TPictureStyle& s) { s.Title = "t"; }}) {
        TPictureStyle style;
        change(style);
        EXPECT_TRUE(style.ClosedGrid());
        EXPECT_FALSE(style.SameSamples(TPictureStyle{}));
    }
}

// The copy starts as a default style and gets its values only as texts, so an option that loses
// something on the way shows in the final comparison. The two step counts differ, which would
// expose a mix-up between them.
TEST(PictureStyle, EveryOptionReadsBackItsOwnText) {
    TPictureStyle style;
    style.RSteps = 123;
    style.SSteps = 7;
    style.Hidden = style.Shade = style.Axes = style.Smooth = true;
    style.Lines = false;
    style.LineWidth = 2.5;
    style.Colormap = TColormap::Magma;
    style.LineColour = TRgb{1, 2, 3};
    style.Background = TRgb{250, 240, 230};
    style.Title = "Torus, r and s";
    for (const TPictureStyle& original : {TPictureStyle{}, style}) {
        TPictureStyle copy;
        for (const TStyleOption& option : StyleOptions()) {
            if (!option.Remembered) continue;
            std::string error;
            EXPECT_TRUE(option.Set(copy, option.Get(original), error)) << option.Name << ": " << error;
        }
        EXPECT_EQ(copy, original);
    }
}

TEST(PictureStyle, BadTextsAreRefusedAndChangeNothing) {
    // The numbers lie just outside their ranges, and the title is one character over 200 or has a
    // line break. The text nan is here because it compares false with both bounds, so a check for
    // too small or too large alone would let it through.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"steps", "0"},          {"steps", "2001"},      {"r-steps", "50.5"},  {"s-steps", "5x"},
        {"s-steps", ""},         {"hidden", "yes"},      {"line-width", "0.4"}, {"line-width", "21"},
        {"line-width", "nan"},   {"colormap", "jet"},    {"line-color", "#12345"}, {"line-color", "#ggg"},
        {"background", "auto"},  {"background", "bluish"}, {"title", std::string(201, 'x')},
        {"title", "two\nlines"},
    };
    for (const auto& [name, text] : cases) {
        const TStyleOption* option = FindStyleOption(name);
        ASSERT_NE(option, nullptr) << name;
        TPictureStyle style;
        std::string error;
        EXPECT_FALSE(option->Set(style, text, error)) << name << " " << text;
        EXPECT_FALSE(error.empty());
        // Set has to check a text before it writes: after a refusal the style must still equal the
        // default.
        EXPECT_EQ(style, TPictureStyle{}) << name << " " << text;
    }
}

TEST(PictureStyle, ColoursByNameAndByDigits) {
    // In the short form each digit stands for two, so F80 is read as FF 88 00, which is 255, 136,
    // 0. Letter case does not matter, in digits or in names.
    const std::vector<std::pair<std::string, TRgb>> cases = {
        {"#ff8000", {255, 128, 0}}, {"#F80", {255, 136, 0}}, {"Navy", {0, 0, 128}}, {"black", {0, 0, 0}}};
    for (const auto& [text, colour] : cases) {
        TRgb read;
        ASSERT_TRUE(ParseColour(text, read)) << text;
        EXPECT_EQ(read, colour) << text;
        TRgb again;
        ASSERT_TRUE(ParseColour(ColourText(read), again));
        EXPECT_EQ(again, read);
    }
}

TEST(PictureStyle, DefaultStyleAndPlainColoursDrawThePlainPicture) {
    TPlotState plain, styled;
    SetImageSize(plain.View.Canvas, 600, 400);
    SetImageSize(styled.View.Canvas, 600, 400);
    RunPlot(plain, TPanelTexts{});
    styled.Style.LineColour = TRgb{0, 0, 255};
    styled.Style.Background = TRgb{0, 0, 0};
    RunPlot(styled, TPanelTexts{});
    // The same pixels, blue on black where red was on white.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            // A pixel is three bytes with blue first. Blue is 255 on white and 0 on a red line, so
            // a zero marks the line; in the styled picture the same byte must be 255 there and 0
            // on the black ground.
            const bool red = plain.View.Canvas.Bitmap.Row(y)[3 * x] == 0;
            const unsigned char* p = styled.View.Canvas.Bitmap.Row(y) + 3 * x;
            ASSERT_EQ(p[0], red ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[2], 0);
        }
}

}  // namespace
