#include "plot/messages_explained.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "view/canvas.hpp"

namespace {

// What a plot of x(r,s) = formula ends with: the box's message or the fault's box text.
std::string PlotMessage(const std::string& formula, const std::string& alpha = "30") {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    TPanelTexts texts;
    texts.EditRovX = formula;
    texts.EditAlfa = alpha;
    std::string message;
    TPlotHooks hooks;
    hooks.ShowError = [&](const std::string& text) { message = text; };
    try {
        RunPlot(plot, texts, hooks);
    } catch (const FloatingPointError& fault) {
        FpClear();
        message = std::string(fault.what()) + ".";
    }
    return message;
}

struct MessageCase {
    const char* formula;
    const char* message;
};

// Every message that a plot can end with has its line, and the table holds no other.
TEST(MessagesExplained, EveryMessageAPlotCanEndWithIsExplained) {
    const MessageCase cases[] = {
        {"2 pi", "Chybny vyraz"},
        {"1..2", "Chybne cislo"},
        {"2(3)", "Chybný výraz"},
        {"1/(r-r)", "Dělení nulou"},
        {"(0-2)^0.5", "Nepřípustný základ reálné mocniny"},
        {"ln(0)", "Nepřípustný argument logaritmu"},
        {"tan(pi/2)", "Nedefinovaný tangens"},
        {"sqrt(0-1)", "Záporný argument odmocniny"},
        {"arcsin(2)", "Nepřípustný argument arcsin"},
        {"arccos(2)", "Nepřípustný argument arccos"},
        {"fa(0.5)", "Nepřípustný argument faktoriálu"},
        {"exp(710)", "Floating point overflow."},
        {"0^(0-1)", "Floating point division by zero."},
        {"2^10000000000", "Invalid floating point operation."},
    };
    std::set<std::string> produced;
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(PlotMessage(c.formula), c.message);
        EXPECT_FALSE(ExplainMessage(c.message).empty());
        produced.insert(c.message);
    }
    std::set<std::string> table;
    for (const TMessageExplanation& e : MessageExplanations()) table.insert(MessageText(e));
    EXPECT_EQ(table, produced);
    EXPECT_EQ(ExplainMessage("Chybny"), "");
    EXPECT_EQ(ExplainMessage("Floating point overflow"), "") << "the fault as its box shows it, with the full stop";
}

// The README's table of messages and this one say the same, up to the README's code marks.
TEST(MessagesExplained, AgreesWithTheReadme) {
    const auto readme = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "README.md";
    std::ifstream in(readme);
    ASSERT_TRUE(in) << readme;
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("| ") || line.starts_with("| Message") || line.starts_with("|---")) continue;
        const std::size_t bar = line.find(" | ");
        if (bar == std::string::npos) continue;
        const std::string message = line.substr(2, bar - 2);
        if (ExplainMessage(message).empty()) continue;
        std::string meaning = line.substr(bar + 3, line.size() - bar - 5);
        std::erase(meaning, '`');
        EXPECT_EQ(ExplainMessage(message), meaning) << message;
        ++rows;
    }
    EXPECT_EQ(rows, static_cast<int>(MessageExplanations().size()));
}

// The note after a plot that leaves out undefined points, from hand-made counts.
TEST(MessagesExplained, TheNoteOfLeftOutPointsCountsThemAndNamesTheFirst) {
    struct Case {
        const char* name;
        TSkippedPoints skipped;
        std::string line, meaning;
    };
    const auto points = [](std::size_t left, std::size_t total, double r, double s, const char* message) {
        TSkippedPoints p;
        p.Points = left;
        p.Total = total;
        p.Segments = 10;
        p.R = r;
        p.S = s;
        p.Message = message;
        return p;
    };
    const Case cases[] = {
        {"a formula's message", points(312, 2601, 3.15, 0, "Nepřípustný argument logaritmu"),
         "312 of 2601 grid points left out; first at r = 3.15, s = 0: Nepřípustný argument logaritmu",
         "ln of a number not above 10^-15."},
        {"the shortest texts of the parameters", points(1, 2601, 0.1 + 0.2, -1.0 / 3, "Dělení nulou"),
         "1 of 2601 grid points left out; first at r = 0.30000000000000004, s = -0.3333333333333333: Dělení nulou",
         "Division by a number whose size is below 10^-15."},
        {"a fault as the exception gives it, without its full stop",
         points(7, 2601, 2, 3.5, "Floating point overflow"),
         "7 of 2601 grid points left out; first at r = 2, s = 3.5: Floating point overflow.",
         "A result too large for a double, such as exp(710) or a field of 1e400."},
        {"a fault as its box shows it", points(7, 2601, 2, 3.5, "Invalid floating point operation."),
         "7 of 2601 grid points left out; first at r = 2, s = 3.5: Invalid floating point operation.",
         std::string(ExplainMessage("Invalid floating point operation."))},
        {"nothing left out", points(0, 2601, 0, 0, ""), "0 of 2601 grid points left out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSkippedNote note = SkippedPointsNote(c.skipped);
        EXPECT_EQ(note.Line, c.line);
        EXPECT_EQ(note.Meaning, c.meaning);
    }
}

}  // namespace
