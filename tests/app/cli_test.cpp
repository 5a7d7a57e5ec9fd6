/*
 * Tests the veskorad command line in two ways. Most process tests start the built executable
 * through RunProgram and judge its exit status, its two output streams and the pictures it leaves
 * in the fixture's temporary folder. The parsing tests call ParseCommandLine in the test process
 * and judge the TCommandLine and the error text it fills in, so they need no files. The cases
 * expect status 0 for success, 1 for a plot that ended in an error and 2 for bad usage or a target
 * that cannot be written. The last test plots in a real panel and compares its bitmap with the
 * file the executable renders.
 */
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "app/cli.hpp"
#include "plot/field_text.hpp"
#include "app_fixture.hpp"

namespace {

struct RunResult {
    int status;
    std::string out, err;
};

// The child inherits the test process's environment. The wait uses EXPECT because ASSERT needs a
// function returning void; after a timeout the test is marked failed but goes on with what was
// read so far, and destroying the QProcess kills the child.
RunResult RunProgram(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(VESKORAD_EXE), args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// Counts how much was drawn, whatever the colour. Converting first drops any alpha channel, so
// that the comparison with opaque white holds for each file format. A picture that could not be
// loaded has no rows and counts as 0.
int NonWhiteOf(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    int count = 0;
    for (int y = 0; y < bgr.height(); ++y)
        for (int x = 0; x < bgr.width(); ++x)
            if (bgr.pixel(x, y) != qRgb(255, 255, 255)) ++count;
    return count;
}

// A new fixture object, and so a new folder, is made for each test; QTemporaryDir removes the
// folder with its pictures when the test ends. Names can therefore repeat between tests, but
// within one test a later picture replaces the earlier one of the same name.
class CommandLine : public ::testing::Test {
protected:
    QString Png(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(CommandLine, ExitStatusAndMessageTellHowThePlotEnded) {
    // The message alone on the first line; under it the English line the box shows, and for a
    // rejected formula the formula with its failing part marked.
    struct Case {
        const char* name;
        QStringList args;
        int status;
        std::string message, detail;
        // Newlines expected on standard error. A rejected formula gives 4: the message, the
        // English line, the formula and the mark below it. The other errors give 2, and success
        // gives 0.
        int lines;
    };
    const Case cases[] = {
        {"default picture", {}, 0, "", "", 0},
        {"compile error box", {"--x", "sin x"}, 1, "Chybny vyraz",
         "In the formula x(r,s): The formula is not well formed", 4},
        {"evaluation error box in UTF-8, with its sample", {"--z", "1/(s-s)"}, 1, "Dělení nulou",
         "In the formula z(r,s) at r = 0, s = 3.15: Division by a number whose size is below 10^-15.", 2},
        {"floating-point fault, with the angle to type instead", {"--alpha", "0"}, 1,
         "Floating point division by zero.",
         "A division by exact zero in the drawing itself: equal edges of the drawing window, an angle of exactly 0, "
         "a point level with the camera, or 0^(-1). Use 360 for a horizontal angle of 0.",
         2},
        {"equal edges", {"--x1", "0", "--x2", "0"}, 1, "Floating point division by zero.",
         "A division by exact zero in the drawing itself", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString png = Png("out.png");
        // All cases share one file name, so the old picture must go first; otherwise a run that
        // wrote nothing would pass the size check below with the picture of the case before it.
        QFile::remove(png);
        const RunResult r = RunProgram(QStringList(c.args) << "--render" << png);
        EXPECT_EQ(r.status, c.status);
        if (c.message.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // The first line is cut out with its newline, so extra words after the message would
            // fail here.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message + "\n");
            // Finding the detail at the very position where the search starts means that the
            // second line begins with it. For "Chybny vyraz", 12 bytes long, the newline is at 12
            // and the detail must start at 13. The line may go on after it, so a case can give
            // just the beginning.
            EXPECT_EQ(r.err.find(c.detail, c.message.size() + 1), c.message.size() + 1) << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
        EXPECT_TRUE(r.out.empty());
        // This holds for the failing cases too: a plot that ends in an error still writes a
        // picture of full size.
        const QImage image(png);
        EXPECT_EQ(image.size(), QSize(600, 400));
    }
}

// A rejected formula is shown with a mark under the character or token where it goes wrong,
// the part that the panel selects.
TEST_F(CommandLine, ARejectedFormulaIsShownWithItsFailingPartMarked) {
    struct Case {
        const char* formula;
        // The expected end of standard error: the formula indented by two blanks, then the carets.
        // For "sin x" the caret stands in column 5, which less the indent is index 3, the blank
        // after "sin"; for "r+1..2" four carets cover "1..2" from index 2.
        const char* mark;
    } cases[] = {
        {"sin x", "  sin x\n     ^\n"},
        {"r+1..2", "  r+1..2\n    ^^^^\n"},
        {"r*\xc3\xa9" "+1", "  r*\xc3\xa9" "+1\n    ^\n"},  // a letter outside ASCII is one column
        {"cos(r*(2+s)", "  cos(r*(2+s)\n     ^\n"},  // the "(" left open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const RunResult r = RunProgram({"--y", QString::fromUtf8(c.formula), "--render", Png("out.png")});
        EXPECT_EQ(r.status, 1);
        // Must stop the test here: with a shorter output the unsigned subtraction below would wrap
        // around and substr would throw.
        ASSERT_GE(r.err.size(), std::string(c.mark).size());
        EXPECT_EQ(r.err.substr(r.err.size() - std::string(c.mark).size()), c.mark) << r.err;
    }
}

// Usage errors say what is wrong and where to look; a file that cannot be written says why.
TEST_F(CommandLine, BadUsageExitsWithTwoAndSaysWhy) {
    struct Case {
        QStringList args;
        const char* first;  // the first line
        bool usage;         // followed by the line that points at --help
    };
    // The cases with the hint fail on the arguments themselves. The last two have well-formed
    // arguments and fail on the target, so pointing at --help would not help, and their message is
    // the only line.
    const Case cases[] = {
        {{"--frobnicate"}, "veskorad: unknown option '--frobnicate'", true},
        {{"--x1"}, "veskorad: option '--x1' needs a value", true},
        {{"--render"}, "veskorad: option '--render' needs a value", true},
        {{"--r2", "6,29", "--render", "x.png"}, "veskorad: --r2: '6,29' is not a number; use a point for decimals", true},
        {{"--alpha", "30s"}, "veskorad: --alpha: '30s' is not a number", true},
        {{"--", "--alpha", "30"}, "veskorad: unexpected argument '--alpha'", true},
        {{"picture.png"}, "veskorad: unexpected argument 'picture.png'", true},
        {{"--render", "/nonexistent-folder/x.png"}, "veskorad: cannot write '/nonexistent-folder/x.png'", false},
        {{"--render", "/dev/full"}, "veskorad: cannot write '/dev/full': the name must end in", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunResult r = RunProgram(c.args);
        EXPECT_EQ(r.status, 2);
        // rfind from position 0 can match only at the start, so this is a prefix test; the message
        // about /dev/full may go on after the part given here.
        EXPECT_EQ(r.err.rfind(c.first, 0), 0u) << r.err;
        const std::string tryHelp = "Try 'veskorad --help' for more information.\n";
        // The newline in front makes the hint a line of its own. Comparing with the flag also
        // checks that the hint is absent where it does not belong.
        EXPECT_EQ(r.err.ends_with("\n" + tryHelp), c.usage) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.usage ? 2 : 1) << r.err;
    }
}

TEST_F(CommandLine, HelpAndVersion) {
    const RunResult help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--render FILE.png"), std::string::npos);
    const RunResult version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the program's name is fixed, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("veskorad ", 0), 0u);
}

TEST_F(CommandLine, ErrorKeepsTheCurvesDrawnBefore) {
    // sqrt(0.45-r) fails first on the curve of the first r beyond 0.45, at its first s; r sweeps by addition.
    double r = 0;
    // The sum must round as the plot's own sweep does, in long double and then to double at each
    // step. A multiple of the step could differ in the last digits, and r is compared as text in
    // the message below.
    const double step = ParameterStep(0, 6.29, DefaultSteps);
    while (!(r > 0.45)) r = static_cast<double>(static_cast<long double>(r) + step);
    const RunResult result = RunProgram({"--x", "sqrt(0.45-r)", "--render", Png("part.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Záporný argument odmocniny\nIn the formula x(r,s) at r = " + ShortestFieldText(r) +
                              ", s = 3.15: sqrt of a negative number.\n");
    const QImage part(Png("part.png"));
    EXPECT_EQ(RunProgram({"--render", Png("full.png")}).status, 0);
    const QImage full(Png("full.png"));
    ASSERT_EQ(full.size(), QSize(600, 400)) << "the full picture was written";
    ASSERT_EQ(part.size(), QSize(600, 400));
    // The failed plot must have drawn something, yet less than the complete default picture.
    EXPECT_GT(NonWhiteOf(part), 0);
    EXPECT_GT(NonWhiteOf(full), NonWhiteOf(part));
}

TEST(CommandLineParsing, OptionsSetTheFieldsTexts) {
    TCommandLine cl;
    std::string error;
    // Covers both spellings, "--name value" and "--name=value", and a value that begins with a
    // dash: "-3" is taken as the text of --x1, not as an option.
    ASSERT_TRUE(ParseCommandLine({"--x1", "-3", "--z=r*s", "--y2", "auto", "--alpha", "45", "--render", "a.png"},
                                 cl, error));
    EXPECT_EQ(cl.Texts.EditX1, "-3");
    EXPECT_EQ(cl.Texts.EditRovZ, "r*s");
    EXPECT_EQ(cl.Texts.EditAlfa, "45");
    // Not among the options, so the default text must remain.
    EXPECT_EQ(cl.Texts.EditBeta, "35");
    EXPECT_TRUE(cl.AutoY2);
    EXPECT_EQ(cl.RenderPath, "a.png");
    EXPECT_FALSE(ParseCommandLine({"--x9", "1"}, cl, error));
    EXPECT_EQ(error, "unknown option '--x9'");
}

TEST(CommandLineParsing, LaterOptionsWinAndEmptyValuesAreTold) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        bool autoY2;
        // The upper edge's text is compared only for accepted arguments; in the refused rows it
        // has no effect.
        std::string y2, error;
    };
    const Case cases[] = {
        {"a typed upper edge after auto", {"--y2", "auto", "--y2", "5"}, true, false, "5", ""},
        {"auto after a typed upper edge", {"--y2=5", "--y2=auto"}, true, true, "5", ""},
        {"an empty numeric text is no number", {"--y2="}, false, false, "3.7", "--y2: '' is not a number"},
        {"a formula may be empty", {"--z="}, true, false, "3.7", ""},
        {"an empty file name", {"--render="}, false, false, "3.7", "option '--render' needs a file name"},
        {"a missing value", {"--y2"}, false, false, "3.7", "option '--y2' needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCommandLine cl;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.args, cl, error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            // "auto" sets a flag and leaves the text alone: after "--y2=5 --y2=auto" the text is
            // still "5" with the flag set, while a number given later clears the flag.
            EXPECT_EQ(cl.AutoY2, c.autoY2);
            EXPECT_EQ(cl.Texts.EditY2, c.y2);
        }
    }
}

TEST(CommandLineParsing, StyleOptionsComeFromTheStyleTable) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"switches", {"--hidden", "--shade", "--axes", "--smooth", "--no-lines"}, ""},
        {"densities, the later wins", {"--steps", "80", "--s-steps=30"}, ""},
        {"values", {"--colormap", "Magma", "--line-color", "navy", "--background=#102030", "--line-width", "2.5",
                    "--title", "A torus"}, ""},
        {"a density out of range", {"--steps", "0"},
         "option '--steps' needs a whole number of steps from 1 to 2000, not '0'"},
        {"a switch with a value", {"--hidden=on"}, "option '--hidden' takes no value"},
        {"an unknown colour map", {"--colormap", "jet"},
         "option '--colormap' needs one of viridis, magma, inferno, plasma, cividis or gray, not 'jet'"},
        {"a missing value", {"--r-steps"}, "option '--r-steps' needs a value"},
        {"the switch's own name is not an option", {"--lines"}, "unknown option '--lines'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCommandLine cl;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.args, cl, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    TCommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--hidden", "--no-lines", "--steps", "80", "--s-steps=30", "--colormap", "Magma",
                                  "--line-color", "navy"},
                                 cl, error));
    // Starts from the defaults and is compared as a whole, so an option that also changed some
    // other setting would fail the test.
    TPictureStyle expected;
    expected.Hidden = true;
    expected.Lines = false;
    // --steps 80 sets both densities, then --s-steps=30 replaces only the one for s, which leaves
    // 80 and 30.
    expected.RSteps = 80;
    expected.SSteps = 30;
    expected.Colormap = TColormap::Magma;
    expected.LineColour = TRgb{0, 0, 128};
    EXPECT_EQ(cl.Style, expected);
}

TEST_F(CommandLine, HelpListsEveryStyleOptionWithinHundredColumns) {
    const RunResult help = RunProgram({"--help"});
    // The parameters' rows are set by --set NAME=V.
    EXPECT_NE(help.out.find("  --set NAME=V "), std::string::npos);
    for (const TStyleOption& option : StyleOptions()) {
        if (option.Parameter) continue;
        // An option without a value is listed under its switch name, one with a value under its
        // own name. The blanks around the name in the search keep it from matching inside a longer
        // option.
        const std::string name = "--" + std::string(option.Value.empty() ? option.Switch : option.Name);
        EXPECT_NE(help.out.find("  " + name + " "), std::string::npos) << name;
    }
    std::size_t start = 0;
    // Each line is measured in bytes without its newline.
    for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 100u) << help.out.substr(start, end - start);
}

TEST_F(CommandLine, StyledPicturesInEveryFormat) {
    // The red pixels of the closed grid's lines are a superset of the hidden picture's.
    const QStringList styles[] = {{"--hidden"}, {"--shade", "--axes", "--title", "Torus"}, {"--smooth", "--line-width", "2"}};
    ASSERT_EQ(RunProgram({"--render", Png("plain.png")}).status, 0);
    const QImage plain = QImage(Png("plain.png")).convertToFormat(QImage::Format_RGB888);
    for (const QStringList& style : styles) {
        SCOPED_TRACE(style.join(' ').toStdString());
        for (const char* name : {"styled.png", "styled.svg", "styled.bmp"}) {
            const RunResult r = RunProgram(QStringList(style) << "--render" << Png(name));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(QFileInfo(Png(name)).size() > 0) << name;
        }
        const QImage styled = QImage(Png("styled.png")).convertToFormat(QImage::Format_RGB888);
        EXPECT_NE(styled, plain);
        // PNG and BMP both keep the exact pixels, so after conversion to one format the two files
        // must be equal.
        EXPECT_EQ(QImage(Png("styled.bmp")).convertToFormat(QImage::Format_RGB888), styled);
        QFile svg(Png("styled.svg"));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll();
        // Checking the closing tag as well as the start catches a file that was cut short.
        EXPECT_TRUE(text.startsWith("<?xml") && text.endsWith("</svg>\n"));
        if (style.contains("--shade")) {
            EXPECT_TRUE(text.contains("<polygon"));
            EXPECT_TRUE(text.contains(">Torus</text>"));
        }
        if (style.front() == "--hidden") {
            // The same closed grid without hiding: a mesh of every curve.
            ASSERT_EQ(RunProgram({"--mesh", "50", "--render", Png("closed.png")}).status, 0);
            const QImage closed = QImage(Png("closed.png")).convertToFormat(QImage::Format_RGB888);
            // The comparison goes one way: each pixel drawn in the hidden picture must be red in
            // the closed grid, while the grid may have lines that hiding removed. The assertion
            // ends the test at the first mismatch instead of reporting thousands of pixels.
            for (int y = 0; y < closed.height(); ++y)
                for (int x = 0; x < closed.width(); ++x)
                    if (styled.pixel(x, y) != qRgb(255, 255, 255)) {
                        ASSERT_EQ(closed.pixel(x, y), qRgb(255, 0, 0));
                    }
        }
    }
}

TEST_F(CommandLine, OnlyAPictureWithTextLoadsTheFontLibrary) {
    // The dynamic loader names every library it maps when asked to.
    const auto loads = [this](const QStringList& args) {
        // Started here and not through RunProgram because the child needs a changed environment.
        // With LD_DEBUG=files the glibc loader reports on standard error the libraries it opens,
        // including those loaded while the program runs.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VESKORAD_EXE), QStringList(args) << "--render" << Png("text.png"));
        EXPECT_TRUE(process.waitForFinished(60000));
        // Without this, a run that failed before drawing would also lack the library and look like
        // a pass for the plain pictures.
        EXPECT_EQ(process.exitCode(), 0);
        return process.readAllStandardError().contains("libfreetype");
    };
    EXPECT_FALSE(loads({}));
    EXPECT_FALSE(loads({"--hidden", "--shade", "--smooth"}));
    // The positive case also shows that the search can find the library at all, which gives the
    // two negative ones their meaning.
    EXPECT_TRUE(loads({"--title", "A torus"}));
}

// The file is the window's bitmap after one press of Start with the same fields.
TEST_F(AppTest, RenderedFileEqualsTheWindowsBitmap) {
    QTemporaryDir dir;
    const QString png = dir.filePath("same.png");
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("50");
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("sin(r*s)");
    Panel->Edit(&TPanelTexts::EditX1)->setText("-9");
    // The counterpart of "--y2 auto" in the command below; the other fields match its options one
    // by one, and those not named keep their defaults on both sides.
    Panel->SetY2();
    Panel->PlotFromFields();
    const RunResult r =
        RunProgram({"--alpha", "50", "--z", "sin(r*s)", "--x1", "-9", "--y2", "auto", "--render", png});
    EXPECT_EQ(r.status, 0) << r.err;
    const QImage file(png);
    // QImage's comparison takes the pixel format into account, and the PNG reader chooses its own,
    // so the file is converted before it is compared.
    EXPECT_EQ(file.convertToFormat(QImage::Format_BGR888), ImageOf(Bitmap()));
}

}  // namespace
