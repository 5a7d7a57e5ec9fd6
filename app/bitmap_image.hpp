#pragma once
// The engines' bitmap seen as a toolkit image, for painting and saving.

#include <QImage>

#include "view/canvas.hpp"

// Wraps the bytes without a copy: valid while the bitmap is neither resized nor destroyed.
inline QImage ImageOf(const TBitmap& bitmap) {
    if (bitmap.Width <= 0 || bitmap.Height <= 0) return {};
    return QImage(bitmap.Bytes.data(), bitmap.Width, bitmap.Height, static_cast<qsizetype>(bitmap.Stride),
                  QImage::Format_BGR888);
}
