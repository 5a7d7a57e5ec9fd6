/*
 * Runs whole plots from panel texts with no window and checks how many curves and samples come
 * out, which errors are shown and what state is left behind. A recorder supplies a white image and
 * hooks that note the sample count of a curve when it ends and the text of an error box. RunPlot
 * draws the curves of constant r first and those of constant s after them, so the expected lists
 * are the two families joined in that order. Formula errors end a plot with a message, while
 * floating point faults leave RunPlot as exceptions.
 */
#include "plot/driver.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fault_expect.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "view/canvas.hpp"

namespace {

// A plot without windows that records the samples of every curve and every error box.
struct RecordedPlot {
    // The hooks capture this, so a recorder must stay where it was built: a copy would go on
    // writing to the lists of the first object.
    explicit RecordedPlot(TPanelTexts fields) : texts(std::move(fields)) {
        SetImageSize(state.View.Canvas, 600, 400);
        // NonWhitePixels takes white as background, so the image is filled before the run for its
        // count to mean drawn pixels.
        FillImage(state.View.Canvas, 255, 255, 255);
        hooks.AfterCurve = [this](int samples) { curves.push_back(samples); };
        hooks.ShowError = [this](TMessage shown) { errors.push_back(MessageText(shown)); };
    }
    TPlotEnd Run() { return RunPlot(state, texts, hooks); }

    TPanelTexts texts;
    TPlotState state;
    TPlotHooks hooks;
    std::vector<int> curves;
    std::vector<std::string> errors;
};

std::vector<int> Curves(int count, int samples) { return std::vector<int>(count, samples); }

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Limits as they are typed into the four fields, and the samples expected per curve, first family
// before second.
struct SweepCase {
    const char* name;
    const char *r1, *r2, *s1, *s2;
    std::vector<int> curves;
};

// With the default limits r steps by 6.29 / 50 = 0.1258 and s by 3.14 / 50 = 0.0628. Rounding in
// the repeated sums decides whether the 51st value still counts: here r has 51 values and s 50,
// giving 51 curves of 50 samples, then 50 curves of 51. The first value is sampled even when it is
// already above the upper limit, which is why reversed limits give one curve and not none.
TEST(PlotDriver, SamplesBothFamiliesByRepeatedAddition) {
    const SweepCase cases[] = {
        {"defaults: the 51st s lies above its limit, the 51st r does not", "0", "6.29", "3.15", "6.29",
         Join(Curves(51, 50), Curves(50, 51))},
        {"reversed r: the single curve r = R1", "6.29", "0", "3.15", "6.29", Join({50}, Curves(50, 1))},
        {"reversed s: the single curve s = S1", "0", "6.29", "6.29", "3.15", Join(Curves(51, 1), {51})},
        {"both reversed: one sample in each family", "6.29", "0", "6.29", "3.15", {1, 1}},
        {"r from 0 to 100 samples the upper limit", "0", "100", "3.15", "6.29",
         Join(Curves(51, 50), Curves(50, 51))},
        {"an empty field counts as 0; the 51st r lies above 1", "", "1", "3.15", "6.29",
         Join(Curves(50, 50), Curves(50, 50))},
        {"equal limits draw one curve, not an endless loop", "1", "1", "3.15", "6.29",
         Join({50}, Curves(50, 1))},
        {"a step too small to move r stops its loop", "1e16", "1.00000000000000002e16", "0", "1",
         Join({50}, Curves(50, 1))},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditR1 = c.r1;
        texts.EditR2 = c.r2;
        texts.EditS1 = c.s1;
        texts.EditS2 = c.s2;
        // Constant formulas cannot fail, so the limits alone decide the counts.
        texts.EditRovX = "0";
        texts.EditRovY = "0";
        texts.EditRovZ = "0";
        RecordedPlot plot(texts);
        EXPECT_EQ(plot.Run(), TPlotEnd::Finished);
        EXPECT_EQ(plot.curves, c.curves);
        EXPECT_TRUE(plot.errors.empty());
    }
}

TEST(PlotDriver, DefaultPictureIsDrawnAndEveryFieldIsStored) {
    RecordedPlot plot{TPanelTexts{}};
    ASSERT_EQ(plot.Run(), TPlotEnd::Finished);
    const TView& v = plot.state.View;
    const TSweepState& sweep = plot.state.Sweep;
    EXPECT_EQ(v.Mapping.Y2, 3.7);  // the form's text, not the 3.67 that leaving a field would compute
    EXPECT_EQ(v.Mapping.X1, -8);
    EXPECT_EQ(v.Camera.Distance, 15);
    EXPECT_EQ((std::array<int, 3>{v.Canvas.Red, v.Canvas.Green, v.Canvas.Blue}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(sweep.R.Low, 0);
    EXPECT_EQ(sweep.S.High, 6.29);
    // A finished sweep leaves both variables above their upper limits. The nested plot test below
    // builds on this end state.
    EXPECT_GT(sweep.Vars.R, sweep.R.High);
    EXPECT_GT(sweep.Vars.S, sweep.S.High);
    EXPECT_GT(NonWhitePixels(v.Canvas.Bitmap), 1000);
}

// Three formulas, the one message they must give, and the number of curves completed before it.
struct ErrorCase {
    const char* name;
    const char *x, *y, *z;
    const char* message;
    int curvesDrawn;
};

TEST(PlotDriver, FirstErrorTextEndsThePlotAndKeepsTheCurvesBefore) {
    const ErrorCase cases[] = {
        {"x fails to compile", "sin(", "0", "0", "Chybny vyraz", 0},
        {"x and z fail: the last failure's message", "1..2", "0", "x+*y", "Chybny vyraz", 0},
        {"z's bad number wins over x's bad formula", "sin x", "0", "1.2.3", "Chybne cislo", 0},
        // r of the fifth curve is 4 * 0.1258, past the root's domain; the first four stay
        {"evaluation fails in the fifth curve", "sqrt(0.45-r)", "0", "0", "Záporný argument odmocniny", 4},
        {"y fails at the first sample", "0", "ln(0)", "0", "Nepřípustný argument logaritmu", 0},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditRovX = c.x;
        texts.EditRovY = c.y;
        texts.EditRovZ = c.z;
        RecordedPlot plot(texts);
        EXPECT_EQ(plot.Run(), TPlotEnd::ErrorShown);
        // Comparing the whole list also proves that a single box was shown, even where two
        // formulas fail.
        EXPECT_EQ(plot.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(plot.curves.size(), static_cast<std::size_t>(c.curvesDrawn));
        // With no curve completed the image must still be blank, so a failure at compiling or at
        // the first sample leaves no mark.
        if (c.curvesDrawn == 0) {
            EXPECT_EQ(NonWhitePixels(plot.state.View.Canvas.Bitmap), 0);
        }
    }
}

TEST(PlotDriver, FaultsPassThroughToTheCaller) {
    struct FaultCase {
        TFpFault fault;
        const char* message;
        TPanelTexts texts;
    };
    // Each case changes one field of the default texts. X2 = -8 equals the default X1 and makes
    // the window zero wide; 1e309 is above the largest double, about 1.8e308, and so is exp(1000),
    // about 2e434.
    const FaultCase cases[] = {
        {TFpFault::DivisionByZero, "Floating point division by zero", [] { TPanelTexts t; t.EditX2 = "-8"; return t; }()},
        {TFpFault::DivisionByZero, "Floating point division by zero", [] { TPanelTexts t; t.EditBeta = "0"; return t; }()},
        {TFpFault::Overflow, "Floating point overflow", [] { TPanelTexts t; t.EditR2 = "1e309"; return t; }()},
        {TFpFault::Overflow, "Floating point overflow", [] { TPanelTexts t; t.EditRovZ = "exp(1000)"; return t; }()},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.message);
        RecordedPlot plot(c.texts);
        ExpectFault(c.fault, c.message, [&] { plot.Run(); });
    }
}

// A Start pressed during a plot runs a whole nested plot; the interrupted one then goes on
// from the sweep state that the nested one left: past both limits, so it leaves the first
// family and draws a second family.
TEST(PlotDriver, NestedPlotLeavesItsSweepStateToTheInterruptedOne) {
    RecordedPlot plot{TPanelTexts{}};
    bool nested = false;
    // Replaces the recorder's own hook, so it has to push the sample count itself.
    plot.hooks.AfterCurve = [&](int samples) {
        plot.curves.push_back(samples);
        if (!nested) {
            // Set before the nested run, because that run calls this same hook after its own
            // curves and would otherwise start another plot without end.
            nested = true;
            EXPECT_EQ(RunPlot(plot.state, plot.texts, plot.hooks), TPlotEnd::Finished);
        }
    };
    EXPECT_EQ(plot.Run(), TPlotEnd::Finished);
    // One curve of the outer plot, the nested plot's 51 + 50, then the outer plot's second family
    // of 50: 152 in all.
    EXPECT_EQ(plot.curves.size(), 1u + 101u + 50u);
}

}  // namespace
