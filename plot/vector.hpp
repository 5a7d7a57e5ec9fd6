#pragma once
// The drawn curves as vector polylines, for pictures that scale.

#include <string>
#include <vector>

#include "view/render.hpp"

// Records, while a plot runs, the segments that the raster draws: their ends in unrounded pixel
// units, one polyline per run of consecutive drawn segments. A segment with an end outside the
// bitmap breaks the run, as the raster drops it.
class TVectorRecorder : public TSegmentSink {
public:
    explicit TVectorRecorder(const TView& view) : view_(view) {}
    void Segment(const TPoint2D& a, const TPoint2D& b) override;
    void CurveEnd() override { open_ = false; }

    struct TPolyline {
        std::vector<TPoint2D> Points;
        unsigned char Red = 0, Green = 0, Blue = 0;
    };
    const std::vector<TPolyline>& Polylines() const { return polylines_; }

private:
    const TView& view_;
    std::vector<TPolyline> polylines_;
    bool open_ = false;
};

// An SVG document of width x height pixels: a white background and the polylines.
std::string SvgText(const std::vector<TVectorRecorder::TPolyline>& polylines, int width, int height);
