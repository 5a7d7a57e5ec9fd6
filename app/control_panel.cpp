/*
 * Builds the panel whose edit fields hold the surface, its limits and the viewpoint, and keeps
 * them in step with the view window it owns. Start, Enter and the examples gather the fields into
 * a TPanelTexts, remember it and hand it to the view to plot; an edit of a field also passes the
 * texts on. In the other direction the view's signals write fields, refresh the parameter sliders
 * and focus a faulty formula. Setting a widget from code can emit the same signal as the user's
 * hand, so several methods compare first or raise a flag to end the round trip.
 */
#include "app/control_panel.hpp"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/dialogs.hpp"
#include "app/field_edit.hpp"
#include "app/field_memory.hpp"
#include "app/formula_fault.hpp"
#include "app/help_window.hpp"
#include "app/object_list.hpp"
#include "app/view_controls.hpp"
#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "formula/number.hpp"
#include "output/file_write.hpp"
#include "plot/field_text.hpp"

namespace {

QFont SansSerif(int pixelHeight) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQ(const QLineEdit* edit) { return edit->text().toStdString(); }

// The width the label's text takes, including any part of a glyph beyond its advance.
int TextWidth(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// The form's places: the labels with their texts, the fields, the buttons.
struct TFormLabel {
    const char* Text;
    QRect Place;
};
constexpr TFormLabel FormLabels[] = {
    {"Scale", {221, 26, 39, 20}},         {"x =", {163, 46, 20, 20}},          {"y =", {163, 72, 21, 20}},
    {"Parameter limits", {169, 98, 100, 20}}, {"r=", {163, 124, 15, 20}},      {"s=", {163, 150, 18, 20}},
    {"x(r,s)=", {7, 122, 39, 20}},        {"y(r,s)=", {7, 148, 40, 20}},       {"z(r,s)=", {7, 174, 39, 20}},
    {"Perspective", {7, 15, 76, 20}},     {"Horizont. angle", {7, 41, 93, 20}}, {"Vertical angle", {7, 67, 86, 20}},
    {"Center Dist.", {7, 93, 72, 20}},
};
struct TFormField {
    TTextField Field;
    QRect Place;
};
// The formula fields end at 52 + 105 = 157, left of the 160 from which the constructor counts the
// right column. Their width of 105 is repeated in resizeEvent, so both places must change
// together.
constexpr TFormField FormFields[] = {
    {&TPanelTexts::EditX1, {182, 46, 40, 21}},    {&TPanelTexts::EditX2, {228, 46, 39, 21}},
    {&TPanelTexts::EditY1, {182, 72, 40, 21}},    {&TPanelTexts::EditY2, {228, 72, 39, 21}},
    {&TPanelTexts::EditR1, {182, 124, 40, 21}},   {&TPanelTexts::EditR2, {228, 124, 39, 21}},
    {&TPanelTexts::EditS1, {182, 150, 40, 21}},   {&TPanelTexts::EditS2, {228, 150, 39, 21}},
    {&TPanelTexts::EditRovX, {52, 122, 105, 21}}, {&TPanelTexts::EditRovY, {52, 148, 105, 21}},
    {&TPanelTexts::EditRovZ, {52, 174, 105, 21}}, {&TPanelTexts::EditAlfa, {117, 41, 40, 21}},
    {&TPanelTexts::EditBeta, {117, 67, 40, 21}},  {&TPanelTexts::EditD, {117, 93, 40, 21}},
};
// The Tab order of the form, Start and Exit among the fields.
constexpr TTextField FocusAfterStart[] = {&TPanelTexts::EditX1, &TPanelTexts::EditX2, &TPanelTexts::EditY1,
                                          &TPanelTexts::EditY2};
constexpr TTextField FocusAfterExit[] = {&TPanelTexts::EditR1,   &TPanelTexts::EditR2,   &TPanelTexts::EditS1,
                                         &TPanelTexts::EditS2,   &TPanelTexts::EditRovX, &TPanelTexts::EditRovY,
                                         &TPanelTexts::EditRovZ, &TPanelTexts::EditAlfa, &TPanelTexts::EditBeta,
                                         &TPanelTexts::EditD};
// Leaving these fields recomputes the upper edge.
constexpr TTextField EdgeFields[] = {&TPanelTexts::EditX1, &TPanelTexts::EditX2, &TPanelTexts::EditY1};

// The field's position in PanelFields, which is also its place in edits_. The pointer difference
// has a meaning as long as PanelFieldOf refers to an entry of that array and not to a copy.
std::size_t IndexOf(TTextField field) {
    return static_cast<std::size_t>(&PanelFieldOf(field) - PanelFields.data());
}

// Where the Objects list begins under the fields, and the height of a parameter's row under it.
constexpr int ObjectsTop = 202, ParameterRowHeight = 24;

// The parameters that the formulas read, by their letters.
std::string ParametersRead(const TPanelTexts& texts) {
    std::string read;
    for (const TTextField field : FormulaFields) {
        // A rejected formula is framed red and plots nothing: it reads no parameter.
        TPostfixCode code;
        if (FormulaProblem(texts.*field) != TMessage::None || CompileFormula(texts.*field, code) != TCompileStatus::Compiled)
            continue;
        read += VariablesRead(code);
    }
    // Compiled code names its variables in upper case while the parameters are lower case, so k is
    // looked for as K. Repeats from several formulas do no harm, as the search goes by
    // ParameterNames and adds a letter once.
    std::string letters;
    for (const TParameterName& name : ParameterNames)
        if (read.find(static_cast<char>(name.Letter - 'a' + 'A')) != std::string::npos) letters += name.Letter;
    return letters;
}

QString Sentence(std::string_view text) {
    QString sentence = ToQ(text);
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    return sentence + QStringLiteral(".");
}

}  // namespace

TControl_Panel::TControl_Panel(const TPanelTexts& texts) : QWidget(nullptr) {
    setWindowTitle(QStringLiteral("Control panel"));
    setFont(SansSerif(10));
    move(6, 8);
    // The outer 296 x 242 of a framed window leaves this client area.
    resize(288, 215);

    const QFont labelFont = SansSerif(15);
    const auto button = [&](const char* caption, int left, int top) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setGeometry(left, top, 40, 20);
        return b;
    };
    const auto menuButton = [&](const char* caption, const QRect& geometry) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromLatin1(caption));
        b->setGeometry(geometry);
        b->setPopupMode(QToolButton::InstantPopup);
        // Off the Tab chain, which keeps the form's order; Alt and the underlined letter open it.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    start_ = button("Start", 117, 7);
    exit_ = button("Exit", 169, 7);
    for (const TFormLabel& l : FormLabels) {
        auto* label = new QLabel(QString::fromLatin1(l.Text), this);
        label->setFont(labelFont);
        label->setGeometry(l.Place);
    }
    for (const TFormField& f : FormFields) {
        auto* edit = new TFieldEdit(ToQ(texts.*f.Field), this);
        edit->setGeometry(f.Place);
        // A text longer than its field then shows its beginning; the cursor would otherwise stay
        // at the end and scroll the start out of sight.
        edit->setCursorPosition(0);
        edits_[IndexOf(f.Field)] = edit;
    }
    // The upper edge is worked out by SetY2 or comes with a whole set of texts, so the user cannot
    // type here. It keeps its place in the Tab chain, where Qt passes over disabled widgets.
    Edit(&TPanelTexts::EditY2)->setEnabled(false);
    menuButton_ = menuButton("&Menu", {215, 7, 66, 19});
    examplesButton_ = menuButton("&Examples", {182, 176, 85, 20});

    std::vector<QWidget*> focusOrder = {start_};
    for (TTextField field : FocusAfterStart) focusOrder.push_back(Edit(field));
    focusOrder.push_back(exit_);
    for (TTextField field : FocusAfterExit) focusOrder.push_back(Edit(field));
    for (std::size_t i = 0; i + 1 < focusOrder.size(); ++i) setTabOrder(focusOrder[i], focusOrder[i + 1]);

    for (TTextField field : EdgeFields) Edit(field)->installEventFilter(this);
    for (QPushButton* b : {start_, exit_}) b->installEventFilter(this);
    QObject::connect(start_, &QPushButton::clicked, this, [this] { PlotFromFields(); });
    QObject::connect(exit_, &QPushButton::clicked, this, [this] { Exit(); });
    for (std::size_t i = 0; i < PanelFields.size(); ++i) {
        QLineEdit* e = edits_[i];
        const TPanelField& field = PanelFields[i];
        // The handler uses view_, which CreateView sets further down, so no field's text may
        // change before then. The captured reference stays valid because it points into the
        // namespace-level PanelFields.
        QObject::connect(e, &QLineEdit::textChanged, this, [this, e, &field] {
            ShowFieldHint(e, field);
            view_->SetFields(Texts());
            if (field.Role == TFieldRole::Formula) ShowParameterRows();
        });
        // Enter is a press of Start; in an edge field it first does what leaving the field does.
        QObject::connect(e, &QLineEdit::returnPressed, this, [this, e] {
            if (IsEdgeField(e)) SetY2();
            PlotFromFields();
        });
        ShowFieldHint(e, field);
    }
    // The starting geometry is kept so that resizeEvent can place each control from a fixed
    // origin; moving by differences would add up. Start at x 117 stays put, Exit at 169 moves. The
    // object list and parameter rows do not exist yet, and PlaceParameterRows lays them out
    // instead.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->x() >= 160) rightColumn_.emplace_back(w, w->geometry());

    // The order counts. FitLabels measures the labels and controls as the form has them,
    // CreateView reads the edits, CreateParameterRows needs the view for its list and slider
    // values, and AddSceneActions takes the menu that BuildMenus makes.
    FitLabels();
    CreateView();
    CreateParameterRows();
    BuildMenus();
    // Covers an end through Qt's event loop. Exit() leaves by std::_Exit, which does not emit this
    // signal, and therefore does the same two steps itself.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        Remember(Texts());
        FlushRememberedSettings();
    });
    AddSceneActions(*this, menu_);
    // Once a run, and after the handler that wrote: a Start goes on to its plot first.
    OnRememberFailed([this](const std::string& reason) {
        if (std::exchange(rememberFailedShown_, true)) return;
        QTimer::singleShot(0, this, [reason] {
            Dialogs().Warning("Veskorad", "The fields could not be remembered: " + reason);
        });
    });
}

// The edge fields lose the focus as they are destroyed; by then there is no view to update.
TControl_Panel::~TControl_Panel() {
    // The callback holds a pointer to this panel, so it is withdrawn before the members go; a
    // write that fails later must not reach a destroyed panel.
    OnRememberFailed(nullptr);
    for (TTextField field : EdgeFields) Edit(field)->removeEventFilter(this);
}

QLineEdit* TControl_Panel::Edit(TTextField field) const { return edits_[IndexOf(field)]; }

bool TControl_Panel::IsEdgeField(const QObject* widget) const {
    return std::any_of(std::begin(EdgeFields), std::end(EdgeFields),
                       [&](TTextField field) { return Edit(field) == widget; });
}

void TControl_Panel::CreateView() {
    view_ = std::make_unique<TDraw3D>();
    view_->setFont(font());
    view_->show();
    view_->setWindowTitle(QStringLiteral("Veskorad"));
    view_->move(300, 10);
    view_->SetPictureSize(600, 400);
    view_->setVisible(true);
    view_->SetFields(Texts());
    QObject::connect(view_.get(), &TDraw3D::FieldsWanted, this,
                     [this](const TPanelTexts& texts) { WriteFields(texts); });
    // A parameter given a value is no longer a letter without one.
    QObject::connect(view_.get(), &TDraw3D::StyleShown, this, [this] {
        for (std::size_t i = 0; i < PanelFields.size(); ++i)
            if (PanelFields[i].Role == TFieldRole::Formula) ShowFieldHint(edits_[i], PanelFields[i]);
        ShowParameterValues();
    });
    QObject::connect(view_.get(), &TDraw3D::FormulaMessageShown, this,
                     [this](const TFormulaFault& where, const TPanelTexts& plotted) {
                         FocusFormulaPart(where, plotted);
                     });
}

// After the form's labels are fitted, which the rows' own labels should not narrow.
void TControl_Panel::CreateParameterRows() {
    objects_ = new TObjectList(*view_, this);
    objects_->move(0, ObjectsTop);
    objects_->HeightChanged = [this] { ShowParameterRows(); };
    QObject::connect(view_.get(), &TDraw3D::ObjectMessageShown, this,
                     [this](int object, int formula, const TSceneObject& plotted) {
                         objects_->FocusFormula(object, formula, plotted);
                     });
    parameterBox_ = new QWidget(this);
    for (const TParameterName& name : ParameterNames) {
        const QString letter = QString(QChar::fromLatin1(name.Letter));
        auto* row = new QWidget(parameterBox_);
        auto* label = new QLabel(letter, row);
        label->setGeometry(7, 2, 14, 18);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setFocusPolicy(Qt::StrongFocus);
        slider->setAccessibleName(QStringLiteral("Value of ") + letter);
        label->setBuddy(slider);
        auto* value = new QLabel(row);
        auto* play = new QToolButton(row);
        play->setText(QStringLiteral("\u25B6"));
        play->setCheckable(true);
        play->setFocusPolicy(Qt::StrongFocus);
        play->setAccessibleName(QStringLiteral("Play ") + letter);
        play->setToolTip(QStringLiteral("Play %1: step it through its range over and over, the picture drawn at "
                                        "each step; press again or Escape to stop")
                             .arg(letter));
        // The handlers keep the row's index and not its address, since adding the next row may
        // move the earlier ones in memory.
        const std::size_t index = parameterRows_.size();
        QObject::connect(slider, &QSlider::valueChanged, this, [this, index](int position) { SliderMoved(index, position); });
        // A held slider previews, as a drag of the view does: its plots are quiet until it is let go.
        QObject::connect(slider, &QSlider::sliderPressed, this, [this] { view_->SetValuePreview(true); });
        // Play needs the preview as well. A slider let go while Play runs leaves it on, and
        // StopPlaying turns it off later.
        QObject::connect(slider, &QSlider::sliderReleased, this, [this] {
            if (!Playing()) view_->SetValuePreview(false);
        });
        QObject::connect(play, &QToolButton::toggled, this, [this, index](bool on) { Play(index, on); });
        row->setVisible(false);
        parameterRows_.push_back({&name, row, slider, value, play});
    }
    parameterBox_->setVisible(false);
    // This sets the fastest pace; PlayStep lets those ticks pass that find a plot still running.
    playTimer_.setInterval(1000 / PlaySteps);
    QObject::connect(&playTimer_, &QTimer::timeout, this, [this] { PlayStep(); });
    // The view's Escape stops Play too, after the plots.
    QObject::connect(view_->Action("stop"), &QAction::triggered, this, [this] { StopPlaying(); });
    ShowParameterValues();
    ShowParameterRows();
}

// Takes the letter in either case and gives null when no parameter has it; the four accessors
// below pass that null on.
const TControl_Panel::TParameterRow* TControl_Panel::RowOf(char letter) const {
    for (const TParameterRow& row : parameterRows_)
        if (row.Name->Letter == LowerLetter(letter)) return &row;
    return nullptr;
}

QWidget* TControl_Panel::ParameterRow(char letter) const { return RowOf(letter) ? RowOf(letter)->Row : nullptr; }
QSlider* TControl_Panel::ParameterSlider(char letter) const { return RowOf(letter) ? RowOf(letter)->Slider : nullptr; }
QLabel* TControl_Panel::ParameterValueText(char letter) const { return RowOf(letter) ? RowOf(letter)->Value : nullptr; }
QToolButton* TControl_Panel::PlayButton(char letter) const { return RowOf(letter) ? RowOf(letter)->Play : nullptr; }

void TControl_Panel::ShowParameterRows() {
    const std::string read = ParametersRead(Texts());
    int shown = 0;
    for (std::size_t i = 0; i < parameterRows_.size(); ++i) {
        const bool wanted = read.find(parameterRows_[i].Name->Letter) != std::string::npos;
        // An edit can take the playing parameter out of the formulas. Its row is about to be
        // hidden, so Play ends here instead of running on with its button out of sight.
        if (!wanted && playing_ == static_cast<int>(i)) StopPlaying();
        parameterRows_[i].Row->setVisible(wanted);
        shown += wanted;
    }
    parameterBox_->setVisible(shown > 0);
    // The panel is as tall as its contents: with a list of 40 pixels and two rows it is 202 + 40 +
    // 2 * 24 + 4 = 294 pixels. A height the user has pulled is replaced at the next call.
    const int height = ParameterRowsTop() + shown * ParameterRowHeight + 4;
    if (this->height() != height) resize(width(), height);
    // Placed here as well as in resizeEvent: an unchanged height sends no resize event, and a
    // window not yet shown gets its event later.
    PlaceParameterRows();
}

int TControl_Panel::ParameterRowsTop() const { return ObjectsTop + objects_->height(); }

void TControl_Panel::PlaceParameterRows() {
    if (!parameterBox_) return;
    const int w = width();
    int top = 0;
    for (const TParameterRow& row : parameterRows_) {
        // isHidden() tells the row's own flag. isVisible() would be false for every row while the
        // panel itself is not shown, and none would get a place.
        if (row.Row->isHidden()) continue;
        row.Row->setGeometry(0, top, w, ParameterRowHeight - 2);
        // At the starting width of 288 the slider runs from 22 to 192, the value from 198 to 256
        // and the button from 258 to 284; a wider panel gives the extra to the slider.
        row.Slider->setGeometry(22, 0, w - 22 - 96, ParameterRowHeight - 2);
        row.Value->setGeometry(w - 90, 2, 58, 18);
        row.Play->setGeometry(w - 30, 0, 26, ParameterRowHeight - 2);
        top += ParameterRowHeight;
    }
    objects_->setGeometry(0, ObjectsTop, w, objects_->height());
    parameterBox_->setGeometry(0, ParameterRowsTop(), w, std::max(top, 1));
}

void TControl_Panel::ShowParameterValues() {
    if (parameterRows_.empty()) return;
    // setRange and setValue emit valueChanged. With the flag up, SliderMoved ignores it; otherwise
    // a value lying between two positions would be sent back to the view as that of the nearest
    // position.
    showingValues_ = true;
    const TParameters& parameters = view_->Style().Parameters;
    for (const TParameterRow& row : parameterRows_) {
        const TParameter& p = parameters.*row.Name->Member;
        const QString letter = QString(QChar::fromLatin1(row.Name->Letter));
        // A held slider is where the hand puts it; the values that catch up with it follow it.
        if (!row.Slider->isSliderDown()) {
            const long long last = LastParameterPosition(p);
            row.Slider->setRange(0, static_cast<int>(last));
            // Page keys move a tenth of the positions and at least one: 50 gives 5, while 6 / 10
            // is 0 and becomes 1.
            row.Slider->setPageStep(static_cast<int>(std::max(1LL, last / 10)));
            row.Slider->setValue(static_cast<int>(NearestParameterPosition(p, p.Value)));
            row.Value->setText(ToQ(ShortestFieldText(p.Value)));
        }
        const QString tip = QStringLiteral("%1: the value that %1 reads in the formulas, from %2 to %3 in steps of %4; "
                                           "drag or use the arrow keys, and the picture follows")
                                .arg(letter, ToQ(ShortestFieldText(p.Low)), ToQ(ShortestFieldText(p.High)),
                                     ToQ(ShortestFieldText(p.Step)));
        row.Row->setToolTip(tip);
        row.Slider->setToolTip(tip);
    }
    showingValues_ = false;
}

void TControl_Panel::SliderMoved(std::size_t index, int position) {
    if (showingValues_) return;
    const TParameterRow& row = parameterRows_[index];
    const TParameter& p = view_->Style().Parameters.*row.Name->Member;
    const double value = PositionValue(p, position);
    // Written here because ShowParameterValues leaves the text of a held slider alone.
    row.Value->setText(ToQ(ShortestFieldText(value)));
    view_->SetParameterValue(row.Name->Letter, value);
}

void TControl_Panel::Play(std::size_t index, bool on) {
    if (!on) {
        if (playing_ == static_cast<int>(index)) StopPlaying();
        return;
    }
    // One parameter plays at a time. The other row is stopped before the preview is switched on,
    // since StopPlaying switches it off and unchecks that row's button.
    if (playing_ >= 0 && playing_ != static_cast<int>(index)) StopPlaying();
    playing_ = static_cast<int>(index);
    view_->SetValuePreview(true);
    playTimer_.start();
}

// A step once the picture of the last one is drawn: a plot under way, or a press waiting, is
// left to end, so that every value Play shows is drawn whole.
void TControl_Panel::PlayStep() {
    if (playing_ < 0 || view_->PlotDepth() > 0 || view_->ValuePending()) return;
    QSlider* slider = parameterRows_[static_cast<std::size_t>(playing_)].Slider;
    // Past the last position it starts again at the first, so positions 0 to 10 give rounds of
    // eleven pictures. Moving the slider sends the value through SliderMoved, the path a drag
    // takes.
    slider->setValue(slider->value() >= slider->maximum() ? slider->minimum() : slider->value() + 1);
}

void TControl_Panel::StopPlaying() {
    if (playing_ < 0) return;
    const TParameterRow& row = parameterRows_[static_cast<std::size_t>(std::exchange(playing_, -1))];
    playTimer_.stop();
    if (row.Play->isChecked()) {
        // Unchecking would emit toggled and call Play with off; the stop is already under way, so
        // the signal is held back.
        const QSignalBlocker quiet(row.Play);
        row.Play->setChecked(false);
    }
    // A slider still held needs the preview on; its release turns it off, now that nothing plays.
    if (std::none_of(parameterRows_.begin(), parameterRows_.end(),
                     [](const TParameterRow& r) { return r.Slider->isSliderDown(); }))
        view_->SetValuePreview(false);
}

// The form's label rectangles were drawn for a narrower face than today's default: the labels
// keep their size in pixels and narrow their letters until every text fits before the next control.
void TControl_Panel::FitLabels() {
    const QList<QLabel*> labels = findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    std::vector<int> room;
    for (const QLabel* l : labels) {
        // A label's room is its own width or, if less, the distance to the nearest control to its
        // right that shares a pixel row with it. "y =" is 21 wide at x 163, but its field starts
        // at 182, which leaves 19.
        int width = l->width();
        for (const QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect g = w->geometry();
            if (w != l && !qobject_cast<const QLabel*>(w) && g.x() > l->x() && g.top() <= l->geometry().bottom() &&
                g.bottom() >= l->y())
                width = std::min(width, g.x() - l->x());
        }
        room.push_back(width);
    }
    QFont font = labels.isEmpty() ? SansSerif(15) : labels.front()->font();
    const auto fits = [&] {
        for (qsizetype i = 0; i < labels.size(); ++i)
            if (TextWidth(font, labels[i]->text()) > room[static_cast<std::size_t>(i)]) return false;
        return true;
    };
    // One stretch serves the labels together, so the tightest of them decides. It goes down from
    // 100 percent by ones; if even 50 does not fit, the font stays at 50 and is used as it is.
    for (int stretch = 100; stretch >= 50; --stretch) {
        font.setStretch(stretch);
        if (fits()) break;
    }
    for (QLabel* l : labels) l->setFont(font);
}

void TControl_Panel::BuildMenus() {
    menu_ = new QMenu(this);
    // Adds an entry and, when it has a key, ties the action to the panel too, so that the key
    // works with the menu closed. The application-wide context lets it work from the view's window
    // as well.
    const auto item = [this](QMenu* menu, const QString& text, auto handler, const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(text);
        QObject::connect(action, &QAction::triggered, this, handler);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::ApplicationShortcut);
            addAction(action);
        }
        return action;
    };
    // Enter reaches Start through the fields and the button; the menu only shows the key.
    item(menu_, QStringLiteral("&Start\tEnter"), [this] { PlotFromFields(); });
    QMenu* examples = menu_->addMenu(QStringLiteral("&Examples"));
    for (const TExample& example : Examples()) {
        // The handler keeps a reference to the example, so the list from Examples() must live as
        // long as the menu.
        QAction* action = item(examples, ToQ(example.Title), [this, &example] { ShowExample(example); });
        action->setToolTip(ToQ(example.Description));
    }
    examples->setToolTipsVisible(true);
    // Escape stops in this window only: the view has its own, and one key in two windows'
    // application-wide shortcuts would fire neither.
    QAction* stop = item(menu_, QStringLiteral("S&top plotting\tEsc"), [this] {
        view_->Stop();
        StopPlaying();
    });
    stop->setShortcuts(KeysOf(*FindViewAction("stop")));
    stop->setShortcutContext(Qt::WindowShortcut);
    addAction(stop);
    item(menu_, QStringLiteral("&Reset fields"), [this] { ResetFields(); });
    skipAction_ = menu_->addAction(QStringLiteral("Leave out &undefined points"));
    skipAction_->setCheckable(true);
    skipAction_->setToolTip(QStringLiteral("Samples where a formula gives a message are left out, and the rest drawn"));
    QObject::connect(skipAction_, &QAction::toggled, this, [this](bool on) { SetSkipUndefined(on); });
    menu_->addSeparator();
    const TViewAction& help = *FindViewAction("help");
    item(menu_, ToQ(help.Menu), [this] { ShowHelp(); }, KeysOf(help).value(0))->setObjectName(ToQ(help.Name));
    item(menu_, QStringLiteral("&About Veskorad"), [this] { ShowAbout(); });
    menu_->addSeparator();
    item(menu_, QStringLiteral("E&xit"), [this] { Exit(); }, QKeySequence(Qt::CTRL | Qt::Key_Q));
    menuButton_->setMenu(menu_);
    menuButton_->setToolTip(QStringLiteral("Examples, reset fields, undefined points, help (F1), exit (Ctrl+Q)"));
    examplesButton_->setMenu(examples);
    examplesButton_->setToolTip(QStringLiteral("Fill all fields with an example surface and plot it"));
}

// Serves both the menu's tick and callers in code. setChecked emits toggled, which enters here
// again with the tick already right; that inner call tells the view and remembers the choice, and
// the outer one then finds the view in agreement and returns.
void TControl_Panel::SetSkipUndefined(bool on) {
    if (skipAction_->isChecked() != on) skipAction_->setChecked(on);
    if (view_->SkipUndefined() == on) return;
    view_->SetSkipUndefined(on);
    RememberSkipUndefined(on);
}

TPanelTexts TControl_Panel::Texts() const {
    TPanelTexts t;
    for (std::size_t i = 0; i < PanelFields.size(); ++i) t.*PanelFields[i].Field = FromQ(edits_[i]);
    return t;
}

// Each field that changes sends textChanged at once, so the view is given mixtures of old and new
// texts until the last field is written.
void TControl_Panel::SetTexts(const TPanelTexts& t) {
    for (const TPanelField& f : PanelFields) SetFieldText(f.Field, t.*f.Field);
}

void TControl_Panel::SetFieldText(TTextField field, const std::string& text) {
    QLineEdit* edit = Edit(field);
    edit->setText(ToQ(text));
    edit->setCursorPosition(0);
}

// Fields that already hold the text are left untouched and keep their cursor, selection and undo
// history. This also ends the round trip in which the view asks for fields and the edits report
// back to it.
void TControl_Panel::WriteFields(const TPanelTexts& texts) {
    for (const TPanelField& f : PanelFields)
        if (FromQ(Edit(f.Field)) != texts.*f.Field) SetFieldText(f.Field, texts.*f.Field);
}

void TControl_Panel::ShowExample(const TExample& example) {
    SetTexts(example.Texts);
    // An example is a whole scene: its objects replace the list's, and it brings its switches.
    if (const TPictureStyle style = ExampleStyle(example, view_->Style()); !(style == view_->Style())) {
        view_->SetStyle(style);
        RememberStyle(style);
    }
    PlotFromFields();
}

// Fills in the texts of a default TPanelTexts without starting a plot; the view's style stays as
// it is.
void TControl_Panel::ResetFields() { SetTexts(TPanelTexts{}); }

void TControl_Panel::ShowHelp() {
    if (!help_) {
        help_ = std::make_unique<THelpWindow>();
        help_->move(x(), y() + frameGeometry().height() + 8);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void TControl_Panel::ShowAbout() {
    view_->Picture()->repaint();
    Dialogs().About("About Veskorad", "Veskorad " VESKORAD_VERSION
                                      "\n\nDraws the wireframe of a parametric surface x(r,s), y(r,s), z(r,s) "
                                      "in central projection.\n\nPress F1 for the formula language and the "
                                      "view's keys.");
}

void TControl_Panel::FocusFormulaPart(const TFormulaFault& where, const TPanelTexts& plotted) {
    if (where.Formula < 0) return;
    const TTextField field = FormulaFields[static_cast<std::size_t>(where.Formula)];
    QLineEdit* const edit = Edit(field);
    const std::string& formula = plotted.*field;
    edit->activateWindow();
    edit->setFocus(Qt::OtherFocusReason);
    // The fault's place counts in the text that was plotted. If the field has been edited since,
    // the offsets may point elsewhere, so the whole text is selected.
    if (FromQ(edit) != formula) {
        edit->selectAll();
        return;
    }
    // Fault positions are bytes of UTF-8 but QLineEdit counts UTF-16 units, so the piece is
    // converted and measured: with "é+" before the fault, 3 bytes become a start of 2.
    const auto length = [&](std::size_t from, std::size_t count) {
        return static_cast<int>(QString::fromStdString(formula.substr(from, count)).size());
    };
    edit->setSelection(length(0, where.Part.Start), length(where.Part.Start, where.Part.Length));
}

// A formula field's tooltip is its whole text; a numeric field's says what it holds, and both
// say what is wrong with the text, where something is.
void TControl_Panel::ShowFieldHint(QLineEdit* edit, const TPanelField& field) {
    const std::string text = FromQ(edit);
    bool marked = false, warned = false;
    QString tip;
    if (field.Role == TFieldRole::Formula) {
        const auto formula = std::find(FormulaFields.begin(), FormulaFields.end(), field.Field);
        // The constructor asks for hints before there is a view; no parameter then counts as
        // having a value, and the StyleShown handler can refresh the hints later.
        const std::string valued = view_ ? ValuedParameters(view_->Style().Parameters) : std::string();
        tip = FormulaTip(text, UnsetLetterNotes(text, static_cast<int>(formula - FormulaFields.begin()), valued), marked,
                         warned);
    } else {
        const std::string problem = NumberHint(text);
        marked = !problem.empty();
        tip = Sentence(field.Help);
        if (marked) tip += QStringLiteral("\n") + ToQ(problem);
    }
    MarkField(edit, tip, marked, warned);
}

void TControl_Panel::PlotFromFields() {
    // Start can be pressed again during a plot, which makes plots nest. At MaxPlotDepth the press
    // is dropped, before anything is remembered.
    if (view_->PlotDepth() >= MaxPlotDepth) return;
    const TPanelTexts texts = Texts();
    Remember(texts);
    view_->Plot(texts);
}

// Writing the settings costs milliseconds of file work; a Start with the same fields skips it.
void TControl_Panel::Remember(const TPanelTexts& texts) {
    if (remembered_ == texts) return;
    RememberFields(texts);
    remembered_ = texts;
}

void TControl_Panel::Exit() {
    Remember(Texts());
    view_->hide();
    // The fields reach the disk unless it hangs; a save under way leaves no temporary file.
    FlushRememberedSettings();
    RemoveTemporaryFiles();
    std::fflush(nullptr);
    // Ends the process on the spot, even from within a nested plot, without running destructors,
    // exit handlers or aboutToQuit. The settings, the temporary files and stdio's buffers have
    // therefore been dealt with above.
    std::_Exit(0);
}

// The view works the edge out from x1, x2 and y1. If the result equals the text shown, setText
// sends no textChanged, so leaving a field unedited sets nothing else off.
void TControl_Panel::SetY2() {
    Edit(&TPanelTexts::EditY2)->setText(ToQ(view_->UpperEdgeText(FromQ(Edit(&TPanelTexts::EditX1)),
                                                                 FromQ(Edit(&TPanelTexts::EditX2)),
                                                                 FromQ(Edit(&TPanelTexts::EditY1)))));
}

// A panel made wider than at the start gives the extra width to the formula fields; the controls
// right of them move along.
void TControl_Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At a width of 338 the extra is 50: the formula fields become 155 wide and Exit moves from
    // 169 to 219. Below 288 the extra is zero and these controls keep their starting places.
    const int extra = std::max(0, width() - 288);
    for (TTextField field : FormulaFields) Edit(field)->resize(105 + extra, Edit(field)->height());
    for (const auto& [widget, initial] : rightColumn_) widget->move(initial.x() + extra, initial.y());
    PlaceParameterRows();
}

void TControl_Panel::contextMenuEvent(QContextMenuEvent* event) { menu_->exec(event->globalPos()); }

// The upper edge follows when the focus passes to another control; switching to another
// window is no such passage. Enter on a button presses it, as Space does.
bool TControl_Panel::eventFilter(QObject* watched, QEvent* event) {
    // Edge fields and buttons share this filter, and the casts tell them apart. The event goes on
    // to the field afterwards, so its own handling of the focus is kept.
    if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched)) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) SetY2();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        // Enter on the number pad carries KeypadModifier, which is therefore allowed; with Ctrl,
        // Alt or Shift held the key goes its normal way. Returning true keeps the button from
        // handling the press a second time.
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
