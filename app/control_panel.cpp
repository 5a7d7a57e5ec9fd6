#include "app/control_panel.hpp"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs.hpp"
#include "app/field_memory.hpp"
#include "app/formula_fault.hpp"
#include "app/help_window.hpp"
#include "app/scene_actions.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"
#include "plot/messages_explained.hpp"
#include "view/canvas.hpp"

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

std::string Shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// What Start reads from a numeric field whose text is not a number as a whole; empty when it is one.
std::string NumberHint(const std::string& text) {
    try {
        std::int32_t errorPos = 0;
        ParseReal(text, errorPos);
        const std::string value = Shortest(ReadNumber(text));
        if (errorPos == 0) return {};
        if (text.empty()) return "Start will use " + value + " for the empty field.";
        return "Start will use " + value + ": the text is not a number as a whole (a decimal point, no spaces).";
    } catch (const FloatingPointError& fault) {
        FpClear();
        return std::string("Start will stop with \"") + fault.what() + ".\": the number is too large for a double.";
    }
}

// A field that draws a red frame over its own while its property "fieldProblem" is set: a style
// sheet would do the same but resets the field's font when it comes and goes.
class TFieldEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        if (!property("fieldProblem").toBool()) return;
        QPainter painter(this);
        painter.setPen(QPen(QColor(0xd0, 0, 0), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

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
    const auto label = [&](const char* caption, int left, int top, int width) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setFont(labelFont);
        l->setGeometry(left, top, width, 20);
        return l;
    };
    const auto edit = [&](const std::string& text, int left, int top, int width) {
        auto* e = new TFieldEdit(ToQ(text), this);
        e->setGeometry(left, top, width, 21);
        e->setCursorPosition(0);
        return e;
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

    Start_Button = button("Start", 117, 7);
    StaticText14 = label("Scale", 221, 26, 39);
    StaticText15 = label("x =", 163, 46, 20);
    StaticText16 = label("y =", 163, 72, 21);
    EditX1 = edit(texts.EditX1, 182, 46, 40);
    EditX2 = edit(texts.EditX2, 228, 46, 39);
    EditY1 = edit(texts.EditY1, 182, 72, 40);
    EditY2 = edit(texts.EditY2, 228, 72, 39);
    EditY2->setEnabled(false);
    Exit_Button = button("Exit", 169, 7);
    StaticText1 = label("Parameter limits", 169, 98, 100);
    EditR1 = edit(texts.EditR1, 182, 124, 40);
    EditR2 = edit(texts.EditR2, 228, 124, 39);
    EditS1 = edit(texts.EditS1, 182, 150, 40);
    EditS2 = edit(texts.EditS2, 228, 150, 39);
    StaticText2 = label("r=", 163, 124, 15);
    StaticText3 = label("s=", 163, 150, 18);
    StaticText4 = label("x(r,s)=", 7, 122, 39);
    EditRovX = edit(texts.EditRovX, 52, 122, 105);
    EditRovY = edit(texts.EditRovY, 52, 148, 105);
    EditRovZ = edit(texts.EditRovZ, 52, 174, 105);
    StaticText5 = label("y(r,s)=", 7, 148, 40);
    StaticText6 = label("z(r,s)=", 7, 174, 39);
    StaticText10 = label("Perspective", 7, 15, 76);
    EditAlfa = edit(texts.EditAlfa, 117, 41, 40);
    EditBeta = edit(texts.EditBeta, 117, 67, 40);
    StaticText7 = label("Horizont. angle", 7, 41, 93);
    StaticText8 = label("Vertical angle", 7, 67, 86);
    StaticText9 = label("Center Dist.", 7, 93, 72);
    EditD = edit(texts.EditD, 117, 93, 40);
    Menu_Button = menuButton("&Menu", {215, 7, 66, 19});
    Examples_Button = menuButton("&Examples", {182, 176, 85, 20});

    QWidget* focusOrder[] = {Start_Button, EditX1, EditX2, EditY1, EditY2, Exit_Button, EditR1, EditR2,
                             EditS1, EditS2, EditRovX, EditRovY, EditRovZ, EditAlfa, EditBeta, EditD};
    for (std::size_t i = 0; i + 1 < std::size(focusOrder); ++i) setTabOrder(focusOrder[i], focusOrder[i + 1]);

    for (QLineEdit* e : {EditX1, EditX2, EditY1}) e->installEventFilter(this);
    for (QPushButton* b : {Start_Button, Exit_Button}) b->installEventFilter(this);
    QObject::connect(Start_Button, &QPushButton::clicked, this, [this] { PlotFromFields(); });
    QObject::connect(Exit_Button, &QPushButton::clicked, this, [this] { Exit(); });
    for (QLineEdit* e : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        QObject::connect(e, &QLineEdit::textChanged, this, [this, e] { ShowFieldHint(e); });
        // Enter is a press of Start; in an edge field it first does what leaving the field does.
        QObject::connect(e, &QLineEdit::returnPressed, this, [this, e] {
            if (e == EditX1 || e == EditX2 || e == EditY1) SetY2();
            PlotFromFields();
        });
        ShowFieldHint(e);
    }
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->x() >= 160) rightColumn_.emplace_back(w, w->geometry());

    FitLabels();
    BuildMenus();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Remember(Texts()); });

    SetDraw3D();
    AddSceneActions(*this, menu_);
}

// The edge fields lose the focus as they are destroyed; by then there is no view to update.
TControl_Panel::~TControl_Panel() {
    for (QLineEdit* e : {EditX1, EditX2, EditY1}) e->removeEventFilter(this);
}

void TControl_Panel::SetDraw3D() {
    view_ = std::make_unique<TDraw3D>();
    view_->SetPanel(this);
    view_->setFont(font());
    view_->show();
    view_->setWindowTitle(QStringLiteral("Veskorad"));
    view_->move(300, 10);
    view_->resize(600, 400);
    view_->PrepareImage(600, 400);
    FillImage(view_->State.View.Canvas, 255, 255, 255);
    view_->setVisible(true);
}

// The form's label rectangles were drawn for a narrower face than today's default: the labels
// keep their size in pixels and narrow their letters until every text fits before the next control.
void TControl_Panel::FitLabels() {
    const QList<QLabel*> labels = findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    std::vector<int> room;
    for (const QLabel* l : labels) {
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
    for (int stretch = 100; stretch >= 50; --stretch) {
        font.setStretch(stretch);
        if (fits()) break;
    }
    for (QLabel* l : labels) l->setFont(font);
}

void TControl_Panel::BuildMenus() {
    menu_ = new QMenu(this);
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
        QAction* action = item(examples, ToQ(example.Title), [this, &example] { ShowExample(example); });
        action->setToolTip(ToQ(example.Description));
    }
    examples->setToolTipsVisible(true);
    item(menu_, QStringLiteral("&Reset fields"), [this] { ResetFields(); });
    menu_->addSeparator();
    item(menu_, QStringLiteral("Formula language &help"), [this] { ShowHelp(); }, QKeySequence(Qt::Key_F1));
    item(menu_, QStringLiteral("&About Veskorad"), [this] { ShowAbout(); });
    menu_->addSeparator();
    item(menu_, QStringLiteral("E&xit"), [this] { Exit(); }, QKeySequence(Qt::CTRL | Qt::Key_Q));
    Menu_Button->setMenu(menu_);
    Menu_Button->setToolTip(QStringLiteral("Examples, reset fields, help (F1), exit (Ctrl+Q)"));
    Examples_Button->setMenu(examples);
    Examples_Button->setToolTip(QStringLiteral("Fill all fields with an example surface and plot it"));
}

std::array<std::pair<TTextField, QLineEdit*>, 14> TControl_Panel::Edits() const {
    return {{{&TPanelTexts::EditX1, EditX1},     {&TPanelTexts::EditX2, EditX2},     {&TPanelTexts::EditY1, EditY1},
             {&TPanelTexts::EditY2, EditY2},     {&TPanelTexts::EditR1, EditR1},     {&TPanelTexts::EditR2, EditR2},
             {&TPanelTexts::EditS1, EditS1},     {&TPanelTexts::EditS2, EditS2},     {&TPanelTexts::EditRovX, EditRovX},
             {&TPanelTexts::EditRovY, EditRovY}, {&TPanelTexts::EditRovZ, EditRovZ}, {&TPanelTexts::EditD, EditD},
             {&TPanelTexts::EditAlfa, EditAlfa}, {&TPanelTexts::EditBeta, EditBeta}}};
}

TPanelTexts TControl_Panel::Texts() const {
    TPanelTexts t;
    for (const auto& [field, edit] : Edits()) t.*field = FromQ(edit);
    return t;
}

void TControl_Panel::SetTexts(const TPanelTexts& t) {
    for (const auto& [field, edit] : Edits()) SetFieldText(field, t.*field);
}

void TControl_Panel::SetFieldText(TTextField field, const std::string& text) {
    for (const auto& [f, edit] : Edits())
        if (f == field) {
            edit->setText(ToQ(text));
            edit->setCursorPosition(0);
        }
}

void TControl_Panel::ShowExample(const TExample& example) {
    SetTexts(example.Texts);
    PlotFromFields();
}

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
    view_->Image->repaint();
    Dialogs().About("About Veskorad", std::string("Veskorad ") + VESKORAD_VERSION +
                                          "\n\nDraws the wireframe of a parametric surface x(r,s), y(r,s), z(r,s) "
                                          "in central projection.\n\nPress F1 for the formula language.");
}

TPlotHooks TControl_Panel::WindowHooks() const { return WindowHooks(Texts()); }

TPlotHooks TControl_Panel::WindowHooks(const TPanelTexts& texts) const {
    TDraw3D* const view = view_.get();
    TPlotHooks hooks;
    hooks.ShowView = [view] { view->setVisible(true); };
    hooks.AfterCurve = [view](int) {
        view->RepaintTouched();
        QApplication::processEvents();
    };
    hooks.ShowError = [this, texts](const std::string& text) { ShowPlotError(texts, text); };
    return hooks;
}

QLineEdit* TControl_Panel::FormulaEdit(int formula) const {
    QLineEdit* const edits[] = {EditRovX, EditRovY, EditRovZ};
    return formula >= 0 && formula < 3 ? edits[formula] : nullptr;
}

// The box shows over the bitmap as it stands, and the focus then goes where the message points.
void TControl_Panel::ShowPlotError(const TPanelTexts& texts, const std::string& text) const {
    view_->Image->repaint();
    const TFormulaFault fault = LocateFormulaFault(texts, view_->State.Sweep.Vars, text);
    Dialogs().PlotError(text, MessageDetail(text, fault));

    QLineEdit* const edit = FormulaEdit(fault.Formula);
    if (!edit) return;
    constexpr TTextField formulas[] = {&TPanelTexts::EditRovX, &TPanelTexts::EditRovY, &TPanelTexts::EditRovZ};
    const std::string& plotted = texts.*formulas[fault.Formula];
    edit->activateWindow();
    edit->setFocus(Qt::OtherFocusReason);
    if (FromQ(edit) != plotted) {
        edit->selectAll();
        return;
    }
    const auto length = [&](std::size_t from, std::size_t count) {
        return static_cast<int>(QString::fromStdString(plotted.substr(from, count)).size());
    };
    edit->setSelection(length(0, fault.Part.Start), length(fault.Part.Start, fault.Part.Length));
}

void TControl_Panel::ShowFieldHint(QLineEdit* edit) {
    const std::string text = FromQ(edit);
    std::string problem;
    QString tip;
    if (edit == EditRovX || edit == EditRovY || edit == EditRovZ) {
        problem = FormulaProblem(text);
        tip = ToQ(text);
        if (!problem.empty()) tip += QStringLiteral("\n") + ToQ(problem) + QStringLiteral(": ") + ToQ(ExplainMessage(problem));
    } else {
        problem = NumberHint(text);
        tip = ToQ(problem);
    }
    edit->setToolTip(tip);
    const bool marked = !problem.empty();
    if (edit->property("fieldProblem").toBool() == marked) return;
    edit->setProperty("fieldProblem", marked);
    edit->update();
}

void TControl_Panel::PlotFromFields() {
    if (plotDepth_ >= MaxPlotDepth) return;
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(++d) {}
        ~TDepth() { --depth; }
    } depth(plotDepth_);
    const TPanelTexts texts = Texts();
    Remember(texts);
    RunPlot(view_->State, texts, WindowHooks(texts));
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
    std::fflush(nullptr);
    std::_Exit(0);
}

void TControl_Panel::SetY2() {
    const std::string text = ComputeY2(view_->State.View.Mapping, FromQ(EditX1), FromQ(EditX2), FromQ(EditY1),
                                       view_->PictureSize().width(), view_->PictureSize().height());
    EditY2->setText(ToQ(text));
}

// A panel made wider than at the start gives the extra width to the formula fields; the controls
// right of them move along.
void TControl_Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int extra = std::max(0, width() - 288);
    for (QLineEdit* e : {EditRovX, EditRovY, EditRovZ}) e->resize(105 + extra, e->height());
    for (const auto& [widget, initial] : rightColumn_) widget->move(initial.x() + extra, initial.y());
}

void TControl_Panel::contextMenuEvent(QContextMenuEvent* event) { menu_->exec(event->globalPos()); }

// The upper edge follows when the focus passes to another control; switching to another
// window is no such passage. Enter on a button presses it, as Space does.
bool TControl_Panel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched)) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) SetY2();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
