#pragma once
// Reads back what the engines wrote into a bitmap, byte by byte.

#include <algorithm>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "view/canvas.hpp"

using PixelSet = std::set<std::pair<int, int>>;  // (column, row)

// The pixels that are no longer white; each of them must hold exactly red, green, blue
// in the blue-green-red byte order.
inline PixelSet PaintedPixels(const TBitmap& bitmap, unsigned char red, unsigned char green, unsigned char blue) {
    PixelSet painted;
    for (int y = 0; y < bitmap.Height; ++y) {
        const unsigned char* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width; ++x) {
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

// The pixels that are no longer white, whatever their colour.
inline PixelSet NonWhitePixelSet(const TBitmap& bitmap) {
    PixelSet painted;
    for (int y = 0; y < bitmap.Height; ++y) {
        const unsigned char* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width; ++x)
            if (row[3 * x] != 255 || row[3 * x + 1] != 255 || row[3 * x + 2] != 255) painted.insert({x, y});
    }
    return painted;
}

inline int NonWhitePixels(const TBitmap& bitmap) {
    int count = 0;
    for (int y = 0; y < bitmap.Height; ++y) {
        const unsigned char* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width * 3; x += 3)
            if (row[x] != 255 || row[x + 1] != 255 || row[x + 2] != 255) ++count;
    }
    return count;
}

// The pixels of two bitmaps, compared without the padding at the rows' ends.
inline bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width != b.Width || a.Height != b.Height) return false;
    for (int y = 0; y < a.Height; ++y)
        if (!std::equal(a.Row(y), a.Row(y) + 3 * a.Width, b.Row(y))) return false;
    return true;
}
