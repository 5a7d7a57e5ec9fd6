#include <QApplication>
#include <QLabel>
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
        edit(&TPanelTexts::EditAlfa),   edit(&TPanelTexts::EditBeta), edit(&TPanelTexts::EditD)};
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
    EXPECT_EQ(FpErrorText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(FpErrorText("Ends with a point."), "Ends with a point.");
}

// Exit ends the program at once, in the middle of a plot: the queued click runs at the
// first message pump, after the first curve, and no second curve follows.
TEST_F(AppTest, ExitDuringAPlotEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ClickLater(Panel->ExitButton());
            QObject::connect(&View(), &TDraw3D::CurveDrawn, [curves = 0](int) mutable {
                std::fprintf(stderr, "curve %d\n", ++curves);
            });
            Panel->PlotFromFields();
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
