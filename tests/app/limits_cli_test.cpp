// The command line at the limits of the system: memory that runs out, a reader that goes away,
// threads that the system refuses, kills during a write, and the progress line on a terminal.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "app/work_thread.hpp"
#include "app/cli_system.hpp"
#include "plot/sampling.hpp"
#include "program_run.hpp"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Follows the macro the compiler defines under AddressSanitizer. A true value skips the tests that
// depend on memory or process limits and gives the progress test smaller plots.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// The program started directly, or through `bash -c script` with the program as $0 and the
// arguments as $1...
RunResult Program(const QStringList& args, const QString& script = {}) {
    // An empty script selects the direct start, so both forms share one call and one result type.
    return script.isEmpty() ? Veskorad(args) : Bash(script, args);
}

// Python puts whatever follows the code into sys.argv from index 1, so the scripts below find the
// program's path at sys.argv[1].
RunResult Python(const char* code, const QStringList& args) {
    return RunTool("/usr/bin/python3", QStringList{"-c", code} + args);
}

// A file that cannot be opened reads as empty, just like an empty file. Comparing two results
// therefore proves something only beside a check of the exit status or of the length.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Without a newline, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The hidden names in a folder: temporary files.
QStringList Hidden(const QString& folder) {
    // entryList leaves out dot files unless QDir::Hidden is given, and with it the ordinary files
    // are still listed. The pattern then drops those, so a finished picture does not count as a
    // temporary file.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

// A formula whose every sample steps a power 2^21 times: a plot of seconds.
const QStringList SlowPlot = {"--x", "(1.0000001+r*s*0.000000000001)^2097152"};

// GoogleTest builds a new fixture for each test, so a test starts with an empty folder of its own,
// which QTemporaryDir removes at the end. Cases inside one test share that folder.
class Limits : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The densest mesh, 2001 x 2001 points, is refused before it is sampled where it cannot fit, and
// a mesh of a scene counts its further objects.
TEST_F(Limits, AMeshBeyondTheMemoryIsRefusedAndWritesNothing) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers reserve more memory than these limits allow";
    const QString target = Path("t.stl");
    // 2001 x 2001 is 4,004,001 points. The limit of 204800 KiB is 209,715,200 bytes, about 52
    // bytes a point with the program's own code and libraries included.
    for (const QStringList& extra : {QStringList{}, QStringList{"--thickness", "0.1"}}) {
        // The limit is set in bash and survives exec, so the program inherits it and its exit
        // status is the one reported. The && keeps the program from running unlimited if ulimit
        // itself fails.
        const RunResult r = Program(QStringList{"--steps", "2000", "--render", target} + extra,
                                    "ulimit -v 204800 && exec \"$0\" \"$@\"");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(std::regex_match(FirstLine(r.err), std::regex("veskorad: not enough memory for a 2001 × 2001 mesh "
                                                                  "\\(about \\d+ MB\\)")))
            << r.err;
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(Hidden(dir.path()).isEmpty()) << Hidden(dir.path()).join(' ').toStdString();
    }
}

// Each case first renders a small picture without a limit, then a large one to the same path under
// the limit. The second must fail with the message and leave the first byte for byte, with no
// temporary file beside it.
TEST_F(Limits, MemoryThatRunsOutEndsWithTheMessageAndKeepsThePreviousFile) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers reserve more memory than these limits allow";
    struct Case {
        const char* name;
        const char* limit;  // run in bash before the program
        int width, height;
        QStringList args;
        const char* file;
    };
    // ulimit counts in KiB, and a bitmap takes three bytes a pixel. 16384 x 16384 needs
    // 805,306,368 bytes against 536,870,912 allowed, so the bitmap alone is too much. Under 102400
    // KiB, or 104,857,600 bytes, a 4000 x 4000 bitmap of 48,000,000 would fit by itself; there it
    // is the further buffers that exceed the limit.
    const Case cases[] = {
        {"a PNG beyond the address space is refused before plotting", "ulimit -v 30720", 4000, 4000, {}, "t.png"},
        {"a PPM of 16384 x 16384 in 512 MB of address space", "ulimit -v 524288", 16384, 16384, {}, "t.ppm"},
        {"an SVG of 16384 x 16384 in 100 MB", "ulimit -v 102400", 16384, 16384, {}, "t.svg"},
        {"an animated turntable in 100 MB", "ulimit -v 102400", 4000, 4000, {"--turntable", "4"}, "t.gif"},
        {"a depth buffer and coverage that a data limit refuses while plotting", "ulimit -d 102400", 4000, 4000,
         {"--hidden", "--shade", "--smooth"}, "t.png"},
        {"a PPM's bitmap under a data limit", "ulimit -d 102400", 8000, 8000, {}, "t.ppm"},
        {"an SVG under a data limit", "ulimit -d 102400", 8000, 8000, {}, "t.svg"},
        {"numbered turntable pictures under a data limit", "ulimit -d 102400", 3000, 3000, {"--turntable", "4"}, "t.bmp"},
        {"an animated WebP under a data limit", "ulimit -d 102400", 3000, 3000, {"--turntable", "4"}, "t.webp"},
    };
    // The groups capture width, height and megabytes, which the checks below compare with the
    // case.
    const std::regex message("veskorad: not enough memory for a (\\d+) × (\\d+) picture \\(about (\\d+) MB\\)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Path(c.file);
        // Run without a limit and at the default size, to have a previous file that the failing
        // run could damage.
        ASSERT_EQ(Program({"--render", target}).status, 0);
        const QByteArray previous = Bytes(target);
        const QString size = QString("%1x%2").arg(c.width).arg(c.height);
        const RunResult r = Program(QStringList{"--size", size} + c.args + QStringList{"--render", target},
                                    QString(c.limit) + " && exec \"$0\" \"$@\"");
        EXPECT_EQ(r.status, 2) << r.err;
        std::smatch found;
        // The match results hold iterators into this string, so it needs a name and must outlive
        // the reads of found below.
        const std::string first = FirstLine(r.err);
        ASSERT_TRUE(std::regex_match(first, found, message)) << r.err;
        EXPECT_EQ(std::stoi(found[1]), c.width);
        EXPECT_EQ(std::stoi(found[2]), c.height);
        // A megabyte is 1,000,000 bytes here: 4000 x 4000 must report at least 48, and 16384 x
        // 16384 at least 805. It is a lower bound because the estimate may count more than the
        // bitmap.
        EXPECT_GE(std::stoll(found[3]), 3LL * c.width * c.height / 1000000) << "at least the bitmap";
        EXPECT_EQ(Bytes(target), previous);
        EXPECT_TRUE(Hidden(dir.path()).isEmpty()) << Hidden(dir.path()).join(' ').toStdString();
    }
}

// Every raster writer streams the bitmap's rows: the program's peak is the bitmap and a little.
TEST_F(Limits, WritingAPictureTakesTheBitmapAndAtMost32MegabytesMore) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' own memory is not the program's";
    // RUSAGE_CHILDREN covers children that have been waited for, so the peak is read after run
    // returns. On Linux ru_maxrss is in KiB. A new Python process for each file keeps one
    // picture's peak out of the next one's figure.
    constexpr const char* PeakReader = R"(
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:]).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
)";
    // 3 * 6000 * 6000 is 108,000,000 bytes, or 105,468 KiB after the division. With the 32 MB
    // allowance the peak may reach 138,236 KiB.
    constexpr long long Side = 6000, BitmapKb = 3 * Side * Side / 1024;
    for (const char* name : {"big.png", "big.ppm", "big.bmp", "big.gif"}) {
        SCOPED_TRACE(name);
        const RunResult r = Python(PeakReader, {VESKORAD_EXE, "--size", "6000x6000", "--render", Path(name)});
        std::istringstream fields(r.out);
        // If the script prints nothing, the extractions leave these values alone, and both the
        // status check and the lower bound fail.
        int status = -1;
        long long peakKb = 0;
        fields >> status >> peakKb;
        EXPECT_EQ(status, 0) << r.err;
        EXPECT_GT(peakKb, BitmapKb);
        EXPECT_LE(peakKb, BitmapKb + 32 * 1024);
    }
    // The 17 bytes are "P6" and a newline (3), "6000 6000" and a newline (10), and "255" and a
    // newline (4).
    EXPECT_EQ(QFileInfo(Path("big.ppm")).size(), 3 * Side * Side + 17) << "P6, the size, 255 and the pixels";
}

TEST_F(Limits, AReaderThatGoesAwayIsAWriteFailure) {
    struct Case {
        const char* name;
        QString script;  // $1: the folder
        const char* file;
    };
    // A pipe holds far less than these pictures: 2000 x 2000 pixels are 12,000,000 bytes. The
    // writer is therefore still writing when head leaves, and a later write fails. In the pipeline
    // the shell would report head's status, so PIPESTATUS[0] fetches the program's.
    const Case cases[] = {
        {"a named pipe whose reader leaves after ten bytes",
         "mkfifo \"$1/p.ppm\" && { head -c 10 \"$1/p.ppm\" >/dev/null & } && exec \"$0\" --size 2000x2000 --render \"$1/p.ppm\"",
         "p.ppm"},
        {"a link to standard output piped into head",
         "ln -s /dev/stdout \"$1/out.bmp\" && \"$0\" --size 2000x2000 --render \"$1/out.bmp\" | head -c 10 >/dev/null; "
         "exit ${PIPESTATUS[0]}",
         "out.bmp"},
        {"an animated turntable into a named pipe",
         "mkfifo \"$1/spin.gif\" && { head -c 10 \"$1/spin.gif\" >/dev/null & } && "
         "exec \"$0\" --size 1000x1000 --shade --turntable 4 --render \"$1/spin.gif\"",
         "spin.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Program({dir.path()}, c.script);
        // By default SIGPIPE would end the process silently. Status 2 with the message shows that
        // the write returned its error and the program handled it.
        EXPECT_EQ(r.status, 2) << "not ended by SIGPIPE";
        EXPECT_EQ(FirstLine(r.err), "veskorad: cannot write '" + Path(c.file).toStdString() + "': Broken pipe") << r.err;
    }
    // The help written after its reader has gone.
    const RunResult help = Program({}, "{ sleep 0.3; exec \"$0\" --help; } | true; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(help.status, 2);
    EXPECT_EQ(help.err, "veskorad: cannot write to standard output: Broken pipe\n");
}

// Counts the refusals of both starters below, which may be called from different threads.
std::atomic<int> Refused{0};

// Throws what the std::thread constructor throws when the system has no thread to give, so the
// caller meets the same error without a real shortage.
std::thread RefusePlotThread(std::function<void()>) {
    ++Refused;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

std::jthread RefuseWorkThread(std::function<void()>) {
    ++Refused;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// The files of a render: one, or a turntable's numbered ones.
QByteArray RenderedBytes(const QStringList& args, const QString& path) {
    std::vector<std::string> arguments;
    for (const QString& arg : args + QStringList{"--render", path}) arguments.push_back(arg.toStdString());
    TCommandLine commandLine;
    std::string error;
    EXPECT_TRUE(ParseCommandLine(arguments, commandLine, error)) << error;
    std::ostringstream err;
    EXPECT_EQ(RenderToFile(commandLine, "veskorad", err), 0) << err.str();
    QByteArray bytes = Bytes(path);
    // Stops at the first number without a file. A single picture adds nothing here, while a
    // missing turntable picture shortens the result and makes the comparison fail.
    for (int k = 0; QFile::exists(QString::fromStdString(TurntableFileName(path.toStdString(), k, 3))); ++k)
        bytes += Bytes(QString::fromStdString(TurntableFileName(path.toStdString(), k, 3)));
    return bytes;
}

TEST_F(Limits, ThreadsThatTheSystemRefusesLeaveTheWorkToTheCallingThread) {
    ::setenv("VESKORAD_THREADS", "4", 1);
    struct Case {
        const char* name;
        QStringList args;
        const char* file;
    };
    const Case cases[] = {
        {"a picture, whose plot has helper threads", {"--hidden"}, "one.png"},
        {"numbered turntable pictures", {"--turntable", "3"}, "spin.png"},
        {"an animated turntable", {"--turntable", "3", "--shade"}, "spin.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference is rendered before the starters are replaced. The two prefixes keep the
        // runs from reading each other's files.
        const QByteArray threaded = RenderedBytes(c.args, Path(QString("threaded-") + c.file));
        Refused = 0;
        SetThreadStarter(RefusePlotThread);
        SetWorkThreadStarter(RefuseWorkThread);
        const QByteArray alone = RenderedBytes(c.args, Path(QString("alone-") + c.file));
        // Reset before the next case, whose reference render must not meet the refusing starters.
        // The EXPECT checks in RenderedBytes do not return early, so a failed check there still
        // leads here.
        SetThreadStarter(nullptr);
        SetWorkThreadStarter(nullptr);
        // Without a refusal, equal bytes would say nothing about the fallback.
        EXPECT_GT(Refused, 0);
        EXPECT_FALSE(alone.isEmpty());
        EXPECT_EQ(alone, threaded);
    }
    ::unsetenv("VESKORAD_THREADS");
}

// As a user allowed one process: every thread start fails, as `ulimit -u` makes it.
TEST_F(Limits, ATurntableRunsWhereTheUserMayStartNoThread) {
    if (::geteuid() != 0 || Sanitized) GTEST_SKIP() << "needs root to change the user; the sanitizers start threads";
    // Opens the folder, which QTemporaryDir makes private to its owner, so that the other user can
    // create files in it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_EQ(Program({"--turntable", "8", "--render", Path("spin.gif")}).status, 0);
    // The user changes first, since root is not held to the process limit. The inner bash then
    // sets the limit and becomes the program through exec, which makes the program itself the one
    // allowed process. The single quotes leave $0 and $@ to the inner bash.
    const RunResult r = Program({"--turntable", "8", "--render", Path("alone.gif")},
                                "exec setpriv --reuid=65534 --regid=65534 --clear-groups -- "
                                "bash -c 'ulimit -u 1 && exec \"$0\" \"$@\"' \"$0\" \"$@\"");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(Path("alone.gif")), Bytes(Path("spin.gif")));
}

TEST_F(Limits, AKilledWriteLeavesNothingThatTheNextWriteKeeps) {
    struct Case {
        const char* name;
        QStringList args;
        const char* file;
        int signal;
    };
    // The sizes make the writes long enough to be caught halfway: the large PPM is about 805 MB,
    // and the turntables have 3600 frames.
    const Case cases[] = {
        {"kill -9 during a large PPM, then a second write", {"--size", "16384x16384"}, "t.ppm", SIGKILL},
        {"kill -9 during an animated turntable, then a second write", {"--size", "800x800", "--turntable", "3600"},
         "t.gif", SIGKILL},
        {"an interrupt removes its own temporary file", {"--size", "16384x16384"}, "t.ppm", SIGINT},
        {"a termination during a turntable, too", {"--size", "800x800", "--turntable", "3600"}, "t.webp", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Path(c.file);
        ASSERT_EQ(Program({"--render", target}).status, 0);
        const QByteArray previous = Bytes(target);
        QProcess process;
        process.setProcessEnvironment(ProgramEnvironment());
        process.start(QStringLiteral(VESKORAD_EXE), c.args + QStringList{"--render", target});
        ASSERT_TRUE(process.waitForStarted());
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (Hidden(dir.path()).isEmpty() && std::chrono::steady_clock::now() < until) QThread::msleep(20);
        ASSERT_EQ(Hidden(dir.path()).size(), 1) << "the write has begun";
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        process.waitForFinished();
        // Qt reports CrashExit for a process ended by a signal. For SIGINT and SIGTERM this means
        // the program removes its file and still dies by the signal, instead of exiting with a
        // code.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(Bytes(target), previous);
        // SIGKILL cannot be caught, so the temporary file stays behind and the next write to the
        // same target has to remove it. That write replaces the target, which is why the previous
        // bytes are compared before it.
        if (c.signal == SIGKILL) {
            EXPECT_EQ(Hidden(dir.path()).size(), 1) << "what a kill leaves";
            ASSERT_EQ(Program({"--render", target}).status, 0);
        }
        EXPECT_TRUE(Hidden(dir.path()).isEmpty()) << Hidden(dir.path()).join(' ').toStdString();
    }
}

// Runs the program on a pseudo-terminal; prints its exit status on a line, then all it wrote.
constexpr const char* TerminalRunner = R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out = b''
while True:
    try:
        data = os.read(fd, 65536)
    except OSError:
        break
    if not data:
        break
    out += data
_, status = os.waitpid(pid, 0)
sys.stdout.write('%d\n' % os.waitstatus_to_exitcode(status))
sys.stdout.flush()
sys.stdout.buffer.write(out)
)";

TEST_F(Limits, AProgressLineOnATerminalOnly) {
    // Plots of about three seconds, where the sanitizers take several times as long for the same.
    const int steps = Sanitized ? 8 : 18, turntableSteps = Sanitized ? 4 : 8;
    const QStringList plot = SlowPlot + QStringList{"--steps", QString::number(steps)};
    const QStringList turntable = SlowPlot + QStringList{"--steps", QString::number(turntableSteps), "--turntable", "6"};
    // Two families of steps + 1 curves: 18 steps give 38 curves, and 8 steps give 18.
    const std::string curves = std::to_string(2 * (steps + 1));
    struct Case {
        const char* name;
        QStringList args;
        std::string shown;  // what the terminal shows, as a pattern
    };
    // Each update starts with a carriage return and overwrites the line, padded with spaces; at
    // the end the line is blanked and the cursor returns. The whole output must match, so a stray
    // newline or message fails, and the empty pattern accepts no output at all.
    const Case cases[] = {
        {"a plot longer than a second counts its curves and erases the line", plot,
         "(\rveskorad: curve \\d+ of " + curves + " *)+\r +\r"},
        {"an animated turntable counts its frames", turntable, "(\rveskorad: frame \\d of 6 *)+\r +\r"},
        {"numbered turntable pictures count the pictures", turntable, "(\rveskorad: picture \\d of 6 *)+\r +\r"},
        {"--quiet shows nothing", plot + QStringList{"--quiet"}, ""},
        {"a plot shorter than a second shows nothing", {}, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The word "animated" in a case's name selects the GIF. The two turntable cases have the
        // same arguments and differ in this extension alone, so renaming a case can change what it
        // tests.
        const QString file = Path(QString("p%1.%2").arg(k++).arg(QString(c.name).contains("animated") ? "gif" : "png"));
        const RunResult r = Python(TerminalRunner, QStringList{VESKORAD_EXE} + c.args + QStringList{"--render", file});
        // Must stop the test on failure: with fewer than two characters, the substr(2) below would
        // throw.
        ASSERT_EQ(r.out.substr(0, 2), "0\n") << r.out << r.err;
        const std::string shown = r.out.substr(2);
        EXPECT_TRUE(std::regex_match(shown, std::regex(c.shown))) << shown;
    }
    // The same slow plot that shows progress on the terminal, so silence here comes from the pipe
    // and not from a short run.
    const RunResult piped = Program(plot + QStringList{"--render", Path("piped.png")});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "") << "standard error is no terminal";
    const RunResult help = Program({"--help"});
    EXPECT_NE(help.out.find("--quiet"), std::string::npos);
    EXPECT_NE(help.out.find("progress"), std::string::npos);
}

}  // namespace
