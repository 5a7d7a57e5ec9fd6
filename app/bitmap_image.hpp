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

// The part of the bitmap under `area`, wrapped without a copy, so that painting converts only
// that part. It starts at a column that is a multiple of four, where the bytes stay 32-bit
// aligned, and `area` is widened to match.
inline QImage ImageOf(const TBitmap& bitmap, QRect& area) {
    area &= QRect(0, 0, bitmap.Width, bitmap.Height);
    if (area.isEmpty()) return {};
    area.setLeft(area.left() & ~3);
    const unsigned char* first = bitmap.Row(area.top()) + 3 * static_cast<std::ptrdiff_t>(area.left());
    return QImage(first, area.width(), area.height(), static_cast<qsizetype>(bitmap.Stride), QImage::Format_BGR888);
}
