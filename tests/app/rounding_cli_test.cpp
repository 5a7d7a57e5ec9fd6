// Roundings that decide what a picture shows: the fitted window rounded outwards on all four
// edges, and the parameter's step as (high - low) x (1/N), which the plot's samples follow.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "formula/fpenv.hpp"
#include "formula/number.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/window_texts.hpp"

namespace {

// The fitted window's texts cover the window the surface needs: x1 and y1 at or below it, x2 at
// or above it, and y2 at or above both the surface and the proportion rule's edge for the rounded
// x1, x2 and y1; each rounded at its own decimal position, never to the nearest.
TEST(FitRounding, EveryEdgeIsRoundedOutwards) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> centre(-50, 50), extent(0.01, 40);
    const int sizes[][2] = {{600, 400}, {400, 600}, {601, 397}, {1920, 1080}, {37, 1000}, {1000, 37}};
    int yBinding = 0, proportionBinding = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int width = sizes[trial % std::size(sizes)][0], height = sizes[trial % std::size(sizes)][1];
        const double cx = centre(random), cy = centre(random), ex = extent(random), ey = extent(random);
        TPlaneBounds bounds;
        bounds.Add(TPoint2D{cx - ex / 2, cy - ey / 2});
        bounds.Add(TPoint2D{cx + ex / 2, cy + ey / 2});
        TFittedWindow window;
        ASSERT_TRUE(FitWindow(bounds, width, height, window));
        TPanelTexts texts;
        ASSERT_TRUE(FitBoundsTexts(bounds, width, height, texts));
        SCOPED_TRACE(texts.EditX1 + " " + texts.EditX2 + " " + texts.EditY1 + " " + texts.EditY2 + " at " +
                     std::to_string(width) + "x" + std::to_string(height));
        EXPECT_LE(ReadNumber(texts.EditX1), window.X1);
        EXPECT_GE(ReadNumber(texts.EditX2), window.X2);
        EXPECT_LE(ReadNumber(texts.EditY1), window.Y1);
        TWindowMapping mapping;
        ComputeY2(mapping, texts.EditX1, texts.EditX2, texts.EditY1, width, height);
        EXPECT_GE(ReadNumber(texts.EditY2), window.Y2);
        EXPECT_GE(ReadNumber(texts.EditY2), mapping.Y2);
        (mapping.Y2 >= window.Y2 ? proportionBinding : yBinding) += ReadNumber(texts.EditY2) != mapping.Y2;
        // The surface's own corners, too.
        EXPECT_LE(ReadNumber(texts.EditX1), bounds.MinX());
        EXPECT_GE(ReadNumber(texts.EditX2), bounds.MaxX());
        EXPECT_LE(ReadNumber(texts.EditY1), bounds.MinY());
        EXPECT_GE(ReadNumber(texts.EditY2), bounds.MaxY());
    }
    // Both of the upper edge's cases were met with a rounding that moved it.
    EXPECT_GT(proportionBinding, 100);

    // The covering texts alone, at every decimal position from coarse to fine.
    std::uniform_int_distribution<int> exponents(-4, 1);
    for (int trial = 0; trial < 4000; ++trial) {
        const TPlaneWindow inner{centre(random), 0, centre(random), 0};
        const TPlaneWindow window{inner.X1, inner.X1 + extent(random), inner.Y1, inner.Y1 + extent(random)};
        const int exponent = exponents(random);
        const TWindowTexts texts = CoveringWindowTexts(window, 600, 400, exponent);
        SCOPED_TRACE(texts.X1 + " " + texts.X2 + " " + texts.Y1 + " " + texts.Y2);
        EXPECT_LE(ReadNumber(texts.X1), window.X1);
        EXPECT_GE(ReadNumber(texts.X2), window.X2);
        EXPECT_LE(ReadNumber(texts.Y1), window.Y1);
        EXPECT_GE(ReadNumber(texts.Y2), window.Y2);
        TWindowMapping mapping;
        ComputeY2(mapping, texts.X1, texts.X2, texts.Y1, 600, 400);
        EXPECT_GE(ReadNumber(texts.Y2), mapping.Y2);
    }
}

double StepAsPlotted(double low, double high, int steps) {
    return StoreDouble((static_cast<Extended>(high) - low) * (1.0L / steps));
}

double StepByDivision(double low, double high, int steps) {
    return StoreDouble((static_cast<Extended>(high) - low) / steps);
}

// The values of a parameter as the sweep's additions give them, from `low` while not past `high`.
// A density other than 50 samples a closed grid: the upper limit ends the sums (a last sum within
// a thousandth of a step below it becomes it).
std::vector<double> Sweep(double low, double high, double step) {
    std::vector<double> values;
    for (double v = low; v <= high && values.size() < 100000; v = StoreDouble(static_cast<Extended>(v) + step))
        values.push_back(v);
    if (high > low && values.back() < high) {
        if (static_cast<Extended>(high) - values.back() < static_cast<Extended>(step) * 0.001L)
            values.back() = high;
        else
            values.push_back(high);
    }
    return values;
}

struct TDiffering {
    double Low = 0, High = 0;
    int Steps = 0;
};

// Limits as typed (two decimals) and step counts where the two roundings of the step differ, and
// the sweeps they give differ too: rare (a few in 100,000 pairs), and never met at the common
// counts 50, 100 and 200, so they are searched for.
std::vector<TDiffering> DifferingLimits(std::size_t wanted) {
    std::mt19937_64 random(1216);
    std::uniform_int_distribution<int> hundredths(-1000, 1000);
    const int counts[] = {3, 7, 9, 11, 13, 30, 49, 70, 99, 110};
    std::vector<TDiffering> found;
    for (long trial = 0; trial < 20'000'000 && found.size() < wanted; ++trial) {
        const int steps = counts[trial % std::size(counts)];
        const int a = hundredths(random), b = hundredths(random);
        if (a >= b) continue;
        if (StepAsPlotted(a / 100.0, b / 100.0, steps) == StepByDivision(a / 100.0, b / 100.0, steps)) continue;
        // The fields' own reading of the texts, for the few candidates.
        const double low = ReadNumber(FormatFixed(a / 100.0, 0, 2)), high = ReadNumber(FormatFixed(b / 100.0, 0, 2));
        if (StepAsPlotted(low, high, steps) == StepByDivision(low, high, steps)) continue;
        if (Sweep(low, high, StepAsPlotted(low, high, steps)) == Sweep(low, high, StepByDivision(low, high, steps)))
            continue;
        found.push_back({low, high, steps});
    }
    return found;
}

// Where (high - low) x (1/N) and (high - low) / N round apart, the plot's step and every sampled
// value of both parameters follow the first.
TEST(StepRounding, PlottedValuesFollowTheReciprocalsProduct) {
    const std::vector<TDiffering> cases = DifferingLimits(6);
    ASSERT_EQ(cases.size(), 6u) << "no limits found where the roundings differ";
    for (const TDiffering& c : cases) {
        TPanelTexts texts;
        texts.EditR1 = texts.EditS1 = ShortestFieldText(c.Low);
        texts.EditR2 = texts.EditS2 = ShortestFieldText(c.High);
        texts.EditRovX = "r";
        texts.EditRovY = "s";
        texts.EditRovZ = "0";
        SCOPED_TRACE(texts.EditR1 + " to " + texts.EditR2 + " in " + std::to_string(c.Steps) + " steps");
        TPlotState plot;
        plot.Style.RSteps = plot.Style.SSteps = c.Steps;
        SetImageSize(plot.View.Canvas, 200, 200);
        TPlotHooks hooks;
        std::string message;
        hooks.ShowError = [&message](TMessage shown) { message = MessageText(shown); };
        ASSERT_EQ(RunPlot(plot, texts, hooks), TPlotEnd::Finished) << message;
        const double step = StepAsPlotted(c.Low, c.High, c.Steps);
        EXPECT_EQ(plot.Sweep.R.Step, step);
        EXPECT_EQ(plot.Sweep.S.Step, step);
        const std::vector<double> expected = Sweep(c.Low, c.High, step);
        // The curves of constant r come first: each one's r is its first point's x; along it s runs.
        const TPlotRecord& record = plot.Record;
        ASSERT_EQ(record.FirstFamilyCurves, expected.size());
        std::size_t at = 0;
        for (std::size_t curve = 0; curve < record.FirstFamilyCurves; ++curve) {
            ASSERT_EQ(record.Counts[curve], expected.size());
            EXPECT_EQ(record.Points[at].x, expected[curve]) << "r of curve " << curve;
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_EQ(record.Points[at + k].y, expected[k]) << "s at sample " << k << " of curve " << curve;
            at += record.Counts[curve];
        }
    }
}

}  // namespace
