#pragma once
// The drawn curves as vector polylines, for pictures that scale.

#include <array>
#include <string>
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
struct TVectorFace {
    std::array<TPoint2D, 4> Corners;
    TRgb Fill;
    double Depth = 0;  // the distance that orders the faces, far first; below 0: flat, painted first (the colour bar)
    std::array<TPoint3D, 4> World{};  // the corners in the formulas' coordinates, for a face of the surface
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

// The faces in the order a page paints them, far to near (faces of one depth as recorded): right
// wherever whole faces do not pass through each other.
std::vector<const TVectorFace*> FacesFarToNear(const std::vector<TVectorFace>& faces);

// An SVG document of width x height pixels: the background, the faces from far to near, the
// lines and the texts.
std::string SvgText(const TVectorPicture& picture, int width, int height);
// The same for curves alone on white.
std::string SvgText(const std::vector<TVectorPolyline>& polylines, int width, int height);
