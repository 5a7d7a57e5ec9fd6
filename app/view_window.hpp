#pragma once
// The 3-D view window: holds the plot's state, shows its bitmap at 1:1, and turns the mouse,
// the wheel and the keys into camera changes that it writes into the panel's fields.

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "plot/driver.hpp"

class QAction;
class QSpinBox;
class QToolBar;

// What the view asks of the window that holds the fields: the texts, writing one of them, and
// the plots that Start runs.
class TFieldOwner {
public:
    virtual ~TFieldOwner() = default;
    virtual TPanelTexts Texts() const = 0;
    virtual void SetFieldText(TTextField field, const std::string& text) = 0;
    virtual int PlotDepth() const = 0;  // plots under way
    virtual void PlotFromFields() = 0;  // Start, with its boxes
    virtual void SetY2() = 0;           // the upper edge from the view's proportions
};

// Paints a bitmap at its top-left corner, pixel for pixel.
class TImageControl : public QWidget {
public:
    TImageControl(const TBitmap& bitmap, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TBitmap& bitmap_;
    QImage shown_;  // the bitmap in the painter's own pixel format, copied rectangle by rectangle
};

class TDraw3D : public QWidget {
public:
    TDraw3D();

    // Sizes the panel, the image control and the bitmap to width x height; the bitmap is new.
    void PrepareImage(int width, int height);
    // The room the picture has: the client area below the toolbar, when that is shown.
    QSize PictureSize() const;

    // The picture style: the menu's and the toolbar's items show it, and a change draws the
    // picture again, from the recorded samples where they still stand. It is remembered.
    const TPictureStyle& Style() const { return State.Style; }
    void SetStyle(const TPictureStyle& style);
    const TBitmap& Bitmap() const { return State.View.Canvas.Bitmap; }

    // The panel whose fields the camera input writes and whose Start it runs; not owned.
    void SetPanel(TFieldOwner* panel) { panel_ = panel; }

    // Repaints only what was drawn since the last repaint.
    void RepaintTouched();
    void RepaintAll();

    // Camera input as the mouse, the wheel and the keys give it. A change that arrives while a
    // plot runs is merged with the others and applied once no plot runs.
    void Turn(double horizontalDegrees, double verticalDegrees);
    void Zoom(int notches);  // forward positive
    void Fit();
    void CopyPicture() const;
    // Writes the picture shown in the format of the name's suffix: the raster formats its pixels,
    // the vector formats the same picture drawn again from the samples of the last plot, as a
    // redraw draws them (never by plotting again). False, with the reason in one line, when it cannot.
    bool SavePictureTo(const QString& path, std::string& reason) const;

    TPlotState State;
    QFrame* Panel;
    TImageControl* Image;
    QAction *FitAction, *SaveAction, *CopyAction, *ZoomInAction, *ZoomOutAction;
    QAction *TurnLeftAction, *TurnRightAction, *TurnUpAction, *TurnDownAction;
    QAction* ToolbarAction;
    std::vector<std::pair<const TStyleOption*, QAction*>> StyleActions;  // the style's switches
    std::vector<QAction*> SceneActions;  // open and save scene, owned by the panel
    QToolBar* Toolbar;
    QSpinBox *RStepsBox, *SStepsBox;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* AddAction(const QString& text, const QKeySequence& key, void (TDraw3D::*slot)());
    void ApplyPending();
    void ShowStyle();       // the actions and boxes as the style reads
    void StyleEdited();     // the actions and boxes into the style
    void PlaceImage();
    void Replot();
    void FollowSize();
    void SavePicture();  // asks for the name
    void SaveWhenIdle(const QString& path);  // once no plot runs

    TFieldOwner* panel_ = nullptr;
    double pendingAlpha_ = 0, pendingBeta_ = 0;
    int pendingNotches_ = 0;
    bool pendingFit_ = false;
    bool pendingRestyle_ = false;
    bool showingStyle_ = false;  // the boxes are being set from the style, not by the user
    bool applying_ = false;
    bool dragging_ = false;
    bool dragTrouble_ = false;  // a message or fault met during the drag, shown once it ends
    QPoint dragFrom_;
    int wheelRest_ = 0;
    QTimer retry_, settle_;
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
