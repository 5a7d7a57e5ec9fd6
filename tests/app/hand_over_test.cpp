// A plot's thread hands its curves to the screen once a frame, or at the next curve's end when the
// windows want the state: a plot of many short curves does not wait for the GUI thread at every
// curve, a press of Start still runs at the next curve's end, and the picture on screen is never
// more than a frame and a curve behind.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "app/plot_run.hpp"
#include "app_fixture.hpp"
#include "view/canvas.hpp"

namespace {

using namespace std::chrono_literals;
using TClock = TFramePacer::TClock;

// 0.015 to 0.06 ms a sample, by the processor: a curve of 51 samples takes a millisecond or a few, so
// a frame holds a few curves and the first family of a default plot a dozen frames.
const QString BriskX = QStringLiteral("(1+s/10000000)^4096");

}  // namespace

// The pacer on a clock of its own: curves of every length, the frame's bound between two
// hand-overs, and a wish taken at the very next curve's end.
TEST(FramePacer, HandsOverOnceAFrameOrAtTheNextCurvesEndWhenWanted) {
    struct TCase {
        const char* name;
        TClock::duration curve;
    };
    const std::vector<TCase> cases = {
        {"curves of 50 us", 50us}, {"curves of 3 ms", 3ms}, {"curves of 15 ms", 15ms}, {"curves of 40 ms", 40ms}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> wanted{false};
        TClock::time_point now{};
        TFramePacer pacer(wanted, TFramePacer::Frame, now);
        std::vector<TClock::time_point> shown;
        int curves = 0;
        for (; now < TClock::time_point{} + 2s; ++curves) {
            now += c.curve;
            if (!pacer.Due(now)) continue;
            shown.push_back(now);
            now += 1ms;  // the repaint
            pacer.HandedOver(now);
        }
        ASSERT_FALSE(shown.empty());
        TClock::duration longest{}, shortest = 1h;
        for (std::size_t i = 1; i < shown.size(); ++i) {
            longest = std::max(longest, shown[i] - shown[i - 1]);
            shortest = std::min(shortest, shown[i] - shown[i - 1]);
        }
        // Never more than a frame, a repaint and a curve apart, so within 50 ms for curves of
        // up to 33 ms; never less than a frame.
        EXPECT_LE(longest, TFramePacer::Frame + 1ms + c.curve);
        if (c.curve <= 33ms) {
            EXPECT_LE(longest, 50ms);
        }
        EXPECT_GE(shortest, TFramePacer::Frame);
        // Short curves go to the screen many at a time.
        if (c.curve < 1ms) {
            EXPECT_LT(shown.size() * 100, static_cast<std::size_t>(curves));
        }
    }
    // A wish is taken at the next curve's end, before the frame is over, and only once.
    std::atomic<bool> wanted{false};
    TClock::time_point now{};
    TFramePacer pacer(wanted, TFramePacer::Frame, now);
    EXPECT_FALSE(pacer.Due(now + 1ms));
    wanted = true;
    EXPECT_TRUE(pacer.Due(now + 2ms));
    pacer.HandedOver(now + 2ms);
    EXPECT_FALSE(wanted.load());
    EXPECT_FALSE(pacer.Due(now + 3ms));
    EXPECT_TRUE(pacer.Due(now + 18ms));
}

// A plot of a thousand short curves goes to the screen a frame at a time, not curve by curve:
// every curve is still told of, in order, and the picture is the plot's.
TEST_F(AppTest, APlotOfManyShortCurvesHandsThemToTheScreenAFrameAtATime) {
    TPictureStyle dense = View().Style();
    dense.RSteps = dense.SSteps = 500;
    View().SetStyle(dense);
    int handOvers = 0, curves = 0, shownCurves = 0;
    QObject::connect(&View(), &TDraw3D::CurvesShown, [&](int n) {
        ++handOvers;
        shownCurves += n;
    });
    QObject::connect(&View(), &TDraw3D::CurveDrawn, [&](int samples) {
        ++curves;
        EXPECT_GT(samples, 0);
    });
    Panel->PlotFromFields();
    const int expected = static_cast<int>(View().PlotState().Record.Counts.size());
    EXPECT_EQ(expected, 1002);
    EXPECT_EQ(curves, expected);
    EXPECT_EQ(shownCurves, expected);
    // A few dozen frames at most on a loaded machine: a thousand hand-overs is what it was.
    EXPECT_LT(handOvers * 10, expected) << handOvers << " hand-overs";
    TPlotState fresh;
    SetImageSize(fresh.View.Canvas, 600, 400);
    fresh.Style = dense;
    RunPlot(fresh, TPanelTexts{});
    EXPECT_TRUE(SamePixels(View().Bitmap(), fresh.View.Canvas.Bitmap));
}

// With nothing waiting and a frame longer than the plot, a plot hands over only at its end; a
// press of Start during it is taken at the next curve's end, not at the plot's end.
TEST_F(AppTest, APressOfStartDuringAPlotRunsAtTheNextCurvesEnd) {
    // The first plot shows the view; the picture's size settles after it, and input would ask
    // for a hand-over.
    Panel->PlotFromFields();
    QTest::qWait(400);
    Panel->Edit(&TPanelTexts::EditRovX)->setText(BriskX);
    View().SetFrame(1h);
    int handOvers = 0;
    QObject::connect(&View(), &TDraw3D::CurvesShown, [&](int) { ++handOvers; });
    Panel->PlotFromFields();
    EXPECT_EQ(handOvers, 1) << "a plot that nothing waited for";

    // The press comes while the plot's thread computes; its hand-over shows the curves ended.
    int curves = 0, endedAtPress = -1, shownAtPressRun = -1, deepest = 0;
    handOvers = 0;
    QObject::connect(&View(), &TDraw3D::CurveDrawn, [&](int) {
        ++curves;
        deepest = std::max(deepest, Panel->PlotDepth());
    });
    QObject::connect(&View(), &TDraw3D::CurvesShown, [&](int n) {
        if (endedAtPress >= 0 && shownAtPressRun < 0) shownAtPressRun = curves + n;
    });
    // The press comes a few curves in, however fast this processor makes a curve.
    const int endedBefore = View().CurvesEnded();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &View(), [&] {
        if (View().CurvesEnded() - endedBefore < 3) return;
        poll.stop();
        endedAtPress = View().CurvesEnded() - endedBefore;
        Panel->StartButton()->click();
    });
    poll.start(1);
    Panel->PlotFromFields();
    ASSERT_GE(endedAtPress, 0);
    ASSERT_GE(shownAtPressRun, 0) << "the press never ran";
    // The curve under way at the press ends, and the press runs there. One more for a curve that
    // ended between the count and the press.
    EXPECT_GE(shownAtPressRun, endedAtPress);
    EXPECT_LE(shownAtPressRun, endedAtPress + 2);
    EXPECT_LT(shownAtPressRun, 101) << "the press waited for the plot's end";
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(Panel->PlotDepth(), 0);
    // The press's hand-over, the nested plot's end and the interrupted plot's end: nothing else
    // waited.
    EXPECT_LE(handOvers, 3);
    View().SetFrame(TFramePacer::Frame);
}

// While a plot of brisk curves runs, the picture on screen follows at least every 50 ms: the
// gaps between hand-overs, measured on the GUI thread, are a frame and a curve (the pacer's own
// test above holds the bound exactly); the median is checked, as a loaded machine may take the
// thread away for a moment.
TEST_F(AppTest, WhileAPlotRunsTheScreenFollowsAtLeastEvery50Milliseconds) {
    // Curves of a few milliseconds each, on the plot's thread alone: a grid this small takes no
    // helper threads, so the plot's length does not shrink with the machine's cores.
    Panel->Edit(&TPanelTexts::EditRovX)->setText(QStringLiteral("(1+s/10000000)^8192"));
    std::vector<TClock::time_point> shown;
    int curves = 0;
    QObject::connect(&View(), &TDraw3D::CurvesShown, [&](int n) {
        shown.push_back(TClock::now());
        curves += n;
    });
    const auto start = TClock::now();
    Panel->PlotFromFields();
    const auto took = TClock::now() - start;
    EXPECT_EQ(curves, static_cast<int>(View().PlotState().Record.Counts.size()));
    ASSERT_GE(shown.size(), 3u);
    std::vector<TClock::duration> gaps;
    for (std::size_t i = 1; i < shown.size(); ++i) gaps.push_back(shown[i] - shown[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const auto us = [](TClock::duration d) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    RecordProperty("plot_us", us(took));
    RecordProperty("hand_overs", static_cast<int>(shown.size()));
    RecordProperty("median_gap_us", us(gaps[gaps.size() / 2]));
    RecordProperty("longest_gap_us", us(gaps.back()));
    EXPECT_LE(gaps[gaps.size() / 2], 50ms);
    // Never a hand-over per curve.
    EXPECT_LT(shown.size() * 2, static_cast<std::size_t>(curves));
}
