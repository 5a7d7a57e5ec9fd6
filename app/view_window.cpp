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
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSpinBox>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "app/application.hpp"
#include "app/bitmap_image.hpp"
#include "app/cli.hpp"
#include "app/dialogs.hpp"
#include "app/field_memory.hpp"
#include "app/picture_file.hpp"
#include "app/picture_memory.hpp"
#include "app/plot_run.hpp"
#include "app/progress.hpp"
#include "app/view_controls.hpp"
#include "formula/cancel.hpp"
#include "plot/compose.hpp"
#include "plot/fit.hpp"
#include "plot/messages_explained.hpp"
#include "view/canvas.hpp"

namespace {

// The smallest bitmap the view follows its client area down to.
constexpr int MinimumSide = 16;
// How long a size must hold before the picture is drawn anew for it.
constexpr int SettleMilliseconds = 150;
// How soon merged input is tried again while a plot runs.
constexpr int RetryMilliseconds = 15;
// How long a plot runs before the title tells how far it is.
constexpr int ProgressAfterMilliseconds = 500;

// Sleeps until something happens. Inside the handler of a posted event the dispatcher takes the
// rest of the posted events as delivered and would sleep past them: they are delivered first.
void WaitForEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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

TImageControl::TImageControl(const TBitmap& bitmap, const bool& busy, QWidget* parent)
    : QWidget(parent), bitmap_(bitmap), busy_(busy) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageControl::CopyShownTo(TBitmap& bitmap) const {
    if (shown_.width() != bitmap.Width || shown_.height() != bitmap.Height) return;
    for (int y = 0; y < bitmap.Height; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(shown_.constScanLine(y));
        unsigned char* to = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width; ++x, to += 3) {
            to[0] = static_cast<unsigned char>(qBlue(from[x]));
            to[1] = static_cast<unsigned char>(qGreen(from[x]));
            to[2] = static_cast<unsigned char>(qRed(from[x]));
        }
    }
}

void TImageControl::SetScale(double scale) { scale_ = scale; }

// The bitmap's pixels under a rectangle of the control's own.
QRect TImageControl::DeviceArea(const QRect& area) const {
    if (scale_ == 1) return area;
    const int left = static_cast<int>(std::floor(area.left() * scale_)), top = static_cast<int>(std::floor(area.top() * scale_));
    return QRect(QPoint(left, top), QPoint(static_cast<int>(std::ceil((area.right() + 1) * scale_)) - 1,
                                           static_cast<int>(std::ceil((area.bottom() + 1) * scale_)) - 1));
}

void TImageControl::paintEvent(QPaintEvent* event) {
    // Blue-green-red pixels would be converted by the painter, with threads for large areas;
    // 32-bit ones are copied as they are.
    if (shown_.width() != bitmap_.Width || shown_.height() != bitmap_.Height) {
        shown_ = QImage(std::max(bitmap_.Width, 1), std::max(bitmap_.Height, 1), QImage::Format_RGB32);
        if (busy_) shown_.fill(Qt::white);
    }
    shown_.setDevicePixelRatio(scale_);
    QPainter painter(this);
    const auto paint = [&](const QRect& area, const QRect& pixels) {
        if (scale_ == 1)
            painter.drawImage(area.topLeft(), shown_, area);
        else
            painter.drawImage(QRectF(QPointF(pixels.topLeft()) / scale_, QSizeF(pixels.size()) / scale_), shown_,
                              QRectF(pixels));
    };
    if (busy_) {
        for (const QRect& area : event->region()) paint(area, DeviceArea(area) & shown_.rect());
        return;
    }
    const int stride = static_cast<int>(shown_.bytesPerLine() / 4);
    QRgb* const pixels = reinterpret_cast<QRgb*>(shown_.bits());
    static const TToRgb32 toRgb32 = ChooseToRgb32();
    for (const QRect& logical : event->region()) {
        const QRect area = DeviceArea(logical) & QRect(0, 0, bitmap_.Width, bitmap_.Height);
        const int left = area.left(), width = area.width();
        for (int y = area.top(); y <= area.bottom(); ++y)
            toRgb32(bitmap_.Row(y) + 3 * static_cast<std::ptrdiff_t>(left),
                    pixels + static_cast<std::ptrdiff_t>(y) * stride + left, width);
        paint(scale_ == 1 ? area : logical, area);
    }
}


TDraw3D::TDraw3D() : QWidget(nullptr), frame_(TFramePacer::Frame) {
    setWindowTitle(QStringLiteral("3-D View Window "));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(MinimumSide, MinimumSide);
    move(311, 91);
    resize(500, 500);
    pictureFrame_ = new QFrame(this);
    pictureFrame_->setGeometry(0, 0, 500, 500);
    image_ = new TImageControl(state_.View.Canvas.Bitmap, computing_, pictureFrame_);
    image_->setGeometry(0, 0, 500, 500);
    status_ = new QLabel(this);
    status_->setVisible(false);
    status_->setContentsMargins(4, 1, 4, 1);
    status_->setAutoFillBackground(true);
    status_->setBackgroundRole(QPalette::Button);

    // The window's actions, with their menu texts and keys, from the table of its controls; the
    // panel makes those it shares with the view. Here each is given what it does.
    for (const TViewControl& control : ViewControls)
        for (const TViewAction& action : control.Actions)
            if (!action.Name.empty() && action.Owner == TActionOwner::View) AddAction(action);
    const auto on = [this](const char* name, auto handler) {
        connect(Action(name), &QAction::triggered, this, handler);
    };
    on("fit", [this] { Fit(); });
    Action("keep-fitted")->setCheckable(true);
    connect(Action("keep-fitted"), &QAction::toggled, this, [this](bool checked) { SetKeepFitted(checked); });
    on("save", [this] { SavePicture(); });
    on("copy", [this] { WhenStateFree([this] { CopyPicture(); }); });
    on("copy-command", [this] { WhenStateFree([this] { CopyCommandLine(); }); });
    on("stop", [this] { Stop(); });
    // Both keys of a keyboard's plus: the main row's needs Shift on many layouts.
    on("zoom-in", [this] { ZoomWindow(1); });
    on("zoom-out", [this] { ZoomWindow(-1); });
    on("closer", [this] { ChangeDistance(1); });
    on("farther", [this] { ChangeDistance(-1); });
    on("turn-left", [this] { Turn(-DegreesPerKey, 0, DegreesPerKey); });
    on("turn-right", [this] { Turn(DegreesPerKey, 0, DegreesPerKey); });
    on("turn-up", [this] { Turn(0, DegreesPerKey, DegreesPerKey); });
    on("turn-down", [this] { Turn(0, -DegreesPerKey, DegreesPerKey); });

    // The style's switches, from its table; the toolbar shows them with the density.
    toolbar_ = new QToolBar(this);
    toolbar_->setVisible(false);
    const auto stepsBox = [this](const QString& tip) {
        auto* box = new QSpinBox(toolbar_);
        box->setRange(MinSteps, MaxSteps);
        box->setValue(DefaultSteps);
        box->setToolTip(tip);
        box->setKeyboardTracking(false);
        connect(box, &QSpinBox::valueChanged, this, [this] { StyleEdited(); });
        return box;
    };
    rStepsBox_ = stepsBox(QStringLiteral("Steps of r over its range (curves of constant s get this many segments)"));
    sStepsBox_ = stepsBox(QStringLiteral("Steps of s over its range (curves of constant r get this many segments)"));
    toolbar_->addWidget(new QLabel(QStringLiteral(" r "), toolbar_));
    toolbar_->addWidget(rStepsBox_);
    toolbar_->addWidget(new QLabel(QStringLiteral(" s "), toolbar_));
    toolbar_->addWidget(sStepsBox_);
    toolbar_->addSeparator();
    for (const TStyleOption& option : StyleOptions()) {
        if (!option.Flag || option.Menu.empty()) continue;
        QAction* action = AddAction(nullptr, ToQ(option.Menu), {QKeySequence(ToQ(option.Shortcut))});
        action->setCheckable(true);
        action->setToolTip(ToQ(option.Help));
        connect(action, &QAction::toggled, this, [this] { StyleEdited(); });
        toolbar_->addAction(action);
        styleActions_.emplace_back(&option, action);
    }
    // The back tone is a colour rather than a switch: the menu turns the usual beige on and off, and
    // a tone chosen on the command line or in a scene stays as it is while the item is checked.
    QAction* backTone = Action("back-tone");
    backTone->setCheckable(true);
    backTone->setToolTip(QStringLiteral("mix a beige tone into the faces' backs, to tell the sides of a surface apart"));
    connect(backTone, &QAction::toggled, this, [this] { StyleEdited(); });
    toolbar_->addAction(backTone);
    Action("toolbar")->setCheckable(true);
    connect(Action("toolbar"), &QAction::toggled, this, [this](bool shown) {
        SetToolbarShown(shown);
        RememberToolbar(shown);
    });
    ShowStyle();

    retry_.setSingleShot(true);
    retry_.setInterval(RetryMilliseconds);
    connect(&retry_, &QTimer::timeout, this, [this] { ApplyPending(); });
    progressTimer_.setSingleShot(true);
    progressTimer_.setInterval(ProgressAfterMilliseconds);
    connect(&progressTimer_, &QTimer::timeout, this, [this] {
        progressShown_ = true;
        ShowProgress();
    });
    valueTimer_.setSingleShot(true);
    connect(&valueTimer_, &QTimer::timeout, this, [this] { ApplyParameterValues(true); });
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMilliseconds);
    connect(&settle_, &QTimer::timeout, this, [this] {
        pendingSize_ = true;
        ApplyPending();
    });
}

QAction* TDraw3D::AddAction(const char* name, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    action->setShortcutVisibleInContextMenu(true);
    addAction(action);
    if (name) actions_.emplace_back(name, action);
    return action;
}

void TDraw3D::AddAction(const TViewAction& row) {
    const std::string name(row.Name);
    AddAction(name.c_str(), ToQ(row.Menu), KeysOf(row))->setObjectName(ToQ(row.Name));
}

QList<QKeySequence> KeysOf(const TViewAction& action) {
    QList<QKeySequence> keys;
    for (const std::string_view key : action.Keys)
        if (!key.empty()) keys.push_back(QKeySequence::fromString(ToQ(key), QKeySequence::PortableText));
    return keys;
}

QAction* TDraw3D::Action(std::string_view name) const {
    for (const auto& [actionName, action] : actions_)
        if (actionName == name) return action;
    for (const auto& [option, action] : styleActions_)
        if (option->Name == name) return action;
    return nullptr;
}

QSpinBox* TDraw3D::StepsBox(char parameter) const { return parameter == 'r' ? rStepsBox_ : sStepsBox_; }

QWidget* TDraw3D::Picture() const { return image_; }

int TDraw3D::BarsHeight() const {
    return (toolbar_->isVisible() ? toolbar_->sizeHint().height() : 0) +
           (status_->isVisible() ? status_->height() : 0);
}

QSize TDraw3D::PictureSize() const { return {width(), std::max(height() - BarsHeight(), 0)}; }

void TDraw3D::PlaceBars() {
    const int top = toolbar_->isVisible() ? toolbar_->sizeHint().height() : 0;
    toolbar_->setGeometry(0, 0, width(), top);
    pictureFrame_->move(0, top);
    const int bottom = status_->isVisible() ? status_->height() : 0;
    status_->setGeometry(0, height() - bottom, width(), bottom);
    status_->raise();
}

// Smooth lines are drawn at the screen's device pixels, so that they stay crisp on a screen
// scaled to 200 %; the plain raster keeps one bitmap pixel a logical pixel, as it always had.
double TDraw3D::WantedScale() const {
    const double ratio = devicePixelRatioF();
    return state_.Style.Smooth && ratio > 1 ? ratio : 1.0;
}

void TDraw3D::PrepareImage(int width, int height) {
    pictureFrame_->setGeometry(0, toolbar_->isVisible() ? toolbar_->sizeHint().height() : 0, width, height);
    logical_ = QSize(width, height);
    state_.View.Scale = WantedScale();
    SetImageSize(state_.View.Canvas, static_cast<int>(std::lround(width * state_.View.Scale)),
                 static_cast<int>(std::lround(height * state_.View.Scale)));
    image_->SetScale(state_.View.Scale);
    image_->setGeometry(0, 0, width, height);
    image_->setVisible(true);
}

void TDraw3D::SetPictureSize(int width, int height) {
    resize(width, height + BarsHeight());
    PlaceBars();
    PrepareImage(width, height);
    const TRgb& background = state_.Style.Background;
    FillImage(state_.View.Canvas, background.R, background.G, background.B);
}

// A bar that comes or goes grows or shrinks the window by its height, so that the picture keeps its size.
void TDraw3D::SetToolbarShown(bool shown) {
    if (toolbar_->isVisible() == shown) return;
    const QSize picture = PictureSize();
    toolbar_->setVisible(shown);
    resize(width(), std::max(picture.height() + BarsHeight(), MinimumSide));
    PlaceBars();
    settle_.start();
    if (QAction* action = Action("toolbar"); action->isChecked() != shown) action->setChecked(shown);
}

void TDraw3D::SetFields(const TPanelTexts& texts) { fields_ = texts; }

void TDraw3D::WriteFields(const TPanelTexts& texts) {
    if (texts == fields_) return;
    fields_ = texts;
    emit FieldsWanted(texts);
}

template <typename F>
void TDraw3D::ChangeFields(F&& change) {
    TPanelTexts texts = fields_;
    // A field beyond the double range faults here as it would in the plot; the plot then says so.
    if (CatchFpFault([&] { change(texts); }) != TMessage::None) {
        dragTrouble_ = true;
        return;
    }
    WriteFields(texts);
}

std::string TDraw3D::UpperEdgeText(const std::string& x1, const std::string& x2, const std::string& y1) {
    // A plot under way takes the new edges at its next curve's end, as it did from the pump.
    // The edges are worked out apart from the state, which a plot's thread may be writing:
    // only the four edges go over, once it is free.
    TWindowMapping mapping;
    const std::string text = ComputeY2(mapping, x1, x2, y1, PictureSize().width(), PictureSize().height());
    WhenStateFree([this, mapping] {
        TWindowMapping& shown = state_.View.Mapping;
        shown.X1 = mapping.X1;
        shown.X2 = mapping.X2;
        shown.Y1 = mapping.Y1;
        shown.Y2 = mapping.Y2;
    });
    return text;
}

void TDraw3D::SetStyle(const TPictureStyle& style) {
    WhenStateFree([this, style] {
        state_.Style = style;
        ShowStyle();
        if (WantedScale() == state_.View.Scale) return;
        pendingSize_ = true;
        pendingDraw_ = plotted_;
        ApplyPending();
    });
}

void TDraw3D::ShowStyle() {
    TNesting::TLevel showing(showingStyle_);
    for (auto& [option, action] : styleActions_) action->setChecked(state_.Style.*option->Flag);
    Action("back-tone")->setChecked(state_.Style.BackColour.has_value());
    rStepsBox_->setValue(state_.Style.RSteps);
    sStepsBox_->setValue(state_.Style.SSteps);
    emit StyleShown();
}

void TDraw3D::StyleEdited() {
    if (showingStyle_.Depth() > 0) return;
    // The boxes are read when the state is free, so that a plot under way keeps its style.
    WhenStateFree([this] { ApplyEditedStyle(); });
}

void TDraw3D::ApplyEditedStyle() {
    TPictureStyle style = state_.Style;
    for (auto& [option, action] : styleActions_) style.*option->Flag = action->isChecked();
    if (!Action("back-tone")->isChecked())
        style.BackColour.reset();
    else if (!style.BackColour)
        style.BackColour = BackFaceTone;
    style = WithColourBarRule(style, state_.Style);
    style.RSteps = rStepsBox_->value();
    style.SSteps = sStepsBox_->value();
    ApplyStyle(style);
}

void TDraw3D::SetObjects(const std::vector<TSceneObject>& objects) {
    WhenStateFree([this, objects] {
        TPictureStyle style = state_.Style;
        style.Objects = objects;
        ApplyStyle(style);
    });
}

void TDraw3D::ApplyStyle(const TPictureStyle& style) {
    if (style == state_.Style) return;
    state_.Style = style;
    ShowStyle();
    RememberStyle(style);
    if (WantedScale() != state_.View.Scale) pendingSize_ = true;
    // Before the first Start the view stays white, as the fields alone have it.
    if (!plotted_ && !pendingSize_) return;
    pendingDraw_ = plotted_;
    ApplyPending();
}

void TDraw3D::SetSkipUndefined(bool on) {
    WhenStateFree([this, on] { ApplySkipUndefined(on); });
}

void TDraw3D::ApplySkipUndefined(bool on) {
    if (state_.SkipUndefined == on) return;
    state_.SkipUndefined = on;
    SetStatus(QString());
    if (!plotted_) return;
    pendingPlot_ = true;
    ApplyPending();
}

void TDraw3D::SetParameterValue(char letter, double value) {
    const TParameterName* name = FindParameter(letter);
    if (!name) return;
    pendingValues_[static_cast<std::size_t>(name - ParameterNames.data())] = value;
    // A plot under way draws an older value: the newer one supersedes it. The style is only read
    // here, and the GUI thread alone writes it.
    const double drawn = (state_.Style.Parameters.*name->Member).Value;
    if (plots_.Depth() > 0 && std::memcmp(&drawn, &value, sizeof value) != 0) {
        RequestStop();
        valuesStopped_ = true;
    }
    // With nothing under way and the rate allowing it the value is drawn at the next turn of the
    // event loop, which still merges the values of one burst of slider events into the last.
    using namespace std::chrono;
    const bool free = plots_.Depth() == 0 && steady_clock::now() - valuePlotted_ >= milliseconds(1000 / ValuePlotsPerSecond);
    if (!valueTimer_.isActive()) valueTimer_.start(free ? 0 : RetryMilliseconds);
}

bool TDraw3D::ValuePending() const {
    return std::any_of(pendingValues_.begin(), pendingValues_.end(), [](const auto& v) { return v.has_value(); });
}

void TDraw3D::ApplyParameterValues(bool draw) {
    using namespace std::chrono;
    const auto since = steady_clock::now() - valuePlotted_;
    const auto wait = milliseconds(1000 / ValuePlotsPerSecond) - duration_cast<milliseconds>(since);
    if (draw && (plots_.Depth() > 0 || applying_.Depth() > 0 || wait.count() > 0)) {
        valueTimer_.start(std::clamp(static_cast<int>(wait.count()), RetryMilliseconds, 1000 / ValuePlotsPerSecond));
        return;
    }
    TPictureStyle style = state_.Style;
    for (std::size_t i = 0; i < ParameterNames.size(); ++i)
        if (const std::optional<double> value = std::exchange(pendingValues_[i], std::nullopt))
            (style.Parameters.*ParameterNames[i].Member).Value = *value;
    // A value moved away and back stopped the plot of the value it came back to: that is drawn again.
    const bool stopped = std::exchange(valuesStopped_, false);
    if (style != state_.Style) {
        state_.Style = style;
        ShowStyle();
        RememberStyle(style);
    } else if (!stopped) {
        return;
    }
    if (!draw) return;
    // Another value is other samples: the picture is plotted anew, in the window it has.
    valuePlotted_ = steady_clock::now();
    // What a stopped plot of the older value said is no longer so.
    SetStatus(QString());
    pendingDraw_ = true;
    ApplyPending();
}

void TDraw3D::SetValuePreview(bool on) {
    if (valuePreview_ == on) return;
    valuePreview_ = on;
    if (on) {
        dragTrouble_ = false;
        return;
    }
    if (!std::exchange(dragTrouble_, false)) return;
    // As at a drag's end: the message or fault that the quiet plots met, once.
    if (applying_.Depth() > 0 || plots_.Depth() > 0 || retry_.isActive())
        QTimer::singleShot(RetryMilliseconds, this, [this] { Plot(fields_); });
    else
        Plot(fields_);
}

void TDraw3D::SetKeepFitted(bool on) {
    if (keepFitted_ == on) return;
    keepFitted_ = on;
    if (QAction* action = Action("keep-fitted"); action->isChecked() != on) action->setChecked(on);
    RememberKeepFitted(on);
    if (!on || !plotted_) return;
    pendingFit_ = true;
    ApplyPending();
}

QString TDraw3D::StatusText() const { return status_->text(); }

void TDraw3D::SetStatus(const QString& text) {
    const bool shown = state_.SkipUndefined || !text.isEmpty();
    status_->setText(text);
    if (status_->isVisible() == shown) return;
    const QSize picture = PictureSize();
    // Two lines: the skip note and its English line.
    status_->setFixedHeight(2 * status_->fontMetrics().lineSpacing() + status_->contentsMargins().top() +
                            status_->contentsMargins().bottom());
    status_->setVisible(shown);
    resize(width(), std::max(picture.height() + BarsHeight(), MinimumSide));
    PlaceBars();
}

void TDraw3D::ShowSkipped() {
    if (!state_.SkipUndefined) return;
    const TSkippedNote note = SkippedPointsNote(state_.Record.Skipped);
    status_->setText(ToQ(note.Meaning.empty() ? note.Line : note.Line + "\n" + note.Meaning));
}

// Plain rectangles, each repainted on its own: a region of many rectangles costs more to build
// and to clip to than it saves. Neighbours join while a join adds fewer pixels than a repaint
// costs; that balance is measured as the repaints go, since a repaint that crosses to a display
// server costs far more than one in memory.
void TDraw3D::RepaintAll() {
    TakeTouched(state_.View.Canvas);
    image_->repaint();
}

void TDraw3D::RepaintTouched() {
    std::vector<QRect> rects;
    const double scale = state_.View.Scale;
    for (const TPixelRect& r : TakeTouched(state_.View.Canvas)) {
        if (scale == 1) {
            rects.emplace_back(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
            continue;
        }
        const int left = static_cast<int>(std::floor(r.Left / scale)), top = static_cast<int>(std::floor(r.Top / scale));
        rects.emplace_back(QPoint(left, top), QPoint(static_cast<int>(std::floor(r.Right / scale)),
                                                     static_cast<int>(std::floor(r.Bottom / scale))));
    }
    constexpr std::size_t MostRepaints = 32;
    const long long pixelsPerRepaint = repaintCost_.PixelsPerRepaint();
    const auto area = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    // A frame's worth of curves leaves thousands: the joins below look at every pair each time,
    // so neighbours first join in one pass while that costs less than a repaint, and what is
    // still too many becomes its bounds.
    if (rects.size() > 8 * MostRepaints) {
        std::vector<QRect> joined;
        for (const QRect& r : rects) {
            if (!joined.empty() && area(joined.back() | r) - area(joined.back()) - area(r) <= pixelsPerRepaint)
                joined.back() |= r;
            else
                joined.push_back(r);
        }
        rects.swap(joined);
        if (rects.size() > 8 * MostRepaints) {
            QRect all;
            for (const QRect& r : rects) all |= r;
            rects.assign(1, all);
        }
    }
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
        image_->repaint(r);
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


void TDraw3D::Turn(double horizontalDegrees, double verticalDegrees, double unit) {
    ChangeFields([&](TPanelTexts& texts) {
        if (horizontalDegrees != 0) texts.EditAlfa = TurnedHorizontalText(texts.EditAlfa, horizontalDegrees);
        if (verticalDegrees != 0) texts.EditBeta = TurnedVerticalText(texts.EditBeta, verticalDegrees, unit);
    });
    pendingCamera_ = true;
    ApplyPending();
}

void TDraw3D::ChangeDistance(int notches) {
    ChangeFields([&](TPanelTexts& texts) { texts.EditD = ZoomedDistanceText(texts.EditD, notches); });
    pendingCamera_ = true;
    ApplyPending();
}

void TDraw3D::ZoomWindow(int notches) { ZoomWindowAt(notches, QPointF(logical_.width() / 2.0, logical_.height() / 2.0)); }

void TDraw3D::ZoomWindowAt(int notches, QPointF at) {
    ChangeFields([&](TPanelTexts& texts) {
        SetWindowTexts(texts,
                       ZoomedWindowTexts(WindowOf(texts), logical_.width(), logical_.height(), at.x(), at.y(), notches));
    });
    pendingDraw_ = true;
    ApplyPending();
}

void TDraw3D::Fit() {
    pendingFit_ = true;
    ApplyPending();
}

void TDraw3D::CopyPicture() const { QGuiApplication::clipboard()->setImage(ImageOf(Bitmap()).copy()); }

std::string TDraw3D::CommandLine() const {
    const TPlotRecord& shown = state_.Record;
    const bool drawn = plotted_;
    // The picture at its logical size: at device pixels only smooth lines differ, in sharpness.
    return CommandText(drawn ? shown.Texts : fields_, drawn ? shown.Style : state_.Style, state_.SkipUndefined,
                       logical_.width(), logical_.height());
}

void TDraw3D::CopyCommandLine() const { QGuiApplication::clipboard()->setText(QString::fromStdString(CommandLine())); }

// The window fitted to the surface as the texts' camera sees it: from the recorded samples where
// they stand for the texts, else from a plot without pixels.
bool TDraw3D::FitFields(TPanelTexts& texts) const {
    bool fitted = false;
    if (FitFromRecord(texts, fitted)) return fitted;
    TPlaneBounds bounds;
    AddPlaneBounds(bounds, texts, state_.Style, state_.SkipUndefined);
    return FitBoundsTexts(bounds, logical_.width(), logical_.height(), texts);
}

// False where the record does not stand for the texts: then only a plot can tell the bounds,
// and that may take long, so it runs on the plot's thread.
bool TDraw3D::FitFromRecord(TPanelTexts& texts, bool& fitted) const {
    TPlaneBounds bounds;
    bool recorded = false;
    fitted = false;
    if (CatchFpFault([&] { recorded = AddRecordBounds(bounds, state_, texts); }) != TMessage::None) return true;
    if (!recorded) return false;
    fitted = FitBoundsTexts(bounds, logical_.width(), logical_.height(), texts);
    return true;
}

// Brings the picture up to the input so far, unless a plot runs: then it waits, so that input
// never starts a plot inside another.
void TDraw3D::ApplyPending() {
    if (plots_.Depth() > 0 || applying_.Depth() > 0) {
        // The picture on screen should be the newest while the input waits for it; the retries
        // of the same input do not ask again.
        if (!inputWaits_) WantHandOver();
        inputWaits_ = true;
        retry_.start();
        return;
    }
    inputWaits_ = false;
    const bool size = pendingSize_, camera = pendingCamera_, plot = pendingPlot_;
    bool draw = pendingDraw_ || camera || plot;
    const bool fit = pendingFit_ || (keepFitted_ && (camera || size || plot));
    pendingSize_ = pendingCamera_ = pendingPlot_ = pendingDraw_ = pendingFit_ = false;
    TNesting::TLevel applying(applying_);
    if (size) {
        const int w = std::max(PictureSize().width(), MinimumSide), h = std::max(PictureSize().height(), MinimumSide);
        const bool resized = w != logical_.width() || h != logical_.height();
        if (resized || WantedScale() != state_.View.Scale) {
            PlaceBars();
            if (resized && !keepFitted_)
                ChangeFields([&](TPanelTexts& texts) {
                    const TPlaneWindow shown = WindowOf(texts);
                    if (shown.X1 < shown.X2 && shown.Y1 < shown.Y2) {
                        SetWindowTexts(texts, ResizedWindowTexts(shown, w, h));
                    } else {
                        TWindowMapping mapping;
                        texts.EditY2 = ComputeY2(mapping, texts.EditX1, texts.EditX2, texts.EditY1, w, h);
                    }
                });
            PrepareImage(w, h);
            const TRgb& background = state_.Style.Background;
            FillImage(state_.View.Canvas, background.R, background.G, background.B);
            // A new scale alone leaves a view that shows no plot yet as it is.
            draw = resized || plotted_;
        }
    }
    bool fitInPlot = false;
    if (fit) {
        TPanelTexts texts = fields_;
        bool fitted = false;
        if (!FitFromRecord(texts, fitted))
            fitInPlot = true;
        else if (fitted)
            WriteFields(texts);
        draw = true;
    }
    if (!draw) return;
    if (plot || fitInPlot)
        PlotTexts(fields_, Previewing(), fitInPlot);
    else
        Replot();
}

// The picture for the fields as they now read: the last plot drawn again where only the camera
// or the window changed, else a new plot. During a drag no box shows; the drag's end shows it.
void TDraw3D::Replot() {
    const TPanelTexts texts = fields_;
    bool redrawn = false;
    const TMessage fault =
        CatchFpFault([&] { redrawn = SameSamples(texts, state_.Record.Texts) && Redraw(state_, texts); });
    if (redrawn && fault == TMessage::None) {
        RepaintAll();
        ShowSkipped();
        return;
    }
    PlotTexts(texts, Previewing());
}

void TDraw3D::Plot(const TPanelTexts& texts) {
    if (PlotDepth() >= MaxPlotDepth) return;
    // A press while a plot computes runs at that plot's next curve's end, on the same state, and
    // returns once it has run, as a press in the pump between two curves did. Where that plot
    // ends first (stopped, faulted, or quiet, with no curve's end to hand over at), the press
    // returns at once and runs after that plot, as a click queued behind it would; a Stop drops it.
    if (computing_ && !runs_.empty()) {
        // A quiet plot only previews a drag: the press supersedes it, and need not wait for its end.
        if (runs_.back().Quiet) RequestStop();
        auto press = std::make_shared<TWaitingPress>(TWaitingPress{texts, StopMark(), runs_.back().Run});
        ++waitingPlots_;
        deferred_.push_back({[this, press] {
                                 --waitingPlots_;
                                 press->Over = true;
                                 if (StopMark() == press->Stops) Plot(press->Texts);
                             },
                             press});
        WantHandOver();
        while (!press->Over && !press->During->Finished()) WaitForEvents();
        return;
    }
    PlotTexts(texts, false, keepFitted_);
}

int TDraw3D::PlotDepth() const { return plots_.Depth() + waitingPlots_; }

void TDraw3D::WhenStateFree(std::function<void()> change) {
    if (computing_) {
        deferred_.push_back({std::move(change), nullptr});
        WantHandOver();
    } else {
        change();
    }
}

void TDraw3D::WantHandOver() {
    if (computing_) handOverWanted_.store(true);
}

void TDraw3D::ShowCurves(std::vector<int>& samples) {
    // Taken first: a handler below may press Start, whose plot has curves of its own.
    const std::vector<int> shown = std::exchange(samples, {});
    if (shown.empty()) return;
    progress_.back().first += static_cast<int>(shown.size());
    RepaintTouched();
    if (progressShown_) ShowProgress();
    emit CurvesShown(static_cast<int>(shown.size()));
    for (const int count : shown) emit CurveDrawn(count);
}

void TDraw3D::RunDeferred() {
    while (!computing_ && !deferred_.empty()) {
        TDeferred next = std::move(deferred_.front());
        deferred_.pop_front();
        next.Change();
    }
}

void TDraw3D::DropWaitingPresses() {
    for (auto it = deferred_.begin(); it != deferred_.end();) {
        if (!it->Press) {
            ++it;
            continue;
        }
        it->Press->Over = true;
        --waitingPlots_;
        it = deferred_.erase(it);
    }
}

void TDraw3D::Stop() {
    RequestStop();
    WantHandOver();
    DropWaitingPresses();
    // Input merged while the plots ran would start the next one; the fields keep it. A stopped
    // preview's trouble is not shown either.
    pendingDraw_ = pendingFit_ = pendingCamera_ = pendingPlot_ = false;
    dragTrouble_ = false;
    // The values a slider gave are kept in the style, undrawn, as the fields keep the input.
    if (ValuePending()) {
        valueTimer_.stop();
        WhenStateFree([this] { ApplyParameterValues(false); });
    }
}

// What a plot at the picture's size and style takes: the bitmap, the depth buffer, the record.
static std::int64_t PlotMemory(const TPlotState& state) {
    TCommandLine picture;
    picture.Width = state.View.Canvas.Bitmap.Width;
    picture.Height = state.View.Canvas.Bitmap.Height;
    picture.Style = state.Style;
    return PictureMemory(picture, *OutputFormatOf(std::string_view("picture.bmp")));
}

void TDraw3D::RestoreShownPicture() { image_->CopyShownTo(state_.View.Canvas.Bitmap); }

void TDraw3D::ShowOutOfMemory() {
    std::string text = NotEnoughMemoryText(Bitmap().Width, Bitmap().Height, PlotMemory(state_));
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    Dialogs().Warning("Veskorad", text + ". The picture shown is the one before.");
}

void TDraw3D::ShowProgress() {
    if (progress_.empty() || plotTitle_.isNull()) return;
    const auto [done, total] = progress_.back();
    setWindowTitle(QStringLiteral("%1 \u2014 plotting\u2026 curve %2 of %3")
                       .arg(plotTitle_.trimmed())
                       .arg(std::min(done + 1, std::max(total, done + 1)))
                       .arg(std::max(total, done + 1)));
}

// A plot as Start runs it: on a thread of its own, with a repaint after each curve and the box
// for a message. A quiet one, during a drag, does neither and notes its trouble for the drag's end.
void TDraw3D::PlotTexts(const TPanelTexts texts, bool quiet, bool fit) {
    if (!PlotMayStart(quiet)) return;
    TPlotOutcome outcome;
    // The texts as fitted on the plot's thread, where fitting needs a plot of its own.
    TPanelTexts plotted = texts;
    {
        TNesting::TLevel level(plots_);
        const bool outermost = BeginPlot(quiet);
        TPlotRun run([this](std::function<void()> call) {
            QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        });
        struct TListed {
            std::vector<TUnderWay>& runs;
            TListed(std::vector<TUnderWay>& r, TUnderWay run) : runs(r) { runs.push_back(run); }
            ~TListed() { runs.pop_back(); }
        } listed(runs_, {&run, quiet});
        // The curves drawn since the last hand-over: the plot's thread adds to them, the GUI
        // thread takes them in a hand-over and after the plot's end.
        std::vector<int> unshown;
        TFramePacer pacer(handOverWanted_, frame_);
        const TPlotHooks hooks = PlotHooks(run, pacer, unshown, plotted, quiet, outcome.Troubled);
        ComputePlot(run, hooks, plotted, fit, outcome);
        EndPlot(unshown, outcome, outermost, quiet);
    }
    ReportPlotEnd(outcome, plotted, quiet);
    RunDeferred();
}

bool TDraw3D::PlotMayStart(bool quiet) {
    if (plots_.Depth() >= MaxPlotDepth) return false;
    if (!MemoryFits(PlotMemory(state_), AvailableMemory())) {
        if (quiet)
            dragTrouble_ = true;
        else
            ShowOutOfMemory();
        return false;
    }
    return true;
}

bool TDraw3D::BeginPlot(bool quiet) {
    plotted_ = true;
    const bool outermost = plots_.Depth() == 1;
    if (!quiet || state_.SkipUndefined) SetStatus(QString());
    if (outermost) {
        plotTitle_ = windowTitle();
        progressTimer_.start();
    }
    progress_.emplace_back(0, PlotCurves(state_.Style));
    return outermost;
}

TPlotHooks TDraw3D::PlotHooks(TPlotRun& run, TFramePacer& pacer, std::vector<int>& unshown, const TPanelTexts& plotted,
                              bool quiet, bool& troubled) {
    // What the plot hands to the windows runs here while its thread waits: the state is then free.
    const auto onGui = [this, &run](const std::function<void()>& call) {
        run.OnGui([&] {
            struct TFree {
                bool& computing;
                explicit TFree(bool& c) : computing(c) { computing = false; }
                ~TFree() { computing = true; }
            } free(computing_);
            call();
            // What waited for the state may open a dialog: the title should not say that a
            // plot runs while it is open.
            if (!deferred_.empty() && progressShown_) setWindowTitle(plotTitle_);
            RunDeferred();
        });
    };
    TPlotHooks hooks;
    if (quiet) {
        hooks.ShowError = [&troubled](TMessage) { troubled = true; };
    } else {
        hooks.ShowView = [this, onGui] { onGui([this] { setVisible(true); }); };
        // Once a frame, or when the windows want the state: a hand-over per curve would
        // cost a plot of many short curves far more than its computing.
        hooks.AfterCurve = [this, onGui, &unshown, &pacer](int samples) {
            unshown.push_back(samples);
            curvesEnded_.fetch_add(1, std::memory_order_relaxed);
            if (!pacer.Due(TFramePacer::TClock::now())) return;
            onGui([&] { ShowCurves(unshown); });
            pacer.HandedOver(TFramePacer::TClock::now());
        };
        // The box shows over the bitmap as it stands.
        hooks.ShowError = [this, onGui, &unshown, &plotted](TMessage message) {
            onGui([&] {
                ShowCurves(unshown);
                RepaintTouched();
                image_->repaint();
                const TFormulaFault where = LocateFormulaFault(plotted, state_.Sweep.Vars, message);
                Dialogs().PlotError(MessageText(message), PlotMessageDetail(message, where, plotted));
                FocusAfterMessage(where, plotted);
            });
        };
    }
    return hooks;
}

void TDraw3D::ComputePlot(TPlotRun& run, const TPlotHooks& hooks, TPanelTexts& plotted, bool fit,
                          TPlotOutcome& outcome) {
    computing_ = true;
    run.Start([&] {
        if (fit && FitFields(plotted)) run.OnGui([&] { WriteFields(plotted); });
        outcome.End = RunPlot(state_, plotted, hooks);
    });
    while (!run.Finished()) WaitForEvents();
    try {
        outcome.Fault = CatchFpFault([&] { run.Join(); });
    } catch (const TStopped&) {
        outcome.Stopped = true;
    } catch (const std::bad_alloc&) {
        outcome.OutOfMemory = true;
    }
    computing_ = false;
}

void TDraw3D::EndPlot(std::vector<int>& unshown, const TPlotOutcome& outcome, bool outermost, bool quiet) {
    // The last frame: the curves since the last hand-over, before the status counts them.
    ShowCurves(unshown);
    if (outcome.Stopped && !quiet)
        SetStatus(QStringLiteral("Stopped at curve %1 of %2: the picture is incomplete.")
                      .arg(std::min(progress_.back().first + 1, std::max(progress_.back().second, 1)))
                      .arg(std::max(progress_.back().second, progress_.back().first + 1)));
    progress_.pop_back();
    if (outermost) {
        progressTimer_.stop();
        progressShown_ = false;
        setWindowTitle(plotTitle_);
        plotTitle_ = QString();
    }
    if (outcome.OutOfMemory) RestoreShownPicture();
    if (quiet) {
        RepaintAll();
    } else {
        RepaintTouched();
    }
}

void TDraw3D::ReportPlotEnd(const TPlotOutcome& outcome, const TPanelTexts& plotted, bool quiet) {
    if (quiet) {
        if (outcome.Fault != TMessage::None || outcome.Troubled) dragTrouble_ = true;
        if (!outcome.Stopped && !outcome.OutOfMemory) ShowSkipped();
    } else if (outcome.OutOfMemory) {
        ShowOutOfMemory();
    } else if (outcome.Fault != TMessage::None) {
        // The application's box, with a line that can name the field to change.
        const std::string detail = PlotMessageDetail(outcome.Fault, {}, plotted);
        if (const auto* app = dynamic_cast<TApplication*>(QCoreApplication::instance()))
            app->ShowFpError(outcome.Fault, detail);
        else
            Dialogs().FpError("veskorad", MessageText(outcome.Fault), detail);
    } else if (!outcome.Stopped && outcome.End == TPlotEnd::Finished) {
        ShowSkipped();
    }
}

// Read while the state is free: the record's place is the plot's that gave the message, and the
// style is the one it plotted, since a change of it waits for the state.
std::string TDraw3D::PlotMessageDetail(TMessage message, const TFormulaFault& where, const TPanelTexts& plotted) const {
    const TObjectFault& fault = state_.Record.ObjectFault;
    if (fault.Object < 0 || static_cast<std::size_t>(fault.Object) >= state_.Style.Objects.size())
        return MessageDetail(message, where, plotted);
    return ObjectFaultPlace(state_.Style.Objects[static_cast<std::size_t>(fault.Object)], fault) + ": " +
           std::string(MessageMeaning(message));
}

void TDraw3D::FocusAfterMessage(const TFormulaFault& where, const TPanelTexts& plotted) {
    const TObjectFault& fault = state_.Record.ObjectFault;
    if (fault.Object >= 0 && static_cast<std::size_t>(fault.Object) < state_.Style.Objects.size())
        emit ObjectMessageShown(fault.Object, fault.Formula, state_.Style.Objects[static_cast<std::size_t>(fault.Object)]);
    else if (where.Formula >= 0)
        emit FormulaMessageShown(where, plotted);
}

void TDraw3D::mousePressEvent(QMouseEvent* event) {
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (!pan && event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (pan && CatchFpFault([&] { panFrom_ = WindowOf(fields_); }) != TMessage::None) return;
    drag_ = pan ? TDrag::Pan : TDrag::Turn;
    dragTrouble_ = false;
    WantHandOver();
    dragFrom_ = dragStart_ = event->position().toPoint();
}

void TDraw3D::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == TDrag::None) return QWidget::mouseMoveEvent(event);
    WantHandOver();
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - dragFrom_;
    dragFrom_ = at;
    if (moved.isNull()) return;
    if (drag_ == TDrag::Turn) {
        // Rightwards turns the horizontal angle up, upwards (a smaller row) the vertical one.
        Turn(moved.x() * DegreesPerPixel, -moved.y() * DegreesPerPixel, DegreesPerPixel);
        return;
    }
    // From where the pan began, so that the surface follows the cursor without drift.
    const QPoint total = at - dragStart_;
    ChangeFields([&](TPanelTexts& texts) {
        SetWindowTexts(texts, PannedWindowTexts(panFrom_, logical_.width(), logical_.height(), total.x(), total.y()));
    });
    pendingDraw_ = true;
    ApplyPending();
}

void TDraw3D::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == TDrag::None) return QWidget::mouseReleaseEvent(event);
    mouseMoveEvent(event);
    drag_ = TDrag::None;
    // What Start would show for the fields as they now read, once: the message or the fault.
    if (!dragTrouble_) return;
    dragTrouble_ = false;
    if (applying_.Depth() > 0 || plots_.Depth() > 0 || retry_.isActive())
        QTimer::singleShot(RetryMilliseconds, this, [this] { Plot(fields_); });
    else
        Plot(fields_);
}

void TDraw3D::wheelEvent(QWheelEvent* event) {
    // A notch is 120 eighths of a degree; finer wheels add up to notches.
    WantHandOver();
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    event->accept();
    if (notches == 0) return;
    if (event->modifiers() & Qt::ControlModifier)
        ChangeDistance(notches);
    else
        ZoomWindowAt(notches, event->position() - QPointF(pictureFrame_->pos()));
}

void TDraw3D::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    WantHandOver();
    PlaceBars();
    settle_.start();
}

void TDraw3D::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const auto add = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) menu.addAction(Action(name));
        menu.addSeparator();
    };
    add({"stop"});
    add({"fit", "keep-fitted", "save", "copy", "copy-command"});
    add({"zoom-in", "zoom-out", "closer", "farther", "turn-left", "turn-right", "turn-up", "turn-down"});
    for (auto& [option, action] : styleActions_) menu.addAction(action);
    menu.addAction(Action("back-tone"));
    menu.addAction(Action("toolbar"));
    if (!sceneActions_.empty()) menu.addSeparator();
    for (QAction* action : sceneActions_) menu.addAction(action);
    menu.exec(event->globalPos());
}

// The view is the main window: closing it ends the program once control is back in the
// event loop, so a plot under way finishes first.
void TDraw3D::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::exit(0);
}
