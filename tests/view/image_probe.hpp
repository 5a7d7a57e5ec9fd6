#pragma once
// Reads back what the engines wrote into a view's bitmap, byte by byte.

#include <set>
#include <utility>

#include <QImage>
#include <gtest/gtest.h>

using PixelSet = std::set<std::pair<int, int>>;  // (column, row)

// The pixels that are no longer white; each of them must hold exactly red, green, blue
// in the blue-green-red byte order.
inline PixelSet PaintedPixels(const QImage& image, unsigned char red, unsigned char green, unsigned char blue) {
    PixelSet painted;
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const unsigned char* px = row + 3 * x;
            if (px[0] == 255 && px[1] == 255 && px[2] == 255) continue;
            EXPECT_EQ(px[0], blue) << "blue byte of (" << x << ", " << y << ")";
            EXPECT_EQ(px[1], green) << "green byte of (" << x << ", " << y << ")";
            EXPECT_EQ(px[2], red) << "red byte of (" << x << ", " << y << ")";
            painted.insert({x, y});
        }
    }
    return painted;
}
