// Further objects on the command line: --surface, --curve and --graph with the options that
// follow them, the printed command and the scene file that reproduce them, and their messages.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "output/scene.hpp"
#include "program_run.hpp"

namespace {

// Parses arguments that the test expects to be accepted. A refusal is recorded with its message
// but does not end the test, and the caller then gets the command line as far as it was filled, so
// tests that index the objects assert their count first.
TCommandLine Parsed(const std::vector<std::string>& args) {
    TCommandLine cl;
    std::string error;
    EXPECT_TRUE(ParseCommandLine(args, cl, error)) << error;
    return cl;
}

// The words of a printed command as the shell splits them, without the program's name.
std::vector<std::string> ShellWords(const std::string& command) {
    // The shell strips the leading program name, and eval makes it split and unquote the rest as
    // if typed. Each word is printed with a NUL after it, so spaces, quotes and line breaks inside
    // a word survive. A name such as "$(touch x)" comes back unchanged only if the command quotes
    // it.
    const RunResult split = Bash("eval \"set -- ${1#veskorad }\"; printf '%s\\0' \"$@\"",
                                 {QString::fromStdString(command)});
    EXPECT_EQ(split.status, 0) << split.err;
    std::vector<std::string> words;
    // Each word ends at its NUL and the next starts one byte later; the search fails after the
    // last one, which ends the loop.
    for (std::size_t start = 0, end; (end = split.out.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(split.out.substr(start, end - start));
    return words;
}

// Fills a picture to its limit with curves c0 to c15. The names must differ, because a repeated
// name is refused.
std::vector<std::string> SixteenCurves() {
    std::vector<std::string> args;
    for (int k = 0; k < MaxObjects; ++k) args.insert(args.end(), {"--curve", "c" + std::to_string(k)});
    return args;
}

// Takes each set of arguments on two round trips, through the printed command and through the
// scene file, and expects the same picture settings back from both.
TEST(ObjectCommands, PrintedCommandAndSceneFileReproduceEveryObject) {
    const struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"a surface with options",
         {"--surface", "ring", "--x", "r*cos(s)", "--r2", "2*pi", "--shade", "--colormap", "magma", "--mesh", "10"}},
        {"a curve with a colour and a width",
         {"--smooth", "--curve", "helix", "--line-color", "navy", "--line-width", "2.5", "--steps", "300"}},
        {"a graph", {"--graph", "saddle", "--z", "x^2-y^2", "--r1", "-2", "--r2", "2", "--s1", "-1", "--no-lines", "--shade"}},
        {"a hidden object", {"--surface", "ghost", "--hide", "--curve", "seen"}},
        {"names that need quoting",
         {"--curve", "it's a curve", "--surface", "$(touch x) \\ \"", "--graph", "Žluť 1", "--curve", std::string(MaxObjectName, 'n')}},
        {"parameters with objects", {"--set", "k=2", "--set", "t=0.5", "--surface", "wave", "--z", "k*sin(r)+t"}},
        {"the panel's options before the objects",
         {"--example", "torus", "--alpha", "60", "--hidden", "--skip-undefined", "--curve", "c", "--r2", "6", "--surface",
          "s", "--s-steps", "20"}},
        {"as many objects as a picture holds", SixteenCurves()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommandLine given = Parsed(c.args);
        // Guards the table: a case without objects would pass the comparisons below without
        // testing them.
        ASSERT_FALSE(given.Style.Objects.empty());
        const std::string command = CommandText(given.Texts, given.Style, given.SkipUndefined, given.Width, given.Height);
        QStringList args;
        for (const std::string& arg : c.args) args << QString::fromStdString(arg);
        // --print-command is added at the end, behind the objects, so it must be accepted there
        // although it is no object's option.
        const RunResult printed = Veskorad(args << "--print-command");
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out, command + "\n");

        const TCommandLine again = Parsed(ShellWords(command));
        EXPECT_EQ(again.Style, given.Style) << command;
        EXPECT_EQ(again.Texts, given.Texts) << command;
        // Printing what was read back must give the same text again, so that the command is stable
        // and not merely equivalent.
        EXPECT_EQ(CommandText(again.Texts, again.Style, again.SkipUndefined, again.Width, again.Height), command);

        const TScene scene{given.Texts, given.Style, given.Width, given.Height, given.SkipUndefined};
        const std::string text = SceneText(scene);
        // The version line has to be the second line: its position must equal the one just after
        // the first line break. With objects present it carries ObjectsSceneVersion.
        EXPECT_EQ(text.find("veskorad-scene = " + std::to_string(ObjectsSceneVersion) + "\n"), text.find('\n') + 1);
        TScene read;
        std::string error;
        ASSERT_TRUE(ReadSceneText(text, read, error)) << error;
        EXPECT_EQ(read, scene);
    }
}

TEST(ObjectCommands, UsageErrorsSayWhatIsAccepted) {
    // Sixteen curves are accepted on their own, as the test above shows, so the surface added here
    // is the one object too many.
    std::vector<std::string> seventeen = SixteenCurves();
    seventeen.insert(seventeen.end(), {"--surface", "one more"});
    const struct Case {
        const char* name;
        std::vector<std::string> args;
        // The start of the expected message; a long one need not be given to its end.
        std::string error;
    } cases[] = {
        {"a camera option after an object", {"--surface", "a", "--alpha", "40"},
         "option '--alpha' belongs to the whole picture: give it before the first --surface, --curve or --graph"},
        {"--render after an object", {"--curve", "a", "--render", "a.png"}, "option '--render' belongs to the whole picture"},
        {"a picture's style option after an object", {"--graph", "a", "--box"}, "option '--box' belongs to the whole picture"},
        {"--set after an object", {"--graph", "a", "--set", "k=1"}, "option '--set' belongs to the whole picture"},
        {"a scene file after an object", {"--surface", "a", "b.vsk"}, "a scene file 'b.vsk' sets the whole picture"},
        {"too many objects", seventeen, "option '--surface' starts one object too many: a picture holds at most 16"},
        {"a name taken, case aside", {"--surface", "Ring", "--curve", "ring"},
         "option '--curve' needs a name that no other object has (case aside), not 'ring' of the surface 'Ring'"},
        {"an empty name", {"--surface", ""}, "option '--surface' needs a name of 1 to 60 bytes of printable UTF-8 text"},
        {"a name too long", {"--surface", std::string(MaxObjectName + 1, 'n')}, "option '--surface' needs a name of 1 to 60 bytes"},
        {"a control character in a name", {"--curve", "a\x1b[2J"}, "option '--curve' needs a name of 1 to 60 bytes"},
        {"--y for a graph", {"--graph", "g", "--y", "s"},
         "option '--y' is not a graph's: a graph takes --z, a formula of x and y, and --r1 --r2 --s1 --s2, its x and y ranges"},
        {"--x for a graph", {"--graph", "g", "--x", "r"}, "option '--x' is not a graph's"},
        {"--s1 for a curve", {"--curve", "c", "--s1", "1"},
         "option '--s1' is not a curve's: a curve reads r alone: it takes --x --y --z and --r1 --r2"},
        {"--s2 for a curve", {"--curve", "c", "--s2", "1"}, "option '--s2' is not a curve's"},
        {"--hide before any object", {"--hide"}, "option '--hide' leaves out a further object: give it after --surface"},
        {"an object's limit that is no number", {"--graph", "g", "--r1", "1,5"},
         "--r1 of the graph 'g': '1,5' is not a number; use a point for decimals"},
        {"an object's option out of its range", {"--curve", "c", "--line-width", "50"},
         "option '--line-width' needs a width from 0.5 to 20 pixels, not '50'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCommandLine cl;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, cl, error));
        // rfind with position 0 can match at the start alone, so this tests for a prefix.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // One case is run through the program itself, which puts its name before the message and a
    // hint after it, and ends with status 2.
    const RunResult run = Veskorad({"--surface", "a", "--alpha", "40"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "veskorad: option '--alpha' belongs to the whole picture: give it before the first --surface, "
                       "--curve or --graph\nTry 'veskorad --help' for more information.\n");
}

// Options before the first object stay the panel's; after it they are that object's alone.
TEST(ObjectCommands, OptionsApplyToTheObjectTheyFollow) {
    // The two --z and the two --steps show the split: "r" and 20 come before --curve and go to the
    // fields, "r/3" and 300 follow it and go to the curve. --shade follows --surface and must
    // reach neither the picture nor the curve.
    const TCommandLine cl =
        Parsed({"--z", "r", "--steps", "20", "--curve", "c", "--z", "r/3", "--steps", "300", "--surface", "s", "--shade"});
    EXPECT_EQ(cl.Texts.EditRovZ, "r");
    EXPECT_EQ(cl.Style.RSteps, 20);
    EXPECT_FALSE(cl.Style.Shade);
    ASSERT_EQ(cl.Style.Objects.size(), 2u);
    TSceneObject curve = NewObject(TObjectKind::Curve, "c");
    curve.Z = "r/3";
    // --steps sets both directions, even for a curve, which reads r alone.
    curve.Style.RSteps = curve.Style.SSteps = 300;
    // The whole object is compared, so an option that strayed into another member would show as
    // well.
    EXPECT_EQ(cl.Style.Objects[0], curve);
    TSceneObject surface = NewObject(TObjectKind::Surface, "s");
    surface.Style.Shade = true;
    EXPECT_EQ(cl.Style.Objects[1], surface);
}

// Gives each test a temporary directory of its own, which QTemporaryDir removes with its contents
// when the fixture is destroyed.
class ObjectPictures : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ObjectPictures, ARenderOfTwoObjectsEqualsItsSceneFile) {
    const QStringList objects = {"--surface", "sheet", "--x", "r", "--y", "s", "--z", "sin(r*s)", "--r2", "3",
                                 "--s1", "0", "--s2", "3", "--curve", "helix", "--line-color", "navy",
                                 "--steps", "300"};
    // The options of the whole picture come before the objects, as they are refused after one. A
    // single run writes both files, so picture and scene stem from the same arguments.
    const RunResult direct = Veskorad(QStringList{"--shade", "--render", Path("direct.png"), "--save-scene",
                                                  Path("two.vsk")} + objects);
    ASSERT_EQ(direct.status, 0) << direct.err;
    // The same picture without the objects. Without this comparison, two runs that both failed to
    // draw them would still be equal.
    const RunResult panelOnly = Veskorad({"--shade", "--render", Path("panel.png")});
    ASSERT_EQ(panelOnly.status, 0) << panelOnly.err;
    // Neither --shade nor an object is given here, so both have to come from the scene file.
    const RunResult fromScene = Veskorad({"--scene", Path("two.vsk"), "--render", Path("scene.png")});
    ASSERT_EQ(fromScene.status, 0) << fromScene.err;
    EXPECT_EQ(Pixels(Path("scene.png")), Pixels(Path("direct.png")));
    EXPECT_NE(Pixels(Path("panel.png")), Pixels(Path("direct.png"))) << "the objects are drawn";
}

TEST_F(ObjectPictures, AFurtherObjectsMessageNamesItsPlace) {
    const struct Case {
        const char* name;
        QStringList args;
        // The complete error output, compared exactly. ln(r-1) fails at the first sample, where
        // its argument is -1. For "sin x", indented by two spaces, the mark stands under the space
        // after sin. exp(1000*r) overflows at r = 0.7548, as the exponent 754.8 is beyond the
        // 709.78 or so that a double can take.
        std::string err;
    } cases[] = {
        {"an evaluation message at a sample", {"--curve", "c", "--x", "ln(r-1)"},
         "Nepřípustný argument logaritmu\nIn the curve 'c', x(r) at r = 0: ln of a number not above 10^-15.\n"},
        {"a rejected formula, its failing part marked", {"--graph", "g", "--z", "sin x"},
         "Chybny vyraz\nIn the graph 'g', z(x,y): The formula is not well formed: a character, name or operator is not "
         "allowed where it stands, or the parentheses do not match.\n  sin x\n     ^\n"},
        {"a floating-point fault", {"--surface", "s", "--z", "exp(1000*r)"},
         "Floating point overflow.\nIn the surface 's', z(r,s) at r = 0.7548, s = 3.15: A result too large for a "
         "double, such as exp(710) or a field of 1e400.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Veskorad(QStringList{"--render", Path("fault.png")} + c.args);
        // A plot that fails ends with status 1, unlike the 2 of a usage error.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
