#pragma once
// Hidden lines and shaded faces: a depth buffer that triangles are rasterised into, raster lines
// tested against it, and anti-aliased wide lines gathered as coverage.
//
// Coordinates are unrounded pixel units (pixel k's centre at k). Depth is carried as InvDepth,
// 1 / distance from the camera's plane: it is affine in screen x and y over a planar triangle, so
// interpolating it linearly on the screen is exact, and a larger value is nearer.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "view/canvas.hpp"

// Memory for a picture's large buffers (depth, coverage, a grid of points) in huge pages where the
// system grants them: each first touch of a small page is a fault, and a full-screen buffer touches
// thousands. Blocks under a quarter of a huge page come from the ordinary heap; a few freed large
// blocks are kept for the next picture of the same size.
void* AllocateLarge(std::size_t bytes);  // throws std::bad_alloc
void FreeLarge(void* block, std::size_t bytes) noexcept;

template <typename T>
struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() = default;
    template <typename U>
    TLargeAllocator(const TLargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { FreeLarge(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const TLargeAllocator<U>&) const noexcept { return true; }
};

template <typename T>
using TLargeVector = std::vector<T, TLargeAllocator<T>>;

struct TDepthVertex {
    double X = 0, Y = 0, InvDepth = 0;  // unrounded pixel units; InvDepth > 0 in front
};

class TDepthBuffer {
public:
    // Every pixel empty: nothing in front of anything. Throws std::bad_alloc like any vector;
    // a size of zero or less gives an empty buffer.
    void Reset(std::int32_t width, std::int32_t height);
    std::int32_t Width() const { return Width_; }
    std::int32_t Height() const { return Height_; }

    // Rasterises the triangle at pixel centres with the top-left rule (a pixel centre on an edge
    // shared by two triangles belongs to exactly one of them), clipped to the buffer, and keeps
    // the nearest surface at each pixel. The kept value is pushed back by the triangle's change of
    // InvDepth across one pixel (|dInv/dx| + |dInv/dy|) and a relative 2^-20, so that lines on its
    // edges and on its neighbours' edges stay visible; nearness among triangles is decided on those
    // pushed-back values, so the result does not depend on the order the triangles come in.
    // Ignored: a vertex with InvDepth <= 0 (behind the camera) or above 1e38, non-finite
    // coordinates, and triangles of no area. With `paint` (a canvas rather than a bare bitmap, so
    // that its touched list is kept), the triangle's colour goes to each pixel of paint's bitmap
    // where the triangle became the nearest so far, so the final colour is the nearest triangle's;
    // a rectangle around those pixels goes to the touched list.
    void AddTriangle(const TDepthVertex& a, const TDepthVertex& b, const TDepthVertex& c, TCanvas* paint = nullptr,
                     unsigned char red = 0, unsigned char green = 0, unsigned char blue = 0);

    // Whether a line point at pixel (x, y) with this InvDepth lies in front of (or on) the kept
    // surface. Pixels outside the buffer: true.
    bool Visible(std::int32_t x, std::int32_t y, double invDepth) const {
        if (x < 0 || y < 0 || x >= Width_ || y >= Height_) return true;
        return invDepth >= Kept_[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_) +
                                 static_cast<std::size_t>(x)];
    }

private:
    template <bool Paint>
    void Fill(const TDepthVertex& a, const TDepthVertex& b, const TDepthVertex& c, TCanvas* paint,
              unsigned char red, unsigned char green, unsigned char blue);

    std::int32_t Width_ = 0, Height_ = 0;
    TLargeVector<float> Kept_;  // rows top to bottom; minus infinity where empty
};

// DrawLine's pixels (the same bounds rule, loop and ties, the same touched rectangle) but for
// those that the depth buffer hides. The line's InvDepth at a pixel is interpolated between inv1
// at p1 and inv2 at p2 by the pixel's position projected on the segment.
void DrawLineDepthTested(TCanvas& canvas, TPixelPoint p1, TPixelPoint p2, double inv1, double inv2,
                         const TDepthBuffer& depth, unsigned char red, unsigned char green, unsigned char blue);

// The visible pieces of the line DrawLineDepthTested draws (the bounds rule against the depth
// buffer's size), as parameter intervals [t0, t1] along p1 -> p2 (0 at p1, 1 at p2), in order
// from p1. Each run of consecutive visible pixels is one piece; a piece ends at a line end or
// halfway to the hidden pixel next to it, so a fully visible line is the one piece [0, 1].
// `pieces` is cleared first.
void VisiblePieces(TPixelPoint p1, TPixelPoint p2, double inv1, double inv2, const TDepthBuffer& depth,
                   std::vector<std::pair<double, double>>& pieces);

// Anti-aliased lines of a given width with round caps and joins, gathered as coverage (0 to 1 a
// pixel, the maximum over all segments, so the joins of a polyline do not darken) and painted once.
// A pixel's coverage is (width + 1) / 2 minus its centre's distance from the segment, within 0..1.
class TCoverage {
public:
    // All zero. Throws std::bad_alloc like any vector.
    void Reset(std::int32_t width, std::int32_t height);
    std::int32_t Width() const { return Width_; }
    std::int32_t Height() const { return Height_; }
    float At(std::int32_t x, std::int32_t y) const {
        return Cover_[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_) + static_cast<std::size_t>(x)];
    }

    // A segment in unrounded pixel units, `width` pixels wide (below 0.5 counts as 0.5), clipped to
    // the picture; non-finite ends are ignored. With a depth buffer, a pixel is covered only where
    // the InvDepth interpolated at its nearest point of the segment is visible there.
    void AddSegment(const TDepthVertex& a, const TDepthVertex& b, double width, const TDepthBuffer* depth = nullptr);

    // Blends the colour over the canvas's pixels by coverage (linear per channel, rounded), adds
    // the segments' rectangles to the touched list, and leaves the coverage as it is. The canvas's
    // bitmap is expected at the coverage's size; pixels beyond it are left alone.
    void Paint(TCanvas& canvas, unsigned char red, unsigned char green, unsigned char blue) const;

private:
    std::int32_t Width_ = 0, Height_ = 0;
    TLargeVector<float> Cover_;
    std::vector<std::int32_t> RowLeft_, RowRight_;  // each row's columns of nonzero coverage; none when right < left
    std::vector<TPixelRect> Touched_;               // the segments' clipped rectangles, merged as a canvas's are
};
