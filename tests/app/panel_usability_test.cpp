/*
 * Drives the panel and the view window through the AppTest fixture with key presses, clicks and
 * direct calls, then checks the layout, the plots, the message boxes, the field hints and the
 * remembered settings. A typical case sets field texts, starts a plot, and reads the outcome from
 * View().PlotState(), from Bitmap() and from the lists in Boxes. Fields are named by pointers to
 * members of TPanelTexts, so a table row can carry a field as data and use it on both the texts
 * and the panel. What a process cannot check on itself, such as another display scale, its own
 * exit or a command line render, runs in a child process. Settings are stored on disk under
 * XDG_CONFIG_HOME, so a case that disturbs that folder has to put it back.
 */
#include <QDir>
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/field_memory.hpp"
#include "app/help_window.hpp"
#include "app/view_controls.hpp"
#include "app_fixture.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"

namespace {

// Takes direct children only, so the inner parts of a compound control are not counted beside it.
// isVisibleTo(panel) asks whether a child would show if the panel did, so the answer does not
// depend on the panel being on screen.
std::vector<QWidget*> Controls(TControl_Panel* panel) {
    std::vector<QWidget*> controls;
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && w->isVisibleTo(panel)) controls.push_back(w);
    return controls;
}

// Where a label draws its text: from its left edge, centred upright, as wide as the text.
QRect TextRect(const QLabel* label) {
    // The last glyph can reach past its advance width, so the wider of the two measures counts.
    // QRect::right() is the index of the last pixel, hence the + 1 to turn it into a width.
    const QFontMetrics metrics = label->fontMetrics();
    const int width = std::max(metrics.horizontalAdvance(label->text()), metrics.boundingRect(label->text()).right() + 1);
    const QRect g = label->geometry();
    // A label 21 high with a font 15 high gets its text 3 pixels below its top. A font higher than
    // the label gives a negative offset, and the containment check then reports the text as cut
    // off.
    return {g.x(), g.y() + (g.height() - metrics.height()) / 2, width, metrics.height()};
}

// Checks each label in two ways: its text must fit inside its own geometry, and the text, not the
// whole label, must stay clear of the other controls. A label's empty space may therefore lie
// under a neighbour.
void ExpectEveryLabelShowsItsWholeText(TControl_Panel* panel) {
    const std::vector<QWidget*> controls = Controls(panel);
    int labels = 0;
    for (QWidget* w : controls) {
        const auto* label = qobject_cast<QLabel*>(w);
        if (!label) continue;
        ++labels;
        SCOPED_TRACE(label->text().toStdString());
        const QRect text = TextRect(label);
        EXPECT_TRUE(label->geometry().contains(text)) << "the text is cut off";
        for (QWidget* other : controls) {
            // Two labels are never compared with each other, only a label with controls of other
            // kinds.
            if (other == w || qobject_cast<QLabel*>(other)) continue;
            EXPECT_FALSE(text.intersects(other->geometry())) << "the text runs into " << other->metaObject()->className();
        }
    }
    // The exact count keeps the loop from passing on an empty or shortened list. A label added to
    // or removed from the panel needs this number changed.
    EXPECT_EQ(labels, 13);
}

// Measured at the scale this process runs at, and at twice that in a second process.
TEST_F(AppTest, EveryLabelShowsItsWholeTextAtScaleOneAndTwo) {
    // Runs before the branch below, so parent and child both measure, each at its own scale.
    ExpectEveryLabelShowsItsWholeText(Panel);
    // A set variable marks the child, which stops here; without this return each child would start
    // another one. It also means that a run started with the variable set measures that one scale
    // only.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(Panel->devicePixelRatio(), qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
        return;
    }
    // Qt reads the scale factor when the application starts, so another scale needs a new process.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    // The child runs this one case, whichever share of the cases this process was given.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(env);
    // Both output streams go into one text, so the failure messages below show everything the
    // child wrote.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AppTest.EveryLabelShowsItsWholeTextAtScaleOneAndTwo")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // GoogleTest also exits with 0 when the filter matches no case, so the output has to show that
    // one test ran and passed. Renaming this test means changing the filter above as well.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The panel's extra width goes to the formula fields, while the controls to their right move
// without growing. At a width of 288 the formula field is 105 wide and EditX1 stands at 182; with
// 120 more they come to 225 and 302.
TEST_F(AppTest, AWiderPanelWidensTheFormulaFieldsAndKeepsControlsApart) {
    Panel->resize(Panel->width() + 120, Panel->height());
    for (TTextField field : FormulaFields) {
        const QLineEdit* e = Panel->Edit(field);
        EXPECT_EQ(e->geometry(), QRect(e->x(), e->y(), 225, 21));
    }
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditX1)->geometry(), QRect(302, 46, 40, 21));
    EXPECT_EQ(Panel->ExitButton()->geometry(), QRect(289, 7, 40, 20));
    const std::vector<QWidget*> controls = Controls(Panel);
    for (QWidget* a : controls) {
        for (QWidget* b : controls) {
            // Comparing the pointers takes each pair once and leaves out a widget paired with
            // itself. Labels are left to the text check that follows, since their geometry may
            // overlap a control harmlessly.
            if (a >= b || qobject_cast<QLabel*>(a) || qobject_cast<QLabel*>(b)) continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->metaObject()->className() << " and " << b->metaObject()->className();
        }
    }
    ExpectEveryLabelShowsItsWholeText(Panel);
    // Shrinking back has to give the narrow layout again, which shows that positions follow from
    // the size and do not add up over several resizes.
    Panel->resize(288, 215);
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditRovX)->geometry(), QRect(52, 122, 105, 21));
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditX1)->geometry(), QRect(182, 46, 40, 21));
}

// Gives a widget the keyboard focus as if the user were in it. A widget in an inactive window
// receives the focus only once the window becomes active, so the window comes first, and the
// pending events are handled before the caller sends keys.
void Activate(TControl_Panel* panel, QWidget* focus) {
    panel->activateWindow();
    QApplication::setActiveWindow(panel);
    focus->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

// Enter anywhere a press of Start makes sense plots, as a click on Start does.
TEST_F(AppTest, EnterInAnyFieldOrOnStartPlots) {
    // Start and the 13 enabled line edits directly on the panel make the 14 targets asserted
    // below. A disabled field takes no key presses, so it is left out.
    std::vector<QWidget*> targets = {Panel->StartButton()};
    // The fields; the Objects form's own fields apply to their object.
    for (QLineEdit* e : Panel->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        if (e->isEnabled()) targets.push_back(e);
    ASSERT_EQ(targets.size(), 14u);
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->metaObject()->className() + (" at " + std::to_string(target->x()) + "," + std::to_string(target->y())));
        // The generation serves as a plot counter. Comparing for exactly one more per key catches
        // a key that does nothing as well as one that is handled twice, by the field and again by
        // the panel.
        const unsigned plots = View().PlotState().Generation;
        Activate(Panel, target);
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(View().PlotState().Generation, plots + 1);
        // The Enter key of the number pad is a different key code from Return and carries the
        // keypad modifier, so it is tried separately.
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(View().PlotState().Generation, plots + 2);
        EXPECT_GT(NonWhitePixels(Bitmap()), 1000);
    }
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

// The upper edge follows from the other three at an equal scale on both axes. Here 6 units across
// a picture 600 wide give 100 pixels a unit, and a height of 400 then spans 4 units, so EditY2
// reads 4.00 above a lower edge of 0.
TEST_F(AppTest, EnterInAnEdgeFieldRecomputesTheUpperEdgeBeforeThePlot) {
    // The focus goes to EditY1 before the texts are set, so no change of focus comes between the
    // new texts and the Enter key, and the key alone has to bring the upper edge up to date.
    Activate(Panel, Panel->Edit(&TPanelTexts::EditY1));
    Panel->Edit(&TPanelTexts::EditX1)->setText("0");
    Panel->Edit(&TPanelTexts::EditX2)->setText("6");
    Panel->Edit(&TPanelTexts::EditY1)->setText("0");
    QTest::keyClick(Panel->Edit(&TPanelTexts::EditY1), Qt::Key_Return);
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditY2)->text(), "4.00");
    EXPECT_EQ(Mapping().Ky, 100.0);
    EXPECT_EQ(QApplication::focusWidget(), Panel->Edit(&TPanelTexts::EditY1)) << "the focus stays where the user types";
}

TEST_F(AppTest, MenusShowTheirShortcutsAndF1OpensTheHelp) {
    std::map<QString, QString> shown;
    for (QAction* a : Panel->Menu()->actions()) shown[a->text()] = a->shortcut().toString();
    // Text after a tab in a menu title is drawn in the shortcut column but binds no key, so the
    // action's own shortcut stays empty; the key itself is tested in the Enter case.
    EXPECT_EQ(shown[QStringLiteral("&Start\tEnter")], "");
    EXPECT_EQ(shown[QStringLiteral("Formula language &help")], "F1");
    EXPECT_EQ(shown[QStringLiteral("E&xit")], "Ctrl+Q");
    EXPECT_TRUE(shown.contains(QStringLiteral("&Reset fields")));
    EXPECT_TRUE(shown.contains(QStringLiteral("&About Veskorad")));

    Activate(Panel, Panel->Edit(&TPanelTexts::EditRovX));
    // The key goes to a text field and not to the panel, because the shortcut has to work while
    // the user is typing.
    QTest::keyClick(Panel->Edit(&TPanelTexts::EditRovX), Qt::Key_F1);
    ASSERT_NE(Panel->HelpWindow(), nullptr);
    EXPECT_TRUE(Panel->HelpWindow()->isVisible());
    const QString help = Panel->HelpWindow()->toPlainText();
    for (const char* part : {"Precedence", "implicit multiplication", "decimal comma", "Nepřípustný argument arcsin",
                             "Floating point overflow."})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
    QTest::keyClick(Panel->HelpWindow(), Qt::Key_Escape);
    EXPECT_FALSE(Panel->HelpWindow()->isVisible());

    for (QAction* a : Panel->Menu()->actions())
        if (a->text() == QStringLiteral("&About Veskorad")) a->trigger();
    // Has to be an assertion that ends the test, since the next lines index the list.
    ASSERT_EQ(Boxes.Abouts.size(), 1u);
    EXPECT_EQ(Boxes.Abouts[0].first, "About Veskorad");
    // Accepts any three-part number followed by a line break, so a new release needs no change
    // here.
    EXPECT_TRUE(QString::fromStdString(Boxes.Abouts[0].second).contains(QRegularExpression("^Veskorad \\d+\\.\\d+\\.\\d+\n")));
}

TEST_F(AppTest, CtrlQEndsTheProgram) {
    // This style starts the test binary anew for the child instead of going on from a bare fork,
    // which suits a process that may already have threads. The child therefore runs the fixture's
    // set-up again before it reaches the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the key press returns, the block ends with code 3, which the expected code 0 tells apart
    // from a proper exit. The parent's panel is untouched, since the block runs in the child.
    EXPECT_EXIT(
        {
            Activate(Panel, Panel->Edit(&TPanelTexts::EditD));
            QTest::keyClick(Panel->Edit(&TPanelTexts::EditD), Qt::Key_Q, Qt::ControlModifier);
            std::fputs("still running\n", stderr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// One row sets one or two formulas and describes the single box that must follow. The message is
// compared whole, the detail only by its beginning, and `selected` is the text that must be marked
// in the `focus` field afterwards.
struct BoxCase {
    const char* name;
    TTextField field;  // a formula set to `text` for the plot
    const char* text;
    TTextField field2;  // a second formula, or nullptr
    const char* text2;
    const char* message;
    std::string detail;
    TTextField focus;
    const char* selected;
};

// Each box explains its message, names the formula, and hands the focus to the failing part.
TEST_F(AppTest, FormulaErrorBoxesExplainAndFocusTheFailingPart) {
    // sqrt(1-r) first fails on the curve of the first r beyond 1, at its first s: the sweep by addition.
    double r = 0;
    // The expected detail spells out r, so it must be the very double that the sweep reaches.
    // Repeated addition, rounded to double after each step, can differ in its last digits from an
    // index times the step, and the loop below repeats that rounding.
    const double step = ParameterStep(0, 6.29, DefaultSteps);
    while (!(r > 1)) r = static_cast<double>(static_cast<long double>(r) + step);
    // The selection narrows to what is at fault: the space in "2 pi", the whole malformed number
    // "1..2", the parenthesis that opens a second value in "2(3)". In the last row sqrt(r) is
    // still defined beyond r = 1 while 1-r turns negative, so the box must name y, although x is
    // set too.
    const BoxCase cases[] = {
        {"y rejected at the space", &TPanelTexts::EditRovY, "2 pi", nullptr, "", "Chybny vyraz",
         "In the formula y(r,s): The formula is not well formed", &TPanelTexts::EditRovY, " "},
        {"bad number in z", &TPanelTexts::EditRovZ, "1..2*s", nullptr, "", "Chybne cislo",
         "In the formula z(r,s): A number in the formula is malformed", &TPanelTexts::EditRovZ, "1..2"},
        {"x and z rejected: the box reports z", &TPanelTexts::EditRovX, "sin(", &TPanelTexts::EditRovZ, "2*-s",
         "Chybny vyraz", "In the formula z(r,s)", &TPanelTexts::EditRovZ, "-"},
        {"an unclosed parenthesis", &TPanelTexts::EditRovX, "cos(r*(2+s)", nullptr, "", "Chybny vyraz",
         "In the formula x(r,s)", &TPanelTexts::EditRovX, "("},
        {"two values in x", &TPanelTexts::EditRovX, "2(3)", nullptr, "", "Chybný výraz",
         "In the formula x(r,s): The formula leaves no value or more than one", &TPanelTexts::EditRovX, "("},
        {"a domain error in y after some curves, x fine there", &TPanelTexts::EditRovX, "sqrt(r)",
         &TPanelTexts::EditRovY, "sqrt(1-r)", "Záporný argument odmocniny",
         "In the formula y(r,s) at r = " + ShortestFieldText(r) + ", s = 3.15: sqrt of a negative number.",
         &TPanelTexts::EditRovY, "sqrt(1-r)"},
    };
    int paints = 0;
    struct TPaintCounter : QObject {
        int& count;
        explicit TPaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            // Adds 1 for a paint event and 0 for others. Returning false lets the event go on to
            // the picture, so counting does not keep it from being drawn.
            count += e->type() == QEvent::Paint;
            return false;
        }
    } counter(paints);
    View().Picture()->installEventFilter(&counter);
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists gather entries over the whole test, so they are emptied for each row;
        // otherwise the comparison with a single message would fail from the second row on.
        Boxes.PlotErrors.clear();
        Boxes.Details.clear();
        // Starts from the default texts each time, so a faulty formula from one row cannot cause
        // the error of the next.
        TPanelTexts texts;
        texts.*c.field = c.text;
        if (c.field2) texts.*c.field2 = c.text2;
        Panel->SetTexts(texts);
        // Puts the focus on Start, so finding it in a field afterwards shows that the box moved
        // it.
        Activate(Panel, Panel->StartButton());
        // Stays at -1 if no box opens, and the comparison with the earlier count then fails.
        int paintsAtBox = -1;
        Boxes.OnBox = [&] { paintsAtBox = paints; };
        const int paintsBefore = paints;
        Panel->PlotFromFields();
        // Exactly one message is allowed, also in the row where two formulas are rejected.
        ASSERT_EQ(Boxes.PlotErrors, std::vector<std::string>{c.message});
        EXPECT_TRUE(Boxes.Details[0].starts_with(c.detail)) << Boxes.Details[0];
        EXPECT_GT(paintsAtBox, paintsBefore) << "the view shows the bitmap as it stands before the box";
        QLineEdit* focus = Panel->Edit(c.focus);
        // Asks the panel for its own focus child, which does not depend on which window is active
        // at the moment.
        EXPECT_EQ(Panel->focusWidget(), focus);
        EXPECT_EQ(focus->selectedText().toStdString(), c.selected);
    }
    View().Picture()->removeEventFilter(&counter);
}

TEST_F(AppTest, FloatingPointBoxExplainsItsMessage) {
    // An angle of 0 makes the drawing itself divide by zero while each formula is fine, so the
    // error is recorded in FpErrors and not in PlotErrors.
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("0");
    ClickLater(Panel->StartButton());
    QApplication::processEvents();
    ASSERT_EQ(Boxes.FpErrors.size(), 1u);
    ASSERT_EQ(Boxes.Details.size(), 1u);
    EXPECT_TRUE(Boxes.Details[0].starts_with("A division by exact zero in the drawing itself")) << Boxes.Details[0];
}

// The pure red pixels that a field shows on its outermost two rings.
int RedFramePixels(QLineEdit* edit) {
    // The grabbed image is in device pixels, so its size and the ring width grow with the display
    // scale: two rings are 2 pixels at scale 1 and 4 at scale 2.
    const QImage image = edit->grab().toImage();
    const int w = image.width(), h = image.height();
    const int ring = static_cast<int>(2 * image.devicePixelRatio());
    int red = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x >= ring && x < w - ring && y >= ring && y < h - ring) continue;
            const QColor c = image.pixelColor(x, y);
            // The limits leave room for blended edge pixels but shut out greys and pale reds. The
            // comparison adds 1 or 0.
            red += c.red() > 180 && c.green() < 60 && c.blue() < 60;
        }
    }
    return red;
}

// One text typed into a field and what the hint must then show. `tip` is searched for inside the
// tooltip, so an empty one asks nothing of it.
struct HintCase {
    const char* name;
    TTextField edit;
    const char* text;
    bool marked;
    const char* tip;  // a part of the tooltip
};

// A field whose text Start would read other than it looks is marked; what Start reads stays.
TEST_F(AppTest, FieldHintsMarkWhatStartWouldReadOtherwiseAndChangeNothing) {
    const HintCase cases[] = {
        {"a number with a unit", &TPanelTexts::EditAlfa, "30 s", true, "Start will use 30:"},
        {"letters", &TPanelTexts::EditD, "abc", true, "Start will use 0:"},
        {"an empty field", &TPanelTexts::EditR1, "", true, "Start will use 0 for the empty field"},
        {"a decimal comma", &TPanelTexts::EditS1, "3,15", true, "Start will use 3:"},
        {"too large", &TPanelTexts::EditX1, "1e400", true, "Floating point overflow."},
        {"a number", &TPanelTexts::EditBeta, "35", false, ""},
        {"a rejected formula", &TPanelTexts::EditRovX, "2 pi", true, "2 pi\nChybny vyraz: The formula is not"},
        {"a formula of two values", &TPanelTexts::EditRovY, "2(3)", true, "Chybný výraz: The formula leaves"},
        {"a formula that fails for some values only", &TPanelTexts::EditRovZ, "sqrt(r-1)", false, "sqrt(r-1)"},
    };
    // Types each text, checks mark, frame and tooltip, then restores the old text, which must
    // clear the mark again. A formula that fails only for some values, such as sqrt(r-1), is not
    // marked, because Start can still read it.
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* edit = Panel->Edit(c.edit);
        const QString before = edit->text();
        edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(edit->property("fieldProblem").toBool(), c.marked);
        // The limit is just above one full ring of single pixels. For a field of 105 by 21 it is
        // 252, while one ring has 248 pixels and two have 488, so a marked field must show more
        // than a thin red line.
        EXPECT_EQ(RedFramePixels(edit) > 2 * (edit->width() + edit->height()), c.marked);
        EXPECT_TRUE(edit->toolTip().contains(QString::fromUtf8(c.tip))) << edit->toolTip().toStdString();
        // The hint must leave the typed text alone, even where Start would read something else.
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        edit->setText(before);
        EXPECT_FALSE(edit->property("fieldProblem").toBool());
    }

    Panel->PlotFromFields();
    // The copy owns its pixels, so the second plot cannot change the picture it is compared with.
    const QImage plain = ImageOf(Bitmap()).copy();
    // Start reads 30 from "30 s" and 35 from "35.", so these texts must draw the same picture as
    // the untouched fields.
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("30 s");
    Panel->Edit(&TPanelTexts::EditBeta)->setText("35.");
    Panel->PlotFromFields();
    EXPECT_EQ(ImageOf(Bitmap()), plain) << "a marked field reads as before";
}

TEST_F(AppTest, EachFormulaFieldShowsItsWholeTextInATooltip) {
    // The added term is zero times a number of 200 digits, so the formula stays valid and the
    // tooltip holds nothing but its text. At 224 characters it is far too long for the field to
    // show.
    const std::string longFormula = "sin(r)*(4+2*cos(s))+0*(" + std::string(200, '1') + ")";
    Panel->Edit(&TPanelTexts::EditRovY)->setText(QString::fromStdString(longFormula));
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditRovY)->toolTip().toStdString(), longFormula);
    EXPECT_EQ(Panel->Edit(&TPanelTexts::EditRovX)->toolTip(), "sin(r)*(4+2*cos(s))");
}

TEST_F(AppTest, AnExampleFromTheMenuFillsAllFieldsAndPlotsAtOnce) {
    QMenu* examples = Panel->ExamplesButton()->menu();
    ASSERT_NE(examples, nullptr);
    // The menu lists the examples in the order of the table, and the equal sizes keep the indexing
    // below in range.
    ASSERT_EQ(examples->actions().size(), static_cast<qsizetype>(Examples().size()));
    for (std::size_t i = 0; i < Examples().size(); ++i) {
        const TExample& example = Examples()[i];
        SCOPED_TRACE(example.Name);
        const unsigned plots = View().PlotState().Generation;
        examples->actions()[static_cast<qsizetype>(i)]->trigger();
        EXPECT_EQ(examples->actions()[static_cast<qsizetype>(i)]->text().toStdString(), example.Title);
        for (const TPanelField& f : PanelFields) EXPECT_EQ(Panel->Texts().*f.Field, example.Texts.*f.Field) << f.Name;
        // Filling all the fields must lead to one plot in total, not to one for each changed
        // field.
        EXPECT_EQ(View().PlotState().Generation, plots + 1);
        EXPECT_GT(NonWhitePixels(Bitmap()), 3000);
    }
    EXPECT_TRUE(Boxes.PlotErrors.empty());
    EXPECT_TRUE(Boxes.FpErrors.empty());

    for (QAction* a : Panel->Menu()->actions())
        if (a->text() == QStringLiteral("&Reset fields")) a->trigger();
    // A default-constructed TPanelTexts holds the initial texts, so it serves as the expected
    // state after a reset.
    const TPanelTexts initial;
    for (const TPanelField& f : PanelFields) EXPECT_EQ(Panel->Texts().*f.Field, initial.*f.Field) << f.Name;
}

TEST_F(AppTest, FieldsAreRememberedOnStartAndTheCommandLineOverridesThem) {
    const TPanelTexts initial;
    // Has to come before the first plot, because plotting stores the fields.
    for (const TPanelField& f : PanelFields) EXPECT_EQ(RememberedFields().*f.Field, initial.*f.Field) << "fresh profile";

    Panel->Edit(&TPanelTexts::EditAlfa)->setText("50");
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("s*(-1)");
    // The text is remembered as typed and not as the number Start reads from it, so "1,5" must
    // come back with its comma.
    Panel->Edit(&TPanelTexts::EditX1)->setText("1,5");
    Panel->PlotFromFields();
    const TPanelTexts saved = RememberedFields();
    for (const TPanelField& f : PanelFields) EXPECT_EQ(saved.*f.Field, Panel->Texts().*f.Field) << f.Name;

    TCommandLine commandLine;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--alpha", "45", "--x", "r"}, commandLine, error));
    // Three layers meet here. The option 45 wins over the remembered 50, z and x1 come from the
    // remembered fields, and beta, which was neither given nor changed, keeps its default.
    const TPanelTexts opened = FieldsAtStart(commandLine);
    EXPECT_EQ(opened.EditAlfa, "45");
    EXPECT_EQ(opened.EditRovX, "r");
    EXPECT_EQ(opened.EditRovZ, "s*(-1)");
    EXPECT_EQ(opened.EditX1, "1,5");
    EXPECT_EQ(opened.EditBeta, initial.EditBeta);
}

// The same options always draw the same picture, whatever the profile remembers.
TEST_F(AppTest, RenderNeverReadsTheRememberedFields) {
    QTemporaryDir fresh, out;
    // Runs the program with the given settings folder and returns the bytes of the picture it
    // writes. The same options go in on each call, so the folder is the one input that differs.
    const auto render = [&](const QByteArray& profile, const QString& name) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromUtf8(profile));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VESKORAD_EXE), {QStringLiteral("--beta"), QStringLiteral("40"),
                                                     QStringLiteral("--render"), out.filePath(name)});
        EXPECT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0);
        QFile file(out.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray plain = render(fresh.path().toUtf8(), QStringLiteral("fresh.png"));
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("60");
    Panel->Edit(&TPanelTexts::EditRovZ)->setText("s");
    Panel->PlotFromFields();
    // Without a remembered value that differs from the default, equal pictures would prove
    // nothing.
    ASSERT_EQ(RememberedFields().EditAlfa, "60");
    // Hands the child this test's own settings folder, where the changed fields are remembered,
    // and compares the two files byte for byte.
    EXPECT_EQ(render(qgetenv("XDG_CONFIG_HOME"), QStringLiteral("remembered.png")), plain);
    // Two renders that both wrote nothing would also be equal.
    EXPECT_FALSE(plain.isEmpty());
}

TEST_F(AppTest, ExitRemembersTheFields) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Panel->Edit(&TPanelTexts::EditD)->setText("21");
            Panel->Exit();
        },
        ::testing::ExitedWithCode(0), "");
    // The panel that exited lived in the child process, so the 21 can reach this one only through
    // the stored settings.
    EXPECT_EQ(RememberedFields().EditD, "21");
}

// Thousands of clicks on Start during a plot, and a press at every repaint of every plot, which
// would nest without end: at most MaxPlotDepth plots nest, the rest are ignored, and the
// program goes on.
TEST_F(AppTest, ClicksOnStartAtAnyPaceNestBoundedPlots) {
    // Takes the address of a local of this function as the reference for how far the stack grows
    // in the nested plots.
    int deepest = 0, clicks = 0;
    std::intptr_t lowestStack = 0;
    const auto top = reinterpret_cast<std::intptr_t>(&deepest);
    // Records the deepest nesting and, through the address of its own local, how low the stack has
    // reached. This relies on a stack that grows towards lower addresses; 0 means that nothing has
    // been recorded yet.
    const auto probe = [&] {
        int marker = 0;
        deepest = std::max(deepest, Panel->PlotDepth());
        const auto here = reinterpret_cast<std::intptr_t>(&marker);
        lowestStack = lowestStack == 0 ? here : std::min(lowestStack, here);
    };
    // Calls `seen` for events of one type before the watched widget handles them, then passes the
    // event on. With paint events this lets a test act from inside a repaint.
    struct TEventProbe : QObject {
        QEvent::Type type;
        std::function<void()> seen;
        TEventProbe(QEvent::Type t, std::function<void()> f) : type(t), seen(std::move(f)) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == type) seen();
            return false;
        }
    };
    // A button counts as clicked on release, so one release stands for one click.
    TEventProbe releases(QEvent::MouseButtonRelease, [&] {
        ++clicks;
        probe();
    });
    Panel->StartButton()->installEventFilter(&releases);
    // Posted clicks run one after the other; one curve a family keeps the 2000 plots short.
    Panel->Edit(&TPanelTexts::EditR2)->setText("0");
    // Shrinks both parameter ranges to a single value, r to 0 and s to 3.15.
    Panel->Edit(&TPanelTexts::EditS2)->setText("3.15");
    const QPointF centre(20, 10);
    // Posting only queues the events, so all 4000 are waiting before the first plot starts. The
    // queue takes ownership of each event and deletes it after delivery.
    for (int i = 0; i < 2000; ++i) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(Panel->StartButton(),
                                        new QMouseEvent(type, centre, Panel->StartButton()->mapToGlobal(centre),
                                                        Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    }
    // Any events this plot lets through include the waiting clicks, which then arrive while it is
    // still running; the next call delivers the rest.
    Panel->PlotFromFields();
    QApplication::processEvents();
    Panel->StartButton()->removeEventFilter(&releases);
    EXPECT_EQ(clicks, 2000);
    // An upper limit only, since posted clicks may just as well run one after the other. The
    // second half of the test reaches the limit itself.
    EXPECT_LE(deepest, TControl_Panel::MaxPlotDepth);
    // Goes back to the default ranges, which gives the repaint test enough curves and lets the
    // final comparison use default texts.
    Panel->Edit(&TPanelTexts::EditR2)->setText("6.29");
    Panel->Edit(&TPanelTexts::EditS2)->setText("6.29");

    // Every repaint of a curve presses Start again, inside the plot that repaints.
    int presses = 0;
    TEventProbe paints(QEvent::Paint, [&] {
        probe();
        // The counter ends the test even if nothing limits the nesting: after 4999 presses the
        // paint handler stops asking for plots.
        if (++presses < 5000) Panel->PlotFromFields();
    });
    View().Picture()->installEventFilter(&paints);
    Panel->PlotFromFields();
    View().Picture()->removeEventFilter(&paints);
    // Equality shows that the repaints really drive the nesting up to its limit, so the stack
    // measured below is the worst case allowed.
    EXPECT_EQ(deepest, TControl_Panel::MaxPlotDepth);
    // Each nested plot has to give its level back; a count left above zero would leave less room
    // for later plots.
    EXPECT_EQ(Panel->PlotDepth(), 0);
    // 4 << 20 is 4194304 bytes, or 4 MiB, from this function's frame down to the lowest probe.
    EXPECT_LT(top - lowestStack, 4 << 20) << "stack in use by the nested plots";
    EXPECT_TRUE(Boxes.PlotErrors.empty());

    // Plots once more and compares it pixel by pixel with a plot made from a new state without any
    // window, so leftovers from the nested plots would show.
    Panel->PlotFromFields();
    TPlotState fresh;
    SetImageSize(fresh.View.Canvas, 600, 400);
    RunPlot(fresh, TPanelTexts{});
    EXPECT_TRUE(SamePixels(Bitmap(), fresh.View.Canvas.Bitmap)) << "after the storm a press plots as ever";
}

// Every remembered setting comes back when the windows open: each of the fourteen fields, and
// the switches of the view and the panel.
TEST_F(AppTest, EveryRememberedSettingComesBackAtStart) {
    // Each field gets a text of its own from the running number, such as "r+1" for a formula or
    // "4.5" for a number, so two fields swapped in storing or loading cannot go unnoticed.
    TPanelTexts remembered;
    int k = 0;
    for (const TPanelField& f : PanelFields)
        remembered.*f.Field = f.Role == TFieldRole::Formula ? "r+" + std::to_string(++k) : std::to_string(++k) + ".5";
    RememberFields(remembered);
    // A second panel beside the fixture's, opened with an empty command line so that nothing
    // covers the remembered texts.
    TControl_Panel opened(FieldsAtStart(TCommandLine{}));
    for (const TPanelField& f : PanelFields) {
        EXPECT_EQ(opened.Edit(f.Field)->text().toStdString(), remembered.*f.Field) << f.Name;
        EXPECT_EQ(opened.View().Fields().*f.Field, remembered.*f.Field) << "the view reads the same fields: " << f.Name;
    }
    // Tries both values, so a switch that always reports its default fails in one of the two
    // rounds.
    for (const bool on : {true, false}) {
        RememberKeepFitted(on);
        RememberSkipUndefined(on);
        RememberToolbar(on);
        EXPECT_EQ(RememberedKeepFitted(), on);
        EXPECT_EQ(RememberedSkipUndefined(), on);
        EXPECT_EQ(RememberedToolbar(), on);
    }
}

// Each numeric field says in its tooltip what it holds and in which unit.
TEST_F(AppTest, EveryNumberFieldsTooltipSaysWhatItIsAndItsUnit) {
    const struct {
        TTextField field;
        const char* unit;
    } fields[] = {
        {&TPanelTexts::EditX1, "plane units"},     {&TPanelTexts::EditX2, "plane units"},
        {&TPanelTexts::EditY1, "plane units"},     {&TPanelTexts::EditY2, "plane units"},
        {&TPanelTexts::EditR1, "without a unit"},  {&TPanelTexts::EditR2, "without a unit"},
        {&TPanelTexts::EditS1, "without a unit"},  {&TPanelTexts::EditS2, "without a unit"},
        {&TPanelTexts::EditAlfa, "degrees"},       {&TPanelTexts::EditBeta, "degrees"},
        {&TPanelTexts::EditD, "units of x, y and z"},
    };
    for (const auto& f : fields) {
        const TPanelField& row = PanelFieldOf(f.field);
        SCOPED_TRACE(std::string(row.Name));
        const QString tip = Panel->Edit(f.field)->toolTip();
        // Builds the text from pointer and length, which needs no terminating zero. The tooltip
        // begins with the same words as a sentence, so the first letter is raised, which requires
        // a help text that is not empty.
        QString what = QString::fromUtf8(row.Help.data(), static_cast<qsizetype>(row.Help.size()));
        what[0] = what[0].toUpper();
        EXPECT_TRUE(tip.startsWith(what + ".")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QString::fromUtf8(f.unit))) << tip.toStdString();
    }
    // The hint about what Start will read stands on a line of its own.
    Panel->Edit(&TPanelTexts::EditAlfa)->setText("30 s");
    EXPECT_TRUE(Panel->Edit(&TPanelTexts::EditAlfa)->toolTip().contains("\nStart will use 30:"));
}

// The help lists every control of the view window, from the one table the README's table equals.
TEST_F(AppTest, TheHelpListsEveryViewControlAsTheReadmeDoes) {
    Panel->ShowHelp();
    const QString help = Panel->HelpWindow()->toPlainText();
    for (const TViewControl& c : ViewControls) {
        QString does = QString::fromUtf8(c.Does.data(), static_cast<qsizetype>(c.Does.size()));
        // The table marks keys and code with backticks, which the help's plain text does not show.
        does.remove('`');
        EXPECT_TRUE(help.contains(does)) << does.toStdString();
    }
    QFile readme(QStringLiteral(VESKORAD_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    const qsizetype section = lines.indexOf(QStringLiteral("## In the view window"));
    ASSERT_GE(section, 0);
    std::vector<std::pair<std::string, std::string>> rows;
    // The section ends at the next heading of the same level or at the end of the file.
    for (qsizetype i = section + 1; i < lines.size() && !lines[i].startsWith("## "); ++i) {
        const QString& line = lines[i];
        if (!line.startsWith("| ") || line.startsWith("| Input") || line.startsWith("|---")) continue;
        // Cuts the leading "| " and the trailing " |", 4 characters in all: "| Drag | turns |" has
        // 16, and the 12 that stay split into "Drag" and "turns". A cell with " | " inside would
        // give a third part and fail the next check.
        const QStringList cells = line.mid(2, line.size() - 4).split(" | ");
        ASSERT_EQ(cells.size(), 2) << line.toStdString();
        rows.emplace_back(cells[0].toStdString(), cells[1].toStdString());
    }
    ASSERT_EQ(rows.size(), ViewControls.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Order and wording must match exactly, backticks included, so a change to the table has
        // to be made in the README too.
        EXPECT_EQ(rows[i].first, ViewControls[i].Input);
        EXPECT_EQ(rows[i].second, ViewControls[i].Does);
    }
}

// "Leave out undefined points" is a checkable item of the panel's menu, remembered; while it is
// on, the view shows a status line below the picture, which keeps its size.
TEST_F(AppTest, LeaveOutUndefinedPointsIsARememberedMenuItemWithAStatusLine) {
    QAction* item = nullptr;
    for (QAction* a : Panel->Menu()->actions())
        if (a->text() == QStringLiteral("Leave out &undefined points")) item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "off by default";
    Panel->PlotFromFields();
    const unsigned plots = View().PlotState().Generation;
    // Kept for the end of the test, when switching the option off must bring back exactly this
    // window size.
    const QSize window = View().size();
    item->trigger();
    // The panel, the plot state and the stored setting are checked without waiting, so triggering
    // the item has to update all three before it returns.
    EXPECT_TRUE(Panel->SkipUndefined());
    EXPECT_TRUE(View().PlotState().SkipUndefined);
    EXPECT_TRUE(RememberedSkipUndefined());
    // Runs the event loop for a while, so the new plot and the new window size may come after the
    // click has been handled.
    QTest::qWait(250);
    EXPECT_GT(View().PlotState().Generation, plots) << "the picture is plotted again with the option";
    EXPECT_EQ(View().PictureSize(), QSize(600, 400));
    EXPECT_GT(View().height(), window.height()) << "the status line adds to the window";
    EXPECT_EQ(Bitmap().Width, 600);
    EXPECT_EQ(Bitmap().Height, 400);
    item->trigger();
    EXPECT_FALSE(View().PlotState().SkipUndefined);
    EXPECT_FALSE(RememberedSkipUndefined());
    QTest::qWait(250);
    EXPECT_EQ(View().size(), window);
    EXPECT_TRUE(View().StatusText().isEmpty());
}

// Whether the plot driver leaves out undefined points yet; the status line's note waits for it.
TEST_F(AppTest, TheStatusLineSaysWhatWasLeftOut) {
    Panel->SetSkipUndefined(true);
    // ln(r-3) has no value while r is below 3, and r starts at 0, so part of the grid is left out
    // and the rest is still drawn. The first point left out is therefore the first of the sweep, r
    // = 0 and s = 3.15.
    Panel->Edit(&TPanelTexts::EditRovX)->setText("ln(r-3)");
    Panel->PlotFromFields();
    EXPECT_TRUE(Boxes.PlotErrors.empty()) << "no box: the points are left out";
    const TSkippedPoints& skipped = View().PlotState().Record.Skipped;
    EXPECT_GT(skipped.Points, 0u);
    // The expected note takes its counts from the plot's own record, so the test fixes the wording
    // and not the numbers.
    EXPECT_EQ(View().StatusText().toStdString(),
              std::to_string(skipped.Points) + " of " + std::to_string(skipped.Total) +
                  " grid points left out; first at r = 0, s = 3.15: Nepřípustný argument logaritmu\n"
                  "ln of a number not above 10^-15.");
    // A turn draws the record again and keeps the note.
    View().Turn(10, 0);
    QTest::qWait(100);
    EXPECT_FALSE(View().StatusText().isEmpty());
}

}  // namespace

// Fields that cannot be written to the settings are reported once a run, in words that say
// where and why, and the plot goes on.
TEST_F(AppTest, SettingsThatCannotBeWrittenAreReportedOnce) {
    // Moves the settings folder away and puts a plain file in its place, so the folder can neither
    // be used nor created.
    const QString folder = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/veskorad");
    const QString aside = folder + QStringLiteral(".aside");
    QDir().rename(folder, aside);
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Two different values give each of the two plots something new to remember, so the second
    // would report again if the report were not limited to one.
    for (const char* d : {"21", "22"}) {
        Panel->Edit(&TPanelTexts::EditD)->setText(QString::fromLatin1(d));
        Panel->PlotFromFields();
        QApplication::processEvents();
    }
    // The settings are written off the GUI thread: the reason arrives once they are.
    ASSERT_TRUE(FlushRememberedSettings());
    QTest::qWait(50);
    // The folder is put back before the checks, since a failing assertion returns at once and
    // would leave the file in its place for the cases that follow.
    QFile::remove(folder);
    QDir().rename(aside, folder);
    ASSERT_EQ(Boxes.Warnings.size(), 1u);
    EXPECT_EQ(Boxes.Warnings[0].second, "The fields could not be remembered: " +
                                            QDir::toNativeSeparators(folder).toStdString() + " is a file, not a folder");
    EXPECT_TRUE(Boxes.PlotErrors.empty());
    // The failed writing must not leave a plot counted as still running.
    EXPECT_EQ(Panel->PlotDepth(), 0);
}
