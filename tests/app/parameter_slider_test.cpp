// The sliders of k, t and n under the panel's fields: a row for each parameter a formula reads, a
// position that plots the value LOW + i STEP as --set would, the newest value winning over a slow
// plot of an older one, and Play.

#include <QAction>
#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/field_memory.hpp"
#include "app/scene_actions.hpp"
#include "app/object_list.hpp"
#include "app_fixture.hpp"
#include "output/scene.hpp"
#include "plot/field_text.hpp"

namespace {

using namespace std::chrono_literals;

constexpr char Letters[] = {'k', 't', 'n'};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class ParameterSliders : public AppTest {
protected:
    void SetFormulas(const char* x, const char* y, const char* z) {
        Panel->Edit(&TPanelTexts::EditRovX)->setText(QString::fromLatin1(x));
        Panel->Edit(&TPanelTexts::EditRovY)->setText(QString::fromLatin1(y));
        Panel->Edit(&TPanelTexts::EditRovZ)->setText(QString::fromLatin1(z));
    }
    // Waits until the picture on screen is a whole plot of k = value and nothing runs.
    bool WaitForPictureOfK(double value, int milliseconds = 30000) {
        return QTest::qWaitFor(
            [&] {
                const TPlotRecord& shown = View().PlotState().Record;
                return Panel->PlotDepth() == 0 && !View().ValuePending() && shown.Complete && SameBits(shown.Style.Parameters.K.Value, value);
            },
            milliseconds);
    }
    // What RunPlot draws for the fields with k = value, on a state of its own.
    TBitmap FreshPlotOfK(double value) const {
        TPlotState fresh;
        SetImageSize(fresh.View.Canvas, Bitmap().Width, Bitmap().Height);
        fresh.Style = View().Style();
        fresh.Style.Parameters.K.Value = value;
        RunPlot(fresh, Panel->Texts());
        return fresh.View.Canvas.Bitmap;
    }
};

// A row shows exactly for the parameters that the formulas read, and the panel grows by its rows,
// under the fields; edits take rows away again.
TEST_F(ParameterSliders, ARowShowsForEachParameterThatAFormulaReads) {
    const struct {
        const char* name;
        const char *x, *y, *z;
        std::string shown;
    } cases[] = {
        {"none: sin is no n", "r*cos(s)", "r*sin(s)", "sin(r)", ""},
        {"k", "k*r*cos(s)", "r*sin(s)", "sin(r)", "k"},
        {"k and t", "k*r*cos(s)", "r*sin(s)", "t+sin(r)", "kt"},
        {"x edited to stop reading k", "r*cos(s)", "r*sin(s)", "t+sin(r)", "t"},
        {"a formula that does not compile reads nothing", "r*cos(s)", "r*sin(s)", "t(3)", ""},
        {"all three, in any case", "K*r", "N*s", "t", "ktn"},
    };
    const int fieldsBottom = Panel->Edit(&TPanelTexts::EditRovZ)->geometry().bottom();
    const int withoutRows = Panel->height();  // the initial formulas read no parameter
    const int objectsBottom = Panel->Objects()->geometry().bottom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFormulas(c.x, c.y, c.z);
        int rowsShown = 0;
        for (const char letter : Letters) {
            SCOPED_TRACE(letter);
            QWidget* row = Panel->ParameterRow(letter);
            const bool wanted = c.shown.find(letter) != std::string::npos;
            EXPECT_EQ(row->isVisibleTo(Panel), wanted);
            if (!wanted) continue;
            ++rowsShown;
            const QRect place(row->mapTo(Panel, QPoint(0, 0)), row->size());
            EXPECT_GT(place.top(), fieldsBottom) << "the row lies under the fields";
            EXPECT_GT(place.top(), objectsBottom) << "and under the Objects list";
            EXPECT_LE(place.bottom(), Panel->height()) << "the panel grew to hold it";
            EXPECT_TRUE(Panel->ParameterSlider(letter)->toolTip().contains("arrow keys"));
            EXPECT_FALSE(Panel->PlayButton(letter)->toolTip().isEmpty());
            EXPECT_TRUE(Panel->ParameterSlider(letter)->focusPolicy() & Qt::TabFocus);
        }
        EXPECT_EQ(Panel->height() > withoutRows, rowsShown > 0) << Panel->height();
    }
}

// Position i of the slider (dragged there or reached by an arrow key) plots the value LOW + i STEP
// in extended precision, rounded once: the pixels of RunPlot with that value, the remembered style
// and the copied command, whose --set reads back to the same double.
TEST_F(ParameterSliders, APositionPlotsTheSteppedValueAsSetWould) {
    SetFormulas("r*cos(s)", "r*sin(s)", "k*sin(s)");
    Panel->PlotFromFields();
    QSlider* slider = Panel->ParameterSlider('k');
    const TParameter range = View().Style().Parameters.K;
    EXPECT_EQ(slider->maximum(), 100) << "-5 to 5 in steps of 0.1";
    EXPECT_EQ(slider->value(), 50) << "at the value 0";
    const struct {
        const char* name;
        std::function<void()> move;
        int position;
        const char* text = nullptr;  // the value's text, where the rule shows in it
    } cases[] = {
        {"dragged to 73", [&] { slider->setValue(73); }, 73},
        {"the arrow key", [&] {
             slider->setFocus();
             QTest::keyClick(slider, Qt::Key_Right);
         }, 74},
        {"the low end", [&] { slider->setValue(0); }, 0},
        // The positions divide the range evenly, as an animation's frames do: LOW + i STEP in
        // extended precision would give 5.000000000000001 and 2.7755575615628914e-16 here.
        {"the high end", [&] { slider->setValue(100); }, 100, "5"},
        {"the middle", [&] { slider->setValue(50); }, 50, "0"},
        {"a position between", [&] { slider->setValue(37); }, 37, "-1.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        const double value = PositionValue(range, c.position);
        ASSERT_TRUE(WaitForPictureOfK(value));
        EXPECT_EQ(slider->value(), c.position);
        EXPECT_TRUE(SameBits(View().Style().Parameters.K.Value, value));
        EXPECT_TRUE(SamePixels(Bitmap(), FreshPlotOfK(value)));
        const std::string text = ShortestFieldText(value);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(Panel->ParameterValueText('k')->text().toStdString(), text);
        double read = 0;
        ASSERT_TRUE(ReadParameterValue(text, read));
        EXPECT_TRUE(SameBits(read, value)) << text;
        // The default value 0 needs no --set.
        EXPECT_EQ(View().CommandLine().find("--set k=" + text) != std::string::npos, value != 0) << View().CommandLine();
        ASSERT_TRUE(FlushRememberedSettings());
        EXPECT_TRUE(SameBits(RememberedStyle().Parameters.K.Value, value));
    }
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

// While the slider is held its plots are quiet, as a drag's are: the message a value met shows
// once, when the slider is let go, and the values before it showed none.
TEST_F(ParameterSliders, AHeldSliderShowsItsMessageOnceWhenLetGo) {
    SetFormulas("r*cos(s)", "r*sin(s)", "sqrt(k)*sin(s)");
    Panel->PlotFromFields();
    ASSERT_TRUE(Boxes.PlotErrors.empty());
    QSlider* slider = Panel->ParameterSlider('k');
    const TParameter range = View().Style().Parameters.K;
    const auto settledAt = [&](int position) {
        const double value = PositionValue(range, position);
        return QTest::qWaitFor([&] {
            return Panel->PlotDepth() == 0 && !View().ValuePending() &&
                   SameBits(View().PlotState().Record.Style.Parameters.K.Value, value);
        });
    };
    slider->setSliderDown(true);
    for (const int position : {40, 30, 20}) {
        slider->setValue(position);
        ASSERT_TRUE(settledAt(position));
    }
    EXPECT_TRUE(Boxes.PlotErrors.empty()) << "a box while the slider is held";
    slider->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.PlotErrors.empty(); }));
    QTest::qWait(100);
    EXPECT_EQ(Boxes.PlotErrors.size(), 1u);
    // Let go over a value that draws, nothing is shown.
    slider->setSliderDown(true);
    slider->setValue(70);
    ASSERT_TRUE(settledAt(70));
    slider->setSliderDown(false);
    QTest::qWait(100);
    EXPECT_EQ(Boxes.PlotErrors.size(), 1u);
}

// Moves far faster than a slow plot: each new value stops the plot of the older one, the values
// between merge, and the picture at the end is the last value's. No queue of stale plots: far
// fewer plots start than moves come.
TEST_F(ParameterSliders, ManyMovesDuringASlowPlotEndWithThePictureOfTheLast) {
    StartWatchdog(120000);
    // Curves of several milliseconds each, on the plot's thread alone (a grid this small takes no
    // helper threads): a plot takes a good part of a second.
    SetFormulas("(1+s/10000000)^32768*k", "r*sin(s)", "sin(r)");
    QSlider* slider = Panel->ParameterSlider('k');
    const TParameter range = View().Style().Parameters.K;
    constexpr int Moves = 90;
    int moved = 0;
    // Each move a timer of its own, set before the move: the move's plot runs the events of the next.
    std::function<void()> move = [&] {
        if (++moved < Moves) QTimer::singleShot(2, Qt::PreciseTimer, move);
        slider->setValue(moved);
    };
    const unsigned plotsBefore = View().PlotState().Generation;
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(0, move);
    const double last = PositionValue(range, Moves);
    ASSERT_TRUE(WaitForPictureOfK(last, 60000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(moved, Moves);
    const unsigned plots = View().PlotState().Generation - plotsBefore;
    RecordProperty("plots", static_cast<int>(plots));
    RecordProperty("took_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(plots * 3, static_cast<unsigned>(Moves)) << plots << " plots for " << Moves << " moves";
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(SamePixels(Bitmap(), FreshPlotOfK(last)));
    EXPECT_TRUE(SameBits(View().Style().Parameters.K.Value, last));
    // The plots of the older values were stopped, not run to their ends one after another.
    const auto plotStart = std::chrono::steady_clock::now();
    Panel->PlotFromFields();
    const auto wholePlot = std::chrono::steady_clock::now() - plotStart;
    RecordProperty("whole_plot_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wholePlot).count()));
    EXPECT_LT(took, wholePlot * (plots - 1)) << "the stale plots ran to their ends";

    // A move away and straight back during the plot of a value stops it, and that value is then
    // drawn whole again.
    const int back = 40;
    bool movedBack = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (Panel->PlotDepth() == 0 || View().CurvesEnded() == 0) return;
        poll.stop();
        slider->setValue(back + 1);
        slider->setValue(back);
        movedBack = true;
    });
    slider->setValue(back);
    poll.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return movedBack; }, 30000));
    ASSERT_TRUE(WaitForPictureOfK(PositionValue(range, back)));
    EXPECT_TRUE(SamePixels(Bitmap(), FreshPlotOfK(PositionValue(range, back))));
}

// Play steps the value a position at a time, each value a stepped one and at most 25 a second,
// round from the end to the start; a second press stops it, and so does Escape. The copied command
// and a saved scene carry the value shown.
TEST_F(ParameterSliders, PlayStepsTheValueAndStopsOnEscapeOrASecondPress) {
    SetFormulas("r*cos(s)", "r*sin(s)", "k*sin(s)");
    Panel->PlotFromFields();
    QSlider* slider = Panel->ParameterSlider('k');
    QToolButton* play = Panel->PlayButton('k');
    const TParameter range = View().Style().Parameters.K;
    slider->setValue(98);
    ASSERT_TRUE(WaitForPictureOfK(PositionValue(range, 98)));
    std::vector<int> positions;
    QObject::connect(&View(), &TDraw3D::StyleShown, [&] {
        positions.push_back(slider->value());
        EXPECT_TRUE(SameBits(View().Style().Parameters.K.Value, PositionValue(range, slider->value())));
    });
    const auto stops = [&](const char* how, const std::function<void()>& stop) {
        SCOPED_TRACE(how);
        positions.clear();
        const int from = slider->value();
        const auto start = std::chrono::steady_clock::now();
        play->click();
        EXPECT_TRUE(Panel->Playing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return positions.size() >= 5; }, 20000));
        stop();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(Panel->Playing());
        EXPECT_FALSE(play->isChecked());
        int expected = from;
        for (const int p : positions) {
            expected = expected == 100 ? 0 : expected + 1;
            EXPECT_EQ(p, expected) << "one position a step, round from the end";
        }
        const double perSecond = 1000.0 * static_cast<double>(positions.size()) /
                                 static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        EXPECT_LE(perSecond, TControl_Panel::PlaySteps + 3.0);
        const std::size_t stepped = positions.size();
        QTest::qWait(300);
        EXPECT_EQ(positions.size(), stepped) << "no step after the stop";
        ASSERT_TRUE(WaitForPictureOfK(View().Style().Parameters.K.Value));
        const std::string shown = Panel->ParameterValueText('k')->text().toStdString();
        EXPECT_EQ(shown, ShortestFieldText(View().Style().Parameters.K.Value));
        EXPECT_NE(View().CommandLine().find("--set k=" + shown), std::string::npos) << View().CommandLine();
        QTemporaryDir dir;
        std::string reason;
        ASSERT_TRUE(SaveSceneTo(*Panel, dir.filePath("played.vsk"), reason)) << reason;
        TScene scene;
        ASSERT_TRUE(ReadSceneFile(dir.filePath("played.vsk").toStdString(), scene, reason)) << reason;
        EXPECT_EQ(ShortestFieldText(scene.Style.Parameters.K.Value), shown);
    };
    stops("a second press", [&] { play->click(); });
    EXPECT_LT(slider->value(), 98) << "Play went round";
    stops("Escape in the panel", [&] {
        Panel->activateWindow();
        QApplication::setActiveWindow(Panel);
        QTest::keyClick(Panel->windowHandle(), Qt::Key_Escape);
    });
    stops("Escape in the view", [&] {
        View().activateWindow();
        QApplication::setActiveWindow(&View());
        QTest::keyClick(View().windowHandle(), Qt::Key_Escape);
    });
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

}  // namespace
