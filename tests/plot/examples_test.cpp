#include "plot/examples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "formula/compile.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
#include "plot/sampling.hpp"
#include "plot/style.hpp"
#include "view/canvas.hpp"

namespace {

// Each example must look right at once: it plots to its end without a message, and its
// picture fills a good part of the 600 x 400 view without touching the edges.
TEST(Examples, EachPlotsWithoutAMessageAndFillsItsWindow) {
    ASSERT_GE(Examples().size(), 12u);
    for (const TExample& example : Examples()) {
        SCOPED_TRACE(example.Name);
        const TPanelTexts& t = example.Texts;
        for (TTextField field : {&TPanelTexts::EditRovX, &TPanelTexts::EditRovY, &TPanelTexts::EditRovZ}) {
            TPostfixCode code;
            std::string error;
            CompileFormula(t.*field, error, code);
            EXPECT_EQ(error, "") << t.*field;
        }
        TWindowMapping proportions;
        if (&example != &Examples()[0]) {  // the initial fields keep the form's upper edge
            EXPECT_EQ(t.EditY2, ComputeY2(proportions, t.EditX1, t.EditX2, t.EditY1, 600, 400))
                << "y2 keeps the proportions of the 600 x 400 view";
        }

        TPlotState plot;
        SetImageSize(plot.View.Canvas, 600, 400);
        plot.Style = ExampleStyle(example, {});
        std::vector<std::string> messages;
        TPlotHooks hooks;
        hooks.ShowError = [&](TMessage shown) { messages.push_back(MessageText(shown)); };
        TPlotEnd end = TPlotEnd::ErrorShown;
        try {
            end = RunPlot(plot, t, hooks);
        } catch (const FloatingPointError& fault) {
            FpClear();
            ADD_FAILURE() << fault.what();
        }
        EXPECT_EQ(end, TPlotEnd::Finished);
        EXPECT_TRUE(messages.empty());

        // A scene of objects is shaded or drawn in their colours: every pixel off the background counts.
        const bool scene = !example.Objects.empty() || plot.Style.Composed();
        const PixelSet painted = scene ? NonWhitePixelSet(plot.View.Canvas.Bitmap)
                                       : PaintedPixels(plot.View.Canvas.Bitmap, 255, 0, 0);
        ASSERT_GT(painted.size(), 3000u) << "a surface, not a few strokes";
        int left = 600, right = -1, top = 400, bottom = -1;
        for (auto [x, y] : painted) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        EXPECT_GE(left, 4) << "cut off at the left";
        EXPECT_LE(right, 595) << "cut off at the right";
        EXPECT_GE(top, 4) << "cut off at the top";
        EXPECT_LE(bottom, 395) << "cut off at the bottom";
        EXPECT_TRUE(right - left >= 360 || bottom - top >= 240) << "too small: " << right - left << " x " << bottom - top;
    }
}

TEST(Examples, NamesAreSingleLowerCaseWordsAndTheTorusComesFirst) {
    std::set<std::string> names;
    for (const TExample& example : Examples()) {
        SCOPED_TRACE(example.Name);
        EXPECT_TRUE(names.insert(example.Name).second) << "names are unique";
        EXPECT_FALSE(example.Name.empty());
        EXPECT_TRUE(std::all_of(example.Name.begin(), example.Name.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        EXPECT_FALSE(example.Title.empty());
        EXPECT_FALSE(example.Description.empty());
        EXPECT_EQ(FindExample(example.Name), &example);
    }
    ASSERT_FALSE(Examples().empty());
    EXPECT_EQ(Examples()[0].Name, "torus");
    const TPanelTexts initial;
    for (const TPanelField& f : PanelFields) EXPECT_EQ(Examples()[0].Texts.*f.Field, initial.*f.Field) << f.Name;
    struct Lookup {
        const char* name;
        const char* found;  // nullptr: none
    } lookups[] = {
        {"Torus", "torus"},                  // as the menu writes it
        {"KLEIN", "klein"},
        {"figure-8 klein bottle", "klein"},  // the menu's title
        {"M\xc3\xb6" "bius strip", "moebius"},
        {"tor", nullptr},
        {"", nullptr},
    };
    for (const Lookup& l : lookups) {
        const TExample* found = FindExample(l.name);
        EXPECT_EQ(found ? found->Name : std::string("none"), l.found ? l.found : "none") << l.name;
    }
}

// A limit near a multiple of a half turn is meant as that seam: it lies within 1e-12 of it, so
// that the seam is drawn once, and an upper one is reached by the plain 50-step sweep, its last
// sum at most the limit (and so the last of 51 samples), which a closed grid then ends on.
TEST(Examples, LimitsOnASeamLieOnItAndThePlainSweepReachesThem) {
    const long double halfTurn = 1.57079632679489661923132169163975144L;
    int seams = 0;
    for (const TExample& example : Examples()) {
        if (&example == &Examples()[0]) continue;  // the form's own fields stay as they are
        const TPanelTexts& t = example.Texts;
        const struct {
            const char* name;
            const std::string& low;
            const std::string& limit;
            bool upper;
        } limits[] = {{"r1", t.EditR1, t.EditR1, false}, {"r2", t.EditR1, t.EditR2, true},
                      {"s1", t.EditS1, t.EditS1, false}, {"s2", t.EditS1, t.EditS2, true}};
        for (const auto& l : limits) {
            SCOPED_TRACE(example.Name + " " + l.name + " = " + l.limit);
            const double value = ReadNumber(l.limit);
            const long double turns = std::round(value / halfTurn);
            if (turns == 0 || std::fabs(value - turns * halfTurn) > 0.01L) continue;
            ++seams;
            const long double seam = turns * halfTurn;
            EXPECT_LE(std::fabs(value - seam), 1e-12L) << "the exact seam";
            if (!l.upper) continue;
            const double low = ReadNumber(l.low);
            for (const bool closed : {false, true}) {
                TCurveSweep curve;
                SweepCurve(low, ParameterStep(low, value, 50), value, CurveSamplesFor(50), curve, closed);
                ASSERT_EQ(curve.Values.size(), 51u) << (closed ? "closed grid" : "plain sweep");
                EXPECT_LE(curve.Values.back(), value);
                EXPECT_LE(std::fabs(curve.Values.back() - seam), 1e-12L);
                if (closed) {
                    EXPECT_EQ(curve.Values.back(), value) << "the closed grid ends on the limit itself";
                }
            }
        }
    }
    // The sphere, ellipsoid, Moebius strip, helicoid, catenoid, Klein bottle, Dini's surface, seashell,
    // ripple, paraboloid and spring.
    EXPECT_GE(seams, 19);
}

}  // namespace
