// The view window as an interactive plotter: each change of the camera, the window or the size
// must leave the picture that a plot of the fields, as they then read, draws, and the command it
// copies must draw the same pixels.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/field_memory.hpp"
#include "app/view_controls.hpp"
#include "app_fixture.hpp"
#include "image_probe.hpp"
#include "output/picture_file.hpp"
#include "plot/compose.hpp"
#include "plot/fit.hpp"
#include "plot/window_texts.hpp"
#include "view/canvas.hpp"

namespace {

// The picture that Start, or the command line, draws for these fields at this size.
TBitmap PlotOf(const TPanelTexts& texts, int width, int height, const TPictureStyle& style = {}) {
    TPlotState plot;
    plot.Style = style;
    SetImageSize(plot.View.Canvas, width, height);
    RunPlot(plot, texts);
    return plot.View.Canvas.Bitmap;
}

// Where a plane point lands in a width x height picture of the window, before rounding.
QPointF PixelOf(const TPlaneWindow& w, int width, int height, double x, double y) {
    return {(x - w.X1) * width / (w.X2 - w.X1), (w.Y2 - y) * height / (w.Y2 - w.Y1)};
}

// The plane point at a pixel position of a width x height picture of the window.
QPointF PlaneAt(const TPlaneWindow& w, int width, int height, QPointF at) {
    return {w.X1 + at.x() * (w.X2 - w.X1) / width, w.Y2 - at.y() * (w.Y2 - w.Y1) / height};
}

class ViewTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Panel->PlotFromFields();
        View().activateWindow();
        QApplication::setActiveWindow(&View());
        View().setFocus();
    }
    // Runs the event loop until merged input and timers have had their turn.
    static void Settle(int milliseconds = 250) { QTest::qWait(milliseconds); }

    TPlaneWindow Window() const { return WindowOf(Panel->Texts()); }

    void ExpectPictureOfTheFields() const {
        EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, View().Style())))
            << "the picture is not what Start draws for the fields";
    }
    // The command that "Copy command line" puts on the clipboard, rendered, is the picture shown.
    void ExpectTheCopiedCommandDrawsThePicture() {
        View().Action("copy-command")->trigger();
        const QString command = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(command.startsWith("veskorad --x1 ")) << command.toStdString();
        QTemporaryDir dir;
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESKORAD", QStringLiteral(VESKORAD_EXE));
        env.insert("XDG_CONFIG_HOME", dir.path());
        shell.setProcessEnvironment(env);
        shell.start("bash", {"-c", "veskorad() { \"$VESKORAD\" \"$@\"; }; " + command + " --render \"$0\"",
                             dir.filePath("copied.png")});
        ASSERT_TRUE(shell.waitForFinished(60000));
        const QImage rendered(dir.filePath("copied.png"));
        EXPECT_EQ(rendered.convertToFormat(QImage::Format_BGR888), ImageOf(Bitmap()))
            << command.toStdString() << "\n" << shell.readAllStandardError().toStdString();
    }
    // A wheel event sent by hand reaches only its receiver: the view, at the picture's point.
    void Wheel(int eighths, QPoint at = {300, 200}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF inView = View().Picture()->mapTo(&View(), at);
        QWheelEvent wheel(inView, View().mapToGlobal(inView), QPoint(), QPoint(0, eighths), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&View(), &wheel);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(View().windowHandle(), key, modifiers);
    }
    void Drag(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, QPoint to) {
        QTest::mousePress(View().Picture(), button, modifiers, from);
        QTest::mouseMove(View().Picture(), (from + to) / 2);
        QTest::mouseMove(View().Picture(), to);
        QTest::mouseRelease(View().Picture(), button, modifiers, to);
    }
};

// What an input must have done: the camera's texts, and where the window must have gone.
struct InputCase {
    const char* name;
    std::function<void()> act;
    const char *alpha, *beta, *d;
    // Checks the window after the input against the window before it; nullptr: unchanged.
    std::function<void(const TPlaneWindow& before, const TPlaneWindow& after)> window;
};

// The point under `at` stays there, and the window's width is `scale` times what it was.
auto ZoomedAbout(QPoint at, double scale) {
    return [at, scale](const TPlaneWindow& before, const TPlaneWindow& after) {
        const QPointF plane = PlaneAt(before, 600, 400, at);
        const QPointF now = PixelOf(after, 600, 400, plane.x(), plane.y());
        EXPECT_NEAR(now.x(), at.x(), 1.0) << "the point under the cursor moved";
        EXPECT_NEAR(now.y(), at.y(), 1.0) << "the point under the cursor moved";
        EXPECT_NEAR((after.X2 - after.X1) / (before.X2 - before.X1), scale, 2e-3);
        EXPECT_NEAR((after.Y2 - after.Y1) / (after.X2 - after.X1), 400.0 / 600, 1e-3) << "the proportion rule";
    };
}

// The point that was under `from` is under `to`.
auto PannedFrom(QPoint from, QPoint to) {
    return [from, to](const TPlaneWindow& before, const TPlaneWindow& after) {
        const QPointF plane = PlaneAt(before, 600, 400, from);
        const QPointF now = PixelOf(after, 600, 400, plane.x(), plane.y());
        EXPECT_NEAR(now.x(), to.x(), 0.5);
        EXPECT_NEAR(now.y(), to.y(), 0.5);
        EXPECT_NEAR(after.X2 - after.X1, before.X2 - before.X1, 1e-2 * (before.X2 - before.X1));
    };
}

TEST_F(ViewTest, EveryKeyAndMouseInputWritesTheFieldsAndTheCopiedCommandDrawsThePicture) {
    const InputCase cases[] = {
        {"drag with the left button", [this] { Drag(Qt::LeftButton, Qt::NoModifier, {100, 100}, {120, 97}); }, "40",
         "36.5", "15", nullptr},
        {"wheel forward at a point", [this] { Wheel(120, {150, 100}); }, "40", "36.5", "15", ZoomedAbout({150, 100}, 0.8)},
        {"wheel backward at another point", [this] { Wheel(-120, {450, 300}); }, "40", "36.5", "15",
         ZoomedAbout({450, 300}, 1.25)},
        {"finer wheel steps add up to a notch", [this] { for (int i = 0; i < 2; ++i) Wheel(60, {300, 200}); }, "40",
         "36.5", "15", ZoomedAbout({300, 200}, 0.8)},
        {"Ctrl and the wheel forward", [this] { Wheel(120, {10, 10}, Qt::ControlModifier); }, "40", "36.5", "12",
         nullptr},
        {"Ctrl and the wheel backward", [this] { Wheel(-120, {10, 10}, Qt::ControlModifier); }, "40", "36.5", "15",
         nullptr},
        {"plus", [this] { Key(Qt::Key_Plus); }, "40", "36.5", "15", ZoomedAbout({300, 200}, 0.8)},
        {"equals, the plus key without Shift", [this] { Key(Qt::Key_Equal); }, "40", "36.5", "15",
         ZoomedAbout({300, 200}, 0.8)},
        {"minus", [this] { Key(Qt::Key_Minus); }, "40", "36.5", "15", ZoomedAbout({300, 200}, 1.25)},
        {"Ctrl and plus", [this] { Key(Qt::Key_Plus, Qt::ControlModifier); }, "40", "36.5", "12", nullptr},
        {"Ctrl and equals", [this] { Key(Qt::Key_Equal, Qt::ControlModifier); }, "40", "36.5", "9.6", nullptr},
        {"Ctrl and minus", [this] { Key(Qt::Key_Minus, Qt::ControlModifier); }, "40", "36.5", "12", nullptr},
        {"left arrow", [this] { Key(Qt::Key_Left); }, "35", "36.5", "12", nullptr},
        {"right arrow", [this] { Key(Qt::Key_Right); }, "40", "36.5", "12", nullptr},
        {"up arrow", [this] { Key(Qt::Key_Up); }, "40", "41.5", "12", nullptr},
        {"down arrow", [this] { Key(Qt::Key_Down); }, "40", "36.5", "12", nullptr},
        {"drag with the middle button", [this] { Drag(Qt::MiddleButton, Qt::NoModifier, {100, 100}, {130, 80}); },
         "40", "36.5", "12", PannedFrom({100, 100}, {130, 80})},
        {"drag with Shift and the left button",
         [this] { Drag(Qt::LeftButton, Qt::ShiftModifier, {300, 200}, {250, 260}); }, "40", "36.5", "12",
         PannedFrom({300, 200}, {250, 260})},
        {"F fits", [this] { Key(Qt::Key_F); }, "40", "36.5", "12",
         [this](const TPlaneWindow&, const TPlaneWindow&) {
             TPanelTexts fitted = Panel->Texts();
             ASSERT_TRUE(FitTexts(fitted, 600, 400));
             EXPECT_EQ(Panel->Texts(), fitted) << "the window fitted from the record equals a fit from the fields";
         }},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPlaneWindow before = Window();
        c.act();
        Settle(50);
        EXPECT_EQ(Panel->Edit(&TPanelTexts::EditAlfa)->text(), c.alpha);
        EXPECT_EQ(Panel->Edit(&TPanelTexts::EditBeta)->text(), c.beta);
        EXPECT_EQ(Panel->Edit(&TPanelTexts::EditD)->text(), c.d);
        const TPlaneWindow after = Window();
        if (c.window) {
            c.window(before, after);
        } else {
            EXPECT_EQ(after.X1, before.X1);
            EXPECT_EQ(after.Y2, before.Y2);
        }
        for (const TPanelField& f : PanelFields) {
            const std::string text = Panel->Texts().*f.Field;
            if (f.Role == TFieldRole::Window) {
                EXPECT_LE(text.size(), 8u) << f.Name << " " << text;
            }
        }
        ExpectPictureOfTheFields();
        ExpectTheCopiedCommandDrawsThePicture();
    }
    EXPECT_TRUE(Boxes.PlotErrors.empty());
    EXPECT_TRUE(Boxes.FpErrors.empty());
}

// Resizing shows the whole window shown before, centred, in the new proportions.
TEST_F(ViewTest, ResizeKeepsTheOldWindowInsideTheNewOne) {
    const QSize sizes[] = {{900, 500}, {400, 600}, {300, 250}, {601, 399}, {600, 400}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const TPlaneWindow before = Window();
        View().resize(size);
        Settle();
        ASSERT_EQ(Bitmap().Width, size.width());
        ASSERT_EQ(Bitmap().Height, size.height());
        const TPlaneWindow after = Window();
        EXPECT_LE(after.X1, before.X1);
        EXPECT_GE(after.X2, before.X2);
        EXPECT_LE(after.Y1, before.Y1);
        EXPECT_GE(after.Y2, before.Y2);
        const double unit = (after.X2 - after.X1) / size.width();
        EXPECT_NEAR((after.X1 + after.X2) / 2, (before.X1 + before.X2) / 2, unit) << "centred across";
        EXPECT_NEAR((after.Y1 + after.Y2) / 2, (before.Y1 + before.Y2) / 2, unit) << "centred upwards";
        EXPECT_NEAR((after.Y2 - after.Y1) / (after.X2 - after.X1), static_cast<double>(size.height()) / size.width(),
                    2e-3)
            << "the proportion rule";
        // One side is as tight as the old window allows: the other got the extra room.
        const bool tightAcross = after.X2 - after.X1 <= (before.X2 - before.X1) * 1.002;
        const bool tightUp = after.Y2 - after.Y1 <= (before.Y2 - before.Y1) * 1.002;
        EXPECT_TRUE(tightAcross || tightUp);
        ExpectPictureOfTheFields();
    }
    View().resize(5, 5);
    Settle();
    EXPECT_EQ(Bitmap().Width, 16) << "the bitmap stops at 16 x 16";
}

TEST_F(ViewTest, ResizeAndCommandLineAgree) {
    View().resize(420, 300);
    Settle();
    ExpectTheCopiedCommandDrawsThePicture();
}

// Keep fitted: off by default; on, a turn, a resize and Start all leave the window fitted.
TEST_F(ViewTest, KeepFittedRefitsAfterEveryTurnResizeAndStart) {
    EXPECT_FALSE(View().KeepFitted());
    const TPanelTexts start = Panel->Texts();
    Key(Qt::Key_Left);
    Settle(50);
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditX1)->text().toStdString(), start.EditX1) << "off: the window stays";

    Key(Qt::Key_F, Qt::ShiftModifier);
    Settle(50);
    EXPECT_TRUE(View().KeepFitted());
    EXPECT_TRUE(RememberedKeepFitted());
    const auto expectFitted = [this](const char* after, int width, int height) {
        SCOPED_TRACE(after);
        TPanelTexts fitted = Panel->Texts();
        ASSERT_TRUE(FitTexts(fitted, width, height));
        EXPECT_EQ(Panel->Texts(), fitted);
        ExpectPictureOfTheFields();
    };
    expectFitted("switched on", 600, 400);
    Drag(Qt::LeftButton, Qt::NoModifier, {100, 100}, {160, 130});
    Settle(50);
    expectFitted("a drag", 600, 400);
    ExpectTheCopiedCommandDrawsThePicture();
    Wheel(120, {10, 10}, Qt::ControlModifier);
    Settle(50);
    expectFitted("a distance", 600, 400);
    View().resize(500, 450);
    Settle();
    expectFitted("a resize", 500, 450);
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("3*sin(s)");
    Panel->PlotFromFields();
    expectFitted("Start with another formula", 500, 450);
    ExpectTheCopiedCommandDrawsThePicture();

    View().Action("keep-fitted")->trigger();
    EXPECT_FALSE(View().KeepFitted());
    EXPECT_FALSE(RememberedKeepFitted());
}

// F and Keep fitted make room for the decorations: the window the view fits is the one that
// FitTexts gives for the style, and nothing of the picture touches its border.
TEST_F(ViewTest, FitMakesRoomForTheBoxTheColourBarTheAxesAndTheTitle) {
    TPictureStyle style;
    style.Box = style.Axes = style.Shade = style.ColorBar = true;
    style.Title = "A surface for a worksheet";
    View().SetStyle(style);
    Settle();
    Key(Qt::Key_F);
    Settle();
    TPanelTexts fitted = Panel->Texts();
    ASSERT_TRUE(FitTexts(fitted, Bitmap().Width, Bitmap().Height, style));
    EXPECT_EQ(Panel->Texts(), fitted);
    TPanelTexts plain = Panel->Texts();
    ASSERT_TRUE(FitTexts(plain, Bitmap().Width, Bitmap().Height));
    EXPECT_NE(plain.EditX1, fitted.EditX1) << "the decorations need a wider window than the surface alone";
    const TBitmap& bitmap = Bitmap();
    int painted = 0;
    for (int x = 0; x < bitmap.Width; ++x)
        for (const int y : {0, bitmap.Height - 1}) {
            const unsigned char* p = bitmap.Row(y) + 3 * x;
            painted += p[0] != 255 || p[1] != 255 || p[2] != 255;
        }
    for (int y = 0; y < bitmap.Height; ++y)
        for (const int x : {0, bitmap.Width - 1}) {
            const unsigned char* p = bitmap.Row(y) + 3 * x;
            painted += p[0] != 255 || p[1] != 255 || p[2] != 255;
        }
    EXPECT_EQ(painted, 0);
    ExpectTheCopiedCommandDrawsThePicture();
}

// A turn never writes an angle that no camera has.
TEST_F(ViewTest, TurnsStepOverTheAnglesThatFail) {
    struct Case {
        const char* name;
        const char *alpha, *beta;  // before
        std::function<void()> act;
        const char *alphaAfter, *betaAfter;
    };
    const Case cases[] = {
        {"left onto 0 writes 360", "5", "35", [this] { Key(Qt::Key_Left); }, "360", "35"},
        {"right onto 720 writes 360", "715", "35", [this] { Key(Qt::Key_Right); }, "360", "35"},
        {"a drag onto 0 writes 360", "-10", "35", [this] { Drag(Qt::LeftButton, Qt::NoModifier, {100, 100}, {120, 100}); },
         "360", "35"},
        {"down onto 0 goes on to -5", "30", "5", [this] { Key(Qt::Key_Down); }, "30", "-5"},
        {"up onto 0 goes on to 5", "30", "-5", [this] { Key(Qt::Key_Up); }, "30", "5"},
        {"a drag down onto 0 goes on a pixel's worth", "30", "1",
         [this] { Drag(Qt::LeftButton, Qt::NoModifier, {100, 100}, {100, 102}); }, "30", "-0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel->Edit(&TPanelTexts::EditAlfa)->setText(c.alpha);
        Panel->Edit(&TPanelTexts::EditBeta)->setText(c.beta);
        c.act();
        Settle(50);
        EXPECT_EQ(Panel->Edit(&TPanelTexts::EditAlfa)->text(), c.alphaAfter);
        EXPECT_EQ(Panel->Edit(&TPanelTexts::EditBeta)->text(), c.betaAfter);
        ExpectPictureOfTheFields();
    }
    EXPECT_TRUE(Boxes.FpErrors.empty());
}

TEST_F(ViewTest, InputDuringAPlotIsMergedAndAppliedAfterIt) {
    // The click starts a plot; the input arrives at its first message pump.
    ClickLater(Panel->StartButton());
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(&View(), [this] { View().ChangeDistance(1); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&View(), [this] { View().ZoomWindow(1); }, Qt::QueuedConnection);
    QApplication::processEvents();
    Settle();
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditD)->text(), "7.68");
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditX1)->text(), "-6.4");
    EXPECT_EQ(Panel->PlotDepth(), 0);
    ExpectPictureOfTheFields();
}

TEST_F(ViewTest, ErrorsDuringADragShowOnceAtItsEnd) {
    Panel->Edit(&TPanelTexts::EditRovX)->setText("sqrt(0.45-r)");
    QTest::mousePress(View().Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    for (int x = 102; x <= 110; x += 2) QTest::mouseMove(View().Picture(), QPoint(x, 100));
    EXPECT_TRUE(Boxes.PlotErrors.empty()) << "no box during the drag";
    QTest::mouseRelease(View().Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 100));
    Settle();
    EXPECT_EQ(Boxes.PlotErrors, std::vector<std::string>{"Záporný argument odmocniny"});
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditAlfa)->text(), "35");
    ExpectPictureOfTheFields();
}

// Each action of the menu has its key, and the help's table of controls names that key.
TEST_F(ViewTest, EveryActionHasItsKeyAndTheHelpNamesIt) {
    struct Row {
        const char* action;
        QKeySequence key;
        const char* input;  // the row of the help that names it
    };
    const Row rows[] = {
        {"fit", QKeySequence(Qt::Key_F), "`F`"},
        {"keep-fitted", QKeySequence(Qt::SHIFT | Qt::Key_F), "`Shift+F`"},
        {"save", QKeySequence::Save, "`Ctrl+S`"},
        {"copy", QKeySequence::Copy, "`Ctrl+C`"},
        {"copy-command", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "`Ctrl+Shift+C`"},
        {"zoom-in", QKeySequence(Qt::Key_Plus), "`+` (also `=`) / `-`"},
        {"zoom-out", QKeySequence(Qt::Key_Minus), "`+` (also `=`) / `-`"},
        {"closer", QKeySequence(Qt::CTRL | Qt::Key_Plus), "`Ctrl` and the wheel, `Ctrl++` / `Ctrl+-`"},
        {"farther", QKeySequence(Qt::CTRL | Qt::Key_Minus), "`Ctrl` and the wheel, `Ctrl++` / `Ctrl+-`"},
        {"turn-left", QKeySequence(Qt::Key_Left), "arrow keys"},
        {"turn-right", QKeySequence(Qt::Key_Right), "arrow keys"},
        {"turn-up", QKeySequence(Qt::Key_Up), "arrow keys"},
        {"turn-down", QKeySequence(Qt::Key_Down), "arrow keys"},
        {"toolbar", QKeySequence(Qt::Key_T), "`T`"},
        {"back-tone", QKeySequence(Qt::SHIFT | Qt::Key_L), "`Shift+L`"},
        {"stop", QKeySequence(Qt::Key_Escape), "`Escape`"},
    };
    const auto helpRow = [](std::string_view input) {
        return std::any_of(ViewControls.begin(), ViewControls.end(), [&](const TViewControl& c) { return c.Input == input; });
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.action);
        QAction* action = View().Action(r.action);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), r.key);
        EXPECT_TRUE(helpRow(r.input));
    }
    // The style's switches: each key in the help's row of them.
    int switches = 0;
    for (const TStyleOption& option : StyleOptions()) {
        if (!option.Flag || option.Menu.empty()) continue;
        ++switches;
        QAction* action = View().Action(option.Name);
        ASSERT_NE(action, nullptr) << option.Name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(option.Shortcut.data(), option.Shortcut.size())));
        const std::string key = "`" + std::string(option.Shortcut) + "`";
        EXPECT_TRUE(std::any_of(ViewControls.begin(), ViewControls.end(),
                                [&](const TViewControl& c) { return c.Input.find(key) != std::string_view::npos; }))
            << key;
    }
    // Every action of the window is one of these.
    EXPECT_EQ(View().actions().size(), static_cast<qsizetype>(std::size(rows)) + switches);
}

// Every key of the table of controls, pressed in the view, triggers the action that its row
// names: the view's own and those the panel shares with it. The keys that the help's text of a row
// names are its actions' keys; a row without actions names only the style's switches (whose keys
// the style's table gives) or a modifier of the mouse.
TEST_F(ViewTest, EveryKeyOfTheControlsTableTriggersItsAction) {
    // The dialogs that Save and the scene items open are closed as they come.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(20);
    const auto toQ = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    const auto key = [&](std::string_view text) { return QKeySequence::fromString(toQ(text), QKeySequence::PortableText); };
    const auto find = [&](std::string_view name) {
        QAction* action = View().findChild<QAction*>(toQ(name));
        return action ? action : Panel->findChild<QAction*>(toQ(name));
    };
    const auto expectTriggers = [&](QAction* action, const QKeySequence& keys) {
        SCOPED_TRACE(keys.toString().toStdString());
        View().activateWindow();
        QApplication::setActiveWindow(&View());
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(View().windowHandle(), keys[0].key(), keys[0].keyboardModifiers());
        Settle(50);
        EXPECT_EQ(triggered.count(), 1);
    };
    const auto namedKeys = [](std::string_view input) {
        std::vector<std::string_view> keys;
        for (std::size_t open = input.find('`'); open != std::string_view::npos; open = input.find('`', open)) {
            const std::size_t close = input.find('`', open + 1);
            const std::string_view named = input.substr(open + 1, close - open - 1);
            if (named != "Shift" && named != "Ctrl") keys.push_back(named);
            open = close + 1;
        }
        return keys;
    };
    int pressed = 0;
    for (const TViewControl& control : ViewControls) {
        SCOPED_TRACE(std::string(control.Input));
        std::vector<QKeySequence> bound;
        for (const TViewAction& row : control.Actions) {
            if (row.Name.empty()) continue;
            SCOPED_TRACE(std::string(row.Name));
            QAction* action = find(row.Name);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->text(), toQ(row.Menu));
            for (const std::string_view text : row.Keys) {
                if (text.empty()) continue;
                ASSERT_FALSE(key(text).isEmpty()) << text;
                bound.push_back(key(text));
                expectTriggers(action, key(text));
                ++pressed;
            }
        }
        for (const std::string_view named : namedKeys(control.Input)) {
            if (!bound.empty()) {
                EXPECT_NE(std::find(bound.begin(), bound.end(), key(named)), bound.end()) << named;
                continue;
            }
            const TStyleOption* option = nullptr;
            for (const TStyleOption& o : StyleOptions())
                if (o.Flag && !o.Menu.empty() && o.Shortcut == named) option = &o;
            ASSERT_NE(option, nullptr) << named << " names no action";
            expectTriggers(View().Action(option->Name), key(option->Shortcut));
            ++pressed;
        }
    }
    // The zoom, the distance, the four turns, fit, keep fitted, the back tone, the toolbar, save,
    // the two scene items, the two copies, stop and help, each of their keys; the seven switches.
    EXPECT_EQ(pressed, 21 + 7);
}

TEST_F(ViewTest, SaveWritesThePictureShownByTheSuffix) {
    QTest::mouseClick(View().Picture(), Qt::LeftButton);  // no drag: the picture stays
    View().Turn(20, 0);
    Settle(50);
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

// The save dialog adds the chosen filter's suffix to a bare name only; a suffix the writer does
// not know gets a message, never a second suffix.
TEST_F(ViewTest, TheSaveDialogNeverDoublesASuffix) {
    QTemporaryDir dir;
    struct Case {
        const char* typed;
        const char* written;  // nullptr: nothing
        bool message;
    } cases[] = {
        {"bare", "bare.png", false},
        {"view.pdf", "view.pdf", false},
        {"view.pdf.jpg", nullptr, true},
        {"view.svg", "view.svg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString warning;
        QTimer::singleShot(100, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // As a user types it: the folder, then the name in the dialog's name field.
            dialog->setDirectory(dir.path());
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(c.typed);
            static_cast<QDialog*>(dialog)->accept();
            QTimer::singleShot(100, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    warning = box->text();
                    box->accept();
                }
            });
        });
        View().Action("save")->trigger();
        Settle(300);
        if (c.written) {
            EXPECT_TRUE(QFile::exists(dir.filePath(c.written)));
        }
        EXPECT_EQ(!warning.isEmpty(), c.message) << warning.toStdString();
        if (c.message) {
            EXPECT_TRUE(warning.contains(QString::fromStdString(OutputSuffixes()))) << warning.toStdString();
        }
    }
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(names, (QStringList{"bare.png", "view.pdf", "view.svg"}));
}

TEST_F(ViewTest, CopyPutsTheBitmapOnTheClipboard) {
    View().CopyPicture();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.convertToFormat(QImage::Format_BGR888), ImageOf(Bitmap()));
}

TEST_F(ViewTest, StyleItemsRedrawTheRecordedSamplesAndAreRemembered) {
    const unsigned plots = View().PlotState().Generation;
    Key(Qt::Key_H);
    Settle();
    // Beyond the fields' own picture the grid is closed: its samples are new.
    const unsigned closed = View().PlotState().Generation;
    EXPECT_EQ(closed, plots + 1) << "hidden lines sample the closed grid";
    Key(Qt::Key_L);
    Settle();
    TPictureStyle style;
    style.Hidden = style.Shade = true;
    EXPECT_EQ(View().Style(), style);
    EXPECT_EQ(View().PlotState().Generation, closed) << "a style of the same samples draws the record again";
    EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));
    EXPECT_EQ(RememberedStyle(), style);
    ExpectTheCopiedCommandDrawsThePicture();

    // A turn keeps the style.
    View().Turn(10, 0);
    Settle();
    EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));

    // Another density needs new samples: a new plot.
    View().StepsBox('r')->setValue(20);
    Settle();
    style.RSteps = 20;
    EXPECT_EQ(View().Style(), style);
    EXPECT_GT(View().PlotState().Generation, plots);
    EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));
    ExpectTheCopiedCommandDrawsThePicture();
}

// Another value of a parameter is other samples: the next turn plots anew instead of drawing the
// record again; another range is the same samples. The copied command carries the value.
TEST_F(ViewTest, AParameterOfAnotherValuePlotsAnew) {
    TPanelTexts texts = Panel->Texts();
    texts.EditRovZ = "k*sin(s)+t";
    Panel->SetTexts(texts);
    Panel->PlotFromFields();
    Settle();
    const unsigned plots = View().PlotState().Generation;
    TPictureStyle style;
    const auto turnWith = [&](unsigned expected) {
        View().SetStyle(style);
        View().Turn(10, 0);
        Settle();
        EXPECT_EQ(View().PlotState().Generation, expected);
        EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));
    };
    style.Parameters.K.Value = 2.5;
    turnWith(plots + 1);
    EXPECT_FALSE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height)));
    ExpectTheCopiedCommandDrawsThePicture();
    style.Parameters.K.High = 10;
    style.Parameters.T.Step = 0.5;
    turnWith(plots + 1);  // the record drawn again
    style.Parameters.T.Value = -1;
    turnWith(plots + 2);
    ExpectTheCopiedCommandDrawsThePicture();
}

// B and C draw the box and the colour bar; the bar asks for faces, so C shades the surface, and
// shading off takes the bar with it. The menu's back tone turns the beige of the faces' backs on
// and off (Shift+L). Each picture is the one a plot of that style draws, and the command it copies draws it.
TEST_F(ViewTest, TheBoxTheColourBarAndTheBackToneFromTheKeysAndTheMenu) {
    TPictureStyle style;
    Key(Qt::Key_B);
    Settle();
    style.Box = true;
    EXPECT_EQ(View().Style(), style);
    Key(Qt::Key_C);
    Settle();
    style.ColorBar = style.Shade = true;
    EXPECT_EQ(View().Style(), style);
    EXPECT_TRUE(View().Action("shade")->isChecked()) << "the menu shows the shading that the bar turned on";
    EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));
    EXPECT_EQ(RememberedStyle(), style);
    ExpectTheCopiedCommandDrawsThePicture();

    Key(Qt::Key_L, Qt::ShiftModifier);
    Settle();
    style.BackColour = BackFaceTone;
    EXPECT_EQ(View().Style(), style);
    EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));
    ExpectTheCopiedCommandDrawsThePicture();
    View().Action("back-tone")->trigger();
    Settle();
    style.BackColour.reset();
    EXPECT_EQ(View().Style(), style);

    Key(Qt::Key_L);
    Settle();
    style.Shade = style.ColorBar = false;
    EXPECT_EQ(View().Style(), style);
    EXPECT_FALSE(View().Action("colorbar")->isChecked());
    EXPECT_TRUE(SamePixels(Bitmap(), PlotOf(Panel->Texts(), Bitmap().Width, Bitmap().Height, style)));
}

TEST_F(ViewTest, TheToolbarKeepsThePictureItsSize) {
    const int width = Bitmap().Width, height = Bitmap().Height;
    const TPanelTexts texts = Panel->Texts();
    View().Action("toolbar")->setChecked(true);
    Settle();
    EXPECT_TRUE(View().Toolbar()->isVisible());
    EXPECT_EQ(Bitmap().Width, width);
    EXPECT_EQ(Bitmap().Height, height);
    EXPECT_EQ(Panel->Texts(), texts) << "the same picture size keeps the window";
    ExpectPictureOfTheFields();
    View().Action("toolbar")->setChecked(false);
    Settle();
    EXPECT_EQ(Bitmap().Height, height);
}

}  // namespace

// With smooth lines the view draws at the screen's device pixels: on a screen at 200 % the bitmap
// holds twice the pixels each way, the plot at that size with lines, arrows and letters twice as
// large, and the control shows each of them as it is. Without smooth lines a bitmap pixel stays
// a logical pixel, as the plain picture always was.
TEST_F(ViewTest, SmoothLinesAreDrawnAtTheScreensDevicePixels) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qputenv("QT_SCALE_FACTOR", "2");
    EXPECT_EXIT(
        {
            Panel->PlotFromFields();
            const QSize plain(View().Bitmap().Width, View().Bitmap().Height);
            TPictureStyle style = View().Style();
            style.Smooth = style.Axes = true;
            style.LineWidth = 1.5;
            View().SetStyle(style);
            Panel->PlotFromFields();
            const TBitmap& shown = View().Bitmap();
            TPlotState fresh;
            fresh.Style = style;
            fresh.View.Scale = 2;
            SetImageSize(fresh.View.Canvas, shown.Width, shown.Height);
            RunPlot(fresh, Panel->Texts());
            const QImage painted = View().Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            long long differ = 0;
            for (int y = 0; y < shown.Height && y < painted.height(); ++y)
                for (int x = 0; x < shown.Width && x < painted.width(); ++x) {
                    const unsigned char* p = shown.Row(y) + 3 * x;
                    differ += painted.pixel(x, y) != qRgb(p[2], p[1], p[0]);
                }
            std::fprintf(stderr, "ratio %g, plain %dx%d, smooth %dx%d, as plotted %d, painted %dx%d, %lld differ\n",
                         View().devicePixelRatioF(), plain.width(), plain.height(), shown.Width, shown.Height,
                         SamePixels(shown, fresh.View.Canvas.Bitmap), painted.width(), painted.height(), differ);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "ratio 2, plain 600x400, smooth 1200x800, as plotted 1, painted 1200x800, 0 differ");
    qunsetenv("QT_SCALE_FACTOR");
}
