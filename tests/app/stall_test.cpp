// Whatever the order of Start, Stop, faults, drags and Exit, every plot and every press of Start
// ends within moments: no press waits for a curve's end that never comes.

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <chrono>

#include "app_fixture.hpp"
#include "image_probe.hpp"
#include "view/canvas.hpp"

namespace {

// About 2 ms a sample on an idle machine: a curve of the default 51 samples takes 100 ms and
// more, time enough to act twice within one curve.
const QString SlowX = QStringLiteral("(1+s/10000000)^2097152");
// The same, with a power that overflows in the second curve (r = 0.1258) from s = 5.33 on: a
// fault in the middle of a curve, two thirds of the way along it.
const QString FaultingX = SlowX + QStringLiteral("+0*(2*10^154*s*r)^2");

enum class TAct {
    Start,      // a click on Start
    Stop,       // the view's Stop plotting (Escape)
    Exit,       // a click on Exit
    FastX,      // the x formula back to the default one, which plots in moments
    DragBegin,  // the left button pressed on the picture and moved: a turn begins
    DragMove,
    DragEnd,
    Wait,  // nothing: a time for the row's Exit variant to press Exit in
};

struct TStep {
    int afterMilliseconds;  // after the step before; the first one after the first curve is drawn
    TAct act;
};

struct TSequence {
    const char* name;
    QString x;
    std::vector<TStep> steps;
    int exitStep;  // the step that Exit replaces in the row's Exit variant, ending the row there
    // What the row leaves when it has run: empty, or what is wrong.
    std::function<std::string()> check;
};

// How long a row may take, whatever the machine's load: its plots take a few seconds on an idle
// machine, and a press that waits for a curve's end that never comes waits for ever.
constexpr int BoundMilliseconds = 60000;

// Ends the process with status 4 unless it has ended in time, from a thread of its own: also
// where the GUI thread is stuck inside a call and no timer of its loop can fire.
void StartThreadWatchdog(int milliseconds) {
    std::thread([milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        std::fputs("watchdog: the row did not end in time\n", stderr);
        std::fflush(stderr);
        std::_Exit(4);
    }).detach();
}

}  // namespace

class StallTest : public AppTest {
protected:
    void Do(TAct act) {
        QWidget* picture = View().Picture();
        switch (act) {
            case TAct::Start:
                Panel->StartButton()->click();
                break;
            case TAct::Stop:
                ++stops_;
                curvesAtStop_ = curves_;
                View().Action("stop")->trigger();
                break;
            case TAct::Exit:
                Panel->ExitButton()->click();
                break;
            case TAct::FastX:
                Panel->Edit(&TPanelTexts::EditRovX)->setText(QString::fromStdString(TPanelTexts{}.EditRovX));
                break;
            case TAct::DragBegin:
                QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
                QTest::mouseMove(picture, QPoint(104, 100));
                break;
            case TAct::DragMove:
                dragAt_ += 4;
                QTest::mouseMove(picture, QPoint(dragAt_, 100));
                break;
            case TAct::DragEnd:
                QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, QPoint(dragAt_, 100));
                break;
            case TAct::Wait:
                break;
        }
    }

    // Runs the row in this process: the first Start, then each step at its time, nested wherever
    // the GUI thread then is. Returns once the first Start has returned, every step has run and
    // no plot is under way or waiting; `exitStep` >= 0 presses Exit there instead and ends.
    void Run(const TSequence& row, int exitStep) {
        Panel->Edit(&TPanelTexts::EditRovX)->setText(row.x);
        const std::size_t last = exitStep >= 0 ? static_cast<std::size_t>(exitStep) : row.steps.size() - 1;
        std::size_t next = 0;
        std::function<void()> step = [&] {
            const std::size_t index = next++;
            // The next step's time runs from here, also while this one waits in a nested loop.
            if (index < last) QTimer::singleShot(row.steps[index + 1].afterMilliseconds, &View(), step);
            Do(static_cast<int>(index) == exitStep ? TAct::Exit : row.steps[index].act);
        };
        QObject::connect(&View(), &TDraw3D::CurveDrawn, &View(), [&](int) {
            if (++curves_ == 1) QTimer::singleShot(row.steps[0].afterMilliseconds, &View(), step);
        });
        Panel->PlotFromFields();
        // The drag's merged input may start a plot after a step: it too must end.
        QTimer tick;
        tick.start(10);
        for (int quiet = 0; quiet < 20;) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            quiet = next > last && Panel->PlotDepth() == 0 ? quiet + 1 : 0;
        }
    }

    int curves_ = 0, curvesAtStop_ = 0, stops_ = 0, dragAt_ = 104;
};

TEST_F(StallTest, EverySequenceOfStartStopFaultDragAndExitEndsInTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto droppedPress = [this]() -> std::string {
        if (!Boxes.FpErrors.empty() || !Boxes.PlotErrors.empty()) return "a box showed";
        // A curve that was ending as Stop came may still show; the press must not plot.
        if (curves_ - curvesAtStop_ > 1) return std::to_string(curves_ - curvesAtStop_) + " curves after Stop";
        return "";
    };
    const std::vector<TSequence> rows = {
        {"Start, then Stop within the same curve", SlowX, {{50, TAct::Start}, {100, TAct::Stop}}, 1,
         droppedPress},
        {"Start twice, then Stop within the same curve", SlowX,
         {{50, TAct::Start}, {50, TAct::Start}, {50, TAct::Stop}}, 2, droppedPress},
        // The fault ends the plot as it would reach the event loop; the press waiting then runs
        // on its own, with the fields read at the press.
        {"a fault in the middle of a curve with a press waiting", FaultingX,
         {{0, TAct::FastX}, {50, TAct::Start}, {50, TAct::Wait}}, 2,
         [this]() -> std::string {
             if (Boxes.FpErrors.size() != 1) return std::to_string(Boxes.FpErrors.size()) + " fault boxes";
             TPlotState fresh;
             SetImageSize(fresh.View.Canvas, 600, 400);
             RunPlot(fresh, TPanelTexts{});
             if (!SamePixels(View().Bitmap(), fresh.View.Canvas.Bitmap)) return "the press did not plot after the fault";
             return "";
         }},
        // Stop ends the plot the drag interrupted; the next move redraws by a quiet plot, which
        // hands nothing over at a curve's end: a press then, and a Stop of the press's plot.
        {"a drag during a plot, and Start during the drag's redraw", SlowX,
         {{0, TAct::DragBegin},
          {100, TAct::Stop},
          {100, TAct::DragMove},
          {300, TAct::Start},
          {300, TAct::Stop},
          {50, TAct::DragEnd}},
         4,
         [this]() -> std::string {
             if (!Boxes.FpErrors.empty() || !Boxes.PlotErrors.empty()) return "a box showed";
             return "";
         }},
    };
    for (const TSequence& row : rows)
        for (const bool exits : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (exits ? ", with Exit" : ""));
            EXPECT_EXIT(
                {
                    StartThreadWatchdog(BoundMilliseconds);
                    Run(row, exits ? row.exitStep : -1);
                    if (exits) {
                        std::fputs("the row ended without Exit\n", stderr);
                        std::_Exit(7);
                    }
                    const std::string wrong = row.check();
                    if (!wrong.empty()) {
                        std::fprintf(stderr, "%s\n", wrong.c_str());
                        std::_Exit(5);
                    }
                    std::fflush(nullptr);
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(0), "");
        }
}

// Saving into a pipe that no program reads (a name the user picked and agreed to replace) waits
// for a reader off the GUI thread: the windows go on answering, a progress with a Cancel shows
// after half a second, and Cancel ends the save, leaving the pipe as it was and no file behind.
TEST_F(StallTest, SavingIntoAPipeWithoutAReaderNeverStopsTheWindows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TSaveCase {
        const char* name;
        const char* file;
        std::function<QAction*()> action;
        std::function<QWidget*()> owner;  // the window the progress belongs to
    };
    const auto sceneSave = [this]() -> QAction* {
        for (QAction* action : View().SharedActions())
            if (action->text().startsWith(QStringLiteral("Save"))) return action;
        return nullptr;
    };
    const std::vector<TSaveCase> cases = {
        {"the picture", "pipe.png", [this] { return View().Action("save"); }, [this]() -> QWidget* { return &View(); }},
        {"the scene", "pipe.vsk", sceneSave, [this]() -> QWidget* { return Panel; }},
    };
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                StartThreadWatchdog(BoundMilliseconds);
                const auto fail = [](const std::string& what) {
                    std::fprintf(stderr, "%s\n", what.c_str());
                    std::fflush(stderr);
                    std::_Exit(5);
                };
                Panel->PlotFromFields();
                QTemporaryDir dir;
                const QString pipe = dir.filePath(QString::fromLatin1(c.file));
                if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0) fail("no pipe");
                int ticks = 0;
                QTimer ticker;
                QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
                ticker.start(20);
                // The user picks the pipe's name and agrees to replace it.
                QTimer::singleShot(100, [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!dialog) fail("no file dialog");
                    dialog->setDirectory(dir.path());
                    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(c.file);
                    QTimer::singleShot(100, [&] {
                        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
                    });
                    static_cast<QDialog*>(dialog)->accept();
                });
                c.action()->trigger();
                const int ticksBefore = ticks;
                QTest::qWait(1000);
                if (ticks - ticksBefore < 20)
                    fail("the timer fired " + std::to_string(ticks - ticksBefore) + " times in a second");
                auto* progress = c.owner()->findChild<QProgressDialog*>();
                if (!progress || !progress->isVisible()) fail("no progress shows");
                if (progress->isModal()) fail("the progress holds up the windows");
                QPushButton* cancel = progress->findChild<QPushButton*>();
                if (!cancel) fail("no Cancel");
                cancel->click();
                for (int i = 0; i < 100 && c.owner()->findChild<QProgressDialog*>(); ++i) QTest::qWait(20);
                if (c.owner()->findChild<QProgressDialog*>()) fail("the save did not end at Cancel");
                if (QApplication::activeModalWidget()) fail("a box showed after Cancel");
                struct stat info {};
                if (::stat(QFile::encodeName(pipe).constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
                    fail("the pipe is gone");
                const QStringList left =
                    QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                if (left != QStringList{QString::fromLatin1(c.file)})
                    fail("left in the folder: " + left.join(' ').toStdString());
                std::fflush(nullptr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
