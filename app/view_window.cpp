#include "app/view_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>

#include "app/bitmap_image.hpp"
#include "view/canvas.hpp"

TImageControl::TImageControl(const TBitmap& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, ImageOf(bitmap_));
}

TDraw3D::TDraw3D() : QWidget(nullptr) {
    setWindowTitle(QStringLiteral("3-D View Window "));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    move(311, 91);
    resize(500, 500);
    Panel = new QFrame(this);
    Panel->setGeometry(0, 0, 500, 500);
    Image = new TImageControl(State.View.Canvas.Bitmap, Panel);
    Image->setGeometry(0, 0, 500, 500);
}

void TDraw3D::PrepareImage(int width, int height) {
    Panel->setGeometry(0, 0, width, height);
    SetImageSize(State.View.Canvas, width, height);
    Image->setGeometry(0, 0, width, height);
    Image->setVisible(true);
}

// The view is the main window: closing it ends the program once control is back in the
// event loop, so a plot under way finishes first.
void TDraw3D::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::exit(0);
}
