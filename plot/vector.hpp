#pragma once
// The drawn curves as vector polylines, for pictures that scale.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "view/colormap.hpp"
#include "view/render.hpp"

// A picture as a drawing: faces painted back to front, then lines, then texts, all in unrounded
// pixel units of the bitmap it stands for.
struct TVectorPolyline {
    std::vector<TPoint2D> Points;
    unsigned char Red = 0, Green = 0, Blue = 0;
    double Width = 1;
    bool operator==(const TVectorPolyline&) const = default;
};
// A vector that keeps up to N elements in place: the corners of a face, which a partition may cut
// into polygons of a few more.
template <class T, std::size_t N>
class TSmallVector {
public:
    TSmallVector() = default;
    TSmallVector(std::initializer_list<T> items) {
        for (const T& item : items) push_back(item);
    }
    TSmallVector(const TSmallVector&) = default;
    TSmallVector& operator=(const TSmallVector&) = default;
    // A moved-from vector is empty, not a count without its spilled elements.
    TSmallVector(TSmallVector&& other) noexcept
        : local_(other.local_), spill_(std::move(other.spill_)), size_(std::exchange(other.size_, 0)) {}
    TSmallVector& operator=(TSmallVector&& other) noexcept {
        local_ = other.local_;
        spill_ = std::move(other.spill_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    void push_back(const T& item) {
        if (size_ < N) {
            local_[size_] = item;
        } else {
            if (size_ == N) spill_.assign(local_.begin(), local_.end());
            spill_.push_back(item);
        }
        ++size_;
    }
    void clear() {
        size_ = 0;
        spill_.clear();
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T* data() const { return size_ > N ? spill_.data() : local_.data(); }
    T* data() { return size_ > N ? spill_.data() : local_.data(); }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }

private:
    std::array<T, N> local_{};
    std::vector<T> spill_;  // all of them, once there are more than N
    std::size_t size_ = 0;
};

// A convex polygon, or a quad as the grid gives it.
struct TVectorFace {
    TSmallVector<TPoint2D, 6> Corners;
    TRgb Fill;
    double Depth = 0;  // the mean distance, which orders faces where no partition does; below 0: flat, painted last (the colour bar)
    TSmallVector<TPoint3D, 6> World{};  // the corners in the formulas' coordinates, for a face of the surface
};
struct TVectorText {
    TPoint2D At;  // the middle of the baseline
    std::string Text;
    double Size = 12;  // pixels
    TRgb Colour;
};
struct TVectorPicture {
    TRgb Background{255, 255, 255};
    std::vector<TVectorFace> Faces;
    std::vector<TVectorPolyline> Lines;
    std::vector<TVectorText> Texts;
    // The camera and window the faces were projected with, which project a piece of a face.
    TCamera Camera;
    TWindowMapping Mapping;
};

// Records, while a plot runs, the segments that the raster draws: their ends in unrounded pixel
// units, one polyline per run of consecutive drawn segments. A segment with an end outside the
// bitmap breaks the run, as the raster drops it.
class TVectorRecorder : public TSegmentSink {
public:
    explicit TVectorRecorder(const TView& view) : view_(view) {}
    void Segment(const TPoint2D& a, const TPoint2D& b) override;
    void CurveEnd() override { open_ = false; }

    using TPolyline = TVectorPolyline;
    const std::vector<TPolyline>& Polylines() const { return polylines_; }
    // The recorded curves as a drawing on a background of that colour.
    TVectorPicture Picture(const TRgb& background = {255, 255, 255}) const { return {background, {}, polylines_, {}, {}, {}}; }

private:
    const TView& view_;
    std::vector<TPolyline> polylines_;
    bool open_ = false;
};

// The faces by mean depth, far to near (faces of one depth as recorded), the flat ones last: right
// wherever whole faces do not pass through each other.
std::vector<const TVectorFace*> FacesByDepth(const std::vector<TVectorFace>& faces);

// The partition stops, and the faces keep FacesByDepth's order, where its pieces would outnumber
// the surface's faces by more than this.
inline constexpr std::size_t PartitionPiecesPerFace = 8;

struct TPaintOrder {
    std::vector<TVectorFace> Faces;  // as painted
    bool Partitioned = false;        // false: in FacesByDepth's order
};

// The faces in the order a page paints them: the surface's by a binary space partition of its
// faces in the formulas' coordinates, walked from the camera's far side to its near side, with
// faces that cross a partition's plane cut there and quads that are not flat cut into the
// raster's two triangles; then the flat faces as recorded. Right for any faces, also where they
// pass through each other. `pieceLimit` (0: PartitionPiecesPerFace times the faces) bounds the
// pieces; beyond it, or for faces without their corners in space, the order is FacesByDepth's.
TPaintOrder FacesBackToFront(const TVectorPicture& picture, std::size_t pieceLimit = 0);

// An SVG document of width x height pixels: the background, the faces from far to near, the
// lines and the texts.
std::string SvgText(const TVectorPicture& picture, int width, int height);
// The same for curves alone on white.
std::string SvgText(const std::vector<TVectorPolyline>& polylines, int width, int height);
