/*
 * Checks the table that explains plot messages, from three sides. Small plots, each with a formula
 * chosen to fail, show which texts a plot really ends with, and those texts must be the same set
 * as the table's. The table's rows are then checked by kind and compared with the README's rows.
 * Texts are turned back into table rows by one shared lookup, so a message is always matched as
 * the user reads it. The note about points left out is tested last, from counts filled in by hand
 * and without a plot.
 */
#include "plot/messages_explained.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "view/canvas.hpp"

namespace {

// The row of a message as the user sees it; null for a text that is none of them.
const TMessageRow* RowShownAs(const std::string& text) {
    // The None row is passed over because its text is empty: without that, an empty text, as from
    // a plot that ended with no message, would find a row.
    for (const TMessageRow& row : MessageTable)
        if (row.Id != TMessage::None && MessageText(row.Id) == text) return &row;
    return nullptr;
}

// What a plot of x(r,s) = formula ends with: the box's message or the fault's box text.
std::string PlotMessage(const std::string& formula, const std::string& alpha = "30") {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, 600, 400);
    TPanelTexts texts;
    texts.EditRovX = formula;
    texts.EditAlfa = alpha;
    std::string message;
    // A message arrives by one of two ways: through the ShowError hook, or as a FloatingPointError
    // thrown out of RunPlot. If neither happens the result stays empty, which matches no expected
    // text.
    TPlotHooks hooks;
    hooks.ShowError = [&](TMessage shown) { message = MessageText(shown); };
    try {
        RunPlot(plot, texts, hooks);
    } catch (const FloatingPointError& fault) {
        FpClear();
        // The exception's text lacks the full stop that the box shows, so it is added to match
        // MessageText: "Floating point overflow" becomes "Floating point overflow."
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
    // One formula for each message. For example, exp(710) is about 2.2e308, above the largest
    // double of about 1.8e308, so it ends in the overflow fault and not in an evaluation message.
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
        const TMessageRow* row = RowShownAs(c.message);
        // A failed ASSERT leaves the test at once, so a null row is not dereferenced on the next
        // line.
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->Meaning.empty());
        produced.insert(c.message);
    }
    std::set<std::string> table;
    for (const TMessageRow& row : MessageTable)
        if (row.Id != TMessage::None) table.insert(MessageText(row.Id));
    // Equality of the sets works both ways: a new table row without a formula above fails here, as
    // does a formula whose message has no row.
    EXPECT_EQ(table, produced);
    EXPECT_EQ(MessageText(TMessage::None), "");
    EXPECT_TRUE(MessageMeaning(TMessage::None).empty());
}

// Compile errors and evaluation errors are told apart by their kind: the compiler's texts are
// the ones without diacritics, and each kind holds its own messages.
TEST(MessagesExplained, EachMessageHasTheKindOfItsStage) {
    int compile = 0, evaluation = 0, fault = 0;
    for (const TMessageRow& row : MessageTable) {
        const std::string text = row.Text;
        // The cast matters where char is signed: a UTF-8 byte of an accented letter would be
        // negative there and pass as below 0x80.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (row.Kind == TMessageKind::Compile) {
            ++compile;
            EXPECT_TRUE(ascii) << text;
        } else if (row.Kind == TMessageKind::Evaluation) {
            ++evaluation;
            EXPECT_FALSE(ascii) << text;
        } else if (row.Kind == TMessageKind::Fault) {
            ++fault;
            // A fault's row holds its text without the full stop, and MessageText supplies it.
            EXPECT_EQ(MessageText(row.Id), text + ".");
        } else {
            EXPECT_EQ(row.Id, TMessage::None);
        }
    }
    EXPECT_EQ(compile, 2);
    EXPECT_EQ(evaluation, 9);
    EXPECT_EQ(fault, 3);
    // The compiler's text reaches the evaluation as text; that is where it becomes the message again.
    EXPECT_EQ(CompileMessageOfText("Chybny vyraz"), TMessage::CompileBadFormula);
    EXPECT_EQ(CompileMessageOfText("Chybne cislo"), TMessage::CompileBadNumber);
    EXPECT_EQ(CompileMessageOfText("Chybný výraz"), TMessage::None) << "the evaluator's own text";
    // The beginning of a compiler text is not enough; the whole text has to match.
    EXPECT_EQ(CompileMessageOfText("Chybny"), TMessage::None);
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
        const TMessageRow* row = RowShownAs(message);
        // Rows of the README's other tables end here. A misspelt message is passed over too, and
        // shows only in the count below.
        if (!row) continue;
        // For "| ln | x |" the size is 10 and bar is 4: the message is the 2 characters from 2,
        // the meaning the 10 - 4 - 5 = 1 character from 7. The 5 covers the separator's three
        // characters and the closing " |".
        std::string meaning = line.substr(bar + 3, line.size() - bar - 5);
        std::erase(meaning, '`');
        EXPECT_EQ(row->Meaning, meaning) << message;
        ++rows;
    }
    // One less than the table, since the None row is never found by RowShownAs.
    EXPECT_EQ(rows, static_cast<int>(std::size(MessageTable)) - 1);
}

// The note after a plot that leaves out undefined points, from hand-made counts.
TEST(MessagesExplained, TheNoteOfLeftOutPointsCountsThemAndNamesTheFirst) {
    struct Case {
        const char* name;
        TSkippedPoints skipped;
        std::string line, meaning;
    };
    const auto points = [](std::size_t left, std::size_t total, double r, double s, TMessage message) {
        TSkippedPoints p;
        p.Points = left;
        p.Total = total;
        p.Segments = 10;
        p.R = r;
        p.S = s;
        p.Message = message;
        return p;
    };
    // The parameters are expected in the shortest digits that read back as the same double, so 0.1
    // + 0.2 shows as 0.30000000000000004 while 2.0 shows as 2. With no points left out, the line
    // stops after the count and the meaning is empty.
    const Case cases[] = {
        {"a formula's message", points(312, 2601, 3.15, 0, TMessage::Logarithm),
         "312 of 2601 grid points left out; first at r = 3.15, s = 0: Nepřípustný argument logaritmu",
         "ln of a number not above 10^-15."},
        {"the shortest texts of the parameters", points(1, 2601, 0.1 + 0.2, -1.0 / 3, TMessage::DivisionByZero),
         "1 of 2601 grid points left out; first at r = 0.30000000000000004, s = -0.3333333333333333: Dělení nulou",
         "Division by a number whose size is below 10^-15."},
        {"a fault, with the full stop of its box",
         points(7, 2601, 2, 3.5, TMessage::FaultOverflow),
         "7 of 2601 grid points left out; first at r = 2, s = 3.5: Floating point overflow.",
         "A result too large for a double, such as exp(710) or a field of 1e400."},
        {"another fault", points(7, 2601, 2, 3.5, TMessage::FaultInvalidOperation),
         "7 of 2601 grid points left out; first at r = 2, s = 3.5: Invalid floating point operation.",
         "A pixel position or an exponent beyond the 32-bit range, such as 2^10000000000, or a point on the "
         "projection plane with the distance 0."},
        {"nothing left out", points(0, 2601, 0, 0, TMessage::None), "0 of 2601 grid points left out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSkippedNote note = SkippedPointsNote(c.skipped);
        EXPECT_EQ(note.Line, c.line);
        EXPECT_EQ(note.Meaning, c.meaning);
    }
}

}  // namespace
