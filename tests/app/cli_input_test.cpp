// The command line's input: strict numbers, the end of the options, examples in any case,
// --fit that fails, turntables with one window, --print-command, and the note and status of
// --skip-undefined.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/fit.hpp"
#include "plot/window_texts.hpp"

namespace {

struct RunResult {
    int status;
    std::string out, err;
};

// The program with a profile folder of its own, started directly or, with a script, through bash
// with the program as "veskorad".
RunResult Veskorad(const QStringList& args, const QString& script = {}) {
    QTemporaryDir profile;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", profile.path());
    env.insert("VESKORAD", QStringLiteral(VESKORAD_EXE));
    process.setProcessEnvironment(env);
    if (script.isEmpty())
        process.start(QStringLiteral(VESKORAD_EXE), args);
    else
        process.start("bash", QStringList{"-c", "veskorad() { \"$VESKORAD\" \"$@\"; }; " + script, "bash"} + args);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

QImage Pixels(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB888); }

class CommandInput : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Every number option refuses a text that is not a number as a whole, with a hint where a common
// slip explains it.
TEST(CommandLineNumbers, EveryNumberOptionWantsANumberAsAWhole) {
    struct Text {
        const char* text;
        const char* said;  // after "'text' ", for a field; nullptr: accepted
    } texts[] = {
        {"6,29", "is not a number; use a point for decimals"},
        {"30s", "is not a number"},
        {"abc", "is not a number"},
        {"", "is not a number"},
        {"1 5", "is not a number; write it without spaces"},
        {"1.5.", "is not a number"},
        {"2.5", nullptr},
        {"-0", nullptr},
        {"1e3", nullptr},
        {"1e400", nullptr},  // a number; the plot says that it overflows
    };
    int fields = 0;
    for (const TPanelField& field : PanelFields) {
        if (field.Role == TFieldRole::Formula) continue;
        ++fields;
        for (const Text& t : texts) {
            SCOPED_TRACE(std::string(field.Name) + " " + t.text);
            TCommandLine cl;
            std::string error;
            const bool ok = ParseCommandLine({"--" + std::string(field.Name), t.text}, cl, error);
            EXPECT_EQ(ok, t.said == nullptr);
            if (t.said) {
                EXPECT_EQ(error, "--" + std::string(field.Name) + ": '" + t.text + "' " + t.said);
            } else {
                EXPECT_EQ(cl.Texts.*field.Field, t.text);
            }
        }
    }
    EXPECT_EQ(fields, 11);
    // The options whose numbers are not fields' texts.
    const std::vector<std::string> others[] = {
        {"--size", "600x40O"}, {"--size", "600,5x400"}, {"--turntable", "3.5"}, {"--steps", "50.0"},
        {"--r-steps", "1e2"},   {"--line-width", "2px"},
    };
    for (const std::vector<std::string>& args : others) {
        TCommandLine cl;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, cl, error)) << args[0] << " " << args[1];
        EXPECT_NE(error.find("'" + args[1] + "'"), std::string::npos) << error;
    }
}

TEST(CommandLineParsing, TheEndOfTheOptionsAndExamplesInAnyCase) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    } cases[] = {
        {"-- alone", {"--alpha", "40", "--"}, ""},
        {"an option after --", {"--", "--alpha", "40"}, "unexpected argument '--alpha'"},
        {"a word without dashes", {"torus"}, "unexpected argument 'torus'"},
        {"the menu's spelling", {"--example", "Torus"}, ""},
        {"capitals", {"--example", "KLEIN"}, ""},
        {"the menu's title", {"--example", "Figure-8 Klein bottle"}, ""},
        {"no such example", {"--example", "teapot"}, "no example named 'teapot' (--list-examples shows the names)"},
        {"--fit with --print-command needs no file", {"--fit", "--print-command"}, ""},
        {"--size without --render sizes the view", {"--size", "800x500"}, ""},
        {"--turntable prints no one command", {"--turntable", "4", "--print-command"},
         "option '--turntable' needs --render FILE"},
        {"a colour bar without faces", {"--colorbar", "--render", "x.png"},
         "option '--colorbar' needs --shade: it scales the faces' colours"},
        {"a colour bar over faces", {"--colorbar", "--shade", "--box"}, ""},
        {"a parameter, in either case and again", {"--set", "K=1", "--set=k=-2.5", "--set", "n=2*pi"}, ""},
        {"no parameter", {"--set", "q=1"}, "option '--set' needs NAME=VALUE with NAME one of k, t and n, not 'q=1'"},
        {"a parameter without its value", {"--set", "t"}, "option '--set' needs NAME=VALUE with NAME one of k, t and n, not 't'"},
        {"a parameter's range", {"--set", "k-range=-1:1:0.1"},
         "option '--set' needs NAME=VALUE with NAME one of k, t and n, not 'k-range=-1:1:0.1'"},
        {"a parameter with a decimal comma", {"--set", "k=1,5"}, "option '--set' k: '1,5' is not a number; use a point for decimals"},
        {"a parameter that reads a variable", {"--set", "n=r"}, "option '--set' n: 'r' is not a number"},
        {"an empty parameter", {"--set", "n="}, "option '--set' n: '' is not a number"},
        {"--set needs its value", {"--set"}, "option '--set' needs a value"},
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
    ASSERT_TRUE(ParseCommandLine({"--example", "KLEIN", "--size", "800x500"}, cl, error));
    EXPECT_EQ(cl.Texts, FindExample("klein")->Texts);
    EXPECT_TRUE(cl.SizeGiven);
    EXPECT_EQ(cl.Width, 800);
}

// --help wins over the picture options that would otherwise need --render.
TEST_F(CommandInput, HelpWithPictureOptionsPrintsTheHelp) {
    const QStringList cases[] = {{"--fit", "--help"}, {"--turntable", "3", "--help"}, {"--help", "--size", "20x20"}};
    for (const QStringList& args : cases) {
        const RunResult r = Veskorad(args);
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString();
        EXPECT_EQ(r.out.rfind("Usage: veskorad", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
}

// A fit that finds nothing to fit ends with exit 2 and its reason, and writes no picture.
TEST_F(CommandInput, AFailedFitExitsWithTwo) {
    struct Case {
        QStringList args;
        std::string reason;
    } cases[] = {
        {{"--x", "sin("}, "Chybny vyraz"},
        {{"--beta", "0"}, "Floating point division by zero."},
        {{"--r1", "1", "--r2", "0", "--s1", "1", "--s2", "0"}, "no segment of the surface could be projected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const RunResult r = Veskorad(QStringList(c.args) << "--fit" << "--render" << Path("fit.png"));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "veskorad: --fit cannot fit the drawing window: " + c.reason + "\n");
        EXPECT_FALSE(QFile::exists(Path("fit.png")));
    }
}

// A fitted turntable has one window for all its pictures: each picture equals the single render
// of its angle in the window fitted to the projected points of every angle, and no picture comes
// closer to an edge than the margin.
TEST_F(CommandInput, AFittedTurntableKeepsOneScale) {
    const RunResult r = Veskorad({"--example", "spring", "--turntable", "6", "--fit", "--render", Path("t.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    TPanelTexts texts = FindExample("spring")->Texts;
    TPlaneBounds bounds;
    for (int k = 0; k < 6; ++k) {
        TPanelTexts frame = texts;
        frame.EditAlfa = TurntableAngleText(texts.EditAlfa, k, 6);
        AddPlaneBounds(bounds, frame);
    }
    ASSERT_TRUE(FitBoundsTexts(bounds, 600, 400, texts));
    int touching = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const QString single = Path(QString("single-%1.png").arg(k));
        const QString alpha = QString::fromStdString(TurntableAngleText(texts.EditAlfa, k, 6));
        QStringList args{"--example", "spring", "--alpha", alpha};
        for (const char* edge : {"x1", "x2", "y1", "y2"}) {
            for (const TPanelField& f : PanelFields)
                if (f.Name == edge) args << QString("--") + edge << QString::fromStdString(texts.*f.Field);
        }
        ASSERT_EQ(Veskorad(args << "--render" << single).status, 0);
        const QImage frame = Pixels(QString::fromStdString(TurntableFileName(Path("t.png").toStdString(), k, 6)));
        EXPECT_EQ(frame, Pixels(single));
        int minX = 600, maxX = -1, minY = 400, maxY = -1;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x)
                if (frame.pixel(x, y) != qRgb(255, 255, 255)) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        EXPECT_GE(minX, FitMargin * 600 - 1.5);
        EXPECT_LE(maxX, 599 - FitMargin * 600 + 1.5);
        EXPECT_GE(minY, FitMargin * 400 - 1.5);
        EXPECT_LE(maxY, 399 - FitMargin * 400 + 1.5);
        const double slack = (FitMargin + FitTextSlack) * 600 + 1.5;
        touching += minX <= slack || 599 - maxX <= slack || minY <= (FitMargin + FitTextSlack) * 400 + 1.5 ||
                    399 - maxY <= (FitMargin + FitTextSlack) * 400 + 1.5;
    }
    EXPECT_GT(touching, 0) << "some picture fills the window up to the margin";
}

// The number of digits follows the last picture's number: 999 has three, 1000 four.
TEST_F(CommandInput, TurntablesOfAThousandPicturesAndOneMore) {
    for (const int n : {1000, 1001}) {
        SCOPED_TRACE(n);
        QTemporaryDir folder;
        const QString target = folder.filePath("t.ppm");
        const RunResult r = Veskorad({"--size", "16x16", "--r2", "0", "--s2", "3.15", "--turntable", QString::number(n),
                                 "--render", target});
        ASSERT_EQ(r.status, 0) << r.err;
        const QStringList names = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(names.size(), n);
        EXPECT_EQ(names.front(), n == 1000 ? "t-000.ppm" : "t-0000.ppm");
        EXPECT_EQ(names.back(), n == 1000 ? "t-999.ppm" : "t-1000.ppm");
    }
}

// A target that is a symbolic link to a regular file keeps the link; the file it points to gets the picture.
TEST_F(CommandInput, ALinkedTargetKeepsItsLink) {
    QFile old(Path("real.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older picture");
    old.close();
    ASSERT_TRUE(QFile::link(Path("real.png"), Path("link.png")));
    ASSERT_EQ(Veskorad({"--render", Path("link.png")}).status, 0);
    EXPECT_TRUE(QFileInfo(Path("link.png")).isSymLink());
    EXPECT_EQ(QFileInfo(Path("link.png")).symLinkTarget(), Path("real.png"));
    ASSERT_EQ(Veskorad({"--render", Path("plain.png")}).status, 0);
    EXPECT_EQ(Pixels(Path("real.png")), Pixels(Path("plain.png")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

// The printed command, run with --render, draws what the options draw.
TEST_F(CommandInput, ThePrintedCommandDrawsTheSamePicture) {
    const QStringList cases[] = {
        {},
        {"--example", "klein", "--hidden", "--alpha", "50", "--size", "300x200"},
        {"--x", "r*cos(s)", "--y", "r*sin(s)", "--z", "sqr(r)/4", "--r2", "3", "--s1", "0", "--fit", "--no-lines",
         "--shade", "--title", "It's a bowl"},
        {"--y2", "auto", "--size", "420x300", "--steps", "20", "--background", "navy", "--line-color", "#ffcc00"},
        {"--z", "k*sin(s)+t", "--x", "n*sin(r)*(4+2*cos(s))", "--set", "k=pi/3", "--set", "t=-0.5", "--set", "n=1.25",
         "--hidden"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const RunResult printed = Veskorad(QStringList(args) << "--print-command");
        ASSERT_EQ(printed.status, 0) << printed.err;
        ASSERT_EQ(std::count(printed.out.begin(), printed.out.end(), '\n'), 1) << printed.out;
        EXPECT_EQ(printed.out.rfind("veskorad --x1 ", 0), 0u);
        ASSERT_EQ(Veskorad(QStringList(args) << "--render" << Path("direct.png")).status, 0);
        const QString command = QString::fromStdString(printed.out).trimmed();
        const RunResult pasted = Veskorad({Path("pasted.png")}, command + " --render \"$1\"");
        ASSERT_EQ(pasted.status, 0) << pasted.err;
        EXPECT_EQ(Pixels(Path("pasted.png")), Pixels(Path("direct.png")));
    }
}

TEST(CommandText, EveryFieldTheSizeAndTheStyleQuotedForAShell) {
    TPanelTexts texts;
    texts.EditAlfa = "30 s";  // Start reads 30
    texts.EditX1 = "";        // Start reads 0
    texts.EditRovZ = "2*sin(s)+r's";
    TPictureStyle style;
    style.Hidden = true;
    style.Lines = false;
    style.RSteps = 80;
    style.Title = "A torus";
    style.Parameters.K.Value = 0.5;
    style.Parameters.N.Value = -3;
    style.Parameters.T.High = 9;  // a range is the sliders', not the command's
    EXPECT_EQ(CommandText(texts, style, true, 800, 600),
              "veskorad --x1 0 --x2 8 --y1 -7 --y2 3.7 --r1 0 --r2 6.29 --s1 3.15 --s2 6.29 "
              "--x 'sin(r)*(4+2*cos(s))' --y 'cos(r)*(4+2*cos(s))' --z '2*sin(s)+r'\\''s' --alpha 30 --beta 35 --d 15 "
              "--size 800x600 --r-steps 80 --hidden --no-lines --title 'A torus' --set k=0.5 --set n=-3 --skip-undefined");
}

TEST(SkippedPlotStatus, ZeroWhenASegmentWasDrawnOneWhenNone) {
    struct Case {
        std::size_t points, total, segments;
        int status;
    } cases[] = {{0, 5202, 10000, 0}, {312, 5202, 1, 0}, {5202, 5202, 0, 1}, {0, 2, 0, 1}};
    for (const Case& c : cases) {
        TSkippedPoints skipped;
        skipped.Points = c.points;
        skipped.Total = c.total;
        skipped.Segments = c.segments;
        EXPECT_EQ(SkippedPlotStatus(skipped), c.status) << c.segments << " segments";
    }
}

// Whether the plot driver leaves out undefined points yet; the end-to-end checks of
// --skip-undefined wait for it.
// The grid points of a plot of the default limits in the order a plot takes them: the curves of
// constant r, each parameter stepping by addition while it stays within its upper limit (the
// curves of constant s meet the same points again).
std::vector<std::pair<double, double>> DefaultSamples() {
    const TPanelTexts texts;
    const double r1 = ReadNumber(texts.EditR1), r2 = ReadNumber(texts.EditR2);
    const double s1 = ReadNumber(texts.EditS1), s2 = ReadNumber(texts.EditS2);
    const double rStep = ParameterStep(r1, r2, DefaultSteps), sStep = ParameterStep(s1, s2, DefaultSteps);
    const auto next = [](double v, double step) { return static_cast<double>(static_cast<long double>(v) + step); };
    std::vector<std::pair<double, double>> samples;
    for (double r = r1; !(r > r2); r = next(r, rStep))
        for (double s = s1; !(s > s2); s = next(s, sStep)) samples.emplace_back(r, s);
    return samples;
}

// End to end: the note on standard error and the exit status. It needs the driver's skipping.
TEST_F(CommandInput, SkipUndefinedNotesWhatItLeftOutAndExitsByWhatItDrew) {
    const std::vector<std::pair<double, double>> samples = DefaultSamples();
    // ln(r-3) is undefined where r - 3 is not above 10^-15; the first such sample comes first.
    std::size_t undefined = 0;
    for (const auto& [r, s] : samples) undefined += static_cast<double>(static_cast<long double>(r) - 3) <= 1e-15;
    const std::string total = std::to_string(samples.size());
    struct Case {
        QStringList args;
        int status;
        std::string err;  // the start of standard error
    } cases[] = {
        {{}, 0, ""},
        {{"--x", "ln(r-3)"}, 0,
         std::to_string(undefined) + " of " + total +
             " grid points left out; first at r = 0, s = 3.15: Nepřípustný argument logaritmu\n"
             "ln of a number not above 10^-15.\n"},
        {{"--x", "ln(0-r-1)"}, 1,
         total + " of " + total + " grid points left out; first at r = 0, s = 3.15: Nepřípustný argument logaritmu\n"},
        {{"--x", "ln(r-3)", "--alpha", "0"}, 1, "Floating point division by zero.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunResult r = Veskorad(QStringList(c.args) << "--skip-undefined" << "--render" << Path("skip.png"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
