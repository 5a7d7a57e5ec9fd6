#include "app/control_panel.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs.hpp"
#include "view/canvas.hpp"

namespace {

QFont SansSerif(int pixelHeight) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
std::string FromQ(const QLineEdit* edit) { return edit->text().toStdString(); }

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
        auto* e = new QLineEdit(ToQ(text), this);
        e->setGeometry(left, top, width, 21);
        e->setCursorPosition(0);
        return e;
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

    QWidget* focusOrder[] = {Start_Button, EditX1, EditX2, EditY1, EditY2, Exit_Button, EditR1, EditR2,
                             EditS1, EditS2, EditRovX, EditRovY, EditRovZ, EditAlfa, EditBeta, EditD};
    for (std::size_t i = 0; i + 1 < std::size(focusOrder); ++i) setTabOrder(focusOrder[i], focusOrder[i + 1]);

    for (QLineEdit* e : {EditX1, EditX2, EditY1}) e->installEventFilter(this);
    QObject::connect(Start_Button, &QPushButton::clicked, this, [this] { PlotFromFields(); });
    QObject::connect(Exit_Button, &QPushButton::clicked, this, [this] { Exit(); });

    SetDraw3D();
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

TPanelTexts TControl_Panel::Texts() const {
    TPanelTexts t;
    t.EditX1 = FromQ(EditX1);
    t.EditX2 = FromQ(EditX2);
    t.EditY1 = FromQ(EditY1);
    t.EditY2 = FromQ(EditY2);
    t.EditR1 = FromQ(EditR1);
    t.EditR2 = FromQ(EditR2);
    t.EditS1 = FromQ(EditS1);
    t.EditS2 = FromQ(EditS2);
    t.EditRovX = FromQ(EditRovX);
    t.EditRovY = FromQ(EditRovY);
    t.EditRovZ = FromQ(EditRovZ);
    t.EditD = FromQ(EditD);
    t.EditAlfa = FromQ(EditAlfa);
    t.EditBeta = FromQ(EditBeta);
    return t;
}

TPlotHooks TControl_Panel::WindowHooks() const {
    TDraw3D* const view = view_.get();
    TPlotHooks hooks;
    hooks.ShowView = [view] { view->setVisible(true); };
    hooks.AfterCurve = [view](int) {
        view->RepaintTouched();
        QApplication::processEvents();
    };
    hooks.ShowError = [](const std::string& text) { Dialogs().PlotError(text); };
    return hooks;
}

void TControl_Panel::PlotFromFields() {
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(++d) {}
        ~TDepth() { --depth; }
    } depth(plotDepth_);
    RunPlot(view_->State, Texts(), WindowHooks());
}

void TControl_Panel::Exit() {
    view_->hide();
    std::fflush(nullptr);
    std::_Exit(0);
}

void TControl_Panel::SetY2() {
    const std::string text = ComputeY2(view_->State.View.Mapping, FromQ(EditX1), FromQ(EditX2), FromQ(EditY1),
                                       view_->width(), view_->height());
    EditY2->setText(ToQ(text));
}

// The upper edge follows when the focus passes to another control; switching to another
// window is no such passage.
bool TControl_Panel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) SetY2();
    }
    return QWidget::eventFilter(watched, event);
}
