#include "app/view_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSpinBox>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <QWheelEvent>

#include "app/application.hpp"
#include "app/bitmap_image.hpp"
#include "app/field_memory.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "view/canvas.hpp"

namespace {

// The smallest bitmap the view follows its client area down to.
constexpr int MinimumSide = 16;
// How long a size must hold before the picture is drawn anew for it.
constexpr int SettleMilliseconds = 150;
// How soon merged input is tried again while a plot runs.
constexpr int RetryMilliseconds = 15;

// Blue-green-red bytes to 0xffRRGGBB words: the bytes of a pixel already stand in a
// little-endian word as the 32-bit format wants them, so a byte shuffle does it.
void ToRgb32Plain(const unsigned char* from, QRgb* to, int count) {
    for (int x = 0; x < count; ++x, from += 3)
        to[x] = 0xFF000000u | (std::uint32_t{from[2]} << 16) | (std::uint32_t{from[1]} << 8) | from[0];
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("ssse3")]] void ToRgb32Shuffled(const unsigned char* from, QRgb* to, int count) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // Four pixels from a 16-byte load: stop while 16 bytes of the row remain to read.
    for (; x + 6 <= count; x += 4, from += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), spread),
                                      opaque));
    ToRgb32Plain(from, to + x, count - x);
}

using TToRgb32 = void (*)(const unsigned char*, QRgb*, int);

TToRgb32 ChooseToRgb32() { return __builtin_cpu_supports("ssse3") ? ToRgb32Shuffled : ToRgb32Plain; }
#else
using TToRgb32 = void (*)(const unsigned char*, QRgb*, int);

TToRgb32 ChooseToRgb32() { return ToRgb32Plain; }
#endif

}  // namespace

TImageControl::TImageControl(const TBitmap& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageControl::paintEvent(QPaintEvent* event) {
    // Blue-green-red pixels would be converted by the painter, with threads for large areas;
    // 32-bit ones are copied as they are.
    if (shown_.width() != bitmap_.Width || shown_.height() != bitmap_.Height)
        shown_ = QImage(std::max(bitmap_.Width, 1), std::max(bitmap_.Height, 1), QImage::Format_RGB32);
    QPainter painter(this);
    const int stride = static_cast<int>(shown_.bytesPerLine() / 4);
    QRgb* const pixels = reinterpret_cast<QRgb*>(shown_.bits());
    static const TToRgb32 toRgb32 = ChooseToRgb32();
    for (QRect area : event->region()) {
        area &= QRect(0, 0, bitmap_.Width, bitmap_.Height);
        const int left = area.left(), width = area.width();
        for (int y = area.top(); y <= area.bottom(); ++y)
            toRgb32(bitmap_.Row(y) + 3 * static_cast<std::ptrdiff_t>(left),
                    pixels + static_cast<std::ptrdiff_t>(y) * stride + left, width);
        painter.drawImage(area.topLeft(), shown_, area);
    }
}

TDraw3D::TDraw3D() : QWidget(nullptr) {
    setWindowTitle(QStringLiteral("3-D View Window "));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(MinimumSide, MinimumSide);
    move(311, 91);
    resize(500, 500);
    Panel = new QFrame(this);
    Panel->setGeometry(0, 0, 500, 500);
    Image = new TImageControl(State.View.Canvas.Bitmap, Panel);
    Image->setGeometry(0, 0, 500, 500);

    FitAction = AddAction(QStringLiteral("&Fit to window"), QKeySequence(Qt::Key_F), &TDraw3D::Fit);
    SaveAction = AddAction(QStringLiteral("&Save picture..."), QKeySequence::Save, &TDraw3D::SavePicture);
    CopyAction = AddAction(QStringLiteral("&Copy picture"), QKeySequence::Copy, nullptr);
    connect(CopyAction, &QAction::triggered, this, [this] { CopyPicture(); });
    ZoomInAction = AddAction(QStringLiteral("Zoom &in"), QKeySequence(Qt::Key_Plus), nullptr);
    connect(ZoomInAction, &QAction::triggered, this, [this] { Zoom(1); });
    ZoomOutAction = AddAction(QStringLiteral("Zoom &out"), QKeySequence(Qt::Key_Minus), nullptr);
    connect(ZoomOutAction, &QAction::triggered, this, [this] { Zoom(-1); });
    // Both keys of a keyboard's plus: the main row's needs Shift on many layouts.
    ZoomInAction->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)});
    TurnLeftAction = AddAction(QStringLiteral("Turn left"), QKeySequence(Qt::Key_Left), nullptr);
    connect(TurnLeftAction, &QAction::triggered, this, [this] { Turn(-DegreesPerKey, 0); });
    TurnRightAction = AddAction(QStringLiteral("Turn right"), QKeySequence(Qt::Key_Right), nullptr);
    connect(TurnRightAction, &QAction::triggered, this, [this] { Turn(DegreesPerKey, 0); });
    TurnUpAction = AddAction(QStringLiteral("Turn up"), QKeySequence(Qt::Key_Up), nullptr);
    connect(TurnUpAction, &QAction::triggered, this, [this] { Turn(0, DegreesPerKey); });
    TurnDownAction = AddAction(QStringLiteral("Turn down"), QKeySequence(Qt::Key_Down), nullptr);
    connect(TurnDownAction, &QAction::triggered, this, [this] { Turn(0, -DegreesPerKey); });

    // The style's switches, from its table; the toolbar shows them with the density.
    Toolbar = new QToolBar(this);
    Toolbar->setVisible(false);
    const auto stepsBox = [this](const QString& tip) {
        auto* box = new QSpinBox(Toolbar);
        box->setRange(MinSteps, MaxSteps);
        box->setValue(DefaultSteps);
        box->setToolTip(tip);
        box->setKeyboardTracking(false);
        connect(box, &QSpinBox::valueChanged, this, [this] { StyleEdited(); });
        return box;
    };
    RStepsBox = stepsBox(QStringLiteral("Steps of r over its range (curves of constant s get this many segments)"));
    SStepsBox = stepsBox(QStringLiteral("Steps of s over its range (curves of constant r get this many segments)"));
    Toolbar->addWidget(new QLabel(QStringLiteral(" r "), Toolbar));
    Toolbar->addWidget(RStepsBox);
    Toolbar->addWidget(new QLabel(QStringLiteral(" s "), Toolbar));
    Toolbar->addWidget(SStepsBox);
    Toolbar->addSeparator();
    for (const TStyleOption& option : StyleOptions()) {
        if (!option.Flag || option.Menu.empty()) continue;
        QAction* action = AddAction(QString::fromUtf8(option.Menu.data(), static_cast<qsizetype>(option.Menu.size())),
                                    QKeySequence(QString::fromUtf8(option.Shortcut.data(),
                                                                   static_cast<qsizetype>(option.Shortcut.size()))),
                                    nullptr);
        action->setCheckable(true);
        action->setToolTip(QString::fromUtf8(option.Help.data(), static_cast<qsizetype>(option.Help.size())));
        connect(action, &QAction::toggled, this, [this] { StyleEdited(); });
        Toolbar->addAction(action);
        StyleActions.emplace_back(&option, action);
    }
    ToolbarAction = AddAction(QStringLiteral("Show &toolbar"), QKeySequence(Qt::Key_T), nullptr);
    ToolbarAction->setCheckable(true);
    connect(ToolbarAction, &QAction::toggled, this, [this](bool on) {
        // The window grows by the toolbar, so that the picture keeps its size.
        Toolbar->setVisible(on);
        const int bar = Toolbar->sizeHint().height();
        resize(width(), std::max(height() + (on ? bar : -bar), MinimumSide));
        PlaceImage();
        settle_.start();
        RememberToolbar(on);
    });
    ShowStyle();

    retry_.setSingleShot(true);
    retry_.setInterval(RetryMilliseconds);
    connect(&retry_, &QTimer::timeout, this, [this] { ApplyPending(); });
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, [this] { FollowSize(); });
}

QAction* TDraw3D::AddAction(const QString& text, const QKeySequence& key, void (TDraw3D::*slot)()) {
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setShortcutVisibleInContextMenu(true);
    if (slot) connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
}

QSize TDraw3D::PictureSize() const {
    const int top = Toolbar->isVisible() ? Toolbar->sizeHint().height() : 0;
    return {width(), std::max(height() - top, 0)};
}

void TDraw3D::PlaceImage() {
    const int top = Toolbar->isVisible() ? Toolbar->sizeHint().height() : 0;
    Toolbar->setGeometry(0, 0, width(), top);
    Panel->move(0, top);
}

void TDraw3D::SetStyle(const TPictureStyle& style) {
    State.Style = style;
    ShowStyle();
}

void TDraw3D::ShowStyle() {
    showingStyle_ = true;
    for (auto& [option, action] : StyleActions) action->setChecked(State.Style.*option->Flag);
    RStepsBox->setValue(State.Style.RSteps);
    SStepsBox->setValue(State.Style.SSteps);
    showingStyle_ = false;
}

void TDraw3D::StyleEdited() {
    if (showingStyle_) return;
    TPictureStyle style = State.Style;
    for (auto& [option, action] : StyleActions) style.*option->Flag = action->isChecked();
    style.RSteps = RStepsBox->value();
    style.SSteps = SStepsBox->value();
    if (style == State.Style) return;
    State.Style = style;
    RememberStyle(style);
    pendingRestyle_ = true;
    ApplyPending();
}

void TDraw3D::PrepareImage(int width, int height) {
    Panel->setGeometry(0, Toolbar->isVisible() ? Toolbar->sizeHint().height() : 0, width, height);
    SetImageSize(State.View.Canvas, width, height);
    Image->setGeometry(0, 0, width, height);
    Image->setVisible(true);
}

// Plain rectangles, each repainted on its own: a region of many rectangles costs more to build
// and to clip to than it saves. Neighbours join while a join adds fewer pixels than a repaint
// costs; that balance is measured as the repaints go, since a repaint that crosses to a display
// server costs far more than one in memory.
void TDraw3D::RepaintAll() {
    TakeTouched(State.View.Canvas);
    Image->repaint();
}

void TDraw3D::RepaintTouched() {
    std::vector<QRect> rects;
    for (const TPixelRect& r : TakeTouched(State.View.Canvas))
        rects.emplace_back(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    constexpr std::size_t MostRepaints = 32;
    const long long pixelsPerRepaint = repaintCost_.PixelsPerRepaint();
    const auto area = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    while (rects.size() > 1) {
        // Join the neighbours in drawing order whose union adds the least area.
        std::size_t best = 0;
        long long bestGrowth = -1;
        for (std::size_t i = 0; i + 1 < rects.size(); ++i) {
            const long long growth = area(rects[i] | rects[i + 1]) - area(rects[i]) - area(rects[i + 1]);
            if (bestGrowth < 0 || growth < bestGrowth) {
                bestGrowth = growth;
                best = i;
            }
        }
        if (bestGrowth > pixelsPerRepaint && rects.size() <= MostRepaints) break;
        rects[best] |= rects[best + 1];
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    for (const QRect& r : rects) {
        const auto start = std::chrono::steady_clock::now();
        Image->repaint(r);
        repaintCost_.Add(area(r), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Large repaints tell the cost of a pixel, small ones the cost of a repaint beyond its pixels.
void TDraw3D::TRepaintCost::Add(long long pixels, double seconds) {
    constexpr double Weight = 0.1;
    if (pixels >= 50000)
        perPixel_ += Weight * (seconds / static_cast<double>(pixels) - perPixel_);
    else if (pixels <= 5000)
        perRepaint_ += Weight * (std::max(seconds - perPixel_ * static_cast<double>(pixels), 0.0) - perRepaint_);
}

long long TDraw3D::TRepaintCost::PixelsPerRepaint() const {
    return std::clamp(static_cast<long long>(perRepaint_ / perPixel_), 6000LL, 100000LL);
}

void TDraw3D::Turn(double horizontalDegrees, double verticalDegrees) {
    pendingAlpha_ += horizontalDegrees;
    pendingBeta_ += verticalDegrees;
    ApplyPending();
}

void TDraw3D::Zoom(int notches) {
    pendingNotches_ += notches;
    ApplyPending();
}

void TDraw3D::Fit() {
    pendingFit_ = true;
    ApplyPending();
}

void TDraw3D::CopyPicture() const { QGuiApplication::clipboard()->setImage(ImageOf(Bitmap()).copy()); }

// Writes the merged input into the fields and draws them, unless a plot runs: then it waits,
// so that input never starts a plot inside another.
void TDraw3D::ApplyPending() {
    if (!panel_) return;
    if (applying_ || panel_->PlotDepth() > 0) {
        retry_.start();
        return;
    }
    if (pendingAlpha_ == 0 && pendingBeta_ == 0 && pendingNotches_ == 0 && !pendingFit_ && !pendingRestyle_) return;
    applying_ = true;
    pendingRestyle_ = false;
    const double alpha = pendingAlpha_, beta = pendingBeta_;
    const int notches = pendingNotches_;
    const bool fit = pendingFit_;
    pendingAlpha_ = pendingBeta_ = 0;
    pendingNotches_ = 0;
    pendingFit_ = false;
    // A field beyond the double range faults here as it would in the plot; the plot then says so.
    const std::string fault = CatchFpFault([&] {
        const TPanelTexts now = panel_->Texts();
        if (alpha != 0) panel_->SetFieldText(&TPanelTexts::EditAlfa, TurnedAngleText(now.EditAlfa, alpha));
        if (beta != 0) panel_->SetFieldText(&TPanelTexts::EditBeta, TurnedAngleText(now.EditBeta, beta));
        if (notches != 0) panel_->SetFieldText(&TPanelTexts::EditD, ZoomedDistanceText(now.EditD, notches));
        if (fit) {
            TPanelTexts texts = panel_->Texts();
            if (FitTexts(texts, Bitmap().Width, Bitmap().Height, State.Style))
                for (const TTextField field :
                     {&TPanelTexts::EditX1, &TPanelTexts::EditX2, &TPanelTexts::EditY1, &TPanelTexts::EditY2})
                    panel_->SetFieldText(field, texts.*field);
        }
    });
    if (!fault.empty()) dragTrouble_ = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{applying_};
    Replot();
}

// The picture for the fields as they now read: the last plot drawn again where only the camera
// or the window changed, else a new plot. During a drag no box shows; the drag's end shows it.
void TDraw3D::Replot() {
    const TPanelTexts texts = panel_->Texts();
    bool redrawn = false;
    const std::string fault = CatchFpFault([&] { redrawn = Redraw(State, texts); });
    if (redrawn && fault.empty()) {
        RepaintAll();
        return;
    }
    if (!dragging_) {
        panel_->PlotFromFields();
        return;
    }
    TPlotHooks quiet;
    quiet.ShowError = [this](const std::string&) { dragTrouble_ = true; };
    if (!CatchFpFault([&] { RunPlot(State, texts, quiet); }).empty()) dragTrouble_ = true;
    RepaintAll();
}

void TDraw3D::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    dragTrouble_ = false;
    dragFrom_ = event->position().toPoint();
}

void TDraw3D::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - dragFrom_;
    dragFrom_ = at;
    // Rightwards turns the horizontal angle up, upwards (a smaller row) the vertical one.
    if (!moved.isNull()) Turn(moved.x() * DegreesPerPixel, -moved.y() * DegreesPerPixel);
}

void TDraw3D::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    mouseMoveEvent(event);
    dragging_ = false;
    // What Start would show for the fields as they now read, once: the message or the fault.
    if (dragTrouble_ && panel_) {
        dragTrouble_ = false;
        if (applying_ || panel_->PlotDepth() > 0 || retry_.isActive())
            QTimer::singleShot(RetryMilliseconds, this, [this] {
                if (panel_) panel_->PlotFromFields();
            });
        else
            panel_->PlotFromFields();
    }
}

void TDraw3D::wheelEvent(QWheelEvent* event) {
    // A notch is 120 eighths of a degree; finer wheels add up to notches.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    if (notches != 0) Zoom(notches);
    event->accept();
}

void TDraw3D::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceImage();
    settle_.start();
}

// The bitmap takes the client area's size, the upper edge its proportions, and the picture is drawn anew.
void TDraw3D::FollowSize() {
    if (!panel_) return;
    if (applying_ || panel_->PlotDepth() > 0) {
        settle_.start();
        return;
    }
    PlaceImage();
    const int w = std::max(PictureSize().width(), MinimumSide), h = std::max(PictureSize().height(), MinimumSide);
    if (w == Bitmap().Width && h == Bitmap().Height) return;
    PrepareImage(w, h);
    FillImage(State.View.Canvas, State.Style.Background.R, State.Style.Background.G, State.Style.Background.B);
    if (const std::string fault = CatchFpFault([&] { panel_->SetY2(); }); !fault.empty()) {
        Image->repaint();
        return;
    }
    applying_ = true;
    Replot();
    applying_ = false;
}

void TDraw3D::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    for (QAction* action : {FitAction, SaveAction, CopyAction}) menu.addAction(action);
    for (QAction* action : SceneActions) menu.addAction(action);
    menu.addSeparator();
    for (QAction* action : {ZoomInAction, ZoomOutAction, TurnLeftAction, TurnRightAction, TurnUpAction, TurnDownAction})
        menu.addAction(action);
    menu.addSeparator();
    for (auto& [option, action] : StyleActions) menu.addAction(action);
    menu.addAction(ToolbarAction);
    menu.exec(event->globalPos());
}

// The view is the main window: closing it ends the program once control is back in the
// event loop, so a plot under way finishes first.
void TDraw3D::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::exit(0);
}
