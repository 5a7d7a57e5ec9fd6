/*
 * Rasterises triangles into a per-pixel depth buffer, tests lines against it, and gathers wide
 * anti-aliased lines as coverage that is blended onto a canvas in one pass. Triangles have to go
 * in first: the line functions only read the kept depths, so a triangle added later does not hide
 * what they have already produced. Coverage runs as Reset, AddSegment for the segments, then
 * Paint, with per-row column spans limiting both clearing and painting. The pixel buffers take
 * their storage from AllocateLarge and FreeLarge, which share one mutex-guarded cache of freed
 * blocks.
 */
#include "view/surface.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "view/canvas.hpp"

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// 512 KiB. AllocateLarge and FreeLarge must compare against the same threshold, since it decides
// which allocator owns a block.
constexpr std::size_t LargeBlock = HugePage / 4;

// Covers the rounding of the kept value to float (2^-24) with room to spare.
constexpr double RelativeBias = 0x1p-20;
// Beyond this a kept value would not fit a float.
constexpr double MaxInvDepth = 1e38;
// Lies below every finite value, so the first triangle at a pixel wins there and a line with
// finite InvDepth passes Visible.
constexpr float Empty = -std::numeric_limits<float>::infinity();

bool Finite(const TDepthVertex& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.InvDepth); }

// The smallest integer at or above v, and the largest at or below it, for v within int32 range.
inline std::int32_t CeilSmall(double v) {
    // The cast truncates towards zero, so only positive fractions need the step up: 2.3 gives 2,
    // then 3, while -2.3 gives -2 at once.
    const auto i = static_cast<std::int32_t>(v);
    return i < v ? i + 1 : i;
}
inline std::int32_t FloorSmall(double v) {
    // The mirror case: -0.5 truncates to 0, which is above it, so the result is -1.
    const auto i = static_cast<std::int32_t>(v);
    return i > v ? i - 1 : i;
}

inline std::size_t Index(std::int32_t x, std::int32_t y, std::int32_t width) {
    // Widened before multiplying, so that a large picture's index does not overflow 32 bits.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// A raster line's parameter and InvDepth at its pixels: the pixel's position projected on p1 -> p2.
class TLineDepth {
public:
    TLineDepth(TPixelPoint p1, TPixelPoint p2, double inv1, double inv2)
        : X1_(p1.x), Y1_(p1.y), Dx_(static_cast<double>(p2.x) - p1.x), Dy_(static_cast<double>(p2.y) - p1.y),
          Inv1_(inv1), Inv2_(inv2) {
        const double length2 = Dx_ * Dx_ + Dy_ * Dy_;
        // A line of one point gets scale 0, so Param returns 0 and the depth is Inv1_ instead of a
        // division by zero.
        Scale_ = length2 > 0 ? 1 / length2 : 0;
    }
    double Param(std::int32_t x, std::int32_t y) const {
        // The dot product with the direction over the squared length. For a line from (0, 0) to
        // (4, 2), pixel (2, 1) gives (8 + 2) / 20 = 0.5. The clamp absorbs rounding past the ends.
        const double t = ((static_cast<double>(x) - X1_) * Dx_ + (static_cast<double>(y) - Y1_) * Dy_) * Scale_;
        return std::clamp(t, 0.0, 1.0);
    }
    // Exactly inv1 at t = 0 and inv2 at t = 1.
    double InvAt(double t) const { return Inv1_ * (1 - t) + Inv2_ * t; }

private:
    double X1_, Y1_, Dx_, Dy_, Inv1_, Inv2_, Scale_ = 0;
};

unsigned char Blend(unsigned char under, unsigned char over, float cover) {
    // Adding 0.5 makes the truncating cast round: 100 under 200 at cover 0.5 is 150.5, stored as
    // 150. With cover within 0..1 the result stays between the two inputs and fits a byte.
    return static_cast<unsigned char>(under + (static_cast<double>(over) - under) * cover + 0.5);
}

}  // namespace

namespace {

// Rounds up to whole huge pages: 600 KiB becomes 2 MiB, and 2 MiB plus one byte becomes 4 MiB. The
// addition can wrap, so AllocateLarge rejects huge sizes before calling this.
std::size_t Rounded(std::size_t bytes) { return (bytes + HugePage - 1) / HugePage * HugePage; }

// Freed blocks kept for the next picture of the same size (a view redrawn at each step of a drag),
// which then touches no fresh page: a few of them, together at most CacheBytes.
class TBlockCache {
public:
    // Matches the rounded size exactly and removes the entry, so the block has a single owner
    // again. Its old contents are still in it.
    void* Take(std::size_t rounded) {
        const std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = 0; i < count_; ++i)
            if (entries_[i].Bytes == rounded) {
                void* const block = entries_[i].Block;
                Drop(i);
                return block;
            }
        return nullptr;
    }
    // False when the block is too large to keep; else kept, evicting the oldest blocks as needed.
    bool Keep(void* block, std::size_t rounded) {
        if (rounded > CacheBytes) return false;
        const std::lock_guard<std::mutex> hold(lock_);
        // Ends because rounded fits CacheBytes by itself and an empty cache has a total of 0. With
        // two 24 MiB blocks held, a third would make 72 MiB, so the oldest goes and 48 MiB remain.
        while (count_ == std::size(entries_) || total_ + rounded > CacheBytes) {
            std::free(entries_[0].Block);
            Drop(0);
        }
        entries_[count_++] = {block, rounded};
        total_ += rounded;
        return true;
    }

private:
    static constexpr std::size_t CacheBytes = std::size_t{64} << 20;
    struct TEntry {
        void* Block = nullptr;
        std::size_t Bytes = 0;
    };
    // Forgets the entry without freeing its block, so the caller must have taken or freed it
    // already. Shifting the later entries down keeps them oldest first, which eviction from index
    // 0 relies on. The size is subtracted before the copy overwrites it.
    void Drop(std::size_t i) {
        total_ -= entries_[i].Bytes;
        std::copy(entries_ + i + 1, entries_ + count_, entries_ + i);
        --count_;
    }
    // Guards the entries and both counters, since buffers may be freed and allocated on different
    // threads.
    std::mutex lock_;
    TEntry entries_[4];
    std::size_t count_ = 0, total_ = 0;
};

// Never destroyed, so that a buffer freed during the program's exit still finds it.
TBlockCache& BlockCache() {
    static TBlockCache* const cache = new TBlockCache;
    return *cache;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < LargeBlock) return ::operator new(bytes);
    if (bytes > static_cast<std::size_t>(-1) - HugePage) throw std::bad_alloc();
    const std::size_t rounded = Rounded(bytes);
    if (void* const kept = BlockCache().Take(rounded)) return kept;
    // aligned_alloc is given a multiple of the alignment, which the rounding guarantees; such a
    // block is released with std::free, here and in the cache.
    void* const block = std::aligned_alloc(HugePage, rounded);
    if (!block) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(block, rounded, MADV_HUGEPAGE);  // a refusal leaves small pages, which work as well
#endif
    return block;
}

// The byte count must be the one passed to AllocateLarge: it selects the matching deallocator and
// the size under which the block is cached.
void FreeLarge(void* block, std::size_t bytes) noexcept {
    if (bytes < LargeBlock)
        ::operator delete(block);
    else if (!BlockCache().Keep(block, Rounded(bytes)))
        std::free(block);
}

void TDepthBuffer::Reset(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) {
        Width_ = Height_ = 0;
        Kept_.clear();
        return;
    }
    // Filled before the dimensions change, so a throw here does not leave the new size recorded
    // for storage that was not obtained.
    Kept_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Empty);
    Width_ = width;
    Height_ = height;
}

void TDepthBuffer::AddTriangle(const TDepthVertex& a, const TDepthVertex& b, const TDepthVertex& c, TCanvas* paint,
                               unsigned char red, unsigned char green, unsigned char blue) {
    if (Width_ <= 0 || !Finite(a) || !Finite(b) || !Finite(c)) return;
    // Written as a negated range test so that a NaN would fail it too. One bad vertex drops the
    // whole triangle; nothing is clipped against the camera's plane.
    for (const TDepthVertex* v : {&a, &b, &c})
        if (!(v->InvDepth > 0 && v->InvDepth <= MaxInvDepth)) return;
    if (paint && paint->Bitmap.Width > 0 && paint->Bitmap.Height > 0)
        Fill<true>(a, b, c, paint, red, green, blue);
    else
        Fill<false>(a, b, c, nullptr, red, green, blue);
}

// Each row's span runs from the left edge's crossing (a centre on it included) to the right
// edge's (excluded), and the rows from the top vertex (included) to the bottom one (excluded).
// An edge's crossing is computed from its upper end in both triangles that share it, so both get
// the same bits and each centre on it goes to exactly one of them.
template <bool Paint>
void TDepthBuffer::Fill(const TDepthVertex& a, const TDepthVertex& b, const TDepthVertex& c, TCanvas* paint,
                        unsigned char red, unsigned char green, unsigned char blue) {
    const TDepthVertex* v0 = &a;
    const TDepthVertex* v1 = &b;
    const TDepthVertex* v2 = &c;
    // Three compare-and-swap steps order the pointers from top to bottom: Y values 5, 3, 1 become
    // 3, 5, 1, then 3, 1, 5, then 1, 3, 5.
    if (v1->Y < v0->Y) std::swap(v0, v1);
    if (v2->Y < v1->Y) std::swap(v1, v2);
    if (v1->Y < v0->Y) std::swap(v0, v1);
    const double x0 = v0->X, y0 = v0->Y, x1 = v1->X, y1 = v1->Y, x2 = v2->X, y2 = v2->Y;

    // Twice the signed area, positive when v1 lies right of the long edge v0 -> v2.
    const double area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    // After sorting, equal y0 and y2 would make the area zero, so passing this test also
    // guarantees a nonzero divisor for slopeLong.
    if (!(area != 0) || !std::isfinite(area)) return;
    const bool longIsLeft = area > 0;

    const double d1 = v1->InvDepth - v0->InvDepth, d2 = v2->InvDepth - v0->InvDepth;
    // Solves the plane through the three vertices for the change of InvDepth per pixel in x and y.
    // With vertices (0, 0), (4, 0), (0, 4) and InvDepth 1, 3, 1, the area is 16, gx is 2 * 4 / 16
    // = 0.5 and gy is 0.
    const double gx = (d1 * (y2 - y0) - d2 * (y1 - y0)) / area;
    const double gy = (d2 * (x1 - x0) - d1 * (x2 - x0)) / area;
    if (!std::isfinite(gx) || !std::isfinite(gy)) return;
    constexpr double keep = 1 - RelativeBias;
    const double kx = keep * gx, ky = keep * gy;
    // The pushed-back value at v0; in the example above about 1 - 0.5 = 0.5. It may be negative,
    // which still beats an empty pixel.
    const double k0 = keep * v0->InvDepth - (std::fabs(gx) + std::fabs(gy));

    const double slopeLong = (x2 - x0) / (y2 - y0);
    // The 0 for a flat edge is a placeholder that is not used: when y1 equals y0 no row lies above
    // y1, and when y2 equals y1 every row does.
    const double slopeTop = y1 > y0 ? (x1 - x0) / (y1 - y0) : 0;
    const double slopeBottom = y2 > y1 ? (x2 - x1) / (y2 - y1) : 0;

    const double width = Width_, height = Height_;
    // Clamped before the conversion, so coordinates far off the picture stay within int32. For y0
    // = 1.2 and y2 = 4 the rows are 2 and 3.
    const std::int32_t rowFirst = CeilSmall(std::clamp(y0, 0.0, height));
    const std::int32_t rowLast = CeilSmall(std::clamp(y2, 0.0, height)) - 1;

    unsigned char* bytes = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t paintWidth = 0, paintHeight = 0;
    // Starts inverted, so the first painted row sets it through min and max and an unpainted
    // triangle leaves it empty.
    TPixelRect painted{Width_, Height_, -1, -1};
    if constexpr (Paint) {
        bytes = paint->Bitmap.Bytes.data();
        stride = paint->Bitmap.Stride;
        paintWidth = paint->Bitmap.Width;
        paintHeight = paint->Bitmap.Height;
    }

    for (std::int32_t y = rowFirst; y <= rowLast; ++y) {
        const double row = y;
        const double xLong = x0 + (row - y0) * slopeLong;
        const double xShort = row < y1 ? x0 + (row - y0) * slopeTop : x1 + (row - y1) * slopeBottom;
        const double left = longIsLeft ? xLong : xShort;
        const double right = longIsLeft ? xShort : xLong;
        // The negated comparison also skips a row whose crossing is NaN, which must not reach the
        // integer conversion.
        if (!(left < right)) continue;
        const std::int32_t first = CeilSmall(std::clamp(left, 0.0, width));
        const std::int32_t last = CeilSmall(std::clamp(right, 0.0, width)) - 1;
        if (first > last) continue;

        float* const kept = Kept_.data() + Index(0, y, Width_);
        // Computed afresh for each row, so the rounding gathered by adding kx along a row does not
        // carry into the next.
        double k = k0 + ky * (row - y0) + kx * (first - x0);
        if constexpr (Paint) {
            // Outside the bitmap's rows this is -1, so the depth is still kept while no colour is
            // written.
            const std::int32_t paintLast = y < paintHeight ? std::min(last, paintWidth - 1) : -1;
            unsigned char* const line = bytes + y * stride;
            bool any = false;
            for (std::int32_t x = first; x <= last; ++x, k += kx) {
                const auto value = static_cast<float>(k);
                // Strictly greater, so on equal values the triangle that came first keeps the
                // pixel and its colour.
                if (!(value > kept[x])) continue;
                kept[x] = value;
                if (x > paintLast) continue;
                unsigned char* const pixel = line + 3 * static_cast<std::ptrdiff_t>(x);
                pixel[0] = blue;
                pixel[1] = green;
                pixel[2] = red;
                any = true;
            }
            if (any) {
                // Uses the span's first column, not the first pixel that won, so the rectangle
                // encloses the painted pixels but may be wider.
                painted.Left = std::min(painted.Left, first);
                painted.Right = std::max(painted.Right, std::min(last, paintLast));
                painted.Top = std::min(painted.Top, y);
                painted.Bottom = y;
            }
        } else {
            for (std::int32_t x = first; x <= last; ++x, k += kx) {
                const auto value = static_cast<float>(k);
                if (value > kept[x]) kept[x] = value;
            }
        }
    }
    if constexpr (Paint)
        if (!painted.Empty()) AddTouched(paint->Touched, painted);
}

void DrawLineDepthTested(TCanvas& canvas, TPixelPoint p1, TPixelPoint p2, double inv1, double inv2,
                         const TDepthBuffer& depth, unsigned char red, unsigned char green, unsigned char blue) {
    const TLineDepth line(p1, p2, inv1, inv2);
    DrawLineWhere(canvas, p1, p2, red, green, blue,
                  [&](std::int32_t x, std::int32_t y) { return depth.Visible(x, y, line.InvAt(line.Param(x, y))); });
}

void VisiblePieces(TPixelPoint p1, TPixelPoint p2, double inv1, double inv2, const TDepthBuffer& depth,
                   std::vector<std::pair<double, double>>& pieces) {
    pieces.clear();
    const auto inside = [&](TPixelPoint p) { return p.x >= 0 && p.x < depth.Width() && p.y >= 0 && p.y < depth.Height(); };
    // Both ends must lie inside the depth buffer; otherwise the caller gets no pieces at all, even
    // if part of the line crosses it.
    if (!inside(p1) || !inside(p2)) return;
    const TLineDepth line(p1, p2, inv1, inv2);
    // The walk starts at the left end, which is p2 when p2 lies left of p1.
    const bool backwards = p2.x < p1.x;
    bool open = false, first = true;
    double start = 0, previous = 0;
    WalkLine(p1, p2, std::ptrdiff_t{0}, 0, [&](std::int32_t x, std::int32_t y, std::ptrdiff_t) {
        const double t = line.Param(x, y);
        const bool visible = depth.Visible(x, y, line.InvAt(t));
        if (visible && !open) {
            // On a line from (0, 0) to (4, 0) the parameters are 0, 0.25, 0.5, 0.75 and 1. If only
            // the pixels at 0.5 and 0.75 are visible, the piece opens at 0.375 and closes at
            // 0.875.
            start = first ? (backwards ? 1.0 : 0.0) : 0.5 * (previous + t);
            open = true;
        } else if (!visible && open) {
            pieces.emplace_back(start, 0.5 * (previous + t));
            open = false;
        }
        previous = t;
        first = false;
    });
    if (open) pieces.emplace_back(start, backwards ? 0.0 : 1.0);
    if (!backwards) return;
    // A backwards walk finds the pieces with falling parameters, such as (0.9, 0.6), (0.4, 0.1).
    // Reversing the list and swapping each pair gives (0.1, 0.4), (0.6, 0.9).
    std::reverse(pieces.begin(), pieces.end());
    for (auto& [from, to] : pieces) std::swap(from, to);
}

void TCoverage::Reset(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) width = height = 0;
    if (width == Width_ && height == Height_) {
        // Only the rows' covered columns can be nonzero, so a picture of the same size clears fast.
        for (std::int32_t y = 0; y < Height_; ++y)
            if (RowLeft_[y] <= RowRight_[y])
                std::fill(Cover_.begin() + static_cast<std::ptrdiff_t>(Index(RowLeft_[y], y, Width_)),
                          Cover_.begin() + static_cast<std::ptrdiff_t>(Index(RowRight_[y], y, Width_)) + 1, 0.0f);
    } else {
        Cover_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f);
        Width_ = width;
        Height_ = height;
    }
    // Reset only after the clearing loop has read the old spans. Left at the width and right at -1
    // marks a row as empty and lets min and max set both at the first covered pixel.
    RowLeft_.assign(static_cast<std::size_t>(Height_), Width_);
    RowRight_.assign(static_cast<std::size_t>(Height_), -1);
    Touched_.clear();
}

void TCoverage::AddSegment(const TDepthVertex& a, const TDepthVertex& b, double width, const TDepthBuffer* depth) {
    if (Width_ <= 0 || !std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y))
        return;
    // The negated test turns a NaN width into 0.5 as well; an infinite one is rejected next.
    if (!(width >= 0.5)) width = 0.5;
    if (!std::isfinite(width)) return;
    // Coverage falls to zero at this distance from the segment. For width 3 it is 2, so a pixel
    // centre 1.25 away gets 0.75 and one within 1 gets full coverage.
    const double reach = 0.5 * width + 0.5, reach2 = reach * reach;
    const double dx = b.X - a.X, dy = b.Y - a.Y, length2 = dx * dx + dy * dy;
    if (!std::isfinite(length2)) return;
    // A segment of no length keeps t at 0 and so becomes a round dot at a.
    const double scale = length2 > 0 ? 1 / length2 : 0;
    const double perRow = dy != 0 ? 1 / dy : 0;
    const double w = Width_, h = Height_;
    const std::int32_t rowFirst = CeilSmall(std::clamp(std::min(a.Y, b.Y) - reach, 0.0, h));
    // The lower bound of -1 leaves the loop empty for a segment wholly above the picture, where
    // rowFirst is 0.
    const std::int32_t rowLast = FloorSmall(std::clamp(std::max(a.Y, b.Y) + reach, -1.0, h - 1));
    TPixelRect covered{Width_, Height_, -1, -1};

    for (std::int32_t y = rowFirst; y <= rowLast; ++y) {
        const double py = y - a.Y;
        // The segment's points within reach of this row, widened by the reach: every pixel of the
        // row that the segment covers lies in that span.
        double tLow = 0, tHigh = 1;
        if (dy != 0) {
            // For a segment from (0, 0) to (10, 10) of width 1, the reach is 1. Row 5 gives t from
            // 0.4 to 0.6, x from 4 to 6, and after widening columns 3 to 7. The two values come
            // out swapped when the segment runs upwards, hence the min and max.
            const double t1 = (py - reach) * perRow, t2 = (py + reach) * perRow;
            tLow = std::max(0.0, std::min(t1, t2));
            tHigh = std::min(1.0, std::max(t1, t2));
            if (tLow > tHigh) continue;
        }
        const double xa = a.X + tLow * dx, xb = a.X + tHigh * dx;
        const std::int32_t first = CeilSmall(std::clamp(std::min(xa, xb) - reach, 0.0, w));
        const std::int32_t last = FloorSmall(std::clamp(std::max(xa, xb) + reach, -1.0, w - 1));
        float* const cover = Cover_.data() + Index(0, y, Width_);
        std::int32_t& rowLeft = RowLeft_[static_cast<std::size_t>(y)];
        std::int32_t& rowRight = RowRight_[static_cast<std::size_t>(y)];
        for (std::int32_t x = first; x <= last; ++x) {
            const double px = x - a.X;
            // The nearest point of the segment; clamping to its ends is what makes the caps and
            // joins round.
            const double t = std::clamp((px * dx + py * dy) * scale, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy, distance2 = ex * ex + ey * ey;
            if (distance2 >= reach2) continue;
            const auto value = static_cast<float>(std::min(1.0, reach - std::sqrt(distance2)));
            // Keeps the maximum, and comes before the depth lookup so that pixels already covered
            // as well skip it.
            if (value <= cover[x]) continue;
            if (depth && !depth->Visible(x, y, a.InvDepth * (1 - t) + b.InvDepth * t)) continue;
            cover[x] = value;
            // The span must grow with every write: Reset clears and Paint visits only the columns
            // inside it.
            rowLeft = std::min(rowLeft, x);
            rowRight = std::max(rowRight, x);
            covered.Left = std::min(covered.Left, x);
            covered.Right = std::max(covered.Right, x);
            covered.Top = std::min(covered.Top, y);
            covered.Bottom = std::max(covered.Bottom, y);
        }
    }
    if (!covered.Empty()) AddTouched(Touched_, covered);
}

void TCoverage::Paint(TCanvas& canvas, unsigned char red, unsigned char green, unsigned char blue) const {
    TBitmap& bitmap = canvas.Bitmap;
    const std::int32_t width = std::min(Width_, bitmap.Width), height = std::min(Height_, bitmap.Height);
    for (std::int32_t y = 0; y < height; ++y) {
        const float* const cover = Cover_.data() + Index(0, y, Width_);
        unsigned char* const line = bitmap.Row(y);
        // An untouched row has its right at -1 and its left at the width, so the loop below does
        // not run.
        const std::int32_t last = std::min(RowRight_[static_cast<std::size_t>(y)], width - 1);
        for (std::int32_t x = RowLeft_[static_cast<std::size_t>(y)]; x <= last; ++x) {
            const float c = cover[x];
            // A span may hold uncovered gaps, for instance between two separate segments on the
            // same row.
            if (c <= 0) continue;
            unsigned char* const pixel = line + 3 * static_cast<std::ptrdiff_t>(x);
            pixel[0] = Blend(pixel[0], blue, c);
            pixel[1] = Blend(pixel[1], green, c);
            pixel[2] = Blend(pixel[2], red, c);
        }
    }
    // Clipped on a copy, so Touched_ stays intact for another Paint. Left and Top start at 0 or
    // more and need no clipping; a rectangle wholly beyond the bitmap turns empty and is dropped.
    for (TPixelRect r : Touched_) {
        r.Right = std::min(r.Right, width - 1);
        r.Bottom = std::min(r.Bottom, height - 1);
        if (!r.Empty()) AddTouched(canvas.Touched, r);
    }
}
