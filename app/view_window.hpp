#pragma once
// The 3-D view window: holds the plot's state and shows its bitmap at 1:1.

#include <QFrame>
#include <QWidget>

#include "plot/driver.hpp"

// Paints a bitmap at its top-left corner, pixel for pixel.
class TImageControl : public QWidget {
public:
    TImageControl(const TBitmap& bitmap, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TBitmap& bitmap_;
};

class TDraw3D : public QWidget {
public:
    TDraw3D();

    // Sizes the panel, the image control and the bitmap to width x height; the bitmap is new.
    void PrepareImage(int width, int height);
    const TBitmap& Bitmap() const { return State.View.Canvas.Bitmap; }

    TPlotState State;
    QFrame* Panel;
    TImageControl* Image;

protected:
    void closeEvent(QCloseEvent* event) override;
};
