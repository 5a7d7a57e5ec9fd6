/*
 * Composes a picture of a surface and further objects in the view's bitmap and, when one is given,
 * in a vector drawing alongside. Objects come first, then the curves of the first family,
 * EndFirstFamily, the curves of the second, and Finish. When depth is used, the first family is
 * kept until EndFirstFamily fills the faces into the depth buffer, against which later lines are
 * tested; otherwise curves are drawn as they arrive. Along the way surface_ gathers the extent
 * that the box and axes need, so these wait for Finish, as do the objects' lines, the title and
 * the colour bar.
 */
#include "plot/compose.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "formula/fpenv.hpp"
#include "view/canvas.hpp"
#include "view/text.hpp"

namespace {

constexpr double ArrowLength = AxisArrowPixels, ArrowSpread = 0.45;  // pixels, and radians off the shaft

// AddFace divides by InvDepth, so a corner must have a positive one; a NaN fails the comparison as
// well.
bool Usable(const TProjectedPoint& p) {
    return p.Valid && std::isfinite(p.At.X) && std::isfinite(p.At.Y) && p.At.InvDepth > 0;
}

TPoint2D Along(const TProjectedPoint& a, const TProjectedPoint& b, double t) {
    return {a.At.X + t * (b.At.X - a.At.X), a.At.Y + t * (b.At.Y - a.At.Y)};
}

// Black on a light background, white on a dark one.
TRgb InkFor(const TRgb& background) {
    // The weights add up to 1000, so the comparison stays in whole numbers: a grey of 128 gets
    // black ink, a grey of 127 white.
    const int light = 299 * background.R + 587 * background.G + 114 * background.B;
    return light >= 128 * 1000 ? TRgb{0, 0, 0} : TRgb{255, 255, 255};
}

}  // namespace

// The cosine lies between the face's normal and the direction to the eye. Its sign tells the side
// seen, and a back side is mixed half and half with backTone, halves rounded up: 200 and 101 give
// 151. Its size sets the light, alike for both sides.
TRgb FaceColour(TColormap map, double t, double cosine, const std::optional<TRgb>& backTone) {
    TRgb base = MapColour(map, t);
    if (backTone && cosine < 0)
        base = {static_cast<unsigned char>((base.R + backTone->R + 1) / 2),
                static_cast<unsigned char>((base.G + backTone->G + 1) / 2),
                static_cast<unsigned char>((base.B + backTone->B + 1) / 2)};
    // Rounding can push the cosine slightly past 1; the cap keeps the light from exceeding full
    // strength and a channel from passing 255.
    const double light = AmbientLight + (1 - AmbientLight) * std::min(std::fabs(cosine), 1.0);
    const auto dim = [light](unsigned char c) { return static_cast<unsigned char>(std::lround(c * light)); };
    return {dim(base.R), dim(base.G), dim(base.B)};
}

TPictureComposer::TPictureComposer(TView& view, const TPictureStyle& style, TVectorPicture* vector)
    : view_(view), style_(style), vector_(vector) {
    const TBitmap& bitmap = view_.Canvas.Bitmap;
    if (style_.Smooth) coverage_.Reset(bitmap.Width, bitmap.Height);
    // The vector drawing takes the camera and mapping here, so the view must have both set before
    // the composer is built.
    if (vector_) {
        vector_->Background = style_.Background;
        vector_->Camera = view_.Camera;
        vector_->Mapping = view_.Mapping;
    }
}

// Projects the object's samples now but draws nothing yet: FillFaces uses the stored grid for
// faces and Finish for lines. An object added after EndFirstFamily would therefore miss the depth
// buffer.
void TPictureComposer::Object(const TSceneObject& object, std::size_t index, const TObjectSamples& samples) {
    if (!object.Visible || samples.Points.empty()) return;
    TObjectGrid& grid = objects_.emplace_back();
    grid.Style = WithObjectStyle(style_, object.Style);
    grid.Curve = object.Kind == TObjectKind::Curve;
    // A curve has no faces; with shading on it would also count towards the z scale and take the
    // dark line colour.
    if (grid.Curve) grid.Style.Shade = false;
    // The object's own colour wins, then the dark one that shows on shaded faces, then a palette
    // colour by index, starting over when the palette is used up.
    grid.Wire = object.Style.LineColour          ? *object.Style.LineColour
                : grid.Style.Shade               ? DarkLineColour
                                                 : ObjectLineColours[index % ObjectLineColours.size()];
    grid.Points = samples.Points;
    grid.Rows = samples.Rows;
    grid.Columns = samples.Columns;
    grid.Projected.assign(grid.Points.size(), TProjectedPoint{});
    for (std::size_t i = 0; i < grid.Points.size(); ++i) {
        const TPoint3D& point = grid.Points[i];
        TProjectedPoint& p = grid.Projected[i];
        p.Valid = std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
        if (!p.Valid) continue;
        // A point that cannot be projected becomes a gap in the object instead of ending the
        // picture. It still counts for the extent below, since its coordinates are finite.
        try {
            ProjectPoint(view_, point, p);
        } catch (const FloatingPointError&) {
            p.Valid = false;
        }
        surface_.Add(point);
    }
    FpClear();
    if (grid.Style.Shade) shadedObjects_ = true;
}

void TPictureComposer::NoteExtent(const TPoint3D* points, int count) {
    for (int i = 0; i < count; ++i) surface_.Add(points[i]);
}

// Projects the curve, then hands the points finished before a fault to the other overload together
// with the fault, so the good part is still drawn.
void TPictureComposer::Curve(const TPoint3D* points, int count) {
    scratch_.resize(static_cast<std::size_t>(std::max(count, 0)));
    int done = 0;
    std::optional<FloatingPointError> fault;
    try {
        ProjectCurve(view_, points, count, scratch_.data(), done);
    } catch (const FloatingPointError& e) {
        fault = e;
    }
    Curve(points, count, scratch_.data(), done, fault);
}

void TPictureComposer::Curve(const TPoint3D* points, int, const TProjectedPoint* projected, int done,
                             const std::optional<FloatingPointError>& fault) {
    // Only the points before a fault count for the extent.
    NoteExtent(points, done);
    if (firstFamily_ && UsesDepth()) {
        // The first family is the surface's grid: kept until its faces are in the depth buffer.
        KeepGridCurve(points, projected, done, done);
    } else if (familyCurve_++ % style_.MeshStride(firstFamily_) == 0) {
        // A curve on the stride is drawn at once, so an earlier one held back is not the last and
        // is dropped. With stride 3 and curves 0 to 7, curves 0, 3 and 6 are drawn here and 7 is
        // left for DrawHeldBack, so the mesh keeps its edge.
        heldBack_.clear();
        DrawLines(projected, done);
    } else {
        HoldBack(projected, done);
    }
    // Thrown last, after the part before the fault has been kept or drawn.
    if (fault) throw *fault;
}

// Stores all count points but lets faces and lines use the first `used` of them. A curve is
// recorded by its offset, not by a pointer, because the vectors may still move as they grow.
void TPictureComposer::KeepGridCurve(const TPoint3D* points, const TProjectedPoint* projected, int count, int used) {
    if (grid_.empty() && count > 0) {
        // One block for the whole grid, sized by the density, rather than a copy at every doubling.
        const std::size_t expected = static_cast<std::size_t>(style_.RSteps + 1) * static_cast<std::size_t>(count);
        // With 40 steps and 31 points a curve, room for 41 * 31 = 1271 points.
        grid_.reserve(expected);
        gridPoints_.reserve(expected);
    }
    const std::size_t first = grid_.size();
    // Both vectors grow in step, so one index finds a point and its projection.
    grid_.insert(grid_.end(), projected, projected + count);
    gridPoints_.insert(gridPoints_.end(), points, points + count);
    curves_.push_back({first, used});
}

// Returns the number of segments with two valid ends, whether or not they are drawn: with draw
// false, or with lines switched off, it only counts.
std::size_t TPictureComposer::DrawLines(const TProjectedPoint* points, int count, bool draw) {
    std::size_t drawn = 0;
    // The plain raster draws lines one pixel wide; only smooth lines take the chosen width, scaled
    // with the picture.
    const double width = style_.Smooth ? style_.LineWidth * view_.Scale : 1;
    for (int i = 0; i + 1 < count; ++i) {
        if (!points[i].Valid || !points[i + 1].Valid) continue;
        ++drawn;
        if (style_.Lines && draw) LineSegment(points[i], points[i + 1], style_.WireColour(), width, coverage_);
    }
    return drawn;
}

// Replaces the curve held before. The points are copied because they may lie in scratch_, which
// the next curve overwrites.
void TPictureComposer::HoldBack(const TProjectedPoint* points, int count) {
    heldBack_.assign(points, points + std::max(count, 0));
}

// Draws the family's last curve if the stride skipped it, and empties the store so that a second
// call draws nothing.
void TPictureComposer::DrawHeldBack() {
    if (!heldBack_.empty()) DrawLines(heldBack_.data(), static_cast<int>(heldBack_.size()));
    heldBack_.clear();
}

// Unlike Curve, it turns a point that is undefined or fails to project into a gap and goes on.
// Each way out returns the number of segments with two valid ends, so the caller can tell whether
// the curve shows anything.
std::size_t TPictureComposer::CurveWithGaps(const TPoint3D* points, int count) {
    // The composer's scratch room, kept from curve to curve: a plot with gaps allocates no curve.
    std::vector<TProjectedPoint>& projected = scratch_;
    projected.assign(static_cast<std::size_t>(std::max(count, 0)), TProjectedPoint{});
    for (int i = 0; i < count && count >= 2; ++i) {
        TProjectedPoint& p = projected[static_cast<std::size_t>(i)];
        p.Valid = std::isfinite(points[i].x) && std::isfinite(points[i].y) && std::isfinite(points[i].z);
        if (!p.Valid) continue;
        try {
            ProjectPoint(view_, points[i], p);
        } catch (const FloatingPointError&) {
            p.Valid = false;
        }
    }
    if (firstFamily_ && UsesDepth()) {
        // A curve of fewer than two points is kept with none in use. It still takes its place in
        // curves_, so its neighbours are not joined by faces across it.
        KeepGridCurve(points, projected.data(), count, count < 2 ? 0 : count);
        NoteExtent(points, count);
        std::size_t drawn = 0;
        // Nothing is drawn yet, so the segments are counted here by the same rule as in DrawLines.
        for (int i = 0; i + 1 < count; ++i) drawn += projected[i].Valid && projected[i + 1].Valid;
        return drawn;
    }
    NoteExtent(points, count);
    if (familyCurve_++ % style_.MeshStride(firstFamily_) == 0) {
        heldBack_.clear();
        return DrawLines(projected.data(), count);
    }
    HoldBack(projected.data(), count);
    // Counts only; the curve itself waits in heldBack_.
    return DrawLines(projected.data(), count, false);
}

// One segment by the plain raster's rule (dropped whole when an end lies outside the picture),
// tested against the faces once they are in the depth buffer.
void TPictureComposer::LineSegment(const TProjectedPoint& a, const TProjectedPoint& b, const TRgb& colour,
                                   double width, TCoverage& coverage, bool tested) {
    LineSegmentOf(a, b, colour, width, coverage, style_.Smooth, tested);
}

// Draws one segment in the raster and, if there is a vector drawing, the same visible parts there.
// A smooth segment only adds to the coverage, without its colour, so the caller must paint that
// coverage afterwards and use one coverage per colour.
void TPictureComposer::LineSegmentOf(const TProjectedPoint& a, const TProjectedPoint& b, const TRgb& colour,
                                     double width, TCoverage& coverage, bool smooth, bool tested) {
    TCanvas& canvas = view_.Canvas;
    if (!InsideBitmap(canvas.Bitmap, a.Pixel) || !InsideBitmap(canvas.Bitmap, b.Pixel)) return;
    // Null both before FillFaces has run and for flat decorations, which lie in front of
    // everything.
    const TDepthBuffer* depth = depthReady_ && tested ? &depth_ : nullptr;
    if (smooth)
        coverage.AddSegment(a.At, b.At, width, depth);
    else if (depth)
        DrawLineDepthTested(canvas, a.Pixel, b.Pixel, a.At.InvDepth, b.At.InvDepth, *depth, colour.R, colour.G,
                            colour.B);
    else
        DrawLine(canvas, a.Pixel, b.Pixel, colour.R, colour.G, colour.B);
    if (!vector_) return;
    // The visible parts as shares of the segment: 0 to 0.4 and 0.7 to 1 when a face hides the
    // middle.
    std::vector<std::pair<double, double>> pieces;
    if (depth)
        VisiblePieces(a.Pixel, b.Pixel, a.At.InvDepth, b.At.InvDepth, *depth, pieces);
    else
        pieces.emplace_back(0.0, 1.0);
    for (const auto& [t0, t1] : pieces) {
        const TPoint2D from = Along(a, b, t0), to = Along(a, b, t1);
        std::vector<TVectorPolyline>& lines = vector_->Lines;
        // A piece that starts exactly where the last polyline ends, in the same style, continues
        // it; a hidden stretch or another style begins a new one. Polylines are created with their
        // first point, so Points.back() exists.
        const bool joins = !lines.empty() && lines.back().Width == width && lines.back().Red == colour.R &&
                           lines.back().Green == colour.G && lines.back().Blue == colour.B &&
                           lines.back().Points.back().x == from.x && lines.back().Points.back().y == from.y;
        if (!joins) lines.push_back({{from}, colour.R, colour.G, colour.B, width});
        lines.back().Points.push_back(to);
    }
}

// Fills the depth buffer in a fixed order: first the common z scale, which the face colours need,
// then the objects' faces, then the surface's own. depthReady_ comes last and switches the line
// tests on.
void TPictureComposer::FillFaces() {
    TCanvas& canvas = view_.Canvas;
    depth_.Reset(canvas.Bitmap.Width, canvas.Bitmap.Height);
    // With no finite z the low end stays above the high end, which DrawColourBar takes as having
    // no scale.
    double zLow = std::numeric_limits<double>::infinity(), zHigh = -zLow;
    // One scale of z for every shaded object, so that the colour bar holds for each of them.
    const auto span = [&](const auto& points) {
        for (const TPoint3D& p : points)
            if (std::isfinite(p.z)) {
                zLow = std::min(zLow, p.z);
                zHigh = std::max(zHigh, p.z);
            }
    };
    // An unshaded surface stays out of the scale when a shaded object supplies one.
    if (style_.Shade || !shadedObjects_) span(gridPoints_);
    for (const TObjectGrid& object : objects_)
        if (object.Style.Shade) span(object.Points);
    zLow_ = zLow;
    zHigh_ = zHigh;
    for (const TObjectGrid& object : objects_) FillObjectFaces(object);
    // Only a curve is lifted off the faces.
    if (std::any_of(objects_.begin(), objects_.end(), [](const TObjectGrid& o) { return o.Curve; })) sag_ = FacesSag();
    // Without hidden lines an unshaded surface hides nothing: its faces stay out of the buffer.
    if (!style_.Hidden && !style_.Shade) {
        FpClear();
        depthReady_ = true;
        return;
    }
    for (std::size_t c = 0; c + 1 < curves_.size(); ++c) {
        const TGridCurve &near = curves_[c], &far = curves_[c + 1];
        // A curve cut short by a fault limits the strip: 31 points beside 12 give 11 faces. Here
        // near and far are neighbours in order of arrival, not by distance.
        const int m = std::min(near.Count, far.Count);
        for (int j = 0; j + 1 < m; ++j) {
            // The first digit is the curve, the second the sample along it.
            const std::size_t i00 = near.First + j, i01 = i00 + 1, i10 = far.First + j, i11 = i10 + 1;
            const TProjectedPoint &q00 = grid_[i00], &q01 = grid_[i01], &q10 = grid_[i10], &q11 = grid_[i11];
            // One unusable corner leaves out the whole face, so a hole stays open.
            if (!Usable(q00) || !Usable(q01) || !Usable(q10) || !Usable(q11)) continue;
            AddFace(q00, q01, q10, q11, gridPoints_[i00], gridPoints_[i01], gridPoints_[i10], gridPoints_[i11], style_);
        }
    }
    FpClear();
    depthReady_ = true;
}

double TPictureComposer::FacesSag() const {
    // A chord of a curve with the second difference D between its samples strays from the curve
    // by about |D|/8; a face strays by at most the sum over its two directions. The largest
    // share of faces is covered, not a fold or a pole's fan, which would lift every curve.
    std::vector<double> bends;
    const auto bend = [&](const TPoint3D& a, const TPoint3D& b, const TPoint3D& c) {
        // The second difference is zero for evenly spaced samples on a straight line; heights 0, 1
        // and 4 give 2.
        const double x = a.x - 2 * b.x + c.x, y = a.y - 2 * b.y + c.y, z = a.z - 2 * b.z + c.z;
        const double d = std::sqrt(x * x + y * y + z * z);
        // A triple that touches an undefined point is skipped, as a NaN would also upset the
        // ordering below.
        if (std::isfinite(d)) bends.push_back(d);
    };
    const auto grid = [&](const TPoint3D* points, std::size_t rows, std::size_t columns) {
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t j = 0; j + 2 < columns; ++j)
                bend(points[r * columns + j], points[r * columns + j + 1], points[r * columns + j + 2]);
        for (std::size_t r = 0; r + 2 < rows; ++r)
            for (std::size_t j = 0; j < columns; ++j)
                bend(points[r * columns + j], points[(r + 1) * columns + j], points[(r + 2) * columns + j]);
    };
    // The points are addressed as row * columns + j, which holds only when all curves are equally
    // long; otherwise the surface is left out of the estimate.
    if (!curves_.empty() && std::all_of(curves_.begin(), curves_.end(),
                                         [&](const TGridCurve& c) { return c.Count == curves_.front().Count; }))
        grid(gridPoints_.data(), curves_.size(), static_cast<std::size_t>(curves_.front().Count));
    for (const TObjectGrid& object : objects_)
        if (!object.Curve && (style_.Hidden || object.Style.Shade)) grid(object.Points.data(), object.Rows, object.Columns);
    // Zero means that no curve is lifted.
    if (bends.empty()) return 0;
    // The 99th percentile: of 1000 bends the one at index 990, with nine at or above it left
    // aside.
    const auto at = bends.begin() + static_cast<std::ptrdiff_t>(bends.size() * 99 / 100);
    std::nth_element(bends.begin(), at, bends.end());
    // An eighth of the bend for each of the two directions makes a quarter: a bend of 0.08 gives
    // 0.02.
    return *at / 4;
}

// Adds one quad to the depth buffer and, when shaded, paints it and records it for the vector
// drawing. The corners must be usable, which both callers check.
void TPictureComposer::AddFace(const TProjectedPoint& q00, const TProjectedPoint& q01, const TProjectedPoint& q10,
                               const TProjectedPoint& q11, const TPoint3D& p00, const TPoint3D& p01, const TPoint3D& p10,
                               const TPoint3D& p11, const TPictureStyle& style) {
    TRgb colour{};
    if (style.Shade) {
        const TPoint3D& eye = view_.Camera.Centre;
        // The diagonals' cross product is twice the r x s normal of the quad.
        const double ax = p11.x - p00.x, ay = p11.y - p00.y, az = p11.z - p00.z;
        const double bx = p01.x - p10.x, by = p01.y - p10.y, bz = p01.z - p10.z;
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const double mx = (p00.x + p01.x + p10.x + p11.x) / 4, my = (p00.y + p01.y + p10.y + p11.y) / 4,
                     mz = (p00.z + p01.z + p10.z + p11.z) / 4;
        const double vx = eye.x - mx, vy = eye.y - my, vz = eye.z - mz;
        const double lengths = std::sqrt(nx * nx + ny * ny + nz * nz) * std::sqrt(vx * vx + vy * vy + vz * vz);
        // Negative when the eye is behind the face. A quad without area has no normal and counts
        // as fully lit instead of dividing by zero.
        const double cosine = lengths > 0 && std::isfinite(lengths) ? (nx * vx + ny * vy + nz * vz) / lengths : 1;
        // The face's mean height as a share of the scale: on a scale from -1 to 3, a height of 1
        // gives 0.5. A flat picture takes the middle colour.
        const double t = zHigh_ > zLow_ ? (mz - zLow_) / (zHigh_ - zLow_) : 0.5;
        colour = FaceColour(style.Colormap, std::isfinite(t) ? t : 0.5, cosine, style.BackColour);
    }
    // An unshaded face passes no canvas: it hides lines but is not painted.
    TCanvas* paint = style.Shade ? &view_.Canvas : nullptr;
    // The two triangles share the diagonal from q00 to q11 and so cover the quad without overlap.
    depth_.AddTriangle(q00.At, q10.At, q11.At, paint, colour.R, colour.G, colour.B);
    depth_.AddTriangle(q00.At, q11.At, q01.At, paint, colour.R, colour.G, colour.B);
    if (vector_ && style.Shade) {
        // InvDepth is the reciprocal of the distance, so this is the mean distance of the corners,
        // by which faces are ordered.
        const double depth =
            (1 / q00.At.InvDepth + 1 / q01.At.InvDepth + 1 / q10.At.InvDepth + 1 / q11.At.InvDepth) / 4;
        // The corners go round the quad, 00, 10, 11, 01; in index order the outline would cross
        // itself. The points in space keep the same order.
        vector_->Faces.push_back({{TPoint2D{q00.At.X, q00.At.Y}, TPoint2D{q10.At.X, q10.At.Y},
                                   TPoint2D{q11.At.X, q11.At.Y}, TPoint2D{q01.At.X, q01.At.Y}},
                                  colour, depth, {p00, p10, p11, p01}});
    }
}

void TPictureComposer::FillObjectFaces(const TObjectGrid& object) {
    // Hiding is the picture's choice and shading the object's own; either one needs the faces.
    if (object.Curve || !(style_.Hidden || object.Style.Shade) || object.Columns < 2) return;
    for (std::size_t row = 0; row + 1 < object.Rows; ++row)
        for (std::size_t j = 0; j + 1 < object.Columns; ++j) {
            // Columns is the step from row to row: with 5 columns, row 1 and j 2 use the points 7,
            // 8, 12 and 13.
            const std::size_t i00 = row * object.Columns + j, i01 = i00 + 1, i10 = i00 + object.Columns, i11 = i10 + 1;
            const TProjectedPoint &q00 = object.Projected[i00], &q01 = object.Projected[i01],
                                  &q10 = object.Projected[i10], &q11 = object.Projected[i11];
            if (!Usable(q00) || !Usable(q01) || !Usable(q10) || !Usable(q11)) continue;
            AddFace(q00, q01, q10, q11, object.Points[i00], object.Points[i01], object.Points[i10], object.Points[i11],
                    object.Style);
        }
}

// Draws the object's mesh or curve over the finished faces. It has a coverage of its own because a
// coverage is painted in a single colour.
void TPictureComposer::DrawObjectLines(const TObjectGrid& object) {
    const TPictureStyle& style = object.Style;
    if (!style.Lines) return;
    // A line of its own width is drawn smooth, as smooth lines are.
    const bool smooth = style_.Smooth || style.LineWidth != 1;
    const double width = smooth ? style.LineWidth * view_.Scale : 1;
    TCoverage coverage;
    if (smooth) coverage.Reset(view_.Canvas.Bitmap.Width, view_.Canvas.Bitmap.Height);
    const auto segment = [&](std::size_t a, std::size_t b) {
        const TProjectedPoint &p = object.Projected[a], &q = object.Projected[b];
        if (!p.Valid || !q.Valid) return;
        LineSegmentOf(p, q, object.Wire, width, coverage, smooth, true);
    };
    if (object.Curve) {
        // A curve that lies on a surface lies under the flat faces wherever the surface bulges
        // towards the camera: it is tested as if nearer by as much as the faces stray from the
        // surface, so that it shows on the surface and still goes behind what lies in front.
        const auto lifted = [&](std::size_t i) {
            TProjectedPoint p = object.Projected[i];
            const double depth = 1 / p.At.InvDepth;
            // A depth of 5 with a sag of 0.02 is tested as 4.98. Close to the camera the lift is
            // left out, so the depth keeps more than half its value and stays positive.
            if (p.Valid && sag_ > 0 && depth > 2 * sag_) p.At.InvDepth = 1 / (depth - sag_);
            return p;
        };
        for (std::size_t i = 0; i + 1 < object.Points.size(); ++i) {
            if (!object.Projected[i].Valid || !object.Projected[i + 1].Valid) continue;
            LineSegmentOf(lifted(i), lifted(i + 1), object.Wire, width, coverage, smooth, true);
        }
    } else {
        // Lines on the stride are drawn and the last one too, so the mesh closes at its edge: 43
        // rows at stride 8 draw rows 0 to 40 by eights and row 42.
        const std::size_t rowStride = static_cast<std::size_t>(style.MeshStride(true)),
                          columnStride = static_cast<std::size_t>(style.MeshStride(false));
        for (std::size_t row = 0; row < object.Rows; ++row)
            if (row % rowStride == 0 || row + 1 == object.Rows)
                for (std::size_t j = 0; j + 1 < object.Columns; ++j)
                    segment(row * object.Columns + j, row * object.Columns + j + 1);
        for (std::size_t j = 0; j < object.Columns; ++j)
            if (j % columnStride == 0 || j + 1 == object.Columns)
                for (std::size_t row = 0; row + 1 < object.Rows; ++row)
                    segment(row * object.Columns + j, (row + 1) * object.Columns + j);
    }
    if (smooth) coverage.Paint(view_.Canvas, object.Wire.R, object.Wire.G, object.Wire.B);
}

// Closes the first family and does nothing on a second call, so Finish can call it whether or not
// the caller did.
void TPictureComposer::EndFirstFamily() {
    if (!firstFamily_) return;
    const int stride = style_.MeshStride(true);
    firstFamily_ = false;
    // Counting starts afresh, so the second family begins with a drawn curve.
    familyCurve_ = 0;
    if (!UsesDepth()) {
        DrawHeldBack();
        return;
    }
    // The faces must be in the buffer before the kept curves are drawn, or the lines would not be
    // hidden and shading would paint over them.
    FillFaces();
    for (std::size_t c = 0; c < curves_.size(); ++c)
        if (c % static_cast<std::size_t>(stride) == 0 || c + 1 == curves_.size())
            DrawLines(grid_.data() + curves_[c].First, curves_[c].Count);
}

void TPictureComposer::DrawAxes() {
    const TRgb ink = InkFor(style_.Background);
    const double width = style_.Smooth ? style_.LineWidth * view_.Scale : 1;
    const double arrow = ArrowLength * view_.Scale;
    const int letterSize = LetterPixels(view_.Canvas.Bitmap.Height, view_.Scale);
    TCoverage axesCoverage;
    if (style_.Smooth) axesCoverage.Reset(view_.Canvas.Bitmap.Width, view_.Canvas.Bitmap.Height);
    static constexpr const char* Letters[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        // The length comes from the extent gathered so far, so all curves and objects must have
        // been added.
        TPoint3D ends[2] = {{0, 0, 0}, AxisTip(surface_, a)};
        TProjectedPoint projected[2];
        int done = 0;
        try {
            ProjectCurve(view_, ends, 2, projected, done);
        } catch (const FloatingPointError&) {
            continue;  // an axis the camera cannot see is left out, as decoration
        }
        const TProjectedPoint &origin = projected[0], &tip = projected[1];
        LineSegment(origin, tip, ink, width, axesCoverage);
        const double dx = tip.At.X - origin.At.X, dy = tip.At.Y - origin.At.Y, shaft = std::hypot(dx, dy);
        // An axis seen end on has no direction for an arrow or letter; the negated test also stops
        // a NaN.
        if (!(shaft >= 1) || !std::isfinite(shaft)) continue;
        const double ux = dx / shaft, uy = dy / shaft;
        // Each barb runs back from the tip along the shaft turned by the spread: for a shaft to
        // the right and an arrow of 10 pixels, 9.0 back and 4.35 to one side.
        for (const double turn : {ArrowSpread, -ArrowSpread}) {
            const double c = std::cos(turn), s = std::sin(turn);
            // Copied from the tip to keep its depth. The pixel is recomputed because the plain
            // raster and the test for lying inside the picture use it.
            TProjectedPoint barb = tip;
            barb.At.X = tip.At.X - arrow * (c * ux - s * uy);
            barb.At.Y = tip.At.Y - arrow * (s * ux + c * uy);
            barb.Pixel = {static_cast<std::int32_t>(std::lround(barb.At.X)),
                          static_cast<std::int32_t>(std::lround(barb.At.Y))};
            LineSegment(tip, barb, ink, width, axesCoverage);
        }
        // The letter beyond the tip, centred on the shaft's line.
        const double lx = tip.At.X + ux * (letterSize * 0.9), ly = tip.At.Y + uy * (letterSize * 0.9);
        TTextExtent extent;
        std::string reason;
        if (!MeasureText(Letters[a], letterSize, extent, reason)) {
            warning_ = "the axes' letters are left out: " + reason;
        } else if (std::isfinite(lx) && std::isfinite(ly) && std::fabs(lx) < 1e6 && std::fabs(ly) < 1e6) {
            // Rows count downwards, so the baseline lies below the centre: an ascent of 10 and a
            // descent of 2 put it 4 lower, with 6 pixels on either side.
            const int baseline = static_cast<int>(std::lround(ly + (extent.Ascent - extent.Descent) / 2.0));
            DrawText(view_.Canvas, static_cast<int>(std::lround(lx - extent.Width / 2.0)), baseline, Letters[a],
                     letterSize, ink.R, ink.G, ink.B, reason);
            // The vector drawing takes the text's middle, the raster its left edge.
            if (vector_) vector_->Texts.push_back({{lx, static_cast<double>(baseline)}, Letters[a], static_cast<double>(letterSize), ink});
        }
    }
    if (style_.Smooth) axesCoverage.Paint(view_.Canvas, ink.R, ink.G, ink.B);
}

void TPictureComposer::DrawTitle() {
    const TBitmap& bitmap = view_.Canvas.Bitmap;
    const TRgb ink = InkFor(style_.Background);
    std::string reason;
    const TTitleLayout title = TitleLayout(style_.Title, bitmap.Width, bitmap.Height, view_.Scale, reason);
    if (!title.Drawn) {
        warning_ = "the title is left out: " + reason;
        return;
    }
    // Kept for DrawColourBar, which must therefore run after the title.
    topBand_ = title.Band;
    DrawText(view_.Canvas, title.Left, title.Baseline, style_.Title, title.Size, ink.R, ink.G, ink.B, reason);
    if (vector_) vector_->Texts.push_back({{bitmap.Width / 2.0, static_cast<double>(title.Baseline)}, style_.Title,
                                           static_cast<double>(title.Size), ink});
}

// The plane's y points up and the bitmap's rows run down, hence the minus sign.
TPoint2D TPictureComposer::PixelOf(const TPoint2D& plane) const {
    const TWindowMapping& m = view_.Mapping;
    return {m.Kx * plane.x + m.Qx, m.Qy - m.Ky * plane.y};
}

// Draws a decoration given in pixels, cut to the picture and without a depth test. The depth of 1
// set below is therefore of no consequence.
void TPictureComposer::FlatLine(TPoint2D from, TPoint2D to, const TRgb& colour, double width, TCoverage& coverage,
                                bool dashed) {
    const auto projected = [](const TPoint2D& p) {
        TProjectedPoint q;
        q.At.X = p.x;
        q.At.Y = p.y;
        q.At.InvDepth = 1;
        q.Pixel = {static_cast<std::int32_t>(std::lround(p.x)), static_cast<std::int32_t>(std::lround(p.y))};
        return q;
    };
    // The bound keeps the later rounding to 32-bit pixels in range.
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y) ||
        std::fabs(from.x) > 1e6 || std::fabs(from.y) > 1e6 || std::fabs(to.x) > 1e6 || std::fabs(to.y) > 1e6)
        return;
    // A decoration reaching past the picture is cut at its edge rather than left out whole, as
    // the plain raster does with the surface's segments.
    const TBitmap& bitmap = view_.Canvas.Bitmap;
    double t0 = 0, t1 = 1;
    const double dx = to.x - from.x, dy = to.y - from.y;
    // Each pair states the condition t * p <= q for one edge. In a picture 600 wide, a line from x
    // = -100 to 700 gets t0 = 0.125 from the left edge and t1 = 0.87375 from the right, so its
    // ends fall on 0 and 599.
    const double edges[4][2] = {{-dx, from.x}, {dx, bitmap.Width - 1 - from.x}, {-dy, from.y},
                                {dy, bitmap.Height - 1 - from.y}};
    for (const auto& [p, q] : edges) {
        // Parallel to this edge: the line is either wholly outside it or not limited by it.
        if (p == 0) {
            if (q < 0) return;
            continue;
        }
        const double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) return;
    // `to` is computed first, since both ends are measured from the old `from`.
    to = {from.x + dx * t1, from.y + dy * t1};
    from = {from.x + dx * t0, from.y + dy * t0};
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // A line shorter than a pixel is drawn plain, which also keeps a zero length out of the
    // divisions below.
    if (!dashed || length < 1) {
        LineSegment(projected(from), projected(to), colour, width, coverage, false);
        return;
    }
    // Dashes of a length that grows with the letters, so that they read as dashes at any size.
    const double dash = std::max(4.0, 0.4 * LetterPixels(view_.Canvas.Bitmap.Height, view_.Scale)), pause = dash * 0.75;
    // With dashes of 8 and pauses of 6, a length of 30 gives 0 to 8, 14 to 22 and a last dash cut
    // at 30.
    for (double t = 0; t < length; t += dash + pause) {
        const double end = std::min(t + dash, length);
        const TPoint2D a{from.x + (to.x - from.x) * t / length, from.y + (to.y - from.y) * t / length};
        const TPoint2D b{from.x + (to.x - from.x) * end / length, from.y + (to.y - from.y) * end / length};
        LineSegment(projected(a), projected(b), colour, width, coverage, false);
    }
}

// Centres the text on `middle`. The raster gets a rounded left edge, the vector drawing the
// unrounded middle, as its texts are centred when drawn.
void TPictureComposer::FlatText(double middle, double baseline, const std::string& text, int size,
                                const TTextExtent& extent, const TRgb& colour) {
    if (!std::isfinite(middle) || !std::isfinite(baseline) || std::fabs(middle) > 1e6 || std::fabs(baseline) > 1e6)
        return;
    std::string reason;
    DrawText(view_.Canvas, static_cast<std::int32_t>(std::lround(middle - extent.Width / 2.0)),
             static_cast<std::int32_t>(std::lround(baseline)), text, size, colour.R, colour.G, colour.B, reason);
    if (vector_) vector_->Texts.push_back({{middle, baseline}, text, static_cast<double>(size), colour});
}

void TPictureComposer::DrawBox() {
    const TRgb ink = InkFor(style_.Background);
    const double width = style_.Smooth ? style_.LineWidth * view_.Scale : 1;
    TCoverage coverage;
    if (style_.Smooth) coverage.Reset(view_.Canvas.Bitmap.Width, view_.Canvas.Bitmap.Height);
    const int letters = LetterPixels(view_.Canvas.Bitmap.Height, view_.Scale);
    const TBoxDrawing box = BoxDrawing(view_.Camera, surface_, letters, warning_);
    for (const TDecorLine& line : box.Lines) {
        const TPoint2D from = PixelOf(line.From), to = PixelOf(line.To);
        // The offsets are added after the mapping and so are pixels, which the scale of the plane
        // does not stretch.
        FlatLine({from.x + line.FromDx, from.y + line.FromDy}, {to.x + line.ToDx, to.y + line.ToDy}, ink, width,
                 coverage, line.Dashed);
    }
    // The lines are painted before the texts, so that the letters lie on top.
    if (style_.Smooth) coverage.Paint(view_.Canvas, ink.R, ink.G, ink.B);
    for (const TDecorText& text : box.Texts) {
        const TPoint2D at = PixelOf(text.At);
        FlatText(at.x + text.Dx, at.y + text.Dy, text.Text, text.Size, text.Extent, ink);
    }
}

void TPictureComposer::DrawColourBar() {
    // Also true of the infinities that FillFaces leaves when no z was finite.
    if (!(zLow_ <= zHigh_)) return;
    TCanvas& canvas = view_.Canvas;
    const TRgb ink = InkFor(style_.Background);
    const int letters = LetterPixels(canvas.Bitmap.Height, view_.Scale);
    const TColourBarLayout bar =
        ColourBarLayout(zLow_, zHigh_, canvas.Bitmap.Width, canvas.Bitmap.Height, topBand_, letters, warning_);
    if (!bar.Drawn) return;
    const double span = zHigh_ - zLow_;
    // Each row the colour of its z, the top row the highest; a flat surface's one colour throughout.
    const auto colourAt = [&](double fromBottom) { return MapColour(style_.Colormap, span > 0 ? fromBottom : 0.5); };
    const int rows = bar.Bottom - bar.Top;
    TBitmap& bitmap = canvas.Bitmap;
    const int left = std::max(bar.Left, 0), end = std::min(bar.Left + bar.Width, bitmap.Width);
    for (int y = std::max(bar.Top, 0); y < std::min(bar.Bottom, bitmap.Height); ++y) {
        // Taken at the row's centre: of 100 rows the lowest gets 0.005 and the highest 0.995. Rows
        // cut off by the picture's edge do not shift the others.
        const TRgb c = colourAt((bar.Bottom - 1 - y + 0.5) / rows);
        unsigned char* row = bitmap.Row(y);
        for (int x = left; x < end; ++x) {
            // The bitmap stores blue first.
            row[3 * x] = c.B;
            row[3 * x + 1] = c.G;
            row[3 * x + 2] = c.R;
        }
    }
    // The touched rectangle includes its last column and row, while end and Bottom lie one past
    // them.
    if (left < end) AddTouched(canvas.Touched, {left, std::max(bar.Top, 0), end - 1, std::min(bar.Bottom, bitmap.Height) - 1});
    if (vector_) {
        constexpr int Bands = 64;
        // The vector drawing gets the bar as flat bands, each in the colour of its middle. Their
        // depth of -1 is nearer than that of a real face, which is positive.
        for (int k = 0; k < Bands; ++k) {
            const double y0 = bar.Bottom - static_cast<double>(rows) * k / Bands;
            const double y1 = bar.Bottom - static_cast<double>(rows) * (k + 1) / Bands;
            vector_->Faces.push_back({{TPoint2D{double(bar.Left), y0}, TPoint2D{double(bar.Left + bar.Width), y0},
                                       TPoint2D{double(bar.Left + bar.Width), y1}, TPoint2D{double(bar.Left), y1}},
                                      colourAt((k + 0.5) / Bands), -1});
        }
    }
    TCoverage none;
    const double right = bar.Left + bar.Width, tick = std::max(3, letters / 3);
    FlatLine({double(bar.Left), double(bar.Top)}, {right, double(bar.Top)}, ink, 1, none, false);
    FlatLine({right, double(bar.Top)}, {right, double(bar.Bottom)}, ink, 1, none, false);
    FlatLine({right, double(bar.Bottom)}, {double(bar.Left), double(bar.Bottom)}, ink, 1, none, false);
    FlatLine({double(bar.Left), double(bar.Bottom)}, {double(bar.Left), double(bar.Top)}, ink, 1, none, false);
    for (std::size_t n = 0; n < bar.Ticks.Values.size(); ++n) {
        // On a scale from -1 to 3, the tick for 1 lies halfway up; on a flat scale the tick sits
        // in the middle.
        const double share = span > 0 ? (bar.Ticks.Values[n] - zLow_) / span : 0.5;
        const double y = bar.Bottom - share * rows;
        FlatLine({right, y}, {right + tick, y}, ink, 1, none, false);
        if (n >= bar.Extents.size()) continue;
        const TTextExtent& extent = bar.Extents[n];
        // FlatText centres, so half the label's width is added to make the labels start at one
        // left edge.
        FlatText(right + tick + letters / 3 + extent.Width / 2.0, y + (extent.Ascent - extent.Descent) / 2.0,
                 bar.Ticks.Labels[n], bar.Size, extent, ink);
    }
}

// Completes the picture once; a further call returns at once. The order decides what lies on top,
// from the surface's lines up to the colour bar.
void TPictureComposer::Finish() {
    if (finished_) return;
    finished_ = true;
    EndFirstFamily();
    // Must come before the coverage is painted: a smooth line held back reaches the bitmap only
    // through coverage_.
    DrawHeldBack();
    if (style_.Smooth && style_.Lines) {
        const TRgb wire = style_.WireColour();
        coverage_.Paint(view_.Canvas, wire.R, wire.G, wire.B);
    }
    for (const TObjectGrid& object : objects_) DrawObjectLines(object);
    if (style_.Box) DrawBox();
    if (style_.Axes) DrawAxes();
    // The title goes before the colour bar because the bar's layout needs the band the title
    // takes.
    if (!style_.Title.empty()) DrawTitle();
    if (style_.ColorBar && style_.Shade) DrawColourBar();
    FpClear();
}
