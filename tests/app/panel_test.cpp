#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>
#include <QAction>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <vector>
#include <QRect>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include "app/application.hpp"
#include <QListWidget>
#include <QToolButton>

#include "app/object_list.hpp"
#include "app_fixture.hpp"
#include "image_probe.hpp"
#include "formula/fpenv.hpp"
#include "plot/driver.hpp"

namespace {

struct ControlRow {
    const char* name;
    QRect geometry;
    const char* text;
};

// The panel's label that shows this text.
QLabel* LabelIn(TControl_Panel* panel, const char* text) {
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == QString::fromLatin1(text)) return label;
    return nullptr;
}

TEST_F(AppTest, StartUpShowsBothWindowsWithTheFormsLayout) {
    const auto Label = [this](const char* text) { return LabelIn(Panel, text); };
    EXPECT_TRUE(Panel->isVisible());
    EXPECT_EQ(Panel->windowTitle(), "Control panel");
    EXPECT_EQ(Panel->pos(), QPoint(6, 8));

    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(View().windowTitle(), "Veskorad");
    EXPECT_EQ(View().pos(), QPoint(300, 10));
    EXPECT_EQ(View().size(), QSize(600, 400));
    EXPECT_EQ(View().Picture()->geometry(), QRect(0, 0, 600, 400));
    EXPECT_EQ(View().PictureSize(), QSize(600, 400));
    const QImage image = ImageOf(Bitmap());
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_EQ(image.format(), QImage::Format_BGR888);
    EXPECT_EQ(image.constBits(), Bitmap().Bytes.data()) << "the window shows the engines' bytes, not a copy";
    EXPECT_EQ(NonWhitePixels(Bitmap()), 0);

    const std::vector<std::pair<QWidget*, ControlRow>> controls = {
        {Panel->StartButton(), {"Start_Button", {117, 7, 40, 20}, "Start"}},
        {Panel->ExitButton(), {"Exit_Button", {169, 7, 40, 20}, "Exit"}},
        {Label("Perspective"), {"a label", {7, 15, 76, 20}, "Perspective"}},
        {Label("Horizont. angle"), {"a label", {7, 41, 93, 20}, "Horizont. angle"}},
        {Panel->Edit(&TPanelTexts::EditAlfa), {"EditAlfa", {117, 41, 40, 21}, "30"}},
        {Label("Vertical angle"), {"a label", {7, 67, 86, 20}, "Vertical angle"}},
        {Panel->Edit(&TPanelTexts::EditBeta), {"EditBeta", {117, 67, 40, 21}, "35"}},
        {Label("Center Dist."), {"a label", {7, 93, 72, 20}, "Center Dist."}},
        {Panel->Edit(&TPanelTexts::EditD), {"EditD", {117, 93, 40, 21}, "15"}},
        {Label("Scale"), {"a label", {221, 26, 39, 20}, "Scale"}},
        {Label("x ="), {"a label", {163, 46, 20, 20}, "x ="}},
        {Panel->Edit(&TPanelTexts::EditX1), {"EditX1", {182, 46, 40, 21}, "-8"}},
        {Panel->Edit(&TPanelTexts::EditX2), {"EditX2", {228, 46, 39, 21}, "8"}},
        {Label("y ="), {"a label", {163, 72, 21, 20}, "y ="}},
        {Panel->Edit(&TPanelTexts::EditY1), {"EditY1", {182, 72, 40, 21}, "-7"}},
        {Panel->Edit(&TPanelTexts::EditY2), {"EditY2", {228, 72, 39, 21}, "3.7"}},
        {Label("Parameter limits"), {"a label", {169, 98, 100, 20}, "Parameter limits"}},
        {Label("r="), {"a label", {163, 124, 15, 20}, "r="}},
        {Panel->Edit(&TPanelTexts::EditR1), {"EditR1", {182, 124, 40, 21}, "0"}},
        {Panel->Edit(&TPanelTexts::EditR2), {"EditR2", {228, 124, 39, 21}, "6.29"}},
        {Label("s="), {"a label", {163, 150, 18, 20}, "s="}},
        {Panel->Edit(&TPanelTexts::EditS1), {"EditS1", {182, 150, 40, 21}, "3.15"}},
        {Panel->Edit(&TPanelTexts::EditS2), {"EditS2", {228, 150, 39, 21}, "6.29"}},
        {Label("x(r,s)="), {"a label", {7, 122, 39, 20}, "x(r,s)="}},
        {Panel->Edit(&TPanelTexts::EditRovX), {"EditRovX", {52, 122, 105, 21}, "sin(r)*(4+2*cos(s))"}},
        {Label("y(r,s)="), {"a label", {7, 148, 40, 20}, "y(r,s)="}},
        {Panel->Edit(&TPanelTexts::EditRovY), {"EditRovY", {52, 148, 105, 21}, "cos(r)*(4+2*cos(s))"}},
        {Label("z(r,s)="), {"a label", {7, 174, 39, 20}, "z(r,s)="}},
        {Panel->Edit(&TPanelTexts::EditRovZ), {"EditRovZ", {52, 174, 105, 21}, "2*sin(s)"}},
    };
    for (const auto& [widget, row] : controls) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), Panel);
        EXPECT_EQ(widget->geometry(), row.geometry);
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(widget->isEnabled(), widget != Panel->Edit(&TPanelTexts::EditY2));
    }
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditX1)->font().pixelSize(), 10);
    EXPECT_EQ(Label("Parameter limits")->font().pixelSize(), 15);
}

TEST_F(AppTest, FocusMovesInTheFormsOrderAndSkipsTheComputedField) {
    const auto edit = [this](TTextField field) -> QWidget* { return Panel->Edit(field); };
    const std::vector<QWidget*> expected = {
        Panel->StartButton(),           edit(&TPanelTexts::EditX1),   edit(&TPanelTexts::EditX2),
        edit(&TPanelTexts::EditY1),     Panel->ExitButton(),          edit(&TPanelTexts::EditR1),
        edit(&TPanelTexts::EditR2),     edit(&TPanelTexts::EditS1),   edit(&TPanelTexts::EditS2),
        edit(&TPanelTexts::EditRovX),   edit(&TPanelTexts::EditRovY), edit(&TPanelTexts::EditRovZ),
        edit(&TPanelTexts::EditAlfa),   edit(&TPanelTexts::EditBeta), edit(&TPanelTexts::EditD),
        // Then the Objects list, and of its buttons the one that the fields' surface row allows.
        Panel->Objects()->List(),       Panel->Objects()->AddButton()};
    std::vector<QWidget*> order;
    QWidget* w = Panel->StartButton();
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Panel)) order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != Panel->StartButton() && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
}

struct Y2Case {
    const char* name;
    const char *x1, *x2, *y1;
    QSize client;
    const char* y2;
};

TEST_F(AppTest, UpperEdgeFollowsTheViewsProportions) {
    const Y2Case cases[] = {
        {"defaults", "-8", "8", "-7", {600, 400}, "3.67"},
        {"window from the origin", "0", "6", "0", {600, 400}, "4.00"},
        {"reversed edges are no error", "8", "-8", "-7", {600, 400}, "-17.67"},
        {"resized square view", "-8", "8", "-7", {300, 300}, "9.00"},
        {"decimal comma ends the number", "-8", "1,5", "-7", {600, 400}, "-1.00"},
    };
    for (const Y2Case& c : cases) {
        SCOPED_TRACE(c.name);
        View().resize(c.client);
        Panel->Edit(&TPanelTexts::EditX1)->setText(c.x1);
        Panel->Edit(&TPanelTexts::EditX2)->setText(c.x2);
        Panel->Edit(&TPanelTexts::EditY1)->setText(c.y1);
        Panel->SetY2();
        EXPECT_EQ(Panel->Edit(&TPanelTexts::EditY2)->text().toStdString(), c.y2);
    }
}

// The user has the focus in EditX1 and types the three edges of the drawing window.
void TypeEdgesWithFocusInEditX1(TControl_Panel* panel, const char* x1, const char* x2, const char* y1) {
    panel->activateWindow();
    QApplication::setActiveWindow(panel);
    panel->Edit(&TPanelTexts::EditX1)->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    panel->Edit(&TPanelTexts::EditX1)->setText(x1);
    panel->Edit(&TPanelTexts::EditX2)->setText(x2);
    panel->Edit(&TPanelTexts::EditY1)->setText(y1);
}

TEST_F(AppTest, LeavingAnEdgeFieldRecomputesTheUpperEdge) {
    TypeEdgesWithFocusInEditX1(Panel, "0", "6", "0");
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditY2)->text(), "3.7");
    Panel->Edit(&TPanelTexts::EditR1)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditY2)->text(), "4.00");
    EXPECT_EQ(Mapping().Y2, 4.0);
}

// A click on Start takes the focus from the field first, so the plot draws with the new edge.
TEST_F(AppTest, ClickingStartFromAnEdgeFieldRecomputesTheUpperEdgeBeforeThePlot) {
    TypeEdgesWithFocusInEditX1(Panel, "0", "6", "0");
    QTest::mouseClick(Panel->StartButton(), Qt::LeftButton);
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditY2)->text(), "4.00");
    EXPECT_EQ(Mapping().Y2, 4.0);
    EXPECT_EQ(Mapping().Ky, 100.0);  // 400 rows for the 4 units from 0 to 4.00
    EXPECT_GT(NonWhitePixels(Bitmap()), 1000);
}

TEST_F(AppTest, FloatingPointFaultShowsTheApplicationBoxAndTheProgramGoesOn) {
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("0");
    ClickLater(Panel->StartButton());
    QApplication::processEvents();
    ASSERT_EQ(Boxes.FpErrors.size(), 1u);
    EXPECT_EQ(Boxes.FpErrors[0].first, "veskorad");
    EXPECT_EQ(Boxes.FpErrors[0].second, "Floating point division by zero.");
    EXPECT_TRUE(Boxes.PlotErrors.empty());

    Panel->Edit(&TPanelTexts::EditAlfa)->setText("30");
    ClickLater(Panel->StartButton());
    QApplication::processEvents();
    EXPECT_EQ(Boxes.FpErrors.size(), 1u);
    EXPECT_GT(NonWhitePixels(Bitmap()), 1000);
}

TEST_F(AppTest, FaultWhileLeavingAFieldKeepsTheOldUpperEdge) {
    Panel->Edit(&TPanelTexts::EditX2)->setText("1e400");
    EXPECT_THROW(Panel->SetY2(), FloatingPointError);
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditY2)->text(), "3.7");
}

TEST(ApplicationTitle, FollowsTheExecutablesName) {
    EXPECT_EQ(ApplicationTitle("/usr/bin/veskorad"), "veskorad");
    EXPECT_EQ(ApplicationTitle("C:\\Tools\\VESKORAD.EXE"), "Veskorad");
    EXPECT_EQ(ApplicationTitle("./my.plot.tool"), "my");
}

// The fault's box says the exception's text with a full stop.
TEST(ApplicationTitle, TheFaultsBoxTextEndsWithAFullStop) {
    for (const TFpFault fault : {TFpFault::Overflow, TFpFault::DivisionByZero, TFpFault::InvalidOperation}) {
        const FloatingPointError error(fault);
        EXPECT_EQ(MessageText(error.Message()), std::string(error.what()) + ".");
    }
    EXPECT_EQ(MessageText(TMessage::FaultOverflow), "Floating point overflow.");
    EXPECT_EQ(MessageText(TMessage::Logarithm), "Nepřípustný argument logaritmu") << "a formula's message as it is";
}

// A formula that takes about 2 ms a sample: its power steps 2^21 multiplications, and reads the
// running parameter, so that nothing of it is computed once a curve.
constexpr const char* SlowFormula = "(1+s/10000000)^2097152";

// The plot computes on a thread of its own: Exit ends the program at once, also in the middle of
// one long curve, and a plot that would take many seconds never finishes.
TEST_F(AppTest, ExitDuringAPlotEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            StartWatchdog(20000);
            Panel->Edit(&TPanelTexts::EditRovX)->setText(SlowFormula);
            QTimer::singleShot(300, Panel->ExitButton(), &QPushButton::click);
            Panel->PlotFromFields();
            std::fputs("plot finished\n", stderr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // The plot alone takes 10 s and more (about 5,000 samples of 2 ms).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

// Stop (Escape, or the menus' item) ends the plots under way within moments, the nested one and
// the one it interrupted, inside a long curve, and keeps the curves drawn; the title says how
// far a long plot is, and is given back at its end.
TEST_F(AppTest, StopEndsTheRunningPlotsAndKeepsTheCurvesDrawn) {
    Panel->Edit(&TPanelTexts::EditRovX)->setText(SlowFormula);
    const QString title = View().windowTitle();
    int curves = 0, deepest = 0;
    QString titleDuringPlot;
    std::chrono::steady_clock::time_point asked;
    const auto start = std::chrono::steady_clock::now();
    const QMetaObject::Connection counting = QObject::connect(&View(), &TDraw3D::CurveDrawn, [&](int) {
        ++curves;
        deepest = std::max(deepest, Panel->PlotDepth());
        // A press during the plot nests a second one, as Start always did.
        if (curves == 1) ClickLater(Panel->StartButton());
        // Stop inside a later curve, once the title has had time to show the progress.
        if (curves == 3) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            QTimer::singleShot(std::max<int>(30, 700 - static_cast<int>(waited.count())), &View(), [&] {
                titleDuringPlot = View().windowTitle();
                asked = std::chrono::steady_clock::now();
                View().Action("stop")->trigger();
            });
        }
    });
    Panel->PlotFromFields();
    const auto took = std::chrono::steady_clock::now() - asked;
    RecordProperty("stop_to_end_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, std::chrono::milliseconds(300)) << "from Stop to the end of both plots";
    EXPECT_EQ(Panel->PlotDepth(), 0);
    EXPECT_EQ(deepest, 2);
    EXPECT_TRUE(titleDuringPlot.startsWith(title + QString::fromUtf8(" — plotting… curve ")))
        << titleDuringPlot.toStdString();
    EXPECT_TRUE(titleDuringPlot.endsWith(QStringLiteral(" of 102"))) << titleDuringPlot.toStdString();
    EXPECT_EQ(View().windowTitle(), title);
    EXPECT_TRUE(Boxes.PlotErrors.empty());
    EXPECT_TRUE(Boxes.FpErrors.empty());
    // The status line says that the picture is incomplete, and where the stop came.
    EXPECT_TRUE(View().StatusText().startsWith(QStringLiteral("Stopped at curve "))) << View().StatusText().toStdString();
    EXPECT_TRUE(View().StatusText().endsWith(QStringLiteral(" of 102: the picture is incomplete.")))
        << View().StatusText().toStdString();
    const QSize stoppedPicture = View().PictureSize();
    // The curves drawn stay: red pixels on the white picture.
    const TBitmap& bitmap = View().Bitmap();
    bool red = false;
    for (int y = 0; y < bitmap.Height && !red; ++y)
        for (int x = 0; x < bitmap.Width && !red; ++x) red = bitmap.Row(y)[3 * x + 2] == 255 && bitmap.Row(y)[3 * x] == 0;
    EXPECT_TRUE(red);

    // The panel's item stops too; a plot afterwards runs to its end.
    QObject::disconnect(counting);
    QObject::connect(&View(), &TDraw3D::CurveDrawn, [&](int) { ++curves; });
    QAction* stop = nullptr;
    for (QAction* a : Panel->Menu()->actions())
        if (a->shortcut() == QKeySequence(Qt::Key_Escape)) stop = a;
    ASSERT_NE(stop, nullptr);
    QTimer::singleShot(200, stop, &QAction::trigger);
    curves = 0;
    Panel->PlotFromFields();
    EXPECT_LT(curves, 102);
    EXPECT_EQ(Panel->PlotDepth(), 0);
    Panel->Edit(&TPanelTexts::EditRovX)->setText(QString::fromStdString(TPanelTexts{}.EditRovX));
    Panel->PlotFromFields();
    TPlotState fresh;
    SetImageSize(fresh.View.Canvas, 600, 400);
    RunPlot(fresh, TPanelTexts{});
    EXPECT_TRUE(SamePixels(View().Bitmap(), fresh.View.Canvas.Bitmap));
    // A plot that runs to its end takes the note away; the picture kept its size throughout.
    EXPECT_TRUE(View().StatusText().isEmpty());
    EXPECT_EQ(View().PictureSize(), stoppedPicture);
}

// While a plot computes, the windows answer: events run at once, not only between curves; with
// Keep fitted on, the plot that fits the window runs off the GUI thread as well.
TEST_F(AppTest, TheWindowsAnswerWhileALongCurveComputes) {
    // About 8 ms a sample, 400 ms a curve.
    Panel->Edit(&TPanelTexts::EditRovX)
        ->setText(QStringLiteral("%1*%1*%1*%1").arg(QString::fromLatin1(SlowFormula)));
    for (const bool fitted : {false, true}) {
        SCOPED_TRACE(fitted ? "keep fitted" : "plain");
        std::vector<std::chrono::steady_clock::duration> lags;
        QTimer ticker;
        auto last = std::chrono::steady_clock::now();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            lags.push_back(now - last);
            last = now;
            if (lags.size() == 30) View().Stop();
        });
        ticker.start(20);
        // Turned on after a plot, Keep fitted fits at once: by a plot, as no record stands.
        if (fitted)
            View().SetKeepFitted(true);
        else
            Panel->PlotFromFields();
        ticker.stop();
        ASSERT_GE(lags.size(), 30u);
        RecordProperty(fitted ? "longest_tick_fitted_us" : "longest_tick_us",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            *std::max_element(lags.begin() + 1, lags.begin() + 30))
                                            .count()));
        // A timer run only between curves would lag by a curve's time.
        EXPECT_LT(*std::max_element(lags.begin() + 1, lags.begin() + 30), std::chrono::milliseconds(250));
        EXPECT_EQ(Panel->PlotDepth(), 0);
    }
    View().SetKeepFitted(false);
}

// The view is the main window: closing it ends the program once the event loop has
// control again, so a plot under way is drawn to its end first.
TEST_F(AppTest, ClosingTheViewEndsTheProgramAfterTheRunningPlot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartWatchdog();
            QTimer::singleShot(0, Panel->StartButton(), &QPushButton::click);
            QTimer::singleShot(0, &View(), &QWidget::close);
            const int status = QApplication::exec();
            const TSweepState& v = View().PlotState().Sweep;
            const bool plotFinished = v.Vars.R > v.R.High && v.Vars.S > v.S.High;
            std::fprintf(stderr, "status %d, plot finished %d\n", status, plotFinished);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "status 0, plot finished 1");
}

TEST_F(AppTest, ClosingThePanelOnlyHidesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartWatchdog();
            Panel->close();
            QTimer::singleShot(0, [this] {
                std::fprintf(stderr, "panel visible %d, view visible %d\n", Panel->isVisible(), View().isVisible());
                View().close();
            });
            std::fprintf(stderr, "status %d\n", QApplication::exec());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "panel visible 0, view visible 1\nstatus 0\n");
}

TEST_F(AppTest, CompileErrorFromStartShowsTheErrorBoxAndDrawsNothing) {
    Panel->Edit(&TPanelTexts::EditRovX)->setText("2 pi");
    Panel->PlotFromFields();
    EXPECT_EQ(Boxes.PlotErrors, std::vector<std::string>{"Chybny vyraz"});
    EXPECT_EQ(NonWhitePixels(Bitmap()), 0);
}

TEST_F(AppTest, SecondStartRedrawsOnAClearedImage) {
    Panel->PlotFromFields();
    const QImage first = ImageOf(Bitmap()).copy();
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("60");
    Panel->PlotFromFields();
    const QImage second = ImageOf(Bitmap()).copy();
    EXPECT_NE(first, second);
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("30");
    Panel->PlotFromFields();
    EXPECT_EQ(ImageOf(Bitmap()), first);
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// A plot that cannot fit into the memory left is refused before it starts, with a box, and the
// picture shown stays.
TEST_F(AppTest, APlotBeyondTheMemoryIsRefusedWithABoxAndThePictureKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Panel->PlotFromFields();
            const std::vector<unsigned char> before = View().Bitmap().Bytes;
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (100 << 20);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = room;
            setrlimit(RLIMIT_AS, &limit);
            TPictureStyle dense = View().Style();
            dense.RSteps = dense.SSteps = 2000;  // about 200 MB of samples
            View().SetStyle(dense);
            Panel->PlotFromFields();
            std::fprintf(stderr, "boxes %zu: %s\nkept %d\n", Boxes.Warnings.size(),
                         Boxes.Warnings.empty() ? "" : Boxes.Warnings[0].second.c_str(), View().Bitmap().Bytes == before);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "boxes 1: Not enough memory for a 600 × 400 picture \\(about [0-9]+ MB\\)\\. The picture shown is the one "
        "before\\.\nkept 1");
}
#endif
