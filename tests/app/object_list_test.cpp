// The panel's Objects list: the further objects edited beside the fields go into the view's style,
// the settings and the picture, and a further object's message leads back to its formula.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/field_memory.hpp"
#include "app/object_list.hpp"
#include "app_fixture.hpp"
#include "formula/messages.hpp"

namespace {

// Drives the panel's list of further objects through its own widgets and compares the outcome with
// objects built by hand. A step acts on the list as a user would, and the result is then looked
// for in the list itself, the view's style, the remembered settings or, after a plot, the picture.
// Object numbers start at 0 for the first further object, and -1 stands for the fields' own
// surface. The helpers go through Panel on each call, so a test that deletes the panel must assign
// a new one before using them again.
class ObjectList : public AppTest {
protected:
    TObjectList& List() const { return *Panel->Objects(); }
    // Finds the menu's action by its object name, not by its visible text. A kind without an
    // action records a failure but does not end the test, so the steps after it run on without the
    // object.
    void AddObject(const char* kind) const {
        for (QAction* action : List().AddButton()->menu()->actions())
            if (action->objectName() == QLatin1String(kind)) return action->trigger();
        ADD_FAILURE() << "no Add item for " << kind;
    }
    // As a user types a text over the field's and presses Enter.
    static void Type(QLineEdit* edit, const char* text) {
        // The old text is selected first so that the typed keys replace it instead of being added
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Row 0 of the widget is the fields' surface, so object 0 is at row 1. An object beyond the
    // end gives a null item, which the callers must rule out first.
    QListWidgetItem* Row(int object) const { return List().List()->item(object + 1); }
    // A property that was not set reads as an invalid QVariant, whose toBool() is false, so an
    // edit that was not marked counts as unframed.
    static bool Framed(const QWidget* edit, const char* property) { return edit->property(property).toBool(); }
};

// Works on a copy. The list gives added objects their line colours by place, entry 0 of
// ObjectLineColours to the first and entry 1 to the second; NewObject is not told the place, so
// the expected colour is set here.
TSceneObject Coloured(TSceneObject object, TRgb colour) {
    object.Style.LineColour = colour;
    return object;
}

// Each step of the list's use, and what the style's objects are after it; the settings hold the same.
TEST_F(ObjectList, EachEditGoesIntoTheStyleAndTheSettings) {
    // isVisibleTo(Panel) asks whether the widget would show whenever the panel does, so the check
    // does not depend on the window being on the screen.
    EXPECT_TRUE(List().isVisibleTo(Panel));
    EXPECT_EQ(List().List()->count(), 1) << "the fields' surface alone";
    EXPECT_FALSE(List().Form()->isVisibleTo(Panel));
    EXPECT_GT(List().geometry().top(), Panel->Edit(&TPanelTexts::EditRovZ)->geometry().bottom());
    EXPECT_LE(List().geometry().bottom(), Panel->height()) << "the panel holds the list at its start";

    // The model that the list is held against. The steps build on each other and change it by
    // index, so their order matters: the curve is expected[0] until it is removed, except between
    // the moves down and up.
    std::vector<TSceneObject> expected;
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<void()> expect;
        // The edits are fetched while the table is built, before an object exists, so the table
        // relies on the form keeping the same widgets for whichever object is selected.
        QLineEdit* framed = nullptr;  // the field that shows a frame afterwards
        const char* frame = "";
        const char* tip = "";  // what its tooltip says
        QLineEdit* unframed = nullptr;  // a field that shows none
    } steps[] = {
        {"a curve added", [&] { AddObject("curve"); },
         [&] { expected.push_back(Coloured(NewObject(TObjectKind::Curve, "curve 1"), ObjectLineColours[0])); }},
        {"its x(r) typed wrong", [&] { Type(List().FormulaEdit(0), "4*cos(r"); }, [&] { expected[0].X = "4*cos(r"; },
         List().FormulaEdit(0), "fieldProblem", "Chybny vyraz: The formula is not well formed"},
        {"and put right", [&] { Type(List().FormulaEdit(0), "4*cos(2*r)"); }, [&] { expected[0].X = "4*cos(2*r)"; },
         nullptr, "", "", List().FormulaEdit(0)},
        {"z(r) reading a letter without a value", [&] { Type(List().FormulaEdit(2), "z+r/2"); },
         [&] { expected[0].Z = "z+r/2"; }, List().FormulaEdit(2), "fieldWarning", "z reads 0 in z(r); the parameter is r"},
        {"its upper limit not a number", [&] { Type(List().LimitEdit(1), "12,5"); }, [&] { expected[0].R2 = "12,5"; },
         List().LimitEdit(1), "fieldProblem", "Start will use 12"},
        {"hidden", [&] { Row(0)->setCheckState(Qt::Unchecked); }, [&] { expected[0].Visible = false; }},
        {"a graph added after it", [&] { AddObject("graph"); },
         [&] { expected.push_back(Coloured(NewObject(TObjectKind::Graph, "graph 1"), ObjectLineColours[1])); }},
        {"its steps and shading", [&] {
             // Nothing selects the graph here: the step relies on a newly added object becoming
             // the selected one. Box 1 holds the steps in s.
             List().StepsBox(1)->setValue(20);
             List().ShadeBox()->setChecked(true);
         }, [&] {
             expected[1].Style.SSteps = 20;
             expected[1].Style.Shade = true;
         }},
        {"the curve moved down", [&] {
             // Down turns curve, graph into graph, curve. The next step clicks Up without
             // selecting again, so it restores the order only if the selection went along with the
             // curve.
             List().Select(0);
             List().DownButton()->click();
         }, [&] { std::swap(expected[0], expected[1]); }},
        {"and up again", [&] { List().UpButton()->click(); }, [&] { std::swap(expected[0], expected[1]); }},
        {"the graph renamed", [&] { Row(1)->setText("hill"); }, [&] { expected[1].Name = "hill"; }},
        {"a name that another object has is refused", [&] { Row(1)->setText("CURVE 1"); }, [] {}},
        {"the graph's colour chosen", [&] {
             // The answer is set before the click because the colour box takes it during the
             // click. Objects[1] is the graph, by now named "hill".
             Boxes.ColourAnswer = TRgb{10, 20, 30};
             List().Select(1);
             List().ColourButton()->click();
         }, [&] { expected[1].Style.LineColour = TRgb{10, 20, 30}; }},
        {"a cancelled colour changes nothing", [&] {
             // An empty answer stands for a cancelled box. The graph is still selected from the
             // step before, so a wrongly applied colour would show in it.
             Boxes.ColourAnswer.reset();
             List().ColourButton()->click();
         }, [] {}},
        {"the curve removed by Delete", [&] {
             List().Select(0);
             QTest::keyClick(List().List(), Qt::Key_Delete);
         }, [&] { expected.erase(expected.begin()); }},
        {"the fields' surface stays", [&] {
             // With the fields' surface selected, neither the key nor the button may take anything
             // away; the graph stays as the one further object.
             List().Select(-1);
             QTest::keyClick(List().List(), Qt::Key_Delete);
             List().RemoveButton()->click();
         }, [] {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // The model is changed after the action and independently of it, so a refused edit is
        // written as an empty function that leaves the model as it was.
        step.expect();
        EXPECT_EQ(List().Objects(), expected);
        EXPECT_EQ(View().Style().Objects, expected);
        // This ends the test on a mismatch, because the loop below reads one item for each
        // expected object and a missing row would be a null pointer.
        ASSERT_EQ(List().List()->count(), static_cast<int>(expected.size()) + 1);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(Row(static_cast<int>(i))->text().toStdString(), expected[i].Name);
            EXPECT_EQ(Row(static_cast<int>(i))->checkState() == Qt::Checked, expected[i].Visible);
        }
        // The form is the selected further object's, and only while one is selected.
        EXPECT_EQ(List().Form()->isVisibleTo(Panel), List().Selected() >= 0);
        // Checked after each step, since the form appears and changes with the selection and could
        // push the list past the panel's lower edge.
        EXPECT_LE(List().geometry().bottom(), Panel->height());
        if (step.framed) {
            EXPECT_TRUE(Framed(step.framed, step.frame));
            // The tooltip has to contain the tip but may say more.
            EXPECT_TRUE(step.framed->toolTip().contains(QString::fromUtf8(step.tip)))
                << step.framed->toolTip().toStdString();
        }
        if (step.unframed) {
            EXPECT_FALSE(Framed(step.unframed, "fieldProblem") || Framed(step.unframed, "fieldWarning"));
        }
        // Pending changes are written out before the style is read back; otherwise the comparison
        // could meet the settings of an earlier step.
        ASSERT_TRUE(FlushRememberedSettings());
        EXPECT_EQ(RememberedStyle().Objects, expected);
    }
    // One choice was accepted and one cancelled; both opened the box.
    EXPECT_EQ(Boxes.ColourChoices.size(), 2u);
    EXPECT_TRUE(Boxes.PlotErrors.empty()) << "nothing plots before the first Start";
}

// Each kind's form shows the formulas, limits and options that the kind reads.
TEST_F(ObjectList, TheFormShowsWhatTheKindReads) {
    const struct {
        const char* kind;
        std::vector<std::string> formulas;  // the labels of the formulas shown, x to z
        // A row is a pair of limits, lower and upper: r first, then s, or x and y for a graph.
        int limitRows;
        bool faces;
    } kinds[] = {
        {"surface", {"x(r,s)", "y(r,s)", "z(r,s)"}, 2, true},
        {"curve", {"x(r)", "y(r)", "z(r)"}, 1, false},
        {"graph", {"z(x,y)"}, 2, true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // The objects add up over the loop, and the form shown is that of the object just added.
        AddObject(k.kind);
        std::vector<std::string> shown;
        for (int f = 0; f < 3; ++f)
            if (List().FormulaEdit(f)->isVisibleTo(Panel))
                shown.push_back(List().FormulaEdit(f)->accessibleName().toStdString());
        EXPECT_EQ(shown, k.formulas);
        // Edits 0 and 1 form row 0, edits 2 and 3 row 1. For a curve, with one row, l = 1 gives 0
        // < 1 and is shown, while l = 2 gives 1 < 1 and is hidden.
        for (int l = 0; l < 4; ++l) EXPECT_EQ(List().LimitEdit(l)->isVisibleTo(Panel), l / 2 < k.limitRows) << l;
        EXPECT_EQ(List().StepsBox(1)->isVisibleTo(Panel), k.limitRows == 2);
        EXPECT_EQ(List().ShadeBox()->isVisibleTo(Panel), k.faces);
        EXPECT_TRUE(List().LinesBox()->isVisibleTo(Panel));
        // The form's widgets lie inside the panel, apart from each other.
        for (QWidget* a : List().Form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden widgets are left out, as those of another kind may share the same place.
            if (!a->isVisibleTo(Panel)) continue;
            // The widget's own geometry is relative to the form, so its corner is mapped into the
            // panel before the two are compared.
            EXPECT_TRUE(QRect(QPoint(0, 0), Panel->size()).contains(QRect(a->mapTo(Panel, QPoint(0, 0)), a->size())));
            // Comparing the pointers takes each pair once and keeps a widget from being tested
            // against itself. Both geometries are relative to the form, so they need no mapping.
            for (QWidget* b : List().Form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (a < b && b->isVisibleTo(Panel)) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
                }
        }
    }
    // Numbers count within a kind: the first curve is "curve 1", but the first added surface gets
    // 2.
    EXPECT_EQ(List().Objects()[0].Name, "surface 2") << "the fields' surface is the first";
}

// Tab reaches the list, its buttons and the form; every button says what it does.
TEST_F(ObjectList, TabReachesTheListAndTheFormAndEveryButtonHasATooltip) {
    AddObject("curve");
    std::vector<QWidget*> reached;
    QWidget* w = List().List();
    // The focus chain is a ring, so the walk ends when it is back at the list. The body runs
    // before the test because the walk starts there, and the bound of 100 stops it if the chain
    // does not close.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Panel)) reached.push_back(w);
        w = w->nextInFocusChain();
    } while (w != List().List() && reached.size() < 100);
    const auto reaches = [&](QWidget* widget) { return std::find(reached.begin(), reached.end(), widget) != reached.end(); };
    for (QToolButton* b : {List().AddButton(), List().RemoveButton(), List().ColourButton(), List().RenameButton()}) {
        EXPECT_TRUE(reaches(b)) << b->text().toStdString();
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->text().toStdString();
    }
    // A single object has nowhere to move, so these two are asked for a tooltip but not for a
    // place in the chain.
    for (QToolButton* b : {List().UpButton(), List().DownButton()}) EXPECT_FALSE(b->toolTip().isEmpty());
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(reaches(List().FormulaEdit(f)));
    EXPECT_TRUE(reaches(List().LimitEdit(0)) && reaches(List().LimitEdit(1)));
    EXPECT_TRUE(reaches(List().StepsBox(0)));
    EXPECT_TRUE(reaches(List().LinesBox()));
    EXPECT_TRUE(reaches(Panel->StartButton())) << "the chain is the panel's one";
}

// The objects are remembered with the style; settings of an older version, without objects, and
// objects that do not read whole still load.
TEST_F(ObjectList, TheObjectsSurviveARestartAndOlderSettingsLoad) {
    AddObject("surface");
    Type(List().FormulaEdit(2), "2*sin(s)+1");
    List().LinesBox()->setChecked(false);
    AddObject("curve");
    Row(1)->setCheckState(Qt::Unchecked);
    // A copy is needed, since the list goes away with the panel.
    const std::vector<TSceneObject> edited = List().Objects();
    ASSERT_EQ(edited.size(), 2u);
    delete Panel;
    Panel = new TControl_Panel();
    // As the program starts: the remembered style into the view.
    View().SetStyle(RememberedStyle());
    // The new list was given nothing directly: it has to take the objects from the style set in
    // the view.
    EXPECT_EQ(List().Objects(), edited);
    ASSERT_EQ(List().List()->count(), 3);
    EXPECT_EQ(Row(0)->text(), "surface 2");
    EXPECT_EQ(Row(1)->checkState(), Qt::Unchecked);

    TSceneObject curve = NewObject(TObjectKind::Curve, "a");
    curve.Z = "r";
    // The count is an upper bound, and reading ends at the first entry that is not whole. A count
    // of 2 with a "cone" second keeps the curve alone, and 100000 without entries gives none. A
    // bad option such as the width "wide" costs that option, not the object.
    const struct {
        const char* name;
        std::map<QString, QString> settings;
        std::vector<TSceneObject> objects;
    } cases[] = {
        {"an older version's", {{"style/shade", "true"}}, {}},
        {"an object of an unknown kind ends the list",
         {{"objects/count", "2"}, {"objects/0/kind", "curve"}, {"objects/0/name", "a"}, {"objects/0/z", "r"},
          {"objects/1/kind", "cone"}, {"objects/1/name", "b"}},
         {curve}},
        {"an option that does not read keeps the kind's default",
         {{"objects/count", "1"}, {"objects/0/kind", "curve"}, {"objects/0/name", "a"}, {"objects/0/z", "r"},
          {"objects/0/style/line-width", "wide"}},
         {curve}},
        {"a name with a control character is no name",
         {{"objects/count", "1"}, {"objects/0/kind", "curve"}, {"objects/0/name", "a\nb"}}, {}},
        {"a count beyond the objects", {{"objects/count", "100000"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys left by the case before, or by the restart above, would otherwise mix with this
        // case's.
        ClearProfile();
        {
            // The inner block ends the QSettings object, which writes its changes, before the
            // style is read.
            QSettings settings(QStringLiteral("veskorad"), QStringLiteral("veskorad"));
            for (const auto& [key, value] : c.settings) settings.setValue(key, value);
        }
        const TPictureStyle style = RememberedStyle();
        EXPECT_EQ(style.Objects, c.objects);
        // Shading is off unless given, and the one value used for it is "true", so the key's
        // presence is the expected flag.
        EXPECT_EQ(style.Shade, c.settings.contains("style/shade"));
    }
}

// A plot that ends with a further object's message: the box names the object's place, and the
// list selects that object with the focus in the formula, its failing part selected.
TEST_F(ObjectList, AFurtherObjectsMessageNamesItsPlaceAndFocusesItsFormula) {
    const struct {
        const char* name;
        int formula;
        const char* text;
        TMessage message;
        const char* place;
        // The part selected in the edit: the whole call for ln(r-20), whose argument is -20 at the
        // first sample r = 0, and the stray parenthesis for "r*)".
        const char* selected;
    } cases[] = {
        {"a message at a sample", 1, "ln(r-20)", TMessage::Logarithm, "In the curve 'curve 1', y(r) at r = 0", "ln(r-20)"},
        {"a formula that is rejected", 2, "r*)", TMessage::CompileBadFormula, "In the curve 'curve 1', z(r)", ")"},
    };
    AddObject("curve");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three formulas are put right first, so that the faulty text of the case before
        // cannot cause this case's message.
        Type(List().FormulaEdit(0), "4*cos(r)");
        Type(List().FormulaEdit(1), "4*sin(r)");
        Type(List().FormulaEdit(2), "r/2");
        Type(List().FormulaEdit(c.formula), c.text);
        Boxes.PlotErrors.clear();
        Boxes.Details.clear();
        // The selection and the focus are moved away from the curve, so the checks below pass only
        // if the message brings them back.
        List().Select(-1);
        Panel->activateWindow();
        QApplication::setActiveWindow(Panel);
        Panel->StartButton()->setFocus();
        Panel->PlotFromFields();
        // Exactly one box is required before Details[0] is read.
        ASSERT_EQ(Boxes.PlotErrors, std::vector<std::string>{MessageText(c.message)});
        EXPECT_EQ(Boxes.Details[0], std::string(c.place) + ": " + std::string(MessageMeaning(c.message)));
        EXPECT_EQ(List().Selected(), 0);
        EXPECT_EQ(Panel->focusWidget(), List().FormulaEdit(c.formula));
        EXPECT_EQ(List().FormulaEdit(c.formula)->selectedText().toStdString(), c.selected);
    }
}

// The objects added in the windows draw the picture that RunPlot draws of the same style, for
// each change after a Start.
TEST_F(ObjectList, ThePictureIsRunPlotsOfTheSameStyle) {
    Panel->PlotFromFields();
    // A copy, because later plots draw into the view's own bitmap.
    TBitmap fieldsAlone = Bitmap();
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"a surface added", [&] { AddObject("surface"); }},
        {"a curve added", [&] { AddObject("curve"); }},
        {"the curve's formula edited", [&] { Type(List().FormulaEdit(2), "r/3-2"); }},
        {"the surface shaded", [&] {
             // The curve was added last and is selected, so the surface has to be chosen before
             // its shading is set.
             List().Select(0);
             List().ShadeBox()->setChecked(true);
         }},
        {"the surface hidden", [&] { Row(0)->setCheckState(Qt::Unchecked); }},
        {"Start", [&] { Panel->PlotFromFields(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Changes after a Start are redrawn without a further call, so the comparison waits until
        // no plot is running and the record is complete, for at most 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Panel->PlotDepth() == 0 && View().PlotState().Record.Complete; }, 30000));
        TPlotState fresh;
        // The reference plot gets the view's size, style and texts; a difference in pixels then
        // comes from the way the windows draw, not from the input.
        SetImageSize(fresh.View.Canvas, Bitmap().Width, Bitmap().Height);
        fresh.Style = View().Style();
        RunPlot(fresh, Panel->Texts());
        EXPECT_TRUE(SamePixels(Bitmap(), fresh.View.Canvas.Bitmap));
        // This holds for the hidden surface too, because the curve is still drawn.
        EXPECT_FALSE(SamePixels(Bitmap(), fieldsAlone)) << "the further objects are drawn";
    }
    EXPECT_TRUE(Boxes.PlotErrors.empty());
}

}  // namespace
