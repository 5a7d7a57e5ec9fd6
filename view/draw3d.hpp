#pragma once
// The 3-D view window: holds the view's state and shows its bitmap at 1:1.

#include <QFrame>
#include <QWidget>

#include "view/state.hpp"

// Paints the view's bitmap at its top-left corner, pixel for pixel.
class TImageControl : public QWidget {
public:
    TImageControl(const TViewState& state, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TViewState& state_;
};

class TDraw3D : public QWidget {
public:
    TDraw3D();

    // Sizes the panel, the image control and the bitmap to width x height; the bitmap is new.
    void PrepareImage(int width, int height);

    TViewState State;
    QFrame* Panel;
    TImageControl* Image;

protected:
    void closeEvent(QCloseEvent* event) override;
};
