#pragma once
// The 3-D view window: owns the plot's state and its picture, shows the bitmap at 1:1, and
// offers the operations on them: plot these texts, turn the camera, zoom and pan the drawing
// window, fit, save. Mouse, wheel and keys call the same operations. The view holds a copy of
// the fields as they read; the texts its input changes go out by FieldsWanted, for whoever owns
// the fields to write. It knows nothing of the panel.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/formula_fault.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/window_texts.hpp"

class QAction;
class QFrame;
class QLabel;
class QSpinBox;
class QToolBar;
class TFramePacer;
class TPlotRun;
struct TViewAction;

// The keys of an action of the view's table of controls, for the actions that the view and the
// panel make from it.
QList<QKeySequence> KeysOf(const TViewAction& action);

// Paints a bitmap at its top-left corner, pixel for pixel. While `busy` is set a plot's thread
// draws into the bitmap: a paint then shows the picture as last copied.
class TImageControl : public QWidget {
public:
    TImageControl(const TBitmap& bitmap, const bool& busy, QWidget* parent);
    // Writes the picture shown back into `bitmap`, of the same size.
    void CopyShownTo(TBitmap& bitmap) const;
    // Bitmap pixels per pixel of the control: above 1 where the bitmap holds the screen's device pixels.
    void SetScale(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TBitmap& bitmap_;
    QRect DeviceArea(const QRect& area) const;

    const bool& busy_;
    double scale_ = 1;
    QImage shown_;  // the bitmap in the painter's own pixel format, copied rectangle by rectangle
};

// How deep one kind of work is nested: each TLevel is one more until it ends.
class TNesting {
public:
    class TLevel {
    public:
        explicit TLevel(TNesting& nesting) : nesting_(nesting) { ++nesting_.depth_; }
        ~TLevel() { --nesting_.depth_; }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

    private:
        TNesting& nesting_;
    };
    int Depth() const { return depth_; }

private:
    int depth_ = 0;
};

class TDraw3D : public QWidget {
    Q_OBJECT

public:
    // Nested plots from presses of Start during a plot go this deep; a press beyond is ignored.
    static constexpr int MaxPlotDepth = 8;

    TDraw3D();

    // The picture: a bitmap of width x height below the toolbar and above the status line,
    // cleared to the style's background; the window takes the size that shows it whole.
    void SetPictureSize(int width, int height);
    // The room the picture has: the client area between the bars that are shown.
    QSize PictureSize() const;
    const TBitmap& Bitmap() const { return state_.View.Canvas.Bitmap; }
    const TPlotState& PlotState() const { return state_; }
    QWidget* Picture() const;  // the control that shows the bitmap and takes the mouse

    // The fields as they now read; whoever owns them tells every change.
    void SetFields(const TPanelTexts& texts);
    const TPanelTexts& Fields() const { return fields_; }
    // The upper edge that keeps the drawing window in the proportions of the picture, as the
    // panel's SetY2 shows it; it stores x1, x2, y1 and y2 in the mapping as that handler does.
    // FloatingPointError for a value beyond the doubles.
    std::string UpperEdgeText(const std::string& x1, const std::string& x2, const std::string& y1);

    // Start: one plot of the texts, with the box for a message, fitted first while Keep fitted is
    // on. A plot started while MaxPlotDepth plots are under way is ignored. The plot computes on
    // a thread of its own while the windows go on; a press during a plot runs at its next
    // curve's end and returns once done, and the interrupted plot then goes on. Where that plot
    // ends before a curve's end comes, the press returns at once and runs after it.
    void Plot(const TPanelTexts& texts);
    int PlotDepth() const;  // plots under way and presses waiting for a curve's end
    // Ends the plots under way within moments, also inside one long evaluation, keeping the
    // curves drawn; presses waiting for a curve's end are dropped, and so is merged input.
    void Stop();

    // Input, as the mouse, the wheel and the keys give it. Each writes the fields at once; the
    // picture follows, merged with other input, once no plot runs.
    void Turn(double horizontalDegrees, double verticalDegrees, double unit = DegreesPerPixel);
    void ChangeDistance(int notches);  // forward positive: closer
    void ZoomWindow(int notches);      // about the picture's centre; forward positive: closer
    void ZoomWindowAt(int notches, QPointF at);
    void Fit();
    void SetKeepFitted(bool on);  // remembered
    bool KeepFitted() const { return keepFitted_; }

    // The picture style: the menu's and the toolbar's items show it, and a change draws the
    // picture again, from the recorded samples where they still stand. It is remembered.
    const TPictureStyle& Style() const { return state_.Style; }
    void SetStyle(const TPictureStyle& style);
    // The further objects of the style, as the panel's Objects list edits them: the rest of the
    // style stays as it is by then. Drawn as another change of the style is, and remembered.
    void SetObjects(const std::vector<TSceneObject>& objects);
    // Whether plots leave out the samples where a formula fails; the status line then says
    // what was left out. A change plots again.
    void SetSkipUndefined(bool on);
    bool SkipUndefined() const { return state_.SkipUndefined; }
    // A parameter's value from a slider or Play, written into the style as any change of it is,
    // and remembered. The newest value wins: a plot under way, which draws an older one, is
    // stopped, and the values that come meanwhile merge into the last, whose picture follows once
    // no plot runs; at most ValuePlotsPerSecond such plots start a second, so that a stopped plot
    // is not followed by a plot of each value that came while it ended. `letter` names a row of
    // ParameterNames.
    static constexpr int ValuePlotsPerSecond = 25;
    void SetParameterValue(char letter, double value);
    // A value waits to be written into the style and drawn.
    bool ValuePending() const;
    // While a slider is held or Play runs, the values' plots are quiet, as a drag's are; when it
    // ends, a message or fault met meanwhile shows by a plot of the fields as Start shows it.
    void SetValuePreview(bool on);
    void SetToolbarShown(bool shown);
    QString StatusText() const;

    void CopyPicture() const;
    // The command that draws the picture shown, and the same on the clipboard.
    std::string CommandLine() const;
    void CopyCommandLine() const;
    // Writes the picture shown in the format of the name's suffix; SVG holds the same curves as
    // vector polylines. False, with the reason in one line, when it cannot.
    bool SavePictureTo(const QString& path, std::string& reason) const;
    // What Save picture does with the name chosen: once no plot runs, writes a copy of the
    // picture shown on a thread of its own, with a progress and a Cancel where it takes long,
    // and says why where it could not.
    void SavePictureAs(const QString& path);

    // The menu's actions by name: "fit", "keep-fitted", "save", "copy", "copy-command",
    // "zoom-in", "zoom-out", "closer", "farther", "turn-left", "turn-right", "turn-up",
    // "turn-down", "toolbar", and each style switch by its option's name.
    QAction* Action(std::string_view name) const;
    QSpinBox* StepsBox(char parameter) const;  // 'r' or 's'
    QToolBar* Toolbar() const { return toolbar_; }
    // The time a plot computes between two hand-overs of its curves to the screen, unless the
    // windows want the state sooner; tests lengthen it to see the hand-overs that input asks for.
    void SetFrame(std::chrono::steady_clock::duration frame) { frame_ = frame; }
    // Curves that the plots' threads have ended, shown or not yet.
    int CurvesEnded() const { return curvesEnded_.load(std::memory_order_relaxed); }
    // An item of the panel's (open and save scene) also in this window's menu; not owned.
    void AddSharedAction(QAction* action);
    const std::vector<QAction*>& SharedActions() const { return sceneActions_; }

signals:
    // Input changed these fields; the one who owns them writes them.
    void FieldsWanted(const TPanelTexts& texts);
    // The box of a formula's message has closed; `plotted` are the fields of that plot.
    void FormulaMessageShown(const TFormulaFault& where, const TPanelTexts& plotted);
    // The same for a further object's message: the object (0 for the first further one) and its
    // formula (0, 1, 2 for x, y, z; -1 for none), as the plot's style holds it.
    void ObjectMessageShown(int object, int formula, const TSceneObject& plotted);
    // A plot drew a curve of that many samples; it is on screen. Emitted at the hand-over that
    // shows it, once for each curve it shows, in their order; pending events run next.
    void CurveDrawn(int samples);
    // A plot's thread handed its last `curves` curves to the screen at once, at a curve's end.
    void CurvesShown(int curves);
    // The style shown changed; the parameters' values with it.
    void StyleShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* AddAction(const char* name, const QString& text, const QList<QKeySequence>& keys);
    void AddAction(const TViewAction& row);  // a row of the controls' table, named as the table names it
    void WriteFields(const TPanelTexts& texts);
    // Runs `change` on a copy of the fields and writes the result; a fault leaves them and is
    // shown once the input ends.
    template <typename F>
    void ChangeFields(F&& change);
    void ApplyPending();
    // A copy: input during the plot writes the fields. `fit`: the drawing window fitted first.
    void PlotTexts(TPanelTexts texts, bool quiet, bool fit = false);
    // How a plot of PlotTexts ended, for the messages after it.
    struct TPlotOutcome {
        TPlotEnd End = TPlotEnd::ErrorShown;
        TMessage Fault = TMessage::None;  // a floating-point fault that ended it
        bool Troubled = false;            // a quiet plot met a message
        bool Stopped = false, OutOfMemory = false;
    };
    // PlotTexts' steps. False, with the trouble noted or shown, when no plot may start: too
    // deep, or too large for the memory.
    bool PlotMayStart(bool quiet);
    bool BeginPlot(bool quiet);  // true for the outermost plot
    TPlotHooks PlotHooks(TPlotRun& run, TFramePacer& pacer, std::vector<int>& unshown, const TPanelTexts& plotted,
                         bool quiet, bool& troubled);
    // On the plot's thread, this thread answering its hand-overs until it ends.
    void ComputePlot(TPlotRun& run, const TPlotHooks& hooks, TPanelTexts& plotted, bool fit, TPlotOutcome& outcome);
    void EndPlot(std::vector<int>& unshown, const TPlotOutcome& outcome, bool outermost, bool quiet);
    void ReportPlotEnd(const TPlotOutcome& outcome, const TPanelTexts& plotted, bool quiet);
    // Drops the presses that wait for the state: they were stopped before their turn.
    void DropWaitingPresses();
    // Runs `change` now, or while a plot computes at its next curve's end, when the state is free.
    void WhenStateFree(std::function<void()> change);
    void RunDeferred();
    // The windows want the state: the plot computing hands over at its next curve's end.
    void WantHandOver();
    // The curves a plot's thread drew since its last hand-over, on screen now.
    void ShowCurves(std::vector<int>& samples);
    void ApplyEditedStyle();
    void ApplyStyle(const TPictureStyle& style);  // an edited style: shown, remembered and drawn
    // The line under a message: the further object's place where the plot's record says it arose there.
    std::string PlotMessageDetail(TMessage message, const TFormulaFault& where, const TPanelTexts& plotted) const;
    void FocusAfterMessage(const TFormulaFault& where, const TPanelTexts& plotted);
    void ApplySkipUndefined(bool on);
    // The values waiting into the style, drawn where `draw`; a Stop keeps them undrawn.
    void ApplyParameterValues(bool draw);
    bool Previewing() const { return drag_ != TDrag::None || valuePreview_; }
    void ShowProgress();
    void RestoreShownPicture();
    void ShowOutOfMemory();
    void Replot();
    bool FitFields(TPanelTexts& texts) const;
    bool FitFromRecord(TPanelTexts& texts, bool& fitted) const;
    void ShowStyle();   // the actions and boxes as the style reads
    void StyleEdited(); // the actions and boxes into the style
    void ShowSkipped();
    // The status line with `text`, shown for it where only the skipping showed it; an empty text
    // hides it again unless undefined points are left out.
    void SetStatus(const QString& text);
    void PlaceBars();
    void PrepareImage(int width, int height);  // logical pixels
    double WantedScale() const;
    void RepaintTouched();
    void RepaintAll();
    void SavePicture();  // asks for the name
    int BarsHeight() const;

    TPlotState state_;
    // Set while a plot's thread computes: the state is its own, and what the windows would do to
    // it waits in `deferred_` for the next curve's end.
    bool computing_ = false;
    // A press of Start during a plot: it waits for the next curve's end of the plot it came
    // during, or for that plot's end where no curve ends first (a Stop, a fault, a quiet plot).
    struct TWaitingPress {
        TPanelTexts Texts;
        unsigned Stops;           // the stop mark at the press: a Stop since drops it
        const TPlotRun* During;   // lives below the press's wait on the stack
        bool Over = false;        // run, or dropped
    };
    struct TDeferred {
        std::function<void()> Change;
        std::shared_ptr<TWaitingPress> Press;  // set for a press
    };
    std::deque<TDeferred> deferred_;
    std::atomic<bool> handOverWanted_{false};
    std::chrono::steady_clock::duration frame_;  // TFramePacer::Frame, unless a test asks
    std::atomic<int> curvesEnded_{0};
    int waitingPlots_ = 0;
    struct TUnderWay {
        const TPlotRun* Run;
        bool Quiet;
    };
    std::vector<TUnderWay> runs_;  // the plots under way, the innermost last
    bool plotted_ = false;  // a plot has drawn on the state
    // Curves done and about in all of each plot under way, the innermost last; the title shows
    // them once a plot has run for a while.
    std::vector<std::pair<int, int>> progress_;
    QTimer progressTimer_;
    bool progressShown_ = false;
    QString plotTitle_;
    TPanelTexts fields_;
    QSize logical_;  // the picture's size in the control's pixels; the bitmap's is Scale times that
    TNesting plots_, applying_, showingStyle_;
    bool keepFitted_ = false;
    // Input that waits for the picture: merged until no plot runs.
    bool pendingDraw_ = false, pendingFit_ = false, pendingCamera_ = false, pendingSize_ = false,
         pendingPlot_ = false;
    bool inputWaits_ = false;  // merged input waits for a plot's end: it asked for a hand-over
    enum class TDrag { None, Turn, Pan } drag_ = TDrag::None;
    bool dragTrouble_ = false;  // a message or fault met during the drag, shown once it ends
    bool valuePreview_ = false;  // a slider held, or Play running: see SetValuePreview
    std::array<std::optional<double>, ParameterNames.size()> pendingValues_;  // by ParameterNames
    QTimer valueTimer_;
    bool valuesStopped_ = false;  // a value stopped the plots under way
    std::chrono::steady_clock::time_point valuePlotted_;  // when the last values were drawn
    QPoint dragFrom_, dragStart_;
    TPlaneWindow panFrom_;  // the window when the pan began
    int wheelRest_ = 0;
    QTimer retry_, settle_;
    QFrame* pictureFrame_;
    TImageControl* image_;
    QLabel* status_;
    QToolBar* toolbar_;
    QSpinBox *rStepsBox_, *sStepsBox_;
    std::vector<std::pair<std::string, QAction*>> actions_;
    std::vector<std::pair<const TStyleOption*, QAction*>> styleActions_;  // the style's switches
    std::vector<QAction*> sceneActions_;  // the panel's, shown in this menu too
    // What a repaint costs here, from the repaints so far: seconds a pixel and a repaint.
    class TRepaintCost {
    public:
        void Add(long long pixels, double seconds);
        long long PixelsPerRepaint() const;

    private:
        double perPixel_ = 1e-9, perRepaint_ = 8e-6;  // a start near what memory-only painting shows
    } repaintCost_;
    QString saveFolder_;
};
