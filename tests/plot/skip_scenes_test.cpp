// Plots that leave out undefined points, against samples computed here: which segments are
// drawn, how many samples are left out, and the first of them.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fault_expect.hpp"
#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "plot/messages_explained.hpp"

namespace {

// Takes the place of drawing: the plot hands its segments to this sink, and only their number is
// kept.
class TSegmentCount : public TSegmentSink {
public:
    void Segment(const TPoint2D&, const TPoint2D&) override { ++Count; }
    std::size_t Count = 0;
};

// The curves of a plot of these limits at 50 steps, each a list of (r, s) in the order a plot
// takes them: constant r first, then constant s; each parameter steps by addition.
std::vector<std::vector<std::pair<double, double>>> Curves(double r1, double r2, double s1, double s2) {
    // Both limits must rise. A lower limit above the upper one would give no values here, whereas
    // a plot still samples the first one.
    const double rStep = ParameterStep(r1, r2, DefaultSteps), sStep = ParameterStep(s1, s2, DefaultSteps);
    // The sum is formed in long double and rounded to double at each step. Adding otherwise could
    // shift the last value across the limit and change the number of samples.
    const auto next = [](double v, double step) { return static_cast<double>(static_cast<long double>(v) + step); };
    std::vector<std::vector<std::pair<double, double>>> curves;
    for (double r = r1; !(r > r2); r = next(r, rStep)) {
        curves.emplace_back();
        for (double s = s1; !(s > s2); s = next(s, sStep)) curves.back().emplace_back(r, s);
    }
    for (double s = s1; !(s > s2); s = next(s, sStep)) {
        curves.emplace_back();
        for (double r = r1; !(r > r2); r = next(r, rStep)) curves.back().emplace_back(r, s);
    }
    return curves;
}

// Drops the extra precision of a long double, so that a rule compares the value as a double holds
// it. Near a limit such as 1 - r*r = 0 the two can differ in sign.
double Stored(long double x) { return static_cast<double>(x); }

// Formulas with their limits, and an independent rule for where they have a value; the message is
// the one expected for the samples left out.
struct Scene {
    const char* name;
    const char *x, *y, *z;
    double r1, r2, s1, s2;
    std::function<bool(double r, double s)> defined;  // computed here, as the message's rule says
    TMessage message;
};

// In the ln scene r = 24 * 0.1258 = 3.0192 is the first r above 3, so 24 of the 51 curves of
// constant r are undefined: 24 * 50 = 1200 of 2550 samples. Segments remain in both families: 27
// curves of 49, and 50 curves of 26, which makes 2623.
TEST(SkipScenes, LeavesOutTheUndefinedSamplesAndTheSegmentsAtThem) {
    const Scene scenes[] = {
        {"ln, where its argument is not above 10^-15", "ln(r-3)", "cos(r)*(4+2*cos(s))", "2*sin(s)", 0, 6.29, 3.15,
         6.29, [](double r, double) { return Stored(static_cast<long double>(r) - 3) > 1e-15; }, TMessage::Logarithm},
        {"sqrt of a negative number", "r*cos(s)", "sqrt(1-r*r)", "r*sin(s)", 0, 2, 0, 6.29,
         [](double r, double) { return Stored(1 - Stored(static_cast<long double>(r) * r)) >= 0; }, TMessage::SquareRoot},
        {"a division at one exact value", "r*cos(s)", "r*sin(s)", "1/r", -25, 25, 0, 6.29,
         [](double r, double) { return std::fabs(r) >= 1e-15; }, TMessage::DivisionByZero},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        TPanelTexts texts;
        texts.EditRovX = scene.x;
        texts.EditRovY = scene.y;
        texts.EditRovZ = scene.z;
        texts.EditR1 = std::to_string(scene.r1);
        texts.EditR2 = std::to_string(scene.r2);
        texts.EditS1 = std::to_string(scene.s1);
        texts.EditS2 = std::to_string(scene.s2);
        // The r of the scenes reaches 25, so the window and the distance are set far wider than
        // the defaults to hold the surfaces.
        texts.EditX1 = "-40";
        texts.EditX2 = "40";
        texts.EditY1 = "-30";
        texts.EditY2 = "30";
        texts.EditD = "200";
        std::size_t total = 0, left = 0, segments = 0;
        std::pair<double, double> first{};
        // The limits are read back from the texts, not taken from the scene, so the grid starts
        // from the same doubles as the plot does.
        const auto curves = Curves(ReadNumber(texts.EditR1), ReadNumber(texts.EditR2), ReadNumber(texts.EditS1),
                                   ReadNumber(texts.EditS2));
        // The grid points are counted once, in the first family (the curves of constant r).
        const std::size_t firstFamily = static_cast<std::size_t>(std::count_if(
            curves.begin(), curves.end(), [](const auto& curve) { return curve.front().first == curve.back().first; }));
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const auto& curve = curves[c];
            for (std::size_t k = 0; k < curve.size(); ++k) {
                const bool defined = scene.defined(curve[k].first, curve[k].second);
                if (c < firstFamily) {
                    ++total;
                    // The count is tested before it is raised, so first keeps the earliest
                    // undefined sample in plotting order.
                    if (!defined && left++ == 0) first = curve[k];
                }
                // A segment needs both its ends defined, and it counts in either family, unlike
                // the samples. One undefined sample inside a curve therefore costs two segments.
                segments += k > 0 && defined && scene.defined(curve[k - 1].first, curve[k - 1].second);
            }
        }
        // Guards the scene itself: with nothing left out, the checks below would pass without
        // testing any skipping.
        ASSERT_GT(left, 0u) << "the scene has undefined samples";
        TPlotState plot;
        plot.SkipUndefined = true;
        SetImageSize(plot.View.Canvas, 600, 400);
        TSegmentCount drawn;
        // The plot holds a bare pointer, so the counter has to live until RunPlot returns.
        plot.View.Sink = &drawn;
        std::vector<std::string> messages;
        TPlotHooks hooks;
        hooks.ShowError = [&](TMessage shown) { messages.push_back(MessageText(shown)); };
        EXPECT_EQ(RunPlot(plot, texts, hooks), TPlotEnd::Finished);
        EXPECT_TRUE(messages.empty()) << "no box: the samples are left out";
        const TSkippedPoints& skipped = plot.Record.Skipped;
        EXPECT_EQ(skipped.Total, total);
        EXPECT_EQ(skipped.Points, left);
        EXPECT_EQ(skipped.R, first.first);
        EXPECT_EQ(skipped.S, first.second);
        EXPECT_EQ(skipped.Message, scene.message);
        EXPECT_EQ(drawn.Count, segments);
        // The plot's own record must agree with what reached the sink, which the line above checks
        // separately.
        EXPECT_EQ(skipped.Segments, segments);
        EXPECT_EQ(SkippedPointsNote(skipped).Meaning, MessageMeaning(scene.message));
    }
}

// The formula is undefined at r = 0 as well, so both kinds of failure are present. Skipping covers
// the undefined samples, but an angle of 0 still raises its division fault out of RunPlot.
TEST(SkipScenes, ACameraFaultStillEndsThePlot) {
    TPlotState plot;
    plot.SkipUndefined = true;
    TPanelTexts texts;
    texts.EditRovX = "ln(r-3)";
    texts.EditAlfa = "0";
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero", [&] { RunPlot(plot, texts); });
}

}  // namespace
