// The view window as an interactive plotter: each change of the camera, the window or the size
// must leave the picture that a plot of the fields, as they then read, draws.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMetaObject>
#include <QFile>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <QtTest/QTest>

#include "app_fixture.hpp"
#include "app/field_memory.hpp"
#include "output/picture_file.hpp"
#include "plot/fit.hpp"
#include "view/canvas.hpp"

namespace {

// The picture that Start, or the command line, draws for these fields at this size.
TBitmap PlotOf(const TPanelTexts& texts, int width, int height) {
    TPlotState plot;
    SetImageSize(plot.View.Canvas, width, height);
    RunPlot(plot, texts);
    return plot.View.Canvas.Bitmap;
}

class ViewTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Panel->PlotFromFields();
    }
    // Runs the event loop until merged input and timers have had their turn.
    static void Settle(int milliseconds = 250) { QTest::qWait(milliseconds); }

    void ExpectPictureOfTheFields() const {
        EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height)))
            << "the picture is not what Start draws for the fields";
    }
    void Wheel(int eighths) {
        const QPointF at(300, 200);
        QWheelEvent wheel(at, View().mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&View(), &wheel);
    }
};

TEST_F(ViewTest, DragTurnsTheCameraAndTheFieldsFollow) {
    QTest::mousePress(View().Image, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(View().Image, QPoint(120, 97));
    EXPECT_EQ(Panel->EditAlfa->text(), "40");
    EXPECT_EQ(Panel->EditBeta->text(), "36.5");
    ExpectPictureOfTheFields();  // the picture follows during the drag
    QTest::mouseMove(View().Image, QPoint(140, 93));
    QTest::mouseRelease(View().Image, Qt::LeftButton, Qt::NoModifier, QPoint(140, 93));
    Settle();
    EXPECT_EQ(Panel->EditAlfa->text(), "50");
    EXPECT_EQ(Panel->EditBeta->text(), "38.5");
    ExpectPictureOfTheFields();
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

TEST_F(ViewTest, WheelKeysAndFit) {
    struct Step {
        const char* name;
        std::function<void()> act;
        const char *alpha, *beta, *d;
    };
    const Step steps[] = {
        {"one notch forward", [this] { Wheel(120); }, "30", "35", "12"},
        {"three more, in finer steps", [this] { for (int i = 0; i < 6; ++i) Wheel(60); }, "30", "35", "6.14"},
        {"one notch backward", [this] { Wheel(-120); }, "30", "35", "7.67"},
        {"minus key", [this] { QTest::keyClick(View().windowHandle(), Qt::Key_Minus); }, "30", "35", "9.59"},
        {"plus key", [this] { QTest::keyClick(View().windowHandle(), Qt::Key_Plus); }, "30", "35", "7.67"},
        {"left arrow", [this] { QTest::keyClick(View().windowHandle(), Qt::Key_Left); }, "25", "35", "7.67"},
        {"up arrow", [this] { QTest::keyClick(View().windowHandle(), Qt::Key_Up); }, "25", "40", "7.67"},
    };
    View().activateWindow();
    QApplication::setActiveWindow(&View());
    View().setFocus();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        Settle(50);
        EXPECT_EQ(Panel->EditAlfa->text(), s.alpha);
        EXPECT_EQ(Panel->EditBeta->text(), s.beta);
        EXPECT_EQ(Panel->EditD->text(), s.d);
        ExpectPictureOfTheFields();
    }

    TPanelTexts fitted = Panel->Texts();
    ASSERT_TRUE(FitTexts(fitted, 600, 400));
    QTest::keyClick(View().windowHandle(), Qt::Key_F);
    Settle(50);
    EXPECT_EQ(Panel->EditX1->text().toStdString(), fitted.EditX1);
    EXPECT_EQ(Panel->EditY2->text().toStdString(), fitted.EditY2);
    ExpectPictureOfTheFields();
}

TEST_F(ViewTest, ResizeFollowsTheClientAreaAndKeepsTheProportions) {
    View().resize(300, 250);
    Settle();
    EXPECT_EQ(Bitmap().Width, 300);
    EXPECT_EQ(Bitmap().Height, 250);
    EXPECT_EQ(Panel->EditY2->text(), "6.33");  // -7 + 250 * 16 / 300
    ExpectPictureOfTheFields();

    View().resize(5, 5);
    Settle();
    EXPECT_EQ(Bitmap().Width, 16) << "the bitmap stops at 16 x 16";
}

TEST_F(ViewTest, InputDuringAPlotIsMergedAndAppliedAfterIt) {
    // The click starts a plot; the wheel events arrive at its first message pump.
    ClickLater(Panel->Start_Button);
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(&View(), [this] { View().Zoom(1); }, Qt::QueuedConnection);
    QApplication::processEvents();
    Settle();
    EXPECT_EQ(Panel->EditD->text(), "7.68");
    EXPECT_EQ(Panel->PlotDepth(), 0);
    ExpectPictureOfTheFields();
}

TEST_F(ViewTest, ErrorsDuringADragShowOnceAtItsEnd) {
    Panel->EditRovX->setText("sqrt(0.45-r)");
    QTest::mousePress(View().Image, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    for (int x = 102; x <= 110; x += 2) QTest::mouseMove(View().Image, QPoint(x, 100));
    EXPECT_TRUE(Boxes.PlotErrors.empty()) << "no box during the drag";
    QTest::mouseRelease(View().Image, Qt::LeftButton, Qt::NoModifier, QPoint(110, 100));
    Settle();
    EXPECT_EQ(Boxes.PlotErrors, std::vector<std::string>{"Záporný argument odmocniny"});
    EXPECT_EQ(Panel->EditAlfa->text(), "35");
    ExpectPictureOfTheFields();
}

TEST_F(ViewTest, MenuListsEveryActionWithItsShortcut) {
    const QList<QAction*> actions = View().actions();
    EXPECT_GE(actions.size(), 9);
    for (const QAction* a : actions) EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
    EXPECT_EQ(View().SaveAction->shortcut(), QKeySequence::Save);
    EXPECT_EQ(View().CopyAction->shortcut(), QKeySequence::Copy);
    EXPECT_EQ(View().FitAction->shortcut(), QKeySequence(Qt::Key_F));
}

TEST_F(ViewTest, SaveWritesThePictureShownByTheSuffix) {
    QTest::mouseClick(View().Image, Qt::LeftButton);  // no drag: the picture stays
    View().Turn(20, 0);
    QTemporaryDir dir;
    std::string reason;
    ASSERT_TRUE(View().SavePictureTo(dir.filePath("shown.PNG"), reason)) << reason;
    EXPECT_EQ(QImage(dir.filePath("shown.PNG")).convertToFormat(QImage::Format_BGR888), ImageOf(Bitmap()));

    ASSERT_TRUE(View().SavePictureTo(dir.filePath("shown.svg"), reason)) << reason;
    QFile svg(dir.filePath("shown.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svg.readAll());
    EXPECT_TRUE(text.contains("width=\"600\" height=\"400\""));
    // Every vertex, rounded, is a red pixel of the picture shown.
    const QRegularExpression points(QStringLiteral("points=\"([^\"]*)\""));
    int vertices = 0;
    for (auto match = points.globalMatch(text); match.hasNext();) {
        for (const QString& pair : match.next().captured(1).split(' ')) {
            const QStringList xy = pair.split(',');
            ASSERT_EQ(xy.size(), 2);
            const int x = static_cast<int>(std::nearbyint(xy[0].toDouble()));
            const int y = static_cast<int>(std::nearbyint(xy[1].toDouble()));
            ASSERT_TRUE(InsideBitmap(Bitmap(), {x, y}));
            EXPECT_EQ(Bitmap().Row(y)[3 * x + 2], 255);
            EXPECT_EQ(Bitmap().Row(y)[3 * x + 1], 0);
            ++vertices;
        }
    }
    EXPECT_GT(vertices, 1000);

    EXPECT_FALSE(View().SavePictureTo(dir.filePath("shown.jpg"), reason));
    EXPECT_NE(reason.find(OutputSuffixes()), std::string::npos) << reason;
    EXPECT_FALSE(QFile::exists(dir.filePath("shown.jpg")));
}

TEST_F(ViewTest, CopyPutsTheBitmapOnTheClipboard) {
    View().CopyPicture();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.convertToFormat(QImage::Format_BGR888), ImageOf(Bitmap()));
}

}  // namespace

namespace {

TBitmap StyledPlotOf(const TPanelTexts& texts, const TPictureStyle& style, int width, int height) {
    TPlotState plot;
    plot.Style = style;
    SetImageSize(plot.View.Canvas, width, height);
    RunPlot(plot, texts);
    return plot.View.Canvas.Bitmap;
}

QAction* StyleAction(TDraw3D& view, std::string_view name) {
    for (auto& [option, action] : view.StyleActions)
        if (option->Name == name) return action;
    return nullptr;
}

TEST_F(ViewTest, StyleItemsRedrawTheRecordedSamplesAndAreRemembered) {
    // Every switch of the style table is in the menu with its key.
    for (const TStyleOption& option : StyleOptions())
        if (option.Flag && !option.Menu.empty()) {
            ASSERT_NE(StyleAction(View(), option.Name), nullptr) << option.Name;
        }
    const unsigned plots = View().State.Generation;
    View().activateWindow();
    QApplication::setActiveWindow(&View());
    View().setFocus();
    QTest::keyClick(View().windowHandle(), Qt::Key_H);
    QTest::keyClick(View().windowHandle(), Qt::Key_L);
    Settle();
    TPictureStyle style;
    style.Hidden = style.Shade = true;
    EXPECT_EQ(View().Style(), style);
    EXPECT_EQ(View().State.Generation, plots) << "a style of the same samples draws the record again";
    EXPECT_TRUE(SamePixels(Bitmap(), StyledPlotOf(Panel->Texts(), style, Bitmap().Width, Bitmap().Height)));
    EXPECT_EQ(RememberedStyle(), style);

    // A turn keeps the style.
    View().Turn(10, 0);
    Settle();
    EXPECT_TRUE(SamePixels(Bitmap(), StyledPlotOf(Panel->Texts(), style, Bitmap().Width, Bitmap().Height)));

    // Another density needs new samples: a new plot.
    View().RStepsBox->setValue(20);
    Settle();
    style.RSteps = 20;
    EXPECT_EQ(View().Style(), style);
    EXPECT_GT(View().State.Generation, plots);
    EXPECT_TRUE(SamePixels(Bitmap(), StyledPlotOf(Panel->Texts(), style, Bitmap().Width, Bitmap().Height)));
}

TEST_F(ViewTest, TheToolbarKeepsThePictureItsSize) {
    const int width = Bitmap().Width, height = Bitmap().Height;
    View().ToolbarAction->setChecked(true);
    Settle();
    EXPECT_TRUE(View().Toolbar->isVisible());
    EXPECT_EQ(Bitmap().Width, width);
    EXPECT_EQ(Bitmap().Height, height);
    ExpectPictureOfTheFields();
    View().ToolbarAction->setChecked(false);
    Settle();
    EXPECT_EQ(Bitmap().Height, height);
}

}  // namespace
