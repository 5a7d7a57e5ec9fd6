// The parameters k, t and n: a formula that reads one draws as the formula with its value written
// in, and a plot of other values is not taken for a redraw of the last one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "view/canvas.hpp"

namespace {

std::string WrittenIn(std::string formula, char letter, const std::string& value) {
    for (std::size_t at = formula.find(letter); at != std::string::npos; at = formula.find(letter, at + value.size() + 2))
        formula.replace(at, 1, "(" + value + ")");
    return formula;
}

struct TDrawn {
    TBitmap Bitmap;
    std::vector<TPoint3D> Points;
};

TDrawn Draw(const TPanelTexts& texts, const TPictureStyle& style) {
    TPlotState plot;
    plot.Style = style;
    SetImageSize(plot.View.Canvas, 300, 200);
    EXPECT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
    return {plot.View.Canvas.Bitmap, plot.Record.Points};
}

TPictureStyle Shaded(bool shaded) {
    TPictureStyle style;
    style.Hidden = style.Shade = shaded;
    return style;
}

TEST(Parameters, AFormulaReadingOneDrawsAsTheFormulaWithItsValueWrittenIn) {
    struct Case {
        char letter;
        std::string value;  // as --set takes it and as a formula writes it
        TTextField field;
        std::string formula;
        bool shaded;
    } cases[] = {
        {'k', "2", &TPanelTexts::EditRovZ, "k*sin(s)", false},
        {'t', "-1.5", &TPanelTexts::EditRovX, "sin(r)*(4+2*cos(s))+t", false},
        {'n', "0.25", &TPanelTexts::EditRovY, "cos(r)*(4+n*cos(s))", true},
        {'k', "3", &TPanelTexts::EditRovZ, "2*sin(s*k)-k^2/9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula + " at " + c.value);
        TPictureStyle style = Shaded(c.shaded);
        TPanelTexts reading;
        reading.*c.field = c.formula;
        TParameter& parameter = style.Parameters.*FindParameter(c.letter)->Member;
        ASSERT_TRUE(ReadParameterValue(c.value, parameter.Value));
        const TDrawn set = Draw(reading, style);
        TPanelTexts written;
        written.*c.field = WrittenIn(c.formula, c.letter, c.value);
        const TDrawn plain = Draw(written, Shaded(c.shaded));
        EXPECT_TRUE(SamePixels(set.Bitmap, plain.Bitmap));
        ASSERT_EQ(set.Points.size(), plain.Points.size());
        EXPECT_EQ(std::memcmp(set.Points.data(), plain.Points.data(), set.Points.size() * sizeof(TPoint3D)), 0);
        EXPECT_FALSE(SamePixels(set.Bitmap, Draw(reading, Shaded(c.shaded)).Bitmap))
            << "the value reaches the picture";
    }
}

TEST(Parameters, OtherValuesAreOtherSamplesButAnotherRangeIsNot) {
    TPanelTexts texts;
    texts.EditRovZ = "k*sin(s)+n";
    TPlotState plot;
    plot.Style.Parameters.K.Value = 1;
    SetImageSize(plot.View.Canvas, 300, 200);
    ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
    TPanelTexts turned = texts;
    turned.EditAlfa = "60";
    struct Case {
        const char* name;
        void (*change)(TParameters&);
        bool same;
    } cases[] = {
        {"the same values", [](TParameters&) {}, true},
        {"another range and step", [](TParameters& p) { p.K.Low = -1, p.K.Step = 0.5, p.N.High = 2; }, true},
        {"another k", [](TParameters& p) { p.K.Value = 2; }, false},
        {"a t that no formula reads", [](TParameters& p) { p.T.Value = 2; }, false},
        {"n of -0 instead of 0", [](TParameters& p) { p.N.Value = -0.0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictureStyle style = plot.Record.Style;
        c.change(style.Parameters);
        EXPECT_EQ(style.SameSamples(plot.Record.Style), c.same);
        TPlotState again = plot;
        again.Style = style;
        EXPECT_EQ(Redraw(again, turned), c.same);
    }
}

// The fit samples with the parameters' values: a surface moved by n is framed where it lies.
TEST(Parameters, TheFitFramesTheSurfaceOfTheValues) {
    TPanelTexts moved;
    moved.EditRovY = "cos(r)*(4+2*cos(s))+n";
    TPictureStyle style;
    style.Parameters.N.Value = 40;
    TPanelTexts set = moved, written = moved;
    written.EditRovY = WrittenIn(moved.EditRovY, 'n', "40");
    ASSERT_TRUE(FitTexts(set, 300, 200, style, false));
    ASSERT_TRUE(FitTexts(written, 300, 200, TPictureStyle{}, false));
    EXPECT_EQ(set.EditX1, written.EditX1);
    EXPECT_EQ(set.EditX2, written.EditX2);
    EXPECT_EQ(set.EditY1, written.EditY1);
    EXPECT_EQ(set.EditY2, written.EditY2);
}

}  // namespace

// A slider's positions: a range of whole steps divided evenly, as an animation's frames are, so
// that its ends and middle are the round values; a range of no whole number of steps goes by its
// step from the low end.
TEST(Parameters, SliderPositionsDivideARangeOfWholeStepsEvenly) {
    const struct {
        const char* name;
        TParameter range;
        long long last, position;
        const char* value;
    } cases[] = {
        {"the default range's middle", {0, -5, 5, 0.1}, 100, 50, "0"},
        {"the default range's end", {0, -5, 5, 0.1}, 100, 100, "5"},
        {"between", {0, -5, 5, 0.1}, 100, 73, "2.3"},
        {"quarters", {0, 0, 1, 0.25}, 4, 3, "0.75"},
        {"the last position is the high end itself", {0, 0, 0.3 * 3, 0.3}, 3, 3, "0.8999999999999999"},
        {"a range of no whole number of steps", {0, -1, 1, 0.3}, 6, 6, "0.7999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LastParameterPosition(c.range), c.last);
        EXPECT_EQ(ShortestFieldText(PositionValue(c.range, c.position)), c.value);
        EXPECT_EQ(NearestParameterPosition(c.range, PositionValue(c.range, c.position)), c.position);
    }
}
