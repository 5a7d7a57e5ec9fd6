#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>
#include <QRect>
#include <cstdio>
#include <cstdlib>

#include "app/application.hpp"
#include "app_fixture.hpp"
#include "formula/fpenv.hpp"
#include "plot/driver.hpp"

namespace {

struct ControlRow {
    const char* name;
    QRect geometry;
    const char* text;
};

TEST_F(AppTest, StartUpShowsBothWindowsWithTheFormsLayout) {
    EXPECT_TRUE(Panel->isVisible());
    EXPECT_EQ(Panel->windowTitle(), "Control panel");
    EXPECT_EQ(Panel->pos(), QPoint(6, 8));

    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(View().windowTitle(), "Veskorad");
    EXPECT_EQ(View().pos(), QPoint(300, 10));
    EXPECT_EQ(View().size(), QSize(600, 400));
    EXPECT_EQ(View().Image->geometry(), QRect(0, 0, 600, 400));
    const QImage image = ImageOf(Bitmap());
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_EQ(image.format(), QImage::Format_BGR888);
    EXPECT_EQ(image.constBits(), Bitmap().Bytes.data()) << "the window shows the engines' bytes, not a copy";
    EXPECT_EQ(NonWhitePixels(Bitmap()), 0);

    const std::vector<std::pair<QWidget*, ControlRow>> controls = {
        {Panel->Start_Button, {"Start_Button", {117, 7, 40, 20}, "Start"}},
        {Panel->Exit_Button, {"Exit_Button", {169, 7, 40, 20}, "Exit"}},
        {Panel->StaticText10, {"StaticText10", {7, 15, 76, 20}, "Perspective"}},
        {Panel->StaticText7, {"StaticText7", {7, 41, 93, 20}, "Horizont. angle"}},
        {Panel->EditAlfa, {"EditAlfa", {117, 41, 40, 21}, "30"}},
        {Panel->StaticText8, {"StaticText8", {7, 67, 86, 20}, "Vertical angle"}},
        {Panel->EditBeta, {"EditBeta", {117, 67, 40, 21}, "35"}},
        {Panel->StaticText9, {"StaticText9", {7, 93, 72, 20}, "Center Dist."}},
        {Panel->EditD, {"EditD", {117, 93, 40, 21}, "15"}},
        {Panel->StaticText14, {"StaticText14", {221, 26, 39, 20}, "Scale"}},
        {Panel->StaticText15, {"StaticText15", {163, 46, 20, 20}, "x ="}},
        {Panel->EditX1, {"EditX1", {182, 46, 40, 21}, "-8"}},
        {Panel->EditX2, {"EditX2", {228, 46, 39, 21}, "8"}},
        {Panel->StaticText16, {"StaticText16", {163, 72, 21, 20}, "y ="}},
        {Panel->EditY1, {"EditY1", {182, 72, 40, 21}, "-7"}},
        {Panel->EditY2, {"EditY2", {228, 72, 39, 21}, "3.7"}},
        {Panel->StaticText1, {"StaticText1", {169, 98, 100, 20}, "Parameter limits"}},
        {Panel->StaticText2, {"StaticText2", {163, 124, 15, 20}, "r="}},
        {Panel->EditR1, {"EditR1", {182, 124, 40, 21}, "0"}},
        {Panel->EditR2, {"EditR2", {228, 124, 39, 21}, "6.29"}},
        {Panel->StaticText3, {"StaticText3", {163, 150, 18, 20}, "s="}},
        {Panel->EditS1, {"EditS1", {182, 150, 40, 21}, "3.15"}},
        {Panel->EditS2, {"EditS2", {228, 150, 39, 21}, "6.29"}},
        {Panel->StaticText4, {"StaticText4", {7, 122, 39, 20}, "x(r,s)="}},
        {Panel->EditRovX, {"EditRovX", {52, 122, 105, 21}, "sin(r)*(4+2*cos(s))"}},
        {Panel->StaticText5, {"StaticText5", {7, 148, 40, 20}, "y(r,s)="}},
        {Panel->EditRovY, {"EditRovY", {52, 148, 105, 21}, "cos(r)*(4+2*cos(s))"}},
        {Panel->StaticText6, {"StaticText6", {7, 174, 39, 20}, "z(r,s)="}},
        {Panel->EditRovZ, {"EditRovZ", {52, 174, 105, 21}, "2*sin(s)"}},
    };
    for (const auto& [widget, row] : controls) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(widget->parentWidget(), Panel);
        EXPECT_EQ(widget->geometry(), row.geometry);
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(widget->isEnabled(), widget != Panel->EditY2);
    }
    EXPECT_EQ(Panel->EditX1->font().pixelSize(), 10);
    EXPECT_EQ(Panel->StaticText1->font().pixelSize(), 15);
}

TEST_F(AppTest, FocusMovesInTheFormsOrderAndSkipsTheComputedField) {
    const std::vector<QWidget*> expected = {
        Panel->Start_Button, Panel->EditX1, Panel->EditX2, Panel->EditY1, Panel->Exit_Button,
        Panel->EditR1, Panel->EditR2, Panel->EditS1, Panel->EditS2, Panel->EditRovX, Panel->EditRovY,
        Panel->EditRovZ, Panel->EditAlfa, Panel->EditBeta, Panel->EditD};
    std::vector<QWidget*> order;
    QWidget* w = Panel->Start_Button;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Panel)) order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != Panel->Start_Button && order.size() <= expected.size());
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
        Panel->EditX1->setText(c.x1);
        Panel->EditX2->setText(c.x2);
        Panel->EditY1->setText(c.y1);
        Panel->SetY2();
        EXPECT_EQ(Panel->EditY2->text().toStdString(), c.y2);
    }
}

// The user has the focus in EditX1 and types the three edges of the drawing window.
void TypeEdgesWithFocusInEditX1(TControl_Panel* panel, const char* x1, const char* x2, const char* y1) {
    panel->activateWindow();
    QApplication::setActiveWindow(panel);
    panel->EditX1->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    panel->EditX1->setText(x1);
    panel->EditX2->setText(x2);
    panel->EditY1->setText(y1);
}

TEST_F(AppTest, LeavingAnEdgeFieldRecomputesTheUpperEdge) {
    TypeEdgesWithFocusInEditX1(Panel, "0", "6", "0");
    EXPECT_EQ(Panel->EditY2->text(), "3.7");
    Panel->EditR1->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Panel->EditY2->text(), "4.00");
    EXPECT_EQ(Mapping().Y2, 4.0);
}

// A click on Start takes the focus from the field first, so the plot draws with the new edge.
TEST_F(AppTest, ClickingStartFromAnEdgeFieldRecomputesTheUpperEdgeBeforeThePlot) {
    TypeEdgesWithFocusInEditX1(Panel, "0", "6", "0");
    QTest::mouseClick(Panel->Start_Button, Qt::LeftButton);
    EXPECT_EQ(Panel->EditY2->text(), "4.00");
    EXPECT_EQ(Mapping().Y2, 4.0);
    EXPECT_EQ(Mapping().Ky, 100.0);  // 400 rows for the 4 units from 0 to 4.00
    EXPECT_GT(NonWhitePixels(Bitmap()), 1000);
}

TEST_F(AppTest, FloatingPointFaultShowsTheApplicationBoxAndTheProgramGoesOn) {
    Panel->EditAlfa->setText("0");
    ClickLater(Panel->Start_Button);
    QApplication::processEvents();
    ASSERT_EQ(Boxes.FpErrors.size(), 1u);
    EXPECT_EQ(Boxes.FpErrors[0].first, "veskorad");
    EXPECT_EQ(Boxes.FpErrors[0].second, "Floating point division by zero.");
    EXPECT_TRUE(Boxes.PlotErrors.empty());

    Panel->EditAlfa->setText("30");
    ClickLater(Panel->Start_Button);
    QApplication::processEvents();
    EXPECT_EQ(Boxes.FpErrors.size(), 1u);
    EXPECT_GT(NonWhitePixels(Bitmap()), 1000);
}

TEST_F(AppTest, FaultWhileLeavingAFieldKeepsTheOldUpperEdge) {
    Panel->EditX2->setText("1e400");
    EXPECT_THROW(Panel->SetY2(), FloatingPointError);
    EXPECT_EQ(Panel->EditY2->text(), "3.7");
}

TEST(ApplicationTitle, FollowsTheExecutablesName) {
    EXPECT_EQ(ApplicationTitle("/usr/bin/veskorad"), "veskorad");
    EXPECT_EQ(ApplicationTitle("C:\\Tools\\VESKORAD.EXE"), "Veskorad");
    EXPECT_EQ(ApplicationTitle("./my.plot.tool"), "my");
    EXPECT_EQ(FpErrorText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(FpErrorText("Ends with a point."), "Ends with a point.");
}

// Exit ends the program at once, in the middle of a plot: the queued click runs at the
// first message pump, after the first curve, and no second curve follows.
TEST_F(AppTest, ExitDuringAPlotEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ClickLater(Panel->Exit_Button);
            TPlotHooks hooks = Panel->WindowHooks();
            hooks.AfterCurve = [curves = 0](int) mutable {
                std::fprintf(stderr, "curve %d\n", ++curves);
                QApplication::processEvents();
            };
            RunPlot(View().State, Panel->Texts(), hooks);
            std::fputs("plot finished\n", stderr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "curve 1\n$");
}

// The view is the main window: closing it ends the program once the event loop has
// control again, so a plot under way is drawn to its end first.
TEST_F(AppTest, ClosingTheViewEndsTheProgramAfterTheRunningPlot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartWatchdog();
            QTimer::singleShot(0, Panel->Start_Button, &QPushButton::click);
            QTimer::singleShot(0, &View(), &QWidget::close);
            const int status = QApplication::exec();
            const TSweepState& v = View().State.Sweep;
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
    Panel->EditRovX->setText("2 pi");
    Panel->PlotFromFields();
    EXPECT_EQ(Boxes.PlotErrors, std::vector<std::string>{"Chybny vyraz"});
    EXPECT_EQ(NonWhitePixels(Bitmap()), 0);
}

TEST_F(AppTest, SecondStartRedrawsOnAClearedImage) {
    Panel->PlotFromFields();
    const QImage first = ImageOf(Bitmap()).copy();
    Panel->EditAlfa->setText("60");
    Panel->PlotFromFields();
    const QImage second = ImageOf(Bitmap()).copy();
    EXPECT_NE(first, second);
    Panel->EditAlfa->setText("30");
    Panel->PlotFromFields();
    EXPECT_EQ(ImageOf(Bitmap()), first);
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

}  // namespace
