// Scene files: strict reading with a message for each kind of bad file, and the round trip.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "formula/fpenv.hpp"
#include "output/scene.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "view/canvas.hpp"

namespace {

// A scene unlike the defaults in every part, to tell whether a failed read left it alone.
TScene Marked() {
    // EditAlfa is a numeric field that gets a text which is no number. Such a scene compares equal
    // to another Marked(), but it does not survive saving unchanged: the stored value is "0",
    // which the file test below allows for.
    TScene scene;
    scene.Texts.EditAlfa = "marked";
    scene.Style.Hidden = true;
    scene.Style.Title = "marked";
    return scene;
}

// Changes the first match only and does not look for whole lines, so a short `from` must not occur
// earlier inside some longer row. When `from` is absent the test fails but goes on with the text
// unchanged. A table row whose key or default has changed therefore reports itself.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The number of the line of the text that holds `needle`, counted from 1.
std::string LineNumber(const std::string& text, const std::string& needle) {
    const std::size_t at = text.find(needle);
    // Counts the line ends before the match, so a match on the first line gives 1. The needle has
    // to occur in the text, since its position goes straight into the iterator range.
    return std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1);
}

std::string LineOf(const std::string& text, const std::string& needle) { return "line " + LineNumber(text, needle) + ":"; }

TEST(SceneText, BadScenesSayWhatAndWhereAndChangeNothing) {
    const std::string good = SceneText(TScene{});
    // FirstSceneVersion gives the number that SceneText writes for this scene, which may be lower
    // than SceneVersion, the highest one the reader knows. The "newer" case must therefore count
    // up from SceneVersion.
    const std::string version = "veskorad-scene = " + std::to_string(FirstSceneVersion(TScene{}));
    const std::string newer = std::to_string(SceneVersion + 1);
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // a part of the message
    };
    // Some rows depend on details of their literals. The NUL case passes the length 8, as the
    // seven characters of "x1 = -8" would otherwise end the string. The escape case puts a
    // backslash and "x1b" into the file as printable characters, so the control character appears
    // only once the reader has decoded the quoted value. The oversized text ends in one long
    // comment, which leaves its size as the only reason to refuse it. A 1 followed by 400 zeros is
    // beyond the range of a double.
    const Case cases[] = {
        {"an unknown key", good + "colour = red\n", LineOf(good + "colour", "colour") + " unknown key 'colour'"},
        {"a bad number", Replace(good, "r-steps = 50", "r-steps = 5O"), LineOf(good, "r-steps") + " 'r-steps' needs a whole number"},
        {"a bad switch", Replace(good, "hidden = off", "hidden = maybe"), LineOf(good, "hidden") + " 'hidden' needs on or off"},
        {"a bad colour", Replace(good, "background = #ffffff", "background = #ffff"), "'background' needs #rrggbb"},
        {"a missing field", Replace(good, "alpha = 30\n", ""), "no line for 'alpha'"},
        {"a missing style option", Replace(good, "shade = off\n", ""), "no line for 'shade'"},
        {"a duplicate key", good + "x1 = 3\n", "'x1' is given twice (first on line " + LineNumber(good, "x1 =") + ")"},
        {"a newer version", Replace(good, version, "veskorad-scene = " + newer), "line 2: the scene's format " + newer + " is newer"},
        {"a bad version", Replace(good, version, "veskorad-scene = one"), "line 2: the format's version"},
        {"no version first", Replace(good, version + "\n", "") + version + "\n", "line 2: a scene starts with"},
        {"a key of its version missing", Replace(good, "back-color = none\n", ""), "no line for 'back-color'"},
        {"a number that is not one as a whole", Replace(good, "d = 15\n", "d = 15 m\n"), LineOf(good, "d = 15") + " 'd' needs a number as a whole"},
        {"a control character through an escape", Replace(good, "z = 2*sin(s)", "z = \"2*sin(s)\\x1b\""), LineOf(good, "z = 2*sin(s)") + " 'z' holds a control character"},
        {"no version at all", "# nothing\n", "not a scene"},
        {"a line without =", good + "hidden on\n", "no '='"},
        {"an unclosed quote", good + "title2 = \"open\n", "not closed"},
        {"a NUL byte", Replace(good, "x1 = -8", std::string("x1 = -8\0", 8)), LineOf(good, "x1 =") + " binary bytes"},
        {"bytes that are no UTF-8", Replace(good, "y1 = -7", "y1 = \xff-7"), "binary bytes"},
        {"more than 1 MiB", good + std::string(MaxSceneBytes, '#'), "larger than 1 MiB"},
        {"a shorthand of other rows", good + "steps = 20\n", "unknown key 'steps'"},
        {"a parameter that is no number", Replace(good, "k = 0", "k = 1,5"), LineOf(good, "k = 0") + " 'k' needs a number as a whole"},
        {"a parameter that overflows", Replace(good, "t = 0", "t = 1" + std::string(400, '0')), LineOf(good, "t = 0") + " 't' needs a number"},
        {"a range upside down", Replace(good, "n-range = -5:5:0.1", "n-range = 5:-5:0.1"), LineOf(good, "n-range") + " 'n-range' needs LOW:HIGH:STEP"},
        {"a range without its step", Replace(good, "k-range = -5:5:0.1", "k-range = -5:5"), LineOf(good, "k-range") + " 'k-range' needs LOW:HIGH:STEP"},
        {"a step of 0", Replace(good, "t-range = -5:5:0.1", "t-range = -5:5:0"), LineOf(good, "t-range") + " 't-range' needs LOW:HIGH:STEP"},
        {"a missing parameter", Replace(good, "n = 0\n", ""), "no line for 'n'"},
    };
    // A failed read must leave the caller's scene as it was, even when the bad row comes after
    // many good ones. Starting from Marked() shows this, because a reader that filled the scene as
    // it went would have overwritten the marks by then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScene scene = Marked();
        std::string error;
        EXPECT_FALSE(ReadSceneText(c.text, scene, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(scene, Marked()) << "nothing changed";
    }
}

TEST(SceneText, CommentsBlankLinesSpacesAndLineEndsAreAllowed) {
    std::string text = SceneText(TScene{});
    // One row becomes three lines: an indented comment, an empty line, and the key with tabs and
    // spaces around both sides of the '='. These end in CR LF while the rest of the text keeps
    // plain LF, so both line ends occur in one file.
    text = Replace(text, "x1 = -8\n", "  # a comment\r\n\r\n\tx1\t=   -8   \r\n");
    TScene scene = Marked();
    std::string error;
    ASSERT_TRUE(ReadSceneText(text, scene, error)) << error;
    EXPECT_EQ(scene, TScene{});
}

// A scene of the first format lacks the keys added since; they take their defaults.
TEST(SceneText, AFirstVersionSceneOpensWithTheLaterKeysAtTheirDefaults) {
    std::string text = SceneText(TScene{});
    text = Replace(text, "veskorad-scene = " + std::to_string(FirstSceneVersion(TScene{})), "veskorad-scene = 1");
    // Each row is removed by its full default text. Replace fails on a row it cannot find, so the
    // list also pins how these defaults are written.
    for (const char* later : {"back-color = none\n", "r-mesh = auto\n", "s-mesh = auto\n", "size = 600x400\n",
                              "skip-undefined = off\n", "box = off\n", "colorbar = off\n", "k = 0\n", "t = 0\n",
                              "n = 0\n", "k-range = -5:5:0.1\n", "t-range = -5:5:0.1\n", "n-range = -5:5:0.1\n"})
        text = Replace(text, later, "");
    TScene scene = Marked();
    std::string error;
    ASSERT_TRUE(ReadSceneText(text, scene, error)) << error;
    EXPECT_EQ(scene, TScene{});
}

// A scene of the second format has no box and no colour bar: they open off; the third needs them.
TEST(SceneText, ASecondVersionSceneOpensWithoutTheBoxAndTheColourBar) {
    TScene boxed;
    // Shade is switched on as a control. Its row stays in the text, so it must still be on after
    // the read, while the box and the colour bar fall back to off.
    boxed.Style.Box = boxed.Style.ColorBar = boxed.Style.Shade = true;
    const std::string third = SceneText(boxed);
    // The line ends on both sides make these match whole rows. They show that the options were
    // really written as on, without which the fallback to off below would prove nothing.
    ASSERT_NE(third.find("\nbox = on\n"), std::string::npos);
    ASSERT_NE(third.find("\ncolorbar = on\n"), std::string::npos);
    std::string second = Replace(third, "veskorad-scene = " + std::to_string(FirstSceneVersion(boxed)), "veskorad-scene = 2");
    second = Replace(Replace(second, "box = on\n", ""), "colorbar = on\n", "");
    TScene scene = Marked();
    std::string error;
    ASSERT_TRUE(ReadSceneText(second, scene, error)) << error;
    TScene expected = boxed;
    expected.Style.Box = expected.Style.ColorBar = false;
    EXPECT_EQ(scene, expected);
    TScene refused = Marked();
    // The same missing row that version 2 allows is an error under the version the text was
    // written with. The version decides whether an absent key means its default or a damaged file.
    EXPECT_FALSE(ReadSceneText(Replace(third, "box = on\n", ""), refused, error));
    EXPECT_NE(error.find("no line for 'box'"), std::string::npos) << error;
}

// A scene of the third format has no parameters: they open at their defaults; the fourth needs them.
TEST(SceneText, AThirdVersionSceneOpensWithTheParametersAtTheirDefaults) {
    TScene set;
    // The formula uses k on purpose. Its text must come back unchanged from the old format,
    // although the value 2 given to k is lost with the removed rows.
    set.Texts.EditRovZ = "k*sin(s)";
    set.Style.Parameters.K.Value = 2;
    set.Style.Parameters.T.High = 9;
    const std::string fourth = SceneText(set);
    ASSERT_NE(fourth.find("\nk = 2\n"), std::string::npos);
    ASSERT_NE(fourth.find("\nt-range = -5:9:0.1\n"), std::string::npos);
    std::string third = Replace(fourth, "veskorad-scene = " + std::to_string(FirstSceneVersion(set)), "veskorad-scene = 3");
    for (const char* row : {"k = 2\n", "t = 0\n", "n = 0\n", "k-range = -5:5:0.1\n", "t-range = -5:9:0.1\n",
                            "n-range = -5:5:0.1\n"})
        third = Replace(third, row, "");
    TScene scene = Marked();
    std::string error;
    ASSERT_TRUE(ReadSceneText(third, scene, error)) << error;
    TScene expected = set;
    // The whole set goes back to its defaults, the range as well as the value: K.Value is no
    // longer 2 and T.High no longer 9.
    expected.Style.Parameters = {};
    EXPECT_EQ(scene, expected);
    TScene refused = Marked();
    EXPECT_FALSE(ReadSceneText(Replace(fourth, "k = 2\n", ""), refused, error));
    EXPECT_NE(error.find("no line for 'k'"), std::string::npos) << error;
}

// A numeric field may hold a formula of no variable, read as its value as on the command line; a
// decimal comma and a variable stay refused, and the first format keeps the panel's reading.
TEST(SceneText, ANumberWrittenAsAFormulaOfNoVariableReadsAsItsValue) {
    // `read` is the text expected in the field after reading, not a number to compare with. "2*pi"
    // becomes its digits, while "6.29" stays as typed. "2 * pi" is refused for its spaces and
    // "1/0" for having no finite value.
    const struct {
        const char* text;
        const char* read;  // nullptr: refused
    } cases[] = {
        {"2*pi", "6.283185307179586"}, {"-pi/2", "-1.5707963267948966"}, {"2*pi+0.5", "6.783185307179586"},
        {"6.29", "6.29"},              {"6,29", nullptr},                 {"2*r", nullptr},
        {"2 * pi", nullptr},           {"1/0", nullptr},
    };
    const std::string good = SceneText(TScene{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TScene scene = Marked();
        std::string error;
        const std::string text = Replace(good, "r2 = 6.29\n", std::string("r2 = ") + c.text + "\n");
        EXPECT_EQ(ReadSceneText(text, scene, error), c.read != nullptr) << error;
        if (c.read) {
            EXPECT_EQ(scene.Texts.EditR2, c.read);
            // Saving again writes the digits, so the formula itself is not kept. Apart from that
            // row the text must equal the original byte for byte.
            EXPECT_EQ(SceneText(scene), Replace(good, "r2 = 6.29\n", std::string("r2 = ") + c.read + "\n"));
        } else {
            EXPECT_NE(error.find("'r2' needs a number as a whole"), std::string::npos) << error;
        }
    }
    TScene first;
    std::string error;
    std::string text = Replace(good, "veskorad-scene = " + std::to_string(FirstSceneVersion(TScene{})), "veskorad-scene = 1");
    // Rows such as "box = off" and "k = 0" stay in the text although it now claims version 1, and
    // the read is still expected to succeed. An old version permits these later keys to be absent
    // but does not forbid them.
    text = Replace(Replace(text, "back-color = none\n", ""), "r2 = 6.29\n", "r2 = 2*pi\n");
    ASSERT_TRUE(ReadSceneText(text, first, error)) << error;
    EXPECT_EQ(first.Texts.EditR2, "2*pi") << "the first format reads as the panel does";
}

// A formula comes back as it was typed; a number as the value that Start reads from the field.
TEST(SceneText, EveryValueComesBackAsItWas) {
    // Every value goes into a formula field and a numeric field of the same scene. The values are
    // chosen to clash with the file's syntax: outer spaces, quotes, a backslash, a leading '#', an
    // '=' and letters outside ASCII.
    const char* values[] = {"", " leading", "trailing ", "\"quoted\"", "back\\slash", "# not a comment",
                            "a = b", "Möbius – ř", " 2.5 ", "-1e3", "1,5"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        TScene scene;
        scene.Texts.EditRovX = value;
        scene.Texts.EditD = value;
        TScene read = Marked();
        std::string error;
        ASSERT_TRUE(ReadSceneText(SceneText(scene), read, error)) << error << "\n" << SceneText(scene);
        EXPECT_EQ(read.Texts.EditRovX, value);
        EXPECT_EQ(read.Texts.EditD, StoredNumberText(value));
        // The stored text may differ from the typed one, but both must give the same number, or
        // the reopened scene would draw another picture.
        EXPECT_EQ(ReadNumber(read.Texts.EditD), ReadNumber(value));
        // EditD is the one field allowed to change on the way through the file. Once it is brought
        // to its stored form, the scenes can be compared as a whole.
        scene.Texts.EditD = StoredNumberText(value);
        EXPECT_EQ(read, scene);
    }
    // Control characters other than a tab and bytes that are no UTF-8 are written escaped; all
    // are refused when read.
    for (const char* value : {"tab\there", "ctrl\x01" "char", "bad \xff utf-8"}) {
        // The value with \x01 is split into two literals because a hex escape takes every hex
        // digit that follows, and the c of "char" is one.
        SCOPED_TRACE(value);
        TScene scene;
        scene.Texts.EditRovX = value;
        const std::string text = SceneText(scene);
        // Looks for raw control bytes in the text, leaving out the line ends and the permitted
        // tab. The cast matters where char is signed: bytes of 0x80 and above would be negative
        // there and count as below 0x20.
        EXPECT_EQ(std::count_if(text.begin(), text.end(),
                                [](char c) { return c != '\n' && c != '\t' && static_cast<unsigned char>(c) < 0x20; }),
                  0);
        TScene read = Marked();
        std::string error;
        EXPECT_FALSE(ReadSceneText(text, read, error));
        EXPECT_NE(error.find("'x' holds a control character or bytes that are no UTF-8"), std::string::npos) << error;
        EXPECT_EQ(read, Marked());
    }
}

// open(save(fields, style)) draws the same picture for every example, plain and styled.
TEST(SceneText, RoundTripDrawsTheSamePictureForEveryExample) {
    // Mixes switches, step counts, a colour and a title with quotes and outer spaces, so that the
    // second pass sends values other than the defaults through the file.
    TPictureStyle styled;
    styled.Hidden = true;
    styled.Shade = true;
    styled.Axes = true;
    styled.RSteps = 30;
    styled.SSteps = 20;
    styled.LineColour = TRgb{10, 20, 30};
    styled.Title = "  a \"title\" ";
    // Draws into a new plot state each time, so nothing carries over from one picture to the next.
    // A formula may raise FloatingPointError in the middle of a plot. The bitmap as it stands at
    // that moment is then returned, and both scenes must have stopped at the same picture.
    const auto draw = [](const TScene& scene) {
        TPlotState plot;
        plot.Style = scene.Style;
        SetImageSize(plot.View.Canvas, 300, 200);
        try {
            RunPlot(plot, scene.Texts);
        } catch (const FloatingPointError&) {
        }
        return plot.View.Canvas.Bitmap.Bytes;
    };
    for (const TExample& example : Examples())
        for (const TPictureStyle& style : {TPictureStyle{}, styled}) {
            SCOPED_TRACE(example.Name);
            const TScene scene{example.Texts, style};
            TScene read;
            std::string error;
            ASSERT_TRUE(ReadSceneText(SceneText(scene), read, error)) << error;
            EXPECT_EQ(read, scene);
            EXPECT_EQ(draw(read), draw(scene));
        }
}

// Gives each test a folder of its own, made before it and removed with all its content afterwards,
// also when an ASSERT ends the test early. Tests can thus use the same file names and count the
// folder's entries.
class SceneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/veskorad-scene-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        ::chmod((folder / "locked.vsk").c_str(), 0600);
        std::filesystem::remove_all(folder);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next call reads it. Binary mode keeps the line ends and NUL bytes as given.
    void Write(const char* name, const std::string& bytes) const { std::ofstream(folder / name, std::ios::binary) << bytes; }
    std::filesystem::path folder;
};

TEST_F(SceneFiles, FilesThatAreNoScenesAreRefused) {
    // 2 << 20 is 2097152 bytes, twice the limit. As the content is a single comment line, only the
    // size speaks against it.
    Write("big.vsk", std::string(2 << 20, '#'));
    // The explicit length keeps the two NUL bytes at the end; without it the string would stop
    // after 8 bytes.
    Write("binary.vsk", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    // The content is a valid scene, so that the file's mode is the only obstacle to reading it.
    Write("locked.vsk", SceneText(TScene{}));
    ::chmod(Path("locked.vsk").c_str(), 0);
    std::filesystem::create_directory(folder / "folder.vsk");
    ::mkfifo(Path("pipe.vsk").c_str(), 0600);
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    // The pipe has no writer, and an ordinary blocking open for reading would wait for one. The
    // reader must refuse it without waiting, or this test would hang instead of failing.
    const Case cases[] = {
        {"2 MiB", Path("big.vsk"), "larger than 1 MiB"},
        {"binary", Path("binary.vsk"), "binary bytes"},
        {"a directory", Path("folder.vsk"), "Is a directory"},
        {"a pipe", Path("pipe.vsk"), "not a regular file"},
        {"missing", Path("missing.vsk"), "No such file or directory"},
        // Root reads any file: then the row only checks that the scene is read whole.
        {"unreadable", Path("locked.vsk"), ::geteuid() == 0 ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScene scene = Marked();
        std::string error;
        const bool read = ReadSceneFile(c.path, scene, error);
        // Permission bits do not hold back root, so under root the locked file must be read
        // successfully. An empty message marks that case.
        if (c.message.empty()) {
            EXPECT_TRUE(read) << error;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(scene, Marked());
    }
}

TEST_F(SceneFiles, WrittenSceneReadsBackAndAFailedWriteKeepsTheOldOne) {
    const TScene scene = Marked();
    std::string reason;
    ASSERT_TRUE(WriteSceneFile(Path("a.vsk"), scene, reason)) << reason;
    TScene read;
    ASSERT_TRUE(ReadSceneFile(Path("a.vsk"), read, reason)) << reason;
    TScene stored = scene;
    stored.Texts.EditAlfa = "0";  // a number as Start reads it from "marked"
    EXPECT_EQ(read, stored);
    // A folder that already has the target's name makes the write fail at its destination; the
    // missing parent folder in the next call gives it no place to write at all.
    std::filesystem::create_directory(folder / "dir.vsk");
    EXPECT_FALSE(WriteSceneFile(Path("dir.vsk"), scene, reason));
    EXPECT_FALSE(WriteSceneFile(Path("missing/a.vsk"), scene, reason));
    // The two entries are a.vsk and dir.vsk. A third would be something that a write left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "no temporary file is left";
    // The ending counts in any case, but only at the very end of the name: "x.vsk.png" is a
    // picture's name.
    EXPECT_TRUE(IsSceneName("x.VSK"));
    EXPECT_FALSE(IsSceneName("x.vsk.png"));
}

}  // namespace

namespace {

// Every remembered style option, the picture's size and the skipping of undefined points come
// back from a scene as they were; a new option needs its row here.
TEST(SceneText, EveryOptionTheSizeAndTheSkippingRoundTrip) {
    // Each value must differ from its option's default, since a default would come back even if
    // the option were never written. The title joins a letter outside ASCII with '=' and quotes,
    // and n and its range are given as formulas.
    const std::pair<std::string_view, std::string_view> changed[] = {
        {"r-steps", "37"},          {"s-steps", "41"},        {"r-mesh", "7"},          {"s-mesh", "9"},
        {"hidden", "on"},           {"shade", "on"},          {"lines", "off"},         {"axes", "on"},
        {"box", "on"},              {"colorbar", "on"},
        {"smooth", "on"},           {"line-width", "2.5"},    {"colormap", "magma"},    {"line-color", "#123456"},
        {"background", "#abcdef"},  {"back-color", "#e1c8aa"}, {"title", "Möbius = \"band\""},
        {"k", "1.5"},               {"t", "-0.25"},           {"n", "2*pi"},
        {"k-range", "-1:2:0.5"},    {"t-range", "0:10:1"},    {"n-range", "-pi:pi:pi/8"},
    };
    TScene scene;
    for (const TStyleOption& option : StyleOptions()) {
        if (!option.Remembered) continue;
        SCOPED_TRACE(option.Name);
        // The search starts from the program's own options and not from this table, so a newly
        // remembered option without a row fails here instead of going untested.
        const auto row = std::find_if(std::begin(changed), std::end(changed), [&](const auto& c) { return c.first == option.Name; });
        ASSERT_NE(row, std::end(changed)) << "a remembered option without its row in this test";
        const std::string before = option.Get(scene.Style);
        std::string error;
        ASSERT_TRUE(option.Set(scene.Style, row->second, error)) << error;
        EXPECT_NE(option.Get(scene.Style), before) << "the row's value is the default";
    }
    // The height 16 is accepted, while the cases below refuse 15 as a width.
    scene.Width = 1234;
    scene.Height = 16;
    scene.SkipUndefined = true;
    TScene read = Marked();
    std::string error;
    ASSERT_TRUE(ReadSceneText(SceneText(scene), read, error)) << error;
    EXPECT_EQ(read, scene);

    const std::string good = SceneText(TScene{});
    // Each tuple holds the text to find, its replacement and a part of the message. The last one
    // includes the line end in the text to find, so the whole row disappears and leaves no blank
    // line.
    for (const auto& [from, to, message] :
         {std::tuple{"size = 600x400", "size = 15x400", "'size' needs WIDTHxHEIGHT"},
          std::tuple{"size = 600x400", "size = 600", "'size' needs WIDTHxHEIGHT"},
          std::tuple{"skip-undefined = off", "skip-undefined = yes", "'skip-undefined' needs on or off"},
          std::tuple{"size = 600x400\n", "", "no line for 'size'"}}) {
        SCOPED_TRACE(to);
        TScene bad = Marked();
        EXPECT_FALSE(ReadSceneText(Replace(good, from, to), bad, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_EQ(bad, Marked());
    }
}

}  // namespace

namespace {

// Two objects whose lines are each unlike any other line of the scene.
TScene SceneWithObjects() {
    TScene scene;
    // The order matters to the tests of bad objects. The helix comes last, so a row appended to
    // the scene's text belongs to it, and a key missing from the ring is one missing from an
    // earlier object.
    TSceneObject ring = NewObject(TObjectKind::Surface, "ring");
    ring.X = "r*cos(s)";
    ring.Style.LineWidth = 3;
    TSceneObject helix = NewObject(TObjectKind::Curve, "helix");
    helix.R2 = "9";
    helix.Style.LineColour = TRgb{0, 0, 128};
    helix.Visible = false;
    scene.Style.Objects = {ring, helix};
    return scene;
}

TEST(SceneText, ObjectsComeBackAndOnlyASceneWithThemNeedsTheirVersion) {
    const TScene scene = SceneWithObjects();
    const std::string text = SceneText(scene);
    // The further objects alone raise the number from 4 to 5; the default scene must go on being
    // written as 4.
    EXPECT_NE(text.find("\nveskorad-scene = 5\n"), std::string::npos);
    EXPECT_NE(SceneText(TScene{}).find("\nveskorad-scene = 4\n"), std::string::npos) << "older programs read it";
    TScene read = Marked();
    std::string error;
    ASSERT_TRUE(ReadSceneText(text, read, error)) << error;
    EXPECT_EQ(read, scene);
}

TEST(SceneText, ABadObjectIsRefusedWithItsLine) {
    const std::string good = SceneText(SceneWithObjects());
    // Errors about an object as a whole name the line of its "object =" row. A missing key has no
    // line of its own to point to, and a key given twice is only wrong within its own object.
    const std::string curve = LineNumber(good, "object = curve"), surface = LineNumber(good, "object = surface");
    const std::string after = std::to_string(std::count(good.begin(), good.end(), '\n') + 1);
    TScene full;
    // The scene is filled exactly to the limit with distinct names, so that only the appended
    // "object = graph" is one too many. It is also the only graph in the text, which lets LineOf
    // find its line.
    for (int k = 0; k < MaxObjects; ++k) full.Style.Objects.push_back(NewObject(TObjectKind::Curve, "c" + std::to_string(k)));
    const std::string tooMany = SceneText(full) + "object = graph\n";
    const struct Case {
        const char* name;
        std::string text;
        std::string message;  // a part of the message
    } cases[] = {
        {"an unknown kind", Replace(good, "object = curve", "object = cone"),
         LineOf(good, "object = curve") + " 'object' needs surface, curve or graph, not 'cone'"},
        {"an empty name", Replace(good, "name = helix", "name ="), LineOf(good, "name = helix") + " 'name' needs a name of 1 to 60"},
        {"a name taken, case aside", Replace(good, "name = helix", "name = RING"),
         LineOf(good, "name = helix") + " 'name' needs a name that no other object has (case aside), not 'RING' of the surface 'ring'"},
        {"a bad option value", Replace(good, "line-width = 3", "line-width = 30"), LineOf(good, "line-width = 3") + " 'line-width' needs a width"},
        {"a limit that is no number", Replace(good, "r2 = 9", "r2 = 9 m"), LineOf(good, "r2 = 9") + " 'r2' needs a number as a whole"},
        {"a control character through an escape", Replace(good, "x = r*cos(s)", "x = \"r\\x07\""),
         LineOf(good, "x = r*cos(s)") + " 'x' holds a control character"},
        {"a bad visibility", Replace(good, "visible = off", "visible = no"), LineOf(good, "visible = off") + " 'visible' needs on or off"},
        {"a picture's key inside an object", good + "axes = on\n",
         "line " + after + ": unknown key 'axes' in the object of line " + curve + "; the picture's keys come before the first 'object'"},
        {"a key twice in one object", good + "r2 = 9\n",
         "line " + after + ": 'r2' is given twice in the object of line " + curve + " (first on line " + LineNumber(good, "r2 = 9") + ")"},
        {"a key missing in the last object", Replace(good, "visible = off\n", ""), "the object on line " + curve + " has no line for 'visible'"},
        {"a key missing in an earlier object", Replace(good, "x = r*cos(s)\n", ""), "the object on line " + surface + " has no line for 'x'"},
        {"one object too many", tooMany, LineOf(tooMany, "object = graph") + " more than 16 further objects"},
        {"objects in an older version", Replace(good, "veskorad-scene = 5", "veskorad-scene = 4"),
         LineOf(good, "object = surface") + " further objects need format 5, not 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScene scene = Marked();
        std::string error;
        EXPECT_FALSE(ReadSceneText(c.text, scene, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        // Objects read before the bad row must not reach the caller either: the good ring ahead of
        // a spoilt helix is dropped with it.
        EXPECT_EQ(scene, Marked()) << "nothing changed";
    }
}

}  // namespace
