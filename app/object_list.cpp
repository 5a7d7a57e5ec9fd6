/*
 * Shows and edits the further objects of a scene through a private copy, objects_. An edit changes
 * the copy, refreshes the rows or the form where needed, and ends in Apply, which queues the whole
 * list in handedOver_ and gives it to the view. When the view reports a new style, StyleShown uses
 * that queue to tell this list's own changes, coming back late, from changes made elsewhere. While
 * code fills the controls, showing_ is set so that their signals are not taken for the user's
 * edits. Rows are rebuilt before a new selection is made, because Select can reach only rows that
 * exist.
 */
#include "app/object_list.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

#include "app/dialogs.hpp"
#include "app/field_edit.hpp"
#include "app/formula_fault.hpp"
#include "app/view_window.hpp"
#include "formula/compile.hpp"
#include "formula/plain_text.hpp"
#include "plot/field_text.hpp"

namespace {

QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQ(const QString& text) { return text.toStdString(); }

// "the parameters are r and s", "the parameter is r".
std::string ParametersPhrase(const TObjectKindRow& kind) {
    // Only the first comma is replaced, so the phrase fits one or two parameters: "r, s" becomes
    // "r and s", and "r" has no comma and takes the singular.
    std::string names(kind.Parameters);
    const std::size_t comma = names.find(", ");
    if (comma == std::string::npos) return "the parameter is " + names;
    return "the parameters are " + names.replace(comma, 2, " and ");
}

// What an object's formula reads without a value, as UnsetLetterNotes says it of the fields': a
// graph's x and y are its parameters (and r and s the same two), and a curve's s reads 0.
std::vector<std::string> ObjectLetterNotes(const TSceneObject& object, int formula, std::string_view valued) {
    // Compiles the formula to learn which letters it reads, then drops those that have a value or
    // are parameters of the kind. What remains gives one note per letter, in the order of the
    // string below. For a curve with r*s and no value for s, the note says that s reads 0 and that
    // the parameter is r.
    TPostfixCode code;
    const std::string& text = formula == 0 ? object.X : formula == 1 ? object.Y : object.Z;
    // A formula that does not compile gets no notes about letters; ShowHints passes its text to
    // FormulaTip as well.
    if (CompileFormula(text, code) != TCompileStatus::Compiled) return {};
    const TObjectKindRow& kind = KindRow(object.Kind);
    const std::string read = VariablesRead(code), name(kind.Formulas[static_cast<std::size_t>(formula)]);
    std::vector<std::string> notes;
    for (const char letter : std::string_view("XYZSKNT")) {
        if (read.find(letter) == std::string::npos) continue;
        // The compiled code names variables in upper case, the valued parameters are in lower
        // case: 'K' becomes 'k' before the search.
        const char lower = static_cast<char>(letter - 'A' + 'a');
        if (valued.find(lower) != std::string_view::npos) continue;
        if (object.Kind == TObjectKind::Graph && (letter == 'X' || letter == 'Y')) continue;
        if (letter == 'S' && object.Kind != TObjectKind::Curve) continue;
        notes.push_back(std::string(1, lower) + " reads 0 in " + name + "; " + ParametersPhrase(kind));
    }
    return notes;
}

QIcon ColourIcon(const TRgb& colour) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor(colour.R, colour.G, colour.B));
    return QIcon(swatch);
}

// The names of the limit rows by kind: a graph's r and s run over x and y.
char LimitLetter(TObjectKind kind, int row) {
    if (kind == TObjectKind::Graph) return row == 0 ? 'x' : 'y';
    return row == 0 ? 'r' : 's';
}

// Pointers to members let the loops below reach an object's texts by the index of the field that
// shows them. The order has to match formulas_, that is x, y, z.
constexpr std::array<std::string TSceneObject::*, 3> FormulaTexts = {&TSceneObject::X, &TSceneObject::Y,
                                                                     &TSceneObject::Z};
// The index is row * 2 + end, as for limits_: row 1 with end 0 gives 2, the lower limit of s.
// Changing the order in one of the two arrays would write limits into the wrong members.
constexpr std::array<std::string TSceneObject::*, 4> LimitTexts = {&TSceneObject::R1, &TSceneObject::R2,
                                                                   &TSceneObject::S1, &TSceneObject::S2};

}  // namespace

// The widgets are created and given their ranges and entries before the form's signals are
// connected, so setting them up does not count as an edit. Widgets made with a parent here are
// deleted by Qt together with it.
TObjectList::TObjectList(TDraw3D& view, QWidget* parent) : QWidget(parent), view_(view) {
    list_ = new QListWidget(this);
    list_->setGeometry(7, 2, 176, ListHeight - 4);
    list_->setAccessibleName(QStringLiteral("Objects"));
    list_->setToolTip(QStringLiteral("Objects: the fields' surface, then the further surfaces, curves and graphs; "
                                     "the check box shows or hides one, F2 renames it, Delete removes it"));
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    // Places a button in a grid of two columns and three rows to the right of the list. Column 1,
    // row 2 comes to x = 188 + 48 = 236 and y = 2 + 46 = 48.
    const auto button = [this](const char* text, const char* tip, int column, int row) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(tip));
        b->setGeometry(188 + column * 48, 2 + row * 23, 46, 21);
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    add_ = button("Add", "Add a surface, a curve or a graph after the others, with the next colour", 0, 0);
    remove_ = button("Remove", "Remove the selected object (Delete)", 1, 0);
    up_ = button("Up", "Move the selected object up the list", 0, 1);
    down_ = button("Down", "Move the selected object down the list", 1, 1);
    colour_ = button("Colour", "Choose the colour of the selected object's lines", 0, 2);
    rename_ = button("Rename", "Rename the selected object (F2)", 1, 2);
    addMenu_ = new QMenu(this);
    // One menu entry for each kind in the table. The ampersand makes the first letter its access
    // key, and the kind is captured by value because the action is triggered long after the loop
    // has ended.
    for (const TObjectKindRow& kind : ObjectKinds) {
        const TObjectKind k = kind.Kind;
        QAction* action = addMenu_->addAction(QStringLiteral("&") + ToQ(kind.Name) + QStringLiteral(" ") +
                                              ToQ(kind.Formulas[2]));
        action->setObjectName(ToQ(kind.Name));
        QObject::connect(action, &QAction::triggered, this, [this, k] { Add(k); });
    }
    add_->setMenu(addMenu_);
    // InstantPopup opens the menu on a press of the button; adding starts from the chosen entry,
    // so the button has no clicked handler.
    add_->setPopupMode(QToolButton::InstantPopup);
    QObject::connect(remove_, &QToolButton::clicked, this, [this] { Remove(); });
    QObject::connect(up_, &QToolButton::clicked, this, [this] { Move(-1); });
    QObject::connect(down_, &QToolButton::clicked, this, [this] { Move(+1); });
    QObject::connect(colour_, &QToolButton::clicked, this, [this] { ChooseColour(); });
    QObject::connect(rename_, &QToolButton::clicked, this, [this] { Rename(); });
    list_->installEventFilter(this);
    // Moving to another row changes only what the buttons and the form show; the objects stay as
    // they are, and nothing goes to the view.
    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this] {
        if (showing_) return;
        ShowButtons();
        ShowForm();
    });
    QObject::connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });

    form_ = new QWidget(this);
    form_->setGeometry(0, ListHeight, 288, FormHeight);
    for (int f = 0; f < 3; ++f) {
        formulaLabels_[f] = new QLabel(form_);
        formulaLabels_[f]->setGeometry(7, f * 24 + 1, 44, 20);
        auto* edit = new TFieldEdit(form_);
        edit->setGeometry(52, f * 24, 105, 21);
        formulaLabels_[f]->setBuddy(edit);
        formulas_[f] = edit;
    }
    for (int row = 0; row < 2; ++row) {
        limitLabels_[row] = new QLabel(form_);
        limitLabels_[row]->setGeometry(163, row * 24 + 1, 18, 20);
        for (int end = 0; end < 2; ++end) {
            auto* edit = new TFieldEdit(form_);
            // The lower limit stands at x = 182, the upper one at 228, and both go into limits_ at
            // row * 2 + end.
            edit->setGeometry(end == 0 ? 182 : 228, row * 24, end == 0 ? 40 : 39, 21);
            limits_[static_cast<std::size_t>(row * 2 + end)] = edit;
        }
        limitLabels_[row]->setBuddy(limits_[static_cast<std::size_t>(row * 2)]);
    }
    for (int p = 0; p < 2; ++p) {
        steps_[p] = new QSpinBox(form_);
        steps_[p]->setGeometry(7 + p * 105, 74, 100, 22);
        steps_[p]->setRange(MinSteps, MaxSteps);
        // Without keyboard tracking, valueChanged comes when typing is finished and not at each
        // digit, so typing 120 does not hand over lists with 1 and 12 steps on the way.
        steps_[p]->setKeyboardTracking(false);
    }
    shade_ = new QCheckBox(QStringLiteral("Shade"), form_);
    shade_->setGeometry(7, 100, 62, 21);
    shade_->setToolTip(QStringLiteral("Fill the object's faces from the colour map of z, lit from the camera"));
    lines_ = new QCheckBox(QStringLiteral("Lines"), form_);
    lines_->setGeometry(70, 100, 60, 21);
    lines_->setToolTip(QStringLiteral("Draw the object's wireframe (off with Shade: bare faces)"));
    colormap_ = new QComboBox(form_);
    colormap_->setGeometry(132, 100, 80, 22);
    // The entries follow the order of AllColormaps, because ShowForm and FormEdited convert
    // between a map and its index by that order.
    for (const TColormap map : AllColormaps()) colormap_->addItem(ToQ(ColormapName(map)));
    colormap_->setToolTip(QStringLiteral("The colour map of the object's shaded faces"));
    lineWidth_ = new QDoubleSpinBox(form_);
    lineWidth_->setGeometry(216, 100, 66, 22);
    // The bounds of the style's line-width option.
    lineWidth_->setRange(0.5, 20);
    lineWidth_->setSingleStep(0.5);
    lineWidth_->setDecimals(2);
    lineWidth_->setKeyboardTracking(false);
    lineWidth_->setToolTip(QStringLiteral("The width of the object's lines in pixels, where lines are smooth"));

    // Two signals with two jobs: textChanged refreshes frames and tooltips while the user types,
    // and editingFinished, on Enter or when the focus leaves, writes the text into the object.
    for (QLineEdit* edit : formulas_) {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { ShowHints(); });
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { FormEdited(); });
    }
    for (QLineEdit* edit : limits_) {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { ShowHints(); });
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { FormEdited(); });
    }
    for (QSpinBox* box : steps_) QObject::connect(box, &QSpinBox::valueChanged, this, [this] { FormEdited(); });
    for (QCheckBox* box : {shade_, lines_}) QObject::connect(box, &QCheckBox::toggled, this, [this] { FormEdited(); });
    QObject::connect(colormap_, &QComboBox::currentIndexChanged, this, [this] { FormEdited(); });
    QObject::connect(lineWidth_, &QDoubleSpinBox::valueChanged, this, [this] { FormEdited(); });
    QObject::connect(&view_, &TDraw3D::StyleShown, this, [this] { StyleShown(); });

    // The first copy comes from the view. With the list still empty, Selected gives -2, which
    // ShowObjects raises to -1, so the row of the fields is selected and the form starts hidden.
    objects_ = view_.Style().Objects;
    ShowObjects();
    resize(288, ListHeight);
}

// Delete in the list, not while a name is edited in it: the editor takes the key then.
bool TObjectList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        Remove();
        // True ends the handling here, so the list itself does not see the key.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Row 0 belongs to the fields, so row 3 is object 2 and row 0 gives -1. With no current row at all
// the result is -2, which is why callers test for less than 0 and not for -1.
int TObjectList::Selected() const { return list_->currentRow() - 1; }

// An object number out of range goes to the nearest row: with three rows, object 5 selects row 2,
// and -1 selects the fields. The list needs at least one row, which ShowObjects provides. A
// changed row brings the buttons and the form up to date through currentRowChanged.
void TObjectList::Select(int object) { list_->setCurrentRow(std::clamp(object + 1, 0, list_->count() - 1)); }

void TObjectList::FocusFormula(int object, int formula, const TSceneObject& plotted) {
    if (object < 0 || static_cast<std::size_t>(object) >= objects_.size()) return;
    Select(object);
    const TObjectKindRow& kind = KindRow(objects_[static_cast<std::size_t>(object)].Kind);
    // A formula number that the kind does not have falls back to its first one, or to the third
    // where the first is empty, as for a graph. The focus would otherwise go to a hidden field.
    if (formula < 0 || formula > 2 || kind.Formulas[static_cast<std::size_t>(formula)].empty())
        formula = kind.Formulas[0].empty() ? 2 : 0;
    QLineEdit* edit = FormulaEdit(formula);
    edit->activateWindow();
    edit->setFocus(Qt::OtherFocusReason);
    const std::string& text = plotted.*FormulaTexts[static_cast<std::size_t>(formula)];
    // The failing part is a range in the plotted text. If the field has been edited since, or the
    // formula has no problem of its own, that range would mean nothing, and the whole text is
    // selected.
    if (FromQ(edit->text()) != text || FormulaProblem(text) == TMessage::None) {
        edit->selectAll();
        return;
    }
    const TTextRange part = ProblemPart(text);
    // The range counts bytes of UTF-8, whereas the field counts QString units, so the text before
    // the part and the part itself are converted and measured. An ä takes two bytes but one unit:
    // a part starting at byte 2 right after it starts at position 1 in the field.
    const auto length = [&](std::size_t from, std::size_t count) {
        return static_cast<int>(QString::fromStdString(text.substr(from, count)).size());
    };
    edit->setSelection(length(0, part.Start), length(part.Start, part.Length));
}

TRgb TObjectList::ColourOf(std::size_t object) const { return ObjectLineColour(objects_, object); }

void TObjectList::Add(TObjectKind kind) {
    // The button is disabled at this limit too, but the menu's actions and other callers come
    // through here.
    if (objects_.size() >= static_cast<std::size_t>(MaxObjects)) return;
    TSceneObject object = AddedObject(kind, objects_);
    // The new object goes to the end of the list, whichever row is selected. Its row has to exist
    // before Select is called: with two objects before, it becomes object 2 in row 3.
    objects_.push_back(std::move(object));
    ShowObjects();
    Select(static_cast<int>(objects_.size()) - 1);
    Apply();
}

void TObjectList::Remove() {
    const int selected = Selected();
    if (selected < 0) return;
    objects_.erase(objects_.begin() + selected);
    ShowObjects();
    // The object that moves up into the gap is selected, or the new last one: after removing
    // object 2 of three, object 1. Removing the sole object gives -1, the row of the fields.
    Select(std::min(selected, static_cast<int>(objects_.size()) - 1));
    Apply();
}

void TObjectList::Move(int by) {
    const int selected = Selected(), to = selected + by;
    // The first object cannot go up nor the last one down; the fields are no object and stay in
    // row 0.
    if (selected < 0 || to < 0 || to >= static_cast<int>(objects_.size())) return;
    std::swap(objects_[static_cast<std::size_t>(selected)], objects_[static_cast<std::size_t>(to)]);
    ShowObjects();
    // ShowObjects keeps the row number, which now belongs to the neighbour, so the selection has
    // to follow the moved object.
    Select(to);
    Apply();
}

void TObjectList::ChooseColour() {
    const int selected = Selected();
    if (selected < 0) return;
    TSceneObject& object = objects_[static_cast<std::size_t>(selected)];
    const std::optional<TRgb> colour =
        Dialogs().ChooseColour("Colour of " + object.Name, ColourOf(static_cast<std::size_t>(selected)));
    // Without a chosen colour the object stays as it is and the view gets nothing.
    if (!colour) return;
    object.Style.LineColour = *colour;
    ShowObjects();
    Apply();
}

void TObjectList::Rename() {
    // The row of the fields has no editable flag, so there is nothing to open for it. The edit
    // ends in itemChanged, and ItemChanged decides whether the name is taken.
    if (Selected() < 0) return;
    list_->setFocus(Qt::OtherFocusReason);
    list_->editItem(list_->currentItem());
}

// Qt sends the same signal for a new name and for a click on the check box, so both are read from
// the item each time.
void TObjectList::ItemChanged(QListWidgetItem* item) {
    if (showing_) return;
    const int object = list_->row(item) - 1;
    if (object < 0) return;
    TSceneObject& edited = objects_[static_cast<std::size_t>(object)];
    const std::string name = FromQ(item->text().trimmed());
    // A name that is no name, or another object's, is refused: the row shows the old one again.
    const bool taken = std::any_of(objects_.begin(), objects_.end(), [&](const TSceneObject& o) {
        return &o != &edited && EqualNoCase(o.Name, name);
    });
    // The object itself is left out of the comparison above, so a name may change just its upper
    // and lower case. A refused name does not stop the check box from being taken over.
    if (!name.empty() && name.size() <= MaxObjectName && IsPrintableText(name) && !taken) edited.Name = name;
    edited.Visible = item->checkState() == Qt::Checked;
    // Rebuilding clears the list and deletes the item, so its text and check state are read before
    // this call and the item is not used after it.
    ShowObjects();
    Apply();
}

void TObjectList::Apply() {
    // The newest list on its way counts as the last state, since the view's style may still be
    // older. An edit that leaves the objects equal to it, such as leaving a field unchanged, ends
    // here and hands nothing over.
    const std::vector<TSceneObject>& last = handedOver_.empty() ? view_.Style().Objects : handedOver_.back();
    if (objects_ == last) return;
    // Queued before the view gets it, so that StyleShown can find the list even if the view
    // reports it during the call.
    handedOver_.push_back(objects_);
    view_.SetObjects(objects_);
}

// The view shows each list handed over in turn; a change of another kind (a scene opened, a
// parameter's value) shows too, and its objects are taken once this list has none on the way.
void TObjectList::StyleShown() {
    const std::vector<TSceneObject>& shown = view_.Style().Objects;
    // One of this list's own changes has come back. It is removed along with those queued before
    // it, which the view has passed over: with A, B and C waiting and B shown, only C is left. The
    // copy stays untouched, as it may be newer than what is shown.
    if (const auto mine = std::find(handedOver_.begin(), handedOver_.end(), shown); mine != handedOver_.end()) {
        handedOver_.erase(handedOver_.begin(), mine + 1);
        return;
    }
    // While own lists are on the way, a foreign list of objects is not taken, since it would
    // overwrite edits that the view has yet to show.
    if (!handedOver_.empty() || shown == objects_) {
        if (!showing_) ShowHints();  // a parameter given a value is no longer a letter without one
        return;
    }
    objects_ = shown;
    ShowObjects();
}

void TObjectList::ShowObjects() {
    // Read before the list is cleared, because clearing loses the current row. The upper bound
    // keeps the selection on an existing object when the list has become shorter.
    const int selected = std::clamp(Selected(), -1, static_cast<int>(objects_.size()) - 1);
    {
        showing_ = true;
        // Clearing and filling would send signals for changed rows and items, each one looking
        // like a user's action on a half-built list.
        const QSignalBlocker quiet(list_);
        list_->clear();
        auto* fields = new QListWidgetItem(QStringLiteral("surface 1: the fields"), list_);
        // No flag for editing or checking: the fields' surface can be selected, but not renamed or
        // hidden from here.
        fields->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fields->setToolTip(QStringLiteral("The surface of the fourteen fields: always the first object"));
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            const TSceneObject& object = objects_[i];
            // Giving the list to the constructor appends the item, so item i stands in row i + 1,
            // as Selected expects.
            auto* item = new QListWidgetItem(ColourIcon(ColourOf(i)), QString::fromStdString(object.Name), list_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
            item->setCheckState(object.Visible ? Qt::Checked : Qt::Unchecked);
            item->setToolTip(ToQ(KindRow(object.Kind).Name) + QStringLiteral(" ") + QString::fromStdString(object.Name) +
                             (object.Visible ? QString() : QStringLiteral(", hidden")));
        }
        list_->setCurrentRow(selected + 1);
        // Cleared before ShowForm is called below, because ShowForm sets and clears the same flag
        // itself and does not restore an earlier value.
        showing_ = false;
    }
    add_->setEnabled(objects_.size() < static_cast<std::size_t>(MaxObjects));
    ShowButtons();
    ShowForm();
}

void TObjectList::ShowButtons() {
    // With three objects, object 0 can only go down and object 2 only up; with the fields
    // selected, the five buttons are disabled.
    const int selected = Selected(), last = static_cast<int>(objects_.size()) - 1;
    remove_->setEnabled(selected >= 0);
    up_->setEnabled(selected > 0);
    down_->setEnabled(selected >= 0 && selected < last);
    colour_->setEnabled(selected >= 0);
    rename_->setEnabled(selected >= 0);
}

void TObjectList::ShowForm() {
    const int selected = Selected();
    const bool shown = selected >= 0;
    if (shown) {
        showing_ = true;
        const TSceneObject& object = objects_[static_cast<std::size_t>(selected)];
        const TObjectKindRow& kind = KindRow(object.Kind);
        for (std::size_t f = 0; f < 3; ++f) {
            const bool read = !kind.Formulas[f].empty();
            // A graph's one formula takes the first row.
            const int row = object.Kind == TObjectKind::Graph ? 0 : static_cast<int>(f);
            formulaLabels_[f]->setVisible(read);
            formulas_[f]->setVisible(read);
            // A formula field that the kind does not read is hidden and keeps the text of an
            // object shown earlier, so FormEdited must not take it over.
            if (!read) continue;
            formulaLabels_[f]->setText(ToQ(kind.Formulas[f]) + QStringLiteral("="));
            formulaLabels_[f]->move(7, row * 24 + 1);
            formulas_[f]->move(52, row * 24);
            const QString text = QString::fromStdString(object.*FormulaTexts[f]);
            // An equal text is not set again, which would move the cursor while the user is at
            // work in the field. Signals are blocked for a new text because the hints are to be
            // worked out once, when the whole form is filled.
            if (formulas_[f]->text() != text) {
                const QSignalBlocker quiet(formulas_[f]);
                formulas_[f]->setText(text);
                formulas_[f]->setCursorPosition(0);
            }
            formulas_[f]->setAccessibleName(ToQ(kind.Formulas[f]));
        }
        const int limitRows = object.Kind == TObjectKind::Curve ? 1 : 2;
        for (int row = 0; row < 2; ++row) {
            const bool read = row < limitRows;
            limitLabels_[static_cast<std::size_t>(row)]->setVisible(read);
            limitLabels_[static_cast<std::size_t>(row)]->setText(QString(QChar::fromLatin1(LimitLetter(object.Kind, row))) +
                                                                 QStringLiteral("="));
            for (int end = 0; end < 2; ++end) {
                QLineEdit* edit = limits_[static_cast<std::size_t>(row * 2 + end)];
                edit->setVisible(read);
                const QString text = QString::fromStdString(object.*LimitTexts[static_cast<std::size_t>(row * 2 + end)]);
                if (edit->text() != text) {
                    const QSignalBlocker quiet(edit);
                    edit->setText(text);
                    edit->setCursorPosition(0);
                }
            }
        }
        for (int p = 0; p < 2; ++p) {
            QSpinBox* box = steps_[static_cast<std::size_t>(p)];
            box->setVisible(p < limitRows);
            box->setPrefix(QString(QChar::fromLatin1(LimitLetter(object.Kind, p))) + QStringLiteral(" steps "));
            box->setToolTip(QStringLiteral("Steps of %1 over its range").arg(QChar::fromLatin1(LimitLetter(object.Kind, p))));
            // This and the settings below send their change signals, and FormEdited ignores them
            // as long as showing_ is set. Without the flag, the first one would write a mixture of
            // the old and new object's options.
            box->setValue(p == 0 ? object.Style.RSteps : object.Style.SSteps);
        }
        // A curve has no faces.
        const bool faces = object.Kind != TObjectKind::Curve;
        shade_->setVisible(faces);
        colormap_->setVisible(faces);
        shade_->setChecked(object.Style.Shade);
        lines_->setChecked(object.Style.Lines);
        colormap_->setCurrentIndex(static_cast<int>(
            std::find(AllColormaps().begin(), AllColormaps().end(), object.Style.Colormap) - AllColormaps().begin()));
        lineWidth_->setValue(object.Style.LineWidth);
        showing_ = false;
        // ShowHints reads the texts from the fields, so it comes after they have been filled.
        ShowHints();
    }
    // Nothing is laid out again if the form is already as it should be. Otherwise the height
    // becomes 72 alone or 72 + 124 = 196 with the form, and the panel is told, if it has set
    // HeightChanged; in the constructor it is still empty.
    if (form_->isVisible() == shown && height() == (shown ? ListHeight + FormHeight : ListHeight)) return;
    form_->setVisible(shown);
    resize(width(), shown ? ListHeight + FormHeight : ListHeight);
    if (HeightChanged) HeightChanged();
}

void TObjectList::ShowHints() {
    const int selected = Selected();
    if (selected < 0) return;
    // A copy, so that the texts typed so far can be checked at each key without changing the
    // object or handing it to the view.
    TSceneObject object = objects_[static_cast<std::size_t>(selected)];
    // The texts as they read now, before they are handed over.
    for (std::size_t f = 0; f < 3; ++f) object.*FormulaTexts[f] = FromQ(formulas_[f]->text());
    for (std::size_t l = 0; l < 4; ++l) object.*LimitTexts[l] = FromQ(limits_[l]->text());
    const std::string valued = ValuedParameters(view_.Style().Parameters);
    for (std::size_t f = 0; f < 3; ++f) {
        bool problem = false, warning = false;
        const QString tip = FormulaTip(object.*FormulaTexts[f], ObjectLetterNotes(object, static_cast<int>(f), valued),
                                       problem, warning);
        MarkField(formulas_[f], tip, problem, warning);
    }
    for (std::size_t l = 0; l < 4; ++l) {
        const std::string hint = NumberHint(object.*LimitTexts[l]);
        // Limit 3 is odd, hence the upper one, and 3 / 2 = 1 gives the second letter: the upper
        // limit of s, or of y for a graph.
        QString tip = QStringLiteral("The %1 limit of %2")
                          .arg(l % 2 == 0 ? QStringLiteral("lower") : QStringLiteral("upper"))
                          .arg(QChar::fromLatin1(LimitLetter(object.Kind, static_cast<int>(l / 2))));
        if (!hint.empty()) tip += QStringLiteral("\n") + QString::fromStdString(hint);
        MarkField(limits_[l], tip, !hint.empty(), false);
    }
}

void TObjectList::FormEdited() {
    const int selected = Selected();
    if (showing_ || selected < 0) return;
    TSceneObject& object = objects_[static_cast<std::size_t>(selected)];
    // Only controls that the kind uses are read. isVisibleTo asks whether a control is hidden
    // within the form, so the answer is the same when the window itself is not on the screen,
    // where isVisible would be false.
    for (std::size_t f = 0; f < 3; ++f)
        if (formulas_[f]->isVisibleTo(form_)) object.*FormulaTexts[f] = FromQ(formulas_[f]->text());
    for (std::size_t l = 0; l < 4; ++l)
        if (limits_[l]->isVisibleTo(form_)) object.*LimitTexts[l] = FromQ(limits_[l]->text());
    // The first steps box, the lines and their width are shown for each kind and are read without
    // a test.
    object.Style.RSteps = steps_[0]->value();
    if (steps_[1]->isVisibleTo(form_)) object.Style.SSteps = steps_[1]->value();
    if (shade_->isVisibleTo(form_)) object.Style.Shade = shade_->isChecked();
    object.Style.Lines = lines_->isChecked();
    // For a curve the box is hidden and the object keeps its colour map.
    if (colormap_->isVisibleTo(form_)) object.Style.Colormap = AllColormaps()[static_cast<std::size_t>(colormap_->currentIndex())];
    object.Style.LineWidth = lineWidth_->value();
    // The whole form is read whichever control changed, and Apply drops the call if the objects
    // come out equal.
    Apply();
}
