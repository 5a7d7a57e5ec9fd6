// The command line's pictures: formats, safe writes, sizes, fit, turntables, examples, and the
// program without a display.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "output/picture_file.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/fit.hpp"

namespace {

// `status` is the exit code, or -1 when the program was ended by a signal, so a crash cannot pass
// for one of the expected codes.
struct RunResult {
    int status;
    std::string out, err;
};

// The program started directly, or through `bash -c script` with the program as $0 and the
// arguments as $1...
RunResult Program(const QStringList& args, const QString& script = {},
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (script.isEmpty())
        process.start(QStringLiteral(VESKORAD_EXE), args);
    else
        process.start("bash", QStringList{"-c", script, QStringLiteral(VESKORAD_EXE)} + args);
    // An EXPECT, because ASSERT returns without a value and so works in void functions only.
    // Reading the output after the end gives it complete.
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// QImage compares the pixel format as well as the colours, so pictures from different file types
// are brought to one format first. An unreadable file gives a null image, and two of those are
// equal, so a match means something only together with the program's exit status.
QImage Pixels(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB888); }

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks for the exact colour, so a blended edge pixel does not count. The point has to lie inside
// the image.
bool IsRed(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(255, 0, 0); }

// The names in a folder as bytes, hidden ones included.
std::vector<std::string> Names(const QString& folder) {
    std::vector<std::string> names;
    // Reads the folder with the C functions because a file name here need not be valid UTF-8, and
    // a QString would not keep such bytes. The system returns the entries in no fixed order, hence
    // the sort before comparing.
    if (DIR* dir = opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a new object and with it a new empty folder, which QTemporaryDir deletes at the
// end. Tests may therefore list the folder and expect exactly their own files.
class PictureFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(PictureFiles, EverySuffixHoldsTheSamePixels) {
    const QString png = Path("default.png");
    ASSERT_EQ(Program({"--render", png}).status, 0);
    const QImage reference = Pixels(png);
    EXPECT_EQ(reference, Pixels(QStringLiteral(VESKORAD_SOURCE_DIR "/docs/default.png")))
        << "the default picture keeps its pixels";
    EXPECT_LT(QFileInfo(png).size(), 60 * 1024);
    // The suffix chooses the format whatever its case, so "upper.PNG" and "mixed.Bmp" have to work
    // like their lower-case forms.
    for (const char* name : {"upper.PNG", "mixed.Bmp", "plain.bmp", "plain.ppm"}) {
        SCOPED_TRACE(name);
        const RunResult r = Program({"--render", Path(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Pixels(Path(name)), reference);
    }
    // An unsupported suffix is refused with the list of the supported ones, and no file may be
    // created under the refused name.
    const RunResult jpg = Program({"--render", Path("photo.jpg")});
    EXPECT_EQ(jpg.status, 2);
    EXPECT_NE(jpg.err.find(OutputSuffixes()), std::string::npos) << jpg.err;
    EXPECT_FALSE(QFile::exists(Path("photo.jpg")));
}

// A write that fails leaves the previous file as it was and no temporary file behind.
TEST_F(PictureFiles, FailedWritesKeepThePreviousFile) {
    const QString previous = Path("previous.png");
    // Drawn with another angle than the failing runs use, so a file that was replaced after all
    // would differ in its bytes.
    ASSERT_EQ(Program({"--alpha", "50", "--render", previous}).status, 0);
    const QByteArray good = Bytes(previous);
    // Writes to /dev/full always fail with "No space left on device", which imitates a full disk
    // without filling one.
    ASSERT_TRUE(QFile::link("/dev/full", Path("full.png")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    struct Case {
        const char* name;
        QString script;
        QStringList args;
        std::string reason;
    };
    // `ulimit -f` caps the size of the files a process may write, and exec puts the program in the
    // shell's place, so it inherits the limit and its own status is returned. Going over the limit
    // also raises a signal that kills by default; the expected status 2 shows that the program
    // outlives it and reports the error.
    const Case cases[] = {
        {"a full device", {}, {"--render", Path("full.png")}, "No space left on device"},
        {"a file-size limit", "ulimit -f 8; exec \"$0\" \"$@\"", {"--render", previous}, "File too large"},
        {"no room at all, and a plot that ends with a message", "ulimit -f 0; exec \"$0\" \"$@\"",
         {"--x", "sqrt(0.45-r)", "--render", previous}, "Záporný argument odmocniny\n"},
        {"a folder of that name", {}, {"--render", Path("folder.png")}, "Is a directory"},
        {"a missing folder", {}, {"--render", Path("missing/x.png")}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Program(c.args, c.script);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(Bytes(previous), good);
        // The full list, hidden names included, shows two things at once: no temporary file is
        // left, and the link and the folder still stand.
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder.png", "full.png", "previous.png"}));
    }
    // The link points at the device itself, so a program that put a finished file in place of the
    // link's target could, with enough rights, destroy the device.
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device is still a device";
}

// The temporary file that becomes the picture has the mode a new file would get, or the old file's.
TEST_F(PictureFiles, WrittenFilesHaveTheUsualPermissions) {
    // The mask can be read only by setting it, so it is set to 0 for a moment and put back at
    // once.
    const mode_t mask = umask(0);
    umask(mask);
    const QString fresh = Path("fresh.png"), kept = Path("kept.ppm");
    ASSERT_EQ(Program({"--render", fresh}).status, 0);
    ASSERT_EQ(Program({"--render", kept}).status, 0);
    // 0640 differs from what a new file usually gets, so finding it again after the second run
    // shows that the mode was taken over from the old file.
    ASSERT_EQ(chmod(QFile::encodeName(kept).constData(), 0640), 0);
    ASSERT_EQ(Program({"--render", kept}).status, 0);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(fresh).constData(), &info), 0);
    // With the common mask 022 this is 0666 & ~022 = 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(stat(QFile::encodeName(kept).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(PictureFiles, KillDuringThePlotLeavesThePreviousFile) {
    const QString target = Path("target.png");
    ASSERT_EQ(Program({"--render", target}).status, 0);
    const QByteArray good = Bytes(target);
    QProcess process;
    // The largest size allowed keeps the program busy long enough to be killed in the middle of
    // its work.
    process.start(QStringLiteral(VESKORAD_EXE),
                  {"--size", "16384x16384", "--render", target});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(300);
    ASSERT_EQ(process.state(), QProcess::Running) << "the picture was drawn before the kill";
    // The kill signal cannot be caught, so the program has no chance to tidy up. That is why a
    // hidden ".target.png.….part" file is accepted below, while the target must be unchanged.
    process.kill();
    process.waitForFinished();
    EXPECT_EQ(Bytes(target), good);
    for (const std::string& name : Names(dir.path()))
        EXPECT_TRUE(name == "target.png" || (name.starts_with(".target.png.") && name.ends_with(".part"))) << name;
}

TEST_F(PictureFiles, NameIsUsedAsTheBytesGiven) {
    // The name goes through the shell because a QString cannot carry the lone byte 0xFF, which
    // printf writes as \377. The folder arrives as $1, and the program is started inside it with a
    // relative name.
    const RunResult r = Program({dir.path()}, "cd \"$1\" && exec \"$0\" --render \"$(printf 'bad\\377.png')\"");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"bad\xff.png"});
}

TEST_F(PictureFiles, SizeAndOptionBounds) {
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QSize size;  // of the picture written; 0 x 0: none
    };
    // Each limit is tried on both sides: 16 and 16384 are accepted, 15 and 16385 are not, and for
    // a turntable 1 and 3601 are refused.
    const Case cases[] = {
        {"smallest", {"--size", "16x16"}, 0, {16, 16}},
        {"widest", {"--size", "16384x16"}, 0, {16384, 16}},
        {"tallest, with an upper-case X", {"--size=16X16384"}, 0, {16, 16384}},
        {"too narrow", {"--size", "15x400"}, 2, {0, 0}},
        {"too tall", {"--size", "600x16385"}, 2, {0, 0}},
        {"no height", {"--size", "600x"}, 2, {0, 0}},
        {"a sign", {"--size", "+600x400"}, 2, {0, 0}},
        {"trailing text", {"--size", "600x400px"}, 2, {0, 0}},
        {"one picture is no turntable", {"--turntable", "1"}, 2, {0, 0}},
        {"too many turntable pictures", {"--turntable", "3601"}, 2, {0, 0}},
        {"a switch with a value", {"--fit=yes"}, 2, {0, 0}},
        {"an unknown example", {"--example", "teapot"}, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString png = Path("sized.png");
        // All cases share one name, so a picture left by an earlier case would be taken for the
        // result of a refused one.
        QFile::remove(png);
        const RunResult r = Program(QStringList(c.args) << "--render" << png);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A missing file loads as a null image, whose size is 0 x 0; that is how the refused cases
        // state that nothing was written.
        EXPECT_EQ(QImage(png).size(), c.size);
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "the reason and where to look: " << r.err;
        }
    }
    // These options make sense for a picture file only, so without --render they are an error and
    // do not open the windows.
    for (const char* option : {"--fit", "--turntable=4"}) {
        const RunResult r = Program({option});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find("needs --render"), std::string::npos) << r.err;
    }
}

TEST_F(PictureFiles, AutoUpperEdgeFollowsThePictureSize) {
    // -7 + 300 * 16 / 300, as leaving x1 computes it for a 300 x 300 view.
    ASSERT_EQ(Program({"--size", "300x300", "--y2", "auto", "--render", Path("auto.png")}).status, 0);
    // -7 + 16 = 9, written with two decimals as the panel writes a computed edge.
    ASSERT_EQ(Program({"--size", "300x300", "--y2", "9.00", "--render", Path("typed.png")}).status, 0);
    EXPECT_EQ(Pixels(Path("auto.png")), Pixels(Path("typed.png")));
}

TEST_F(PictureFiles, FitKeepsEverySurfacePixelInsideTheMargin) {
    struct Case {
        const char* name;
        QStringList args;
        int width, height;
    };
    // One surface lies far outside the default window and the other is far too small for it, so
    // the fit has to move in one case and to enlarge in the other.
    const Case cases[] = {
        {"a surface far off the window, wide picture", {"--z", "2*sin(s)+40"}, 600, 400},
        {"a tiny surface, tall picture", {"--x", "sin(r)/100", "--y", "cos(r)/100", "--z", "s/1000"}, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString png = Path("fit.png");
        const QString size = QString("%1x%2").arg(c.width).arg(c.height);
        const RunResult r = Program(QStringList(c.args) << "--fit" << "--size" << size << "--render" << png);
        EXPECT_EQ(r.status, 0) << r.err;
        const QImage image = Pixels(png);
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        // The limits start inside out, so the first red pixel sets all four. Without one, maxX
        // stays -1 and the check below stops the case.
        int minX = c.width, maxX = -1, minY = c.height, maxY = -1;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (IsRed(image, x, y)) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << "something is drawn";
        // The margin is a share of each side. Were it 0.05, a 600 wide picture would have 30
        // pixels on the left and right, and red columns from 29 to 570 would pass; the 1 allows
        // for rounding.
        const double mx = FitMargin * c.width, my = FitMargin * c.height;
        EXPECT_GE(minX, mx - 1);
        EXPECT_LE(maxX, c.width - mx);
        EXPECT_GE(minY, my - 1);
        EXPECT_LE(maxY, c.height - my);
        // The binding side is filled up to its margins.
        const bool fillsWidth = maxX - minX >= c.width * (1 - 2 * FitMargin) - 3;
        const bool fillsHeight = maxY - minY >= c.height * (1 - 2 * FitMargin) - 3;
        // One side is enough: a surface that is wide for its height meets the left and right
        // margins first and leaves room above and below. The 3 pixels of slack allow for rounding
        // at both ends.
        EXPECT_TRUE(fillsWidth || fillsHeight) << minX << ".." << maxX << " x " << minY << ".." << maxY;
    }
}

TEST_F(PictureFiles, TurntablePictureEqualsTheSingleRender) {
    const RunResult r = Program({"--alpha", "10", "--turntable", "7", "--render", Path("spin.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"spin-000.png", "spin-001.png", "spin-002.png",
                                                            "spin-003.png", "spin-004.png", "spin-005.png",
                                                            "spin-006.png"}));
    // Seven pictures give a step of 360 / 7, which no double holds exactly. The text for picture
    // 3, about 164.2857, has to read back as the very same number, or the single render could
    // differ in some pixels.
    const std::string alpha = TurntableAngleText("10", 3, 7);
    EXPECT_EQ(ReadNumber(alpha), 10 + 3 * (360.0 / 7));
    ASSERT_EQ(Program({"--alpha", QString::fromStdString(alpha), "--render", Path("single.png")}).status, 0);
    EXPECT_EQ(Pixels(Path("spin-003.png")), Pixels(Path("single.png")));
    // Guards the comparison above: a turntable that never turned would also write pictures that
    // agree with one another.
    EXPECT_NE(Pixels(Path("spin-003.png")), Pixels(Path("spin-000.png")));
    ASSERT_EQ(Program({"--alpha", "10", "--render", Path("first.png")}).status, 0);
    EXPECT_EQ(Pixels(Path("spin-000.png")), Pixels(Path("first.png")));

    // -90, 0, 90, 180: the step onto 0 writes 360, the same camera without the fault.
    const RunResult spun = Program({"--alpha", "-90", "--turntable", "4", "--render", Path("spun.png")});
    EXPECT_EQ(spun.status, 0) << spun.err;
    ASSERT_EQ(Program({"--alpha", "360", "--render", Path("full-turn.png")}).status, 0);
    EXPECT_EQ(Pixels(Path("spun-001.png")), Pixels(Path("full-turn.png")));

    // A given angle of 0 keeps its text in picture 0, whose fault is named; the worst picture decides.
    const RunResult worst = Program({"--alpha", "0", "--turntable", "4", "--render", Path("worst.svg")});
    EXPECT_EQ(worst.status, 1);
    // Takes the first line with its line end. With no line end, npos + 1 wraps to 0 and the result
    // is an empty string, so the comparison fails without an exception.
    EXPECT_EQ(worst.err.substr(0, worst.err.find('\n') + 1), "frame 0 (alpha 0): Floating point division by zero.\n");
    EXPECT_NE(worst.err.find("Use 360 for a horizontal angle of 0."), std::string::npos) << worst.err;
    EXPECT_EQ(std::count(worst.err.begin(), worst.err.end(), '\n'), 2) << "said once, with its English line";
    for (const char* name : {"worst-000.svg", "worst-001.svg", "worst-002.svg", "worst-003.svg"})
        EXPECT_TRUE(QFile::exists(Path(name))) << name;

    // Pictures that all end alike are named as one run.
    const RunResult flat = Program({"--alpha", "10", "--beta", "0", "--turntable", "4", "--render", Path("flat.png")});
    EXPECT_EQ(flat.status, 1);
    EXPECT_EQ(flat.err.substr(0, flat.err.find('\n') + 1),
              "frames 0 to 3 (alpha 10 to 280): Floating point division by zero.\n");
    EXPECT_NE(flat.err.find("A vertical angle of 0 is not possible; use 0.01."), std::string::npos) << flat.err;
}

TEST(Turntable, FileNamesCountFromZeroWithAtLeastThreeDigits) {
    EXPECT_EQ(TurntableFileName("a/b.png", 0, 10), "a/b-000.png");
    EXPECT_EQ(TurntableFileName("spin.SVG", 35, 36), "spin-035.SVG");
    // The width follows the highest number: 1001 pictures end at 1000, so each name gets four
    // digits. With 36 pictures three are enough, and the names still sort in order.
    EXPECT_EQ(TurntableFileName("x.png", 7, 1001), "x-0007.png");
    EXPECT_EQ(TurntableFileName("x.png", 3599, 3600), "x-3599.png");
    EXPECT_EQ(TurntableAngleText("30 s", 0, 4), "30 s") << "the first picture keeps the given text";
    EXPECT_EQ(TurntableAngleText("1e400", 1, 4), "1e400") << "a text beyond the doubles faults in every picture";
    // -90 + 360 / 4 = 0 and, two lines on, 90 + 3 * 90 = 360. Both are written as 360, since a
    // horizontal angle of 0 would divide by zero; a 0 given by the user stays in picture 0.
    EXPECT_EQ(TurntableAngleText("-90", 1, 4), "360") << "a step onto 0 writes 360";
    EXPECT_EQ(TurntableAngleText("90", 3, 4), "360") << "so does a step onto 360";
    EXPECT_EQ(TurntableAngleText("0", 0, 4), "0") << "picture 0 keeps the given text";
}

// The SVG draws what the bitmap draws: every polyline's corner lies on a red pixel of the PNG.
TEST_F(PictureFiles, SvgPolylinesEndOnTheBitmapsRedPixels) {
    const QStringList fields{"--alpha", "70", "--beta", "20", "--x1", "-6"};
    ASSERT_EQ(Program(QStringList(fields) << "--render" << Path("v.svg")).status, 0);
    ASSERT_EQ(Program(QStringList(fields) << "--render" << Path("v.png")).status, 0);
    const QImage bitmap = Pixels(Path("v.png"));
    QFile svg(Path("v.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    int polylines = 0, points = 0;
    bool background = false;
    // Walks through the file element by element. A syntax error also makes atEnd() true and ends
    // the loop early, so hasError() has to be asked afterwards.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto attr = xml.attributes();
        if (xml.name() == u"svg") {
            EXPECT_EQ(attr.value("width").toInt(), 600);
            EXPECT_EQ(attr.value("height").toInt(), 400);
        } else if (xml.name() == u"rect") {
            background = attr.value("fill") == u"#ffffff" && attr.value("width").toInt() == 600;
        } else if (xml.name() == u"polyline") {
            ++polylines;
            EXPECT_EQ(attr.value("stroke"), u"#ff0000");
            for (const auto& pair : attr.value("points").split(u' ', Qt::SkipEmptyParts)) {
                const auto xy = pair.split(u',');
                ASSERT_EQ(xy.size(), 2);
                // Rounds to the nearest pixel, halves to the even one in the default mode: 2.5
                // becomes 2 and 3.5 becomes 4. Rounding halves upwards could land beside the red
                // line.
                const int x = static_cast<int>(std::nearbyint(xy[0].toDouble()));
                const int y = static_cast<int>(std::nearbyint(xy[1].toDouble()));
                // Has to come before IsRed, which may only be asked about points inside the
                // picture.
                ASSERT_TRUE(x >= 0 && x < 600 && y >= 0 && y < 400) << x << ',' << y;
                EXPECT_TRUE(IsRed(bitmap, x, y)) << x << ',' << y;
                ++points;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(background);
    // Without lower bounds a drawing with no lines at all would pass, because the checks sit
    // inside the loops.
    EXPECT_GT(polylines, 50);
    EXPECT_GT(points, 1000);
}

TEST_F(PictureFiles, ExampleFillsTheFieldsAndLaterOptionsChangeThem) {
    const TExample& first = Examples().front();
    const RunResult list = Program({"--list-examples"});
    EXPECT_EQ(list.status, 0);
    // One line an example, in the table's order: the name, a column of spaces, the description.
    std::size_t at = 0;
    for (const TExample& e : Examples()) {
        const std::size_t line = list.out.find(e.Name + " ", at);
        // The search starts at `at` and must succeed right there, so nothing may stand between two
        // entries; the check after the loop rules out text behind the last one.
        ASSERT_EQ(line, at) << list.out;
        const std::size_t end = list.out.find('\n', line);
        ASSERT_NE(end, std::string::npos);
        const std::string rest = list.out.substr(line + e.Name.size(), end - line - e.Name.size());
        EXPECT_EQ(rest.substr(rest.find_first_not_of(' ')), e.Description);
        at = end + 1;
    }
    EXPECT_EQ(at, list.out.size());
    const QString name = QString::fromStdString(first.Name);
    // Order matters: the example overwrites the alpha given before it, and the beta after it
    // overwrites the example's. The second run types every field of the example and then the same
    // beta, so both pictures must agree.
    ASSERT_EQ(Program({"--alpha", "10", "--example", name, "--beta", "50", "--render", Path("a.png")}).status, 0);
    QStringList typed;
    for (const TPanelField& f : PanelFields)
        typed << "--" + QString::fromUtf8(f.Name.data(), f.Name.size()) << QString::fromStdString(first.Texts.*f.Field);
    ASSERT_EQ(Program(typed << "--beta" << "50" << "--render" << Path("b.png")).status, 0);
    EXPECT_EQ(Pixels(Path("a.png")), Pixels(Path("b.png")));

    TCommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--alpha", "10", "--y2", "auto", "--example", first.Name, "--beta", "50"}, cl, error));
    EXPECT_EQ(cl.Texts.EditAlfa, first.Texts.EditAlfa) << "the example replaces what came before it";
    EXPECT_EQ(cl.Texts.EditBeta, "50");
    // The earlier "--y2 auto" is undone as well, because the example brings an upper edge of its
    // own. Every field then counts as given, including those that the command line does not name.
    EXPECT_FALSE(cl.AutoY2);
    EXPECT_TRUE(std::all_of(cl.Given.begin(), cl.Given.end(), [](bool given) { return given; }));
}

// Without --render and without a display the windows cannot open: one line, status 2.
TEST_F(PictureFiles, NoDisplaySaysSoInOneLine) {
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run may set it to a platform that needs no display, and the
    // windows would then open.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) none.remove(name);
    none.insert("XDG_CONFIG_HOME", dir.path());
    QProcessEnvironment unreachable = none;
    // A display that is named but has no server behind it fails at another point than a missing
    // name, and has to give the same short answer.
    unreachable.insert("DISPLAY", ":4093");
    for (const QProcessEnvironment& env : {none, unreachable}) {
        const RunResult r = Program({"--alpha", "40"}, {}, env);
        EXPECT_EQ(r.status, 2);
        // Exactly one line, so messages from Qt itself must not reach the user beside the
        // program's own, which points to --render.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("--render"), std::string::npos) << r.err;
    }
}

}  // namespace
