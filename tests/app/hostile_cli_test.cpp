// Texts that a user or a file gives, with control characters and bytes that are no UTF-8, through
// every path: messages on a terminal, pictures, scene files and the printed command. Output that
// is lost, limits met before the plot, and one strict reading of numbers.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "app/formula_fault.hpp"
#include "app/picture_memory.hpp"
#include "formula/number.hpp"
#include "formula/plain_text.hpp"
#include "output/picture_file.hpp"
#include "output/scene.hpp"
#include "plot/driver.hpp"
#include "program_run.hpp"

namespace {

// The program with every "@H@" in its arguments replaced by the bytes that printf's %b makes of
// `escaped`: argv carries bytes that no QString holds.
RunResult RunHostile(const std::string& escaped, const QStringList& args) {
    return Bash("h=$(printf '%bx' \"$1\"); h=${h%x}; shift; exec \"$0\" \"${@//@H@/\"$h\"}\"",
                QStringList{QString::fromStdString(escaped)} + args);
}

RunResult Program(const QStringList& args) { return Bash("exec \"$0\" \"$@\"", args); }

// Nothing in the text can steer a terminal: well-formed UTF-8, and no control character but the
// line ends between lines.
bool TerminalSafe(const std::string& text) {
    std::string lines = text;
    for (char& c : lines)
        if (c == '\n') c = ' ';
    return IsPrintableText(lines);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The bytes as a scene's quoted value writes them: each byte that is no printable ASCII as \xNN.
std::string SceneEscaped(const std::string& raw) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

void WriteText(const QString& path, const std::string& text) {
    std::ofstream file(path.toStdString(), std::ios::binary);
    file << text;
}

struct THostileText {
    const char* name;
    std::string raw;    // the bytes
    std::string shown;  // as a message on a terminal shows it, which printf's %b also reads back
};

const std::vector<THostileText>& HostileTexts() {
    static const std::vector<THostileText> texts = {
        {"a control character", "A\x01" "B", "A\\x01B"},
        {"a byte that is no UTF-8", "A\xff" "B", "A\\xffB"},
        {"a terminal's title and clear screen", "\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
        {"the C1 control CSI", "A\xc2\x9b" "2J", "A\\xc2\\x9b2J"},
        {"a tab", "A\tB", "A\\x09B"},
        {"a surrogate in UTF-8 form", "A\xed\xa0\x80" "B", "A\\xed\\xa0\\x80B"},
        {"an overlong slash", "A\xc0\xaf" "B", "A\\xc0\\xafB"},
        {"a delete", "A\x7f", "A\\x7f"},
    };
    return texts;
}

class Hostile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::string Folder() const { return dir.path().toStdString() + "/"; }
    QTemporaryDir dir;
};

TEST(TerminalText, ShowsControlCharactersAndStrayBytesEscapedAndKeepsTheRest) {
    for (const THostileText& text : HostileTexts()) {
        SCOPED_TRACE(text.name);
        EXPECT_EQ(TerminalText(text.raw), text.shown);
        EXPECT_FALSE(IsPrintableText(text.raw));
        EXPECT_TRUE(IsPrintableText(TerminalText(text.raw)));
    }
    EXPECT_EQ(TerminalText(std::string("A\0B", 3)), "A\\x00B");
    EXPECT_EQ(TerminalText("line\nnext"), "line\\x0anext");
    const std::string kept = "Dělení nulou — 30° ∑ 😀 \\x41";
    EXPECT_EQ(TerminalText(kept), kept);
    EXPECT_TRUE(IsPrintableText(kept));
    EXPECT_EQ(TerminalText("\xe2\x82"), "\\xe2\\x82") << "a sequence cut short";
}

// A title that would break an SVG or a terminal is refused, whatever the format, before anything is drawn.
TEST_F(Hostile, TitlesWithControlCharactersOrStrayBytesAreRefused) {
    for (const THostileText& text : HostileTexts()) {
        for (const char* name : {"t.svg", "t.pdf", "t.eps", "t.png"}) {
            SCOPED_TRACE(std::string(text.name) + " into " + name);
            const RunResult r = RunHostile(text.shown, {"--title", "@H@", "--render", Path(name)});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "veskorad: option '--title' needs printable UTF-8 text, without control characters, not '" +
                                 text.shown + "'\nTry 'veskorad --help' for more information.\n");
            EXPECT_FALSE(QFile::exists(Path(name)));
        }
    }
    // A printable title of any script still draws, and the SVG holds it as text.
    const RunResult r = Program({"--title", "Plocha — Fläche ∑", "--render", Path("ok.svg")});
    EXPECT_EQ(r.status, 0) << r.err;
    QFile svg(Path("ok.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("Plocha — Fläche ∑"));
}

// A formula is not refused on the command line (the plot reports it, as the box would), but no
// byte of it reaches the terminal raw, in the message, the line under it or the marked formula.
TEST_F(Hostile, FormulasAndFileNamesReachTheTerminalEscaped) {
    for (const THostileText& text : HostileTexts()) {
        SCOPED_TRACE(text.name);
        // The panel marks the field by the same problem the command line reports.
        EXPECT_NE(FormulaProblem("sin(r)" + text.raw), TMessage::None);
        const RunResult formula = RunHostile(text.shown, {"--x", "sin(r)@H@", "--render", Path("f.svg")});
        EXPECT_EQ(formula.status, 1) << formula.err;
        EXPECT_TRUE(TerminalSafe(formula.err)) << formula.err;
        EXPECT_NE(formula.err.find("sin(r)" + text.shown), std::string::npos) << formula.err;
        // The marks under the formula stand under its escapes, not under the raw bytes' count.
        EXPECT_EQ(PointAtPart("sin(r)" + text.raw, {6, text.raw.size()}),
                  "  sin(r)" + text.shown + "\n        " + std::string(text.shown.size(), '^'));
        QFile svg(Path("f.svg"));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        EXPECT_TRUE(IsPrintableText(svg.readAll().replace('\n', ' ').toStdString()));

        // A number that is not one: the usage error quotes it escaped.
        const RunResult number = RunHostile(text.shown, {"--alpha", "3@H@", "--render", Path("n.png")});
        EXPECT_EQ(number.status, 2);
        EXPECT_EQ(FirstLine(number.err), "veskorad: --alpha: '3" + text.shown + "' is not a number");

        // A file name is used as its bytes; a message that names it shows it escaped.
        const RunResult suffix = RunHostile(text.shown, {"--render", Path("@H@.xyz")});
        EXPECT_EQ(suffix.status, 2);
        EXPECT_TRUE(TerminalSafe(suffix.err)) << suffix.err;
        EXPECT_EQ(FirstLine(suffix.err).rfind("veskorad: cannot write '" + Folder() +
                                                  text.shown + ".xyz': the name must end in",
                                              0),
                  0u)
            << suffix.err;
        const RunResult written = RunHostile(text.shown, {"--size", "40x30", "--render", Path("@H@.png")});
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Folder() + text.raw + ".png")));
        std::filesystem::remove(std::filesystem::path(Folder() + text.raw + ".png"));
    }
    // The program's own name, from argv[0], is shown by the same rule.
    const RunResult named = Bash("exec -a $'/tmp/v\\x1b[2J' \"$0\" --no-such-option", {});
    EXPECT_EQ(named.status, 2);
    EXPECT_TRUE(TerminalSafe(named.err)) << named.err;
    EXPECT_EQ(FirstLine(named.err), "v\\x1b[2j: unknown option '--no-such-option'");
    const RunResult version = Bash("exec -a $'/tmp/v\\x1b[2J' \"$0\" --version", {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("v\\x1b[2j ", 0), 0u) << version.out;
}

// A scene lets no such byte in through its escapes: in a title or a formula the file is refused,
// naming the line, and the message shows the value escaped.
TEST_F(Hostile, ScenesRefuseEscapesThatGiveControlCharactersOrStrayBytes) {
    TScene scene;
    const std::string good = SceneText(scene);
    const QString path = Path("s.vsk");
    std::size_t titleLine = 0, xLine = 0, line = 1;
    for (std::size_t at = 0; at < good.size(); at = good.find('\n', at) + 1, ++line) {
        if (good.compare(at, 8, "title = ") == 0) titleLine = line;
        if (good.compare(at, 4, "x = ") == 0) xLine = line;
    }
    ASSERT_GT(titleLine, 0u);
    ASSERT_GT(xLine, 0u);
    for (const THostileText& text : HostileTexts()) {
        SCOPED_TRACE(text.name);
        WriteText(path, Replaced(good, "title = \n", "title = \"" + SceneEscaped(text.raw) + "\"\n"));
        const RunResult title = Program({"--scene", path, "--render", Path("s.png")});
        EXPECT_EQ(title.status, 2);
        EXPECT_EQ(FirstLine(title.err), "veskorad: cannot open the scene '" + path.toStdString() + "': line " +
                                            std::to_string(titleLine) +
                                            ": 'title' needs printable UTF-8 text, without control characters, not '" +
                                            text.shown + "'");
        WriteText(path, Replaced(good, "x = " + scene.Texts.EditRovX + "\n",
                                 "x = \"sin(r)" + SceneEscaped(text.raw) + "\"\n"));
        const RunResult formula = Program({"--scene", path, "--render", Path("s.png")});
        EXPECT_EQ(formula.status, 2);
        EXPECT_EQ(FirstLine(formula.err), "veskorad: cannot open the scene '" + path.toStdString() + "': line " +
                                              std::to_string(xLine) +
                                              ": 'x' holds a control character or bytes that are no UTF-8");
        EXPECT_FALSE(QFile::exists(Path("s.png")));
        TScene read;
        std::string error;
        EXPECT_FALSE(ReadSceneText(Replaced(good, "title = \n", "title = \"" + SceneEscaped(text.raw) + "\"\n"), read,
                                   error));
    }
    // NUL comes only through an escape, and is refused alike.
    WriteText(path, Replaced(good, "title = \n", "title = \"A\\x00B\"\n"));
    const RunResult nul = Program({"--scene", path, "--render", Path("s.png")});
    EXPECT_EQ(nul.status, 2);
    EXPECT_NE(nul.err.find("not 'A\\x00B'"), std::string::npos) << nul.err;
    // A scene file's name with such bytes is shown escaped too.
    const RunResult missing = RunHostile("\\x1b[2J", {"--scene", Path("@H@.vsk")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(FirstLine(missing.err), "veskorad: cannot open the scene '" + Folder() +
                                          "\\x1b[2J.vsk': No such file or directory");
}

// The printed command (and the view's Copy command line, which is the same text) carries such a
// formula in the shell's $'...' form: a shell reads back the very bytes, a terminal sees no escape.
TEST_F(Hostile, PrintedCommandQuotesControlBytesForTheShell) {
    for (const THostileText& text : HostileTexts()) {
        SCOPED_TRACE(text.name);
        const RunResult r = RunHostile(text.shown, {"--x", "r@H@'s\\", "--print-command"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(TerminalSafe(r.out)) << r.out;
        // The shell's reading of the printed words, the formula x's bytes back.
        const RunResult words = Bash("eval \"set -- $1\"; while [ $# -gt 0 ]; do [ \"$1\" = --x ] && printf %s \"$2\"; "
                                     "shift; done",
                                     {QString::fromStdString(r.out)});
        EXPECT_EQ(words.out, "r" + text.raw + "'s\\");
    }
    TPanelTexts texts;
    texts.EditRovX = "\x1b[2J";
    const std::string command = CommandText(texts, TPictureStyle(), false, 600, 400);
    EXPECT_NE(command.find(" --x $'\\x1b[2J' "), std::string::npos) << command;
}

// Output that cannot be written is a failure: exit 2 and the reason, never a silent success.
TEST_F(Hostile, LostStandardOutputIsReported) {
    for (const char* option : {"--print-command", "--help", "--version", "--list-examples"}) {
        SCOPED_TRACE(option);
        const RunResult full = Bash("exec \"$0\" \"$@\" >/dev/full", {option});
        EXPECT_EQ(full.status, 2);
        EXPECT_EQ(full.err, "veskorad: cannot write to standard output: No space left on device\n");
        const RunResult gone = Bash("{ sleep 0.3; exec \"$0\" \"$@\"; } | true; exit ${PIPESTATUS[0]}", {option});
        EXPECT_EQ(gone.status, 2);
        EXPECT_EQ(gone.err, "veskorad: cannot write to standard output: Broken pipe\n");
    }
    const RunResult closed = Bash("exec \"$0\" --print-command >&-", {});
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "veskorad: cannot write to standard output: Bad file descriptor\n");
    const RunResult fine = Program({"--print-command"});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.out.rfind("veskorad --x1 -8 ", 0), 0u) << fine.out;
}

// A size the format cannot hold is refused at once: no plot runs (the slow formula would take
// minutes, and its message would come first).
TEST_F(Hostile, WebpSizeLimitIsMetBeforeThePlot) {
    for (const QString& size : {QStringLiteral("16x16384"), QStringLiteral("16384x16")}) {
        SCOPED_TRACE(size.toStdString());
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = Program({"--size", size, "--x", "(1.0000001+r*s*0.000000000001)^2097152", "--z", "1/0",
                                     "--render", Path("e.webp")});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "veskorad: cannot write '" + Path("e.webp").toStdString() +
                             "': WebP holds at most 16383 x 16383 pixels\n");
        EXPECT_FALSE(QFile::exists(Path("e.webp")));
    }
    const RunResult turntable = Program({"--size", "16384x16", "--turntable", "2", "--render", Path("t.webp")});
    EXPECT_EQ(turntable.status, 2);
    EXPECT_EQ(FirstLine(turntable.err), "veskorad: cannot write '" + Path("t.webp").toStdString() +
                                            "': WebP holds at most 16383 x 16383 pixels");
    const RunResult largest = Program({"--size", "16383x16", "--render", Path("w.webp")});
    EXPECT_EQ(largest.status, 0) << largest.err;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// The peak resident size of a run of the program, in bytes.
long long PeakBytes(const QStringList& args) {
    constexpr const char* PeakReader = R"(
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:]).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
)";
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment());
    process.start("/usr/bin/python3", QStringList{"-c", PeakReader, QStringLiteral(VESKORAD_EXE)} + args);
    EXPECT_TRUE(process.waitForFinished(300000));
    std::istringstream fields(process.readAllStandardOutput().toStdString());
    int status = -1;
    long long kilobytes = 0;
    fields >> status >> kilobytes;
    EXPECT_EQ(status, 0) << process.readAllStandardError().toStdString();
    return kilobytes * 1024;
}

// The estimate that decides whether a picture fits before it is drawn holds what drawing and
// writing it takes in every format, the encoder's own memory included: plain and shaded, few
// and many samples.
TEST_F(Hostile, MemoryEstimateHoldsEveryFormatsPeak) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' own memory is not the program's";
    const long long program = PeakBytes({"--size", "16x16", "--render", Path("tiny.ppm")});
    const QStringList styles[] = {{"--size", "2000x1500"}, {"--size", "2000x1500", "--shade", "--hidden", "--steps", "300"}};
    for (const TOutputFormat& format : OutputFormats()) {
        for (const QStringList& style : styles) {
            const QString file = Path("peak" + QString::fromUtf8(format.Suffix.data(), format.Suffix.size()));
            SCOPED_TRACE(file.toStdString() + " " + style.join(' ').toStdString());
            TCommandLine commandLine;
            std::string error;
            std::vector<std::string> arguments;
            for (const QString& arg : style + QStringList{"--render", file}) arguments.push_back(arg.toStdString());
            ASSERT_TRUE(ParseCommandLine(arguments, commandLine, error)) << error;
            const long long peak = PeakBytes(style + QStringList{"--render", file});
            EXPECT_LE(peak - program, PictureMemory(commandLine, format));
        }
    }
}

// A numbered turntable that cannot write a picture stops there and says so; the pictures after
// it that other threads wrote meanwhile are removed, so that the set ends at the last good one.
TEST_F(Hostile, NumberedTurntableEndsAtTheLastGoodPicture) {
    for (const int failing : {0, 3, 9}) {
        SCOPED_TRACE(failing);
        QTemporaryDir folder;
        const std::string base = QDir(folder.path()).filePath("spin.png").toStdString();
        const std::string blocked = TurntableFileName(base, failing, 12);
        // A folder in its place: the picture is drawn and written, and its rename fails at the end.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked)));
        const RunResult r = Program({"--size", "300x200", "--steps", "120", "--turntable", "12", "--alpha", "10",
                                     "--render", QString::fromStdString(base)});
        EXPECT_EQ(r.status, 2);
        const std::string written = failing == 0   ? "no frame is written"
                                    : failing == 3 ? "frames 0 to 2 are written"
                                                   : "frames 0 to 8 are written";
        EXPECT_EQ(r.err, "veskorad: cannot write '" + blocked + "': Is a directory\nveskorad: the turntable stops at frame " +
                             std::to_string(failing) + " (alpha " + std::to_string(10 + failing * 30) + "): " + written + "\n");
        for (int k = 0; k < 12; ++k) {
            if (k == failing) continue;
            EXPECT_EQ(std::filesystem::exists(TurntableFileName(base, k, 12)), k < failing) << k;
        }
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".part").isEmpty());
    }
}

// One strict rule: the whole text converts, with nothing before or after it.
TEST(StrictNumbers, OneRuleForTheCommandLineAndScenes) {
    struct Case {
        std::string text;
        bool number;
    };
    const Case cases[] = {
        {"5", true},      {"-5", true},     {"+0.5", true},   {"1e5", true},    {"1E-5", true},  {".5", true},
        {"5.", true},     {"1e400", true},  {"-1e99999", true}, {" 5", false},  {"5 ", false},   {"", false},
        {"-", false},     {"1e", false},    {"1e+", false},   {"nan", false},   {"abc", false},  {"30 s", false},
        {"2,5", false},   {"5\t", false},   {"0x10", false},  {"1e5.5", false}, {"--5", false},  {"inf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(IsNumberText(c.text), c.number);
        EXPECT_EQ(ReadsWhollyAsNumber(c.text), c.number);
        // The same as the panel's reading where that reads the whole text, with no space before it.
        try {
            std::int32_t errorPos = 0;
            ParseReal(c.text, errorPos);
            EXPECT_EQ(c.number, errorPos == 0 && !c.text.starts_with(' '));
        } catch (const FloatingPointError&) {
            FpClear();
        }
    }
    for (const char* text : {" 5", "5 "}) {
        SCOPED_TRACE(text);
        const RunResult r = Program({"--r2", text, "--print-command"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(FirstLine(r.err), std::string("veskorad: --r2: '") + text + "' is not a number; write it without spaces");
    }
}

// Scenes of the new version read numbers strictly, those of the first version as before; the
// writer stores the value Start reads, so a scene saved from such fields opens again.
TEST_F(Hostile, SceneNumbersAreStoredAsReadAndReadStrictly) {
    TScene lenient;
    lenient.Texts.EditAlfa = "40 s";
    lenient.Texts.EditR2 = " 6.29";
    lenient.Texts.EditD = "20 units";
    lenient.Texts.EditX2 = "8 ";
    lenient.Texts.EditBeta = "abc";
    const std::string text = SceneText(lenient);
    EXPECT_NE(text.find("\nveskorad-scene = " + std::to_string(FirstSceneVersion(lenient)) + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nalpha = 40\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nr2 = 6.29\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nd = 20\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nx2 = 8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nbeta = 0\n"), std::string::npos) << text;
    TScene read;
    std::string error;
    ASSERT_TRUE(ReadSceneText(text, read, error)) << error;
    for (const TPanelField& field : PanelFields) {
        if (field.Role == TFieldRole::Formula) continue;
        EXPECT_EQ(ReadNumber(read.Texts.*field.Field), ReadNumber(lenient.Texts.*field.Field)) << field.Name;
    }

    // The same picture from the saved scene as from the fields it was saved from.
    lenient.Texts.EditBeta = "35";
    const QString scenePath = Path("lenient.vsk");
    WriteText(scenePath, SceneText(lenient));
    const RunResult fromScene = Program({"--scene", scenePath, "--render", Path("scene.png")});
    ASSERT_EQ(fromScene.status, 0) << fromScene.err;
    ASSERT_EQ(Program({"--alpha", "40", "--d", "20", "--render", Path("fields.png")}).status, 0);
    QFile a(Path("scene.png")), b(Path("fields.png"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // A new scene with a lenient number is refused, naming the line; a first-version one is read as before.
    const std::string strict = Replaced(text, "\nalpha = 40\n", "\nalpha = 30 s\n");
    EXPECT_FALSE(ReadSceneText(strict, read, error));
    EXPECT_NE(error.find("'alpha' needs a number as a whole"), std::string::npos) << error;
    EXPECT_NE(error.find("not '30 s'"), std::string::npos) << error;
    for (const char* bad : {"abc", "nan", "\" 5\"", "\"5 \"", "1e"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadSceneText(Replaced(text, "\nd = 20\n", std::string("\nd = ") + bad + "\n"), read, error));
    }
    const std::string first = Replaced(strict, "veskorad-scene = " + std::to_string(FirstSceneVersion(lenient)), "veskorad-scene = 1");
    ASSERT_TRUE(ReadSceneText(first, read, error)) << error;
    EXPECT_EQ(read.Texts.EditAlfa, "30 s");
    const std::string firstQuoted = Replaced(first, "\nd = 20\n", "\nd = \" 15\"\n");
    ASSERT_TRUE(ReadSceneText(firstQuoted, read, error)) << error;
    EXPECT_EQ(read.Texts.EditD, " 15");
}

}  // namespace
