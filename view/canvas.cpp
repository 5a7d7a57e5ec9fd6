#include "view/canvas.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formula/fpenv.hpp"

namespace {

// The smallest extended magnitude that rounds to infinity as a double (ties go up from DBL_MAX).
constexpr Extended DoubleOverflowLimit = 0x1p1024L - 0x1p970L;

std::int32_t ToPixel(Extended product, Extended value) {
    if (product >= DoubleOverflowLimit || product <= -DoubleOverflowLimit) RaiseFpFault(TFpFault::Overflow);
    return RoundInt32(value);
}

inline void PutPixel(unsigned char* row, std::int32_t x, unsigned char red, unsigned char green,
                     unsigned char blue) {
    unsigned char* pixel = row + 3 * static_cast<std::ptrdiff_t>(x);
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
}

}  // namespace

void SetImageSize(TViewState& view, std::int32_t width, std::int32_t height) {
    view.Image = QImage(width, height, QImage::Format_BGR888);
    // A fresh bitmap starts black rather than with whatever the allocator left behind.
    if (!view.Image.isNull()) view.Image.fill(0);
}

void FillImage(TViewState& view, unsigned char red, unsigned char green, unsigned char blue) {
    const int w = view.Image.width();
    const int h = view.Image.height();
    if (w <= 0 || h <= 0) return;
    unsigned char* const bits = view.Image.bits();
    const std::ptrdiff_t stride = view.Image.bytesPerLine();
    for (int x = 0; x < w; ++x) PutPixel(bits, x, red, green, blue);
    for (int y = 1; y < h; ++y) std::memcpy(bits + y * stride, bits, 3 * static_cast<std::size_t>(w));
}

void SetWindow(TViewState& view, double x1, double x2, double y1, double y2) {
    FpClear();
    const Extended w = view.Image.width();
    const Extended h = view.Image.height();
    view.Kx = StoreDouble(w / (static_cast<Extended>(x2) - x1));
    view.Ky = StoreDouble(h / (static_cast<Extended>(y2) - y1));
    view.Qx = StoreDouble(-static_cast<Extended>(x1) * view.Kx);
    view.Qy = StoreDouble(static_cast<Extended>(y2) * view.Ky);
}

std::int32_t ScreenX(const TViewState& view, double x) {
    const Extended product = static_cast<Extended>(view.Kx) * x;
    return ToPixel(product, product + view.Qx);
}

std::int32_t ScreenY(const TViewState& view, double y) {
    const Extended product = static_cast<Extended>(view.Ky) * y;
    return ToPixel(product, view.Qy - product);
}

void DrawLine(TViewState& view, TPixelPoint p1, TPixelPoint p2, unsigned char red, unsigned char green,
              unsigned char blue) {
    const std::int32_t w = view.Image.width();
    const std::int32_t h = view.Image.height();
    if (p1.x < 0 || p1.x >= w || p1.y < 0 || p1.y >= h || p2.x < 0 || p2.x >= w || p2.y < 0 || p2.y >= h)
        return;
    if (p2.x < p1.x) {
        const TPixelPoint t = p1;
        p1 = p2;
        p2 = t;
    }
    unsigned char* const bits = view.Image.bits();
    const std::ptrdiff_t stride = view.Image.bytesPerLine();
    const auto rowOf = [bits, stride](std::int32_t y) { return bits + y * stride; };

    const std::int32_t x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const std::int32_t dx = x2 - x1;
    const std::int32_t dy = y2 - y1;
    std::int32_t col = x1, row = y1;
    unsigned char* line = rowOf(row);
    PutPixel(line, col, red, green, blue);

    if (dx == 0) {
        if (dy > 0) {
            while (row < y2) PutPixel(rowOf(++row), col, red, green, blue);
        } else {
            while (row > y2) PutPixel(rowOf(--row), col, red, green, blue);
        }
    } else if (dy == 0) {
        while (col < x2) PutPixel(line, ++col, red, green, blue);
    } else if (dy == dx) {
        while (col < x2) PutPixel(rowOf(++row), ++col, red, green, blue);
    } else if (dy == -dx) {
        while (col < x2) PutPixel(rowOf(--row), ++col, red, green, blue);
    } else if (dy > 0 && dy > dx) {
        // Decision values reach 2 * max(W, H); 64 bits keep them exact for any image size.
        const std::int64_t m = dx, major = dy;
        std::int64_t d = 2 * m - major;
        while (row < y2) {
            ++row;
            if (d > 0) {
                ++col;
                d += 2 * (m - major);
            } else {
                d += 2 * m;
            }
            PutPixel(rowOf(row), col, red, green, blue);
        }
    } else if (dy > 0) {
        const std::int64_t m = dy, major = dx;
        std::int64_t d = 2 * m - major;
        while (col < x2) {
            ++col;
            if (d > 0) {
                line = rowOf(++row);
                d += 2 * (m - major);
            } else {
                d += 2 * m;
            }
            PutPixel(line, col, red, green, blue);
        }
    } else if (-dy > dx) {
        const std::int64_t m = dx, major = -static_cast<std::int64_t>(dy);
        std::int64_t d = 2 * m - major;
        while (row > y2) {
            --row;
            if (d > 0) {
                ++col;
                d += 2 * (m - major);
            } else {
                d += 2 * m;
            }
            PutPixel(rowOf(row), col, red, green, blue);
        }
    } else {
        const std::int64_t m = -static_cast<std::int64_t>(dy), major = dx;
        std::int64_t d = 2 * m - major;
        while (col < x2) {
            ++col;
            if (d > 0) {
                line = rowOf(--row);
                d += 2 * (m - major);
            } else {
                d += 2 * m;
            }
            PutPixel(line, col, red, green, blue);
        }
    }
}
