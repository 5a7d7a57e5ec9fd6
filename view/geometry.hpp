#pragma once
// Points of space, of the projection plane and of the bitmap.

#include <cstdint>

struct TPoint3D {
    double x = 0, y = 0, z = 0;
};
struct TPoint2D {
    double x = 0, y = 0;
};
struct TPixelPoint {
    std::int32_t x = 0, y = 0;
};
