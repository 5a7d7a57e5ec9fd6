// --animate NAME=FROM:TO:FRAMES: the values of the frames, and each frame, numbered or in one
// animated file, is the single render with --set and that value.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "plot/field_text.hpp"
#include "program_run.hpp"

namespace {

// The step is taken in extended precision and each value rounded once: the sums in doubles
// would give 1.7000000000000002 and 0.4.
TEST(AnimatedValue, FromTheFirstToTheLastFrameRoundedOnce) {
    const struct {
        double from, to;
        int frames;
        std::vector<std::string> values;
    } cases[] = {
        {-1, 2, 4, {"-1", "0", "1", "2"}},
        {0, 1, 4, {"0", "0.3333333333333333", "0.6666666666666666", "1"}},
        {1, 2, 11, {"1", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "2"}},
        {0.1, 0.7, 7, {"0.1", "0.2", "0.3", "0.39999999999999997", "0.5", "0.6", "0.7"}},
        {5, -5, 2, {"5", "-5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        std::vector<std::string> values;
        for (int k = 0; k < c.frames; ++k) values.push_back(ShortestFieldText(AnimatedValue({'t', c.from, c.to, c.frames}, k)));
        EXPECT_EQ(values, c.values);
    }
}

TEST(AnimateOption, ReadsItsNameRangeAndFramesOrSaysWhatItNeeds) {
    const std::string needs = "option '--animate' needs NAME=FROM:TO:FRAMES with NAME one of k, t and n, FROM and TO "
                              "numbers and FRAMES from 2 to 3600, not '";
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    } cases[] = {
        {{"--animate", "t=-1:2*pi:10", "--render", "a.gif"}, ""},
        {{"--animate=N=0:1:2", "--render", "a.png"}, ""},
        {{"--animate", "t=0:1:1", "--render", "a.gif"}, needs + "t=0:1:1'"},
        {{"--animate", "t=0:1:3601", "--render", "a.gif"}, needs + "t=0:1:3601'"},
        {{"--animate", "t=0:1", "--render", "a.gif"}, needs + "t=0:1'"},
        {{"--animate", "r=0:1:5", "--render", "a.gif"}, needs + "r=0:1:5'"},
        {{"--animate", "t=0,5:1:5", "--render", "a.gif"}, needs + "t=0,5:1:5'"},
        {{"--animate", "t=0:1:5"}, "option '--animate' needs --render FILE"},
        {{"--animate", "t=0:1:5", "--turntable", "4", "--render", "a.gif"},
         "option '--animate' steps a parameter and --turntable the angle: one of them at a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        TCommandLine cl;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.args, cl, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    TCommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--animate", "N=0.5:-pi:7", "--render", "a.webp"}, cl, error)) << error;
    EXPECT_EQ(cl.Animate.Letter, 'n');
    EXPECT_EQ(cl.Animate.From, 0.5);
    EXPECT_EQ(cl.Animate.To, -3.141592653589793);
    EXPECT_EQ(cl.Animate.Frames, 7);
}

// Each frame is exactly the single render with --set and its value, in numbered pictures and in
// an animated GIF, whose wireframe keeps its colours; another parameter set keeps its value.
TEST(AnimateOption, EveryFrameIsItsSingleRender) {
    QTemporaryDir dir;
    const QStringList common = {"--z", "t*sin(s)+k", "--x", "sin(r)*(t+2*cos(s))", "--set", "k=0.5", "--size", "240x160"};
    const int frames = 4;
    const QString range = "t=1:4.5:4";
    ASSERT_EQ(Veskorad(QStringList(common) << "--animate" << range << "--render" << dir.filePath("n.png")).status, 0);
    const RunResult gif = Veskorad(QStringList(common) << "--animate" << range << "--render" << dir.filePath("a.gif"));
    ASSERT_EQ(gif.status, 0) << gif.err;
    EXPECT_EQ(gif.err, "") << "no note for the animated t";
    const RunResult read = RunTool("/usr/bin/python3", {"-c", FrameReader, dir.filePath("a.gif"), dir.filePath("g")});
    ASSERT_EQ(read.status, 0) << read.err;
    ASSERT_EQ(std::stoi(read.out), frames);
    std::vector<QImage> singles;
    for (int k = 0; k < frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const QString value = QString::fromStdString(ShortestFieldText(AnimatedValue({'t', 1, 4.5, frames}, k)));
        const QString single = dir.filePath(QString("single-%1.png").arg(k));
        ASSERT_EQ(Veskorad(QStringList(common) << "--set" << "t=" + value << "--render" << single).status, 0);
        const QString number = QString("-%1.png").arg(k, 3, 10, QChar('0'));
        singles.push_back(Pixels(single));
        EXPECT_EQ(Pixels(dir.filePath("n" + number)), singles.back());
        EXPECT_EQ(Pixels(dir.filePath("g" + number)), singles.back());
    }
    EXPECT_NE(singles.front(), singles.back()) << "the frames differ";
}

// A message names the frames by the parameter's value; the frames before it are drawn.
TEST(AnimateOption, AMessageNamesTheFramesByTheValue) {
    QTemporaryDir dir;
    const RunResult r = Veskorad({"--z", "ln(t)", "--animate", "t=-1:1:3", "--size", "120x80", "--render", dir.filePath("l.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("frames 0 to 1 (t -1 to 0): ", 0), 0u) << r.err;
}

}  // namespace
