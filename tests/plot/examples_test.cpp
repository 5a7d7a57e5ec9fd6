#include "plot/examples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "formula/compile.hpp"
#include "formula/fpenv.hpp"
#include "image_probe.hpp"
#include "plot/driver.hpp"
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
        std::vector<std::string> messages;
        TPlotHooks hooks;
        hooks.ShowError = [&](const std::string& text) { messages.push_back(text); };
        TPlotEnd end = TPlotEnd::ErrorShown;
        try {
            end = RunPlot(plot, t, hooks);
        } catch (const FloatingPointError& fault) {
            FpClear();
            ADD_FAILURE() << fault.what();
        }
        EXPECT_EQ(end, TPlotEnd::Finished);
        EXPECT_TRUE(messages.empty());

        const PixelSet painted = PaintedPixels(plot.View.Canvas.Bitmap, 255, 0, 0);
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

}  // namespace
