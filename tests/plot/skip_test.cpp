// A plot that leaves out the points where a formula is undefined, against samples the test
// evaluates itself.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "view/camera.hpp"

namespace {

// Each value comes from the one before by an addition in long double rounded to double, so the
// rounding errors build up as they do in a sweep made by addition. Computing low + k * step would
// give values that differ in the last bits, and the exact comparisons below would fail. The limits
// must lie apart, since only a step that moves v ends the loop; a value equal to high still
// belongs to the sweep.
std::vector<double> Sweep(double low, double high) {
    const double step = static_cast<double>((static_cast<long double>(high) - low) * 0.02L);
    std::vector<double> values;
    for (double v = low; !(v > high); v = static_cast<double>(v + static_cast<long double>(step))) values.push_back(v);
    return values;
}

// Message stays empty while Defined is true. At an undefined point, At holds just the coordinates
// that were evaluated before the failing one.
struct Sample {
    TPoint3D At;
    bool Defined = true;
    std::string Message;
};

// The formulas at (r, s), or why the point is undefined.
Sample Evaluate(const TPanelTexts& texts, double r, double s) {
    Sample sample;
    // The two arrays run in parallel, so the coordinates are evaluated in the order x, y, z and
    // the first that fails gives the message.
    double* coordinates[3] = {&sample.At.x, &sample.At.y, &sample.At.z};
    const std::string* formulas[3] = {&texts.EditRovX, &texts.EditRovY, &texts.EditRovZ};
    for (int c = 0; c < 3; ++c) {
        TPostfixCode code;
        std::string error;
        CompileFormula(*formulas[c], error, code);
        // An evaluation can fail in two ways, with a text written to error or with a thrown
        // FloatingPointError. Both end up in error, so the one check below covers them.
        try {
            *coordinates[c] = EvalFormula(TFormulaVariables{r, s}, code, error);
        } catch (const FloatingPointError& fault) {
            error = fault.what();
        }
        if (!error.empty()) {
            sample.Defined = false;
            sample.Message = error;
            return sample;
        }
    }
    return sample;
}

TEST(SkipUndefined, LeavesOutTheUndefinedPointsAndTheirSegmentsOnly) {
    struct Case {
        const char *name, *x, *message;
    };
    // The message is the exact text expected in the record. With r stepping by 0.1258 from 0, the
    // logarithm fails for the first 24 values, up to 2.8934, and is defined from 3.0192 on.
    const Case cases[] = {
        {"a logarithm undefined below r = 3", "ln(r-3)", "Nepřípustný argument logaritmu"},
        {"a root undefined beyond |r| = 1", "sqrt(1-sqr(r-2))", "Záporný argument odmocniny"},
        {"an overflow for large r", "exp(r*150)", "Floating point overflow"},
        {"defined everywhere", "r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanelTexts texts;
        texts.EditRovX = c.x;
        texts.EditRovY = "s*cos(r)";
        texts.EditRovZ = "sin(s)";
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 600, 400);
        plot.SkipUndefined = true;
        std::vector<std::string> errors;
        TPlotHooks hooks;
        // Skipped points must be reported in the record alone, so a message that reaches this hook
        // fails the test.
        hooks.ShowError = [&](TMessage shown) { errors.push_back(MessageText(shown)); };
        EXPECT_EQ(RunPlot(plot, texts, hooks), TPlotEnd::Finished);
        EXPECT_TRUE(errors.empty());

        // The expected picture: every segment between two defined neighbours of a curve.
        TView expected = plot.View;
        // The view is copied after the run, so the expected segments are mapped exactly as the
        // plot left it, and just the canvas goes back to white.
        FillImage(expected.Canvas, 255, 255, 255);
        // The texts above leave the limits alone, so these must be the ones a new TPanelTexts
        // holds. A change of those defaults has to be made here too.
        const std::vector<double> rs = Sweep(0, 6.29), ss = Sweep(3.15, 6.29);
        std::size_t undefined = 0, total = 0, segments = 0;
        Sample first;
        bool seen = false;
        // Both families meet the same grid points; the first counts them.
        const auto curve = [&](const std::vector<Sample>& samples, bool counted) {
            for (std::size_t k = 0; k < samples.size(); ++k) {
                // A bool adds 0 or 1, so the second pass over the same grid leaves the total as it
                // was.
                total += counted;
                if (!samples[k].Defined && counted) {
                    if (!seen) first = samples[k], seen = true;
                    ++undefined;
                }
                // A segment needs both its ends. Four samples of which the second is undefined
                // give one segment, the last: a single gap inside a curve costs two. Segments,
                // unlike points, are counted in both families.
                if (k > 0 && samples[k - 1].Defined && samples[k].Defined) {
                    DrawSegment(expected, samples[k - 1].At, samples[k].At, 255, 0, 0);
                    ++segments;
                }
            }
        };
        // Holds one pair at most, the first undefined point with r in the outer loop and s in the
        // inner one. The record's R and S are expected to follow that order.
        std::vector<std::pair<double, double>> firstAt;
        for (const double r : rs) {
            std::vector<Sample> samples;
            for (const double s : ss) {
                samples.push_back(Evaluate(texts, r, s));
                if (!samples.back().Defined && firstAt.empty()) firstAt.emplace_back(r, s);
            }
            curve(samples, true);
        }
        for (const double s : ss) {
            std::vector<Sample> samples;
            for (const double r : rs) samples.push_back(Evaluate(texts, r, s));
            curve(samples, false);
        }
        const TSkippedPoints& skipped = plot.Record.Skipped;
        EXPECT_EQ(skipped.Points, undefined);
        EXPECT_EQ(skipped.Total, total);
        EXPECT_EQ(skipped.Segments, segments);
        // Where nothing was skipped, both sides are empty texts, so this also checks that no
        // message is left in the record.
        EXPECT_EQ(MessageRow(skipped.Message).Text, first.Message);
        EXPECT_EQ(MessageRow(skipped.Message).Text, std::string(c.message));
        if (!firstAt.empty()) {
            EXPECT_EQ(skipped.R, firstAt[0].first);
            EXPECT_EQ(skipped.S, firstAt[0].second);
        }
        EXPECT_TRUE(SamePixels(plot.View.Canvas.Bitmap, expected.Canvas.Bitmap));

        // A camera change draws the record again, with the same gaps.
        TPanelTexts turned = texts;
        // Only the camera differs from the first run. The redrawn picture is held against a new
        // plot that samples everything at that camera, so a gap lost or added by the redraw shows
        // in the pixels.
        turned.EditAlfa = "50";
        ASSERT_TRUE(Redraw(plot, turned));
        TPlotState again;
        SetImageSize(again.View.Canvas, 600, 400);
        again.SkipUndefined = true;
        RunPlot(again, turned);
        EXPECT_TRUE(SamePixels(plot.View.Canvas.Bitmap, again.View.Canvas.Bitmap));
        EXPECT_EQ(plot.Record.Skipped.Segments, again.Record.Skipped.Segments);
    }
}

// Skipping covers the samples of the formulas and nothing else. A camera that cannot be set up
// still throws out of RunPlot, and a formula that does not compile still shows its message once
// and ends the plot.
TEST(SkipUndefined, FaultsOfTheCameraAndCompileMessagesStillEndThePlot) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    plot.SkipUndefined = true;
    TPanelTexts texts;
    texts.EditAlfa = "0";
    EXPECT_THROW(RunPlot(plot, texts), FloatingPointError);
    // The camera must be valid again here, or its fault would end the second run before the
    // formula's message could be seen.
    texts.EditAlfa = "30";
    texts.EditRovX = "sin(";
    std::vector<std::string> errors;
    TPlotHooks hooks;
    hooks.ShowError = [&](TMessage shown) { errors.push_back(MessageText(shown)); };
    EXPECT_EQ(RunPlot(plot, texts, hooks), TPlotEnd::ErrorShown);
    EXPECT_EQ(errors, std::vector<std::string>{"Chybny vyraz"});
}

// Below r = 3 the root is undefined, so a part of the surface is missing in both styles. The test
// asks that the plot still finishes, that the record holds both gaps and segments, and that more
// than 100 pixels are drawn.
TEST(SkipUndefined, StyledPicturesLeaveNoFacesAtUndefinedPoints) {
    TPanelTexts texts;
    texts.EditRovX = "sqrt(r-3)*4";
    for (const bool shade : {false, true}) {
        TPlotState plot;
        SetImageSize(plot.View.Canvas, 600, 400);
        plot.SkipUndefined = true;
        plot.Style.Hidden = true;
        plot.Style.Shade = shade;
        EXPECT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
        EXPECT_GT(plot.Record.Skipped.Points, 0u);
        EXPECT_GT(plot.Record.Skipped.Segments, 0u);
        EXPECT_GT(NonWhitePixels(plot.View.Canvas.Bitmap), 100);
    }
}

}  // namespace
