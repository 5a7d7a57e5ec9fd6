// Gentle formulas and limits: a letter that reads 0 is noted (a yellow frame, a line on standard
// error) and draws as before; a formula refused for its spaces gets the text without them; a
// number on the command line may be a formula of no variable, read as its value.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/help_window.hpp"
#include "app_fixture.hpp"

namespace {

struct RunResult {
    int status;
    std::string out, err;
};

RunResult Veskorad(const QStringList& args) {
    QTemporaryDir profile;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", profile.path());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VESKORAD_EXE), args);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

QImage Pixels(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB888); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A formula that reads a letter without a value is noted once per formula and letter, and the
// picture and the status are those of the same formula with the letter written as 0.
TEST(UnsetLetters, ANoteOnStandardErrorAndTheSamePictureAndStatus) {
    const struct {
        const char* name;
        QStringList args;
        QStringList zeroed;  // the same fields with each such letter as 0
        std::vector<std::string> notes;
        int status;
    } cases[] = {
        {"a flat saddle", {"--z", "x^2-y^2"}, {"--z", "0^2-0^2"},
         {"note: x reads 0 in z(r,s); the parameters are r and s",
          "note: y reads 0 in z(r,s); the parameters are r and s"}, 0},
        {"letters in two formulas, quiet", {"--x", "r+t", "--y", "k*n+s", "--quiet"},
         {"--x", "r+0", "--y", "0*0+s", "--quiet"},
         {"note: t reads 0 in x(r,s); the parameters are r and s",
          "note: k reads 0 in y(r,s); the parameters are r and s",
          "note: n reads 0 in y(r,s); the parameters are r and s"}, 0},
        {"a message all the same", {"--x", "r/z"}, {"--x", "r/0"},
         {"note: z reads 0 in x(r,s); the parameters are r and s"}, 1},
        {"a parameter given a value, also 0, is no letter without one",
         {"--x", "r+t", "--y", "k*n+s", "--set", "k=2", "--set=t=0"}, {"--x", "r+0", "--y", "2*0+s"},
         {"note: n reads 0 in y(r,s); the parameters are r and s"}, 0},
        {"a parameter set to a formula of no variable", {"--z", "n*sin(s)", "--set", "n=-pi/4"},
         {"--z", "(-0.7853981633974483)*sin(s)"}, {}, 0},
        {"exp holds no x", {"--z", "exp(r/9)"}, {"--z", "exp(r/9)"}, {}, 0},
        {"a formula that does not compile", {"--z", "x*("}, {"--z", "x*("}, {}, 1},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString noted = dir.filePath("noted.png"), zeroed = dir.filePath("zeroed.png");
        const RunResult run = Veskorad(QStringList(c.args) << "--size" << "240x160" << "--render" << noted);
        const RunResult plain = Veskorad(QStringList(c.zeroed) << "--size" << "240x160" << "--render" << zeroed);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(plain.status, c.status) << plain.err;
        std::vector<std::string> notes;
        for (const std::string& line : Lines(run.err))
            if (line.starts_with("note: ")) notes.push_back(line);
        EXPECT_EQ(notes, c.notes) << run.err;
        if (!c.notes.empty()) {
            EXPECT_EQ(Lines(run.err).front(), c.notes.front()) << "the notes come first";
        }
        // Apart from the notes, standard error says what the zeroed formulas make it say.
        std::string rest;
        for (const std::string& line : Lines(run.err))
            if (!line.starts_with("note: ")) rest += line + '\n';
        if (c.status == 0) {
            EXPECT_EQ(rest, plain.err);
        }
        EXPECT_EQ(Pixels(noted), Pixels(zeroed));
    }
}

// A formula refused for its spaces alone: the text without them under the message's lines.
TEST(SpaceHint, FollowsTheMessageWhereTheTextWithoutSpacesIsAccepted) {
    const struct {
        const char* formula;
        const char* hint;  // the last line; nullptr: no hint
    } cases[] = {
        {"r * cos(s)", "write it without spaces: r*cos(s)"},
        {" sqr(r)/4 ", "write it without spaces: sqr(r)/4"},
        {"2 pi", nullptr},   // without the space still refused
        {"r *", nullptr},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const RunResult run = Veskorad({"--x", c.formula, "--size", "120x80", "--render", dir.filePath("x.png")});
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_GE(lines.size(), 4u) << run.err;
        EXPECT_EQ(lines[0], "Chybny vyraz");
        EXPECT_EQ(run.err.find("without spaces") != std::string::npos, c.hint != nullptr) << run.err;
        if (c.hint) {
            EXPECT_EQ(lines.back(), c.hint);
            EXPECT_EQ(lines[lines.size() - 2].find_first_not_of(" ^"), std::string::npos) << "after the marks";
        }
    }
}

// A field's number may be a formula of no variable: read as its value, which the fields then hold
// and --print-command writes; a decimal comma and a variable stay refused.
TEST(ConstantNumbers, AFormulaOfNoVariableIsReadAsItsValue) {
    const struct {
        const char* text;
        const char* read;   // the field's text after reading; nullptr: refused
        const char* error;  // after "--r2: 'text' "
    } cases[] = {
        {"2*pi", "6.283185307179586", nullptr},
        {"pi/2", "1.5707963267948966", nullptr},
        {"-pi", "-3.141592653589793", nullptr},
        {"2*pi+0.5", "6.783185307179586", nullptr},
        {"(3)", "3", nullptr},
        {"6.29", "6.29", nullptr},  // a number stays as typed
        {"6,29", nullptr, "is not a number; use a point for decimals"},
        {"2*pi,5", nullptr, "is not a number; use a point for decimals"},
        {"2 * pi", nullptr, "is not a number; write it without spaces"},
        {"2*r", nullptr, "is not a number"},
        {"1/0", nullptr, "is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TCommandLine cl;
        std::string error;
        EXPECT_EQ(ParseCommandLine({"--r2", c.text}, cl, error), c.read != nullptr);
        if (c.read) {
            EXPECT_EQ(cl.Texts.EditR2, c.read);
        } else {
            EXPECT_EQ(error, std::string("--r2: '") + c.text + "' " + c.error);
        }
    }

    const RunResult printed = Veskorad({"--example", "sphere", "--r2", "2*pi", "--s1", "-pi/2", "--print-command"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find(" --r2 6.283185307179586 "), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find(" --s1 -1.5707963267948966 "), std::string::npos) << printed.out;
    EXPECT_EQ(printed.out.find("pi"), std::string::npos) << printed.out;

    QTemporaryDir dir;
    const QString formula = dir.filePath("formula.png"), number = dir.filePath("number.png");
    ASSERT_EQ(Veskorad({"--s2", "2*pi", "--size", "240x160", "--render", formula}).status, 0);
    ASSERT_EQ(Veskorad({"--s2", "6.283185307179586", "--size", "240x160", "--render", number}).status, 0);
    EXPECT_EQ(Pixels(formula), Pixels(number));
}

int FramePixels(QLineEdit* edit, bool (*colour)(const QColor&)) {
    const QImage image = edit->grab().toImage();
    const int w = image.width(), h = image.height();
    const int ring = static_cast<int>(2 * image.devicePixelRatio());
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < ring || x >= w - ring || y < ring || y >= h - ring) count += colour(image.pixelColor(x, y));
    return count;
}

bool IsRed(const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }
bool IsYellow(const QColor& c) { return c.red() > 180 && c.green() > 140 && c.blue() < 60; }

// The panel frames a formula that reads a letter without a value yellow, a rejected one red (red
// wins), and the tooltips say why and what to type; what Start reads stays as it was.
TEST_F(AppTest, TheFieldsFrameUnsetLettersYellowAndHintAtSpacesAndValues) {
    const struct {
        const char* name;
        TTextField field;
        const char* text;
        bool red, yellow;
        const char* tip;  // a part of the tooltip
    } cases[] = {
        {"x and y in z", &TPanelTexts::EditRovZ, "x^2-y^2", false, true,
         "x^2-y^2\nx reads 0 in z(r,s); the parameters are r and s\ny reads 0 in z(r,s)"},
        {"t in x", &TPanelTexts::EditRovX, "r*t", false, true, "t reads 0 in x(r,s); the parameters are r and s"},
        {"exp holds no x", &TPanelTexts::EditRovY, "exp(r)", false, false, "exp(r)"},
        {"red wins", &TPanelTexts::EditRovY, "x(3)", true, false, "Chybný výraz"},
        {"spaces", &TPanelTexts::EditRovX, "r * cos(s)", true, false,
         "Chybny vyraz: The formula is not well formed"},
        {"the hint", &TPanelTexts::EditRovX, "r * cos(s)", true, false, "\nWrite it without spaces: r*cos(s)"},
        {"a constant formula", &TPanelTexts::EditR2, "2*pi", true, false,
         "Start will use 2: the text is not a number as a whole (a decimal point, no spaces).\n"
         "On the command line and in a scene file 2*pi reads as 6.283185307179586."},
        {"a letter in a number", &TPanelTexts::EditR2, "2*r", true, false, "Start will use 2:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* edit = Panel->Edit(c.field);
        const QString before = edit->text();
        edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(edit->property("fieldProblem").toBool(), c.red);
        EXPECT_EQ(edit->property("fieldWarning").toBool(), c.yellow);
        const int ring = 2 * (edit->width() + edit->height());
        EXPECT_EQ(FramePixels(edit, IsRed) > ring, c.red);
        EXPECT_EQ(FramePixels(edit, IsYellow) > ring, c.yellow);
        EXPECT_TRUE(edit->toolTip().contains(QString::fromUtf8(c.tip))) << edit->toolTip().toStdString();
        if (std::string(c.text) == "2*r") {
            EXPECT_FALSE(edit->toolTip().contains("command line"));
        }
        edit->setText(before);
        EXPECT_FALSE(edit->property("fieldProblem").toBool());
        EXPECT_FALSE(edit->property("fieldWarning").toBool());
    }

    // A parameter that the style gives a value, as a scene does, is no letter without one.
    QLineEdit* z = Panel->Edit(&TPanelTexts::EditRovZ);
    z->setText("k*sin(s)+n");
    EXPECT_TRUE(z->toolTip().contains("k reads 0 in z(r,s)"));
    TPictureStyle valued;
    valued.Parameters.K.Value = 2;
    View().SetStyle(valued);
    QTest::qWait(50);
    EXPECT_FALSE(z->toolTip().contains("k reads 0")) << z->toolTip().toStdString();
    EXPECT_TRUE(z->toolTip().contains("n reads 0 in z(r,s)"));
    EXPECT_TRUE(z->property("fieldWarning").toBool());
    valued.Parameters.N.Value = -1;
    View().SetStyle(valued);
    QTest::qWait(50);
    EXPECT_FALSE(z->property("fieldWarning").toBool());
    View().SetStyle(TPictureStyle{});
    QTest::qWait(50);
    z->setText(QString::fromStdString(TPanelTexts{}.EditRovZ));

    // Start draws a noted formula as the same formula with the letter as 0.
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("x^2-y^2");
    Panel->PlotFromFields();
    const QImage noted = ImageOf(Bitmap()).copy();
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("0^2-0^2");
    Panel->PlotFromFields();
    EXPECT_EQ(ImageOf(Bitmap()), noted);
    EXPECT_TRUE(Boxes.PlotErrors.empty());

    Panel->ShowHelp();
    EXPECT_TRUE(Panel->HelpWindow()->toPlainText().contains("framed yellow")) << "the help says what yellow means";
}

}  // namespace
