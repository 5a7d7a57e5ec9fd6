#pragma once
// A styled picture put together from the plot's curves: the faces of the surface in a depth
// buffer (shaded or not), the lines tested against it, smooth lines, the axes and the title.

#include <optional>
#include <string>
#include <vector>

#include "formula/fpenv.hpp"
#include "plot/decor.hpp"
#include "plot/scene.hpp"
#include "plot/style.hpp"
#include "plot/vector.hpp"
#include "view/render.hpp"
#include "view/surface.hpp"

// The curves arrive as the plot makes them: the first family (constant r) curve by curve, then
// EndFirstFamily, then the second family. The grid of the first family is the surface: its
// quads fill the depth buffer, so the lines of both families can be tested against every face.
class TPictureComposer {
public:
    // The view's bitmap is cleared, its window mapped and its camera set; `vector`, if given,
    // receives the same picture as faces, lines and texts.
    TPictureComposer(TView& view, const TPictureStyle& style, TVectorPicture* vector = nullptr);

    // Projects the curve as the plain raster would, with the same faults; the points before a
    // fault are kept, and drawn by Finish.
    void Curve(const TPoint3D* points, int count);
    // The same with the curve already projected: `done` points, up to `fault` if one arose.
    void Curve(const TPoint3D* points, int count, const TProjectedPoint* projected, int done,
               const std::optional<FloatingPointError>& fault);
    // The same for a curve with points left out (not finite): a point whose projection faults is
    // left out as well, and a segment is drawn only between two points kept. Returns the segments
    // drawn or kept for the faces' lines.
    std::size_t CurveWithGaps(const TPoint3D* points, int count);
    void EndFirstFamily();
    // A further object's grid, the `index`th of the style's objects, before the first curve: its
    // faces join the depth buffer with the panel surface's, its lines are drawn after every face.
    void Object(const TSceneObject& object, std::size_t index, const TObjectSamples& samples);
    // Completes the picture from what arrived; never throws a FloatingPointError. Its warning
    // (no font for the letters, say) is empty when all went well.
    void Finish();
    const std::string& Warning() const { return warning_; }

private:
    struct TGridCurve {
        std::size_t First = 0;  // into grid_ and gridPoints_
        int Count = 0;          // the points that were projected
    };
    // Whether the picture has faces in a depth buffer: hidden lines, or any object shaded.
    bool UsesDepth() const { return style_.Hidden || style_.Shade || shadedObjects_; }
    // A further object as the composer keeps it until its faces and lines are drawn.
    struct TObjectGrid {
        TPictureStyle Style;  // the picture's with the object's options
        bool Curve = false;
        TRgb Wire;
        std::vector<TPoint3D> Points;
        std::vector<TProjectedPoint> Projected;
        std::size_t Rows = 0, Columns = 0;
    };
    void FillObjectFaces(const TObjectGrid& object);
    // One quad of a grid into the depth buffer, painted in the style's colours where it shades.
    void AddFace(const TProjectedPoint& q00, const TProjectedPoint& q01, const TProjectedPoint& q10,
                 const TProjectedPoint& q11, const TPoint3D& p00, const TPoint3D& p01, const TPoint3D& p10,
                 const TPoint3D& p11, const TPictureStyle& style);
    // How far the flat faces stray from the surfaces they stand for, in the formulas' units.
    double FacesSag() const;
    void DrawObjectLines(const TObjectGrid& object);
    // Appends a curve of the first family to the grid; `used` of its `count` points make its quads.
    void KeepGridCurve(const TPoint3D* points, const TProjectedPoint* projected, int count, int used);
    // Draws the curve's segments where `draw`; returns how many segments it has between two kept points.
    std::size_t DrawLines(const TProjectedPoint* points, int count, bool draw = true);
    // A curve that is no line of the mesh, unless it turns out to be its family's last.
    void HoldBack(const TProjectedPoint* points, int count);
    void DrawHeldBack();
    // `tested`: against the faces in the depth buffer, once they are there.
    void LineSegment(const TProjectedPoint& a, const TProjectedPoint& b, const TRgb& colour, double width,
                     TCoverage& coverage, bool tested = true);
    void LineSegmentOf(const TProjectedPoint& a, const TProjectedPoint& b, const TRgb& colour, double width,
                       TCoverage& coverage, bool smooth, bool tested);
    TPoint2D PixelOf(const TPoint2D& plane) const;
    // A decoration's line or text at pixels of the picture, over everything drawn before.
    void FlatLine(TPoint2D from, TPoint2D to, const TRgb& colour, double width, TCoverage& coverage, bool dashed);
    void FlatText(double middle, double baseline, const std::string& text, int size, const TTextExtent& extent,
                  const TRgb& colour);
    void DrawBox();
    void DrawColourBar();
    void FillFaces();
    void DrawAxes();
    void DrawTitle();
    void NoteExtent(const TPoint3D* points, int count);

    TView& view_;
    TPictureStyle style_;
    TVectorPicture* vector_;
    bool firstFamily_ = true, finished_ = false;
    TLargeVector<TProjectedPoint> grid_;
    std::vector<TProjectedPoint> scratch_;  // one curve's projected points, kept from curve to curve
    TLargeVector<TPoint3D> gridPoints_;
    std::vector<TGridCurve> curves_;
    int familyCurve_ = 0;  // the index of the next curve in its family
    std::vector<TProjectedPoint> heldBack_;
    TDepthBuffer depth_;
    bool depthReady_ = false;
    TCoverage coverage_;
    TSurfaceExtent surface_;  // of the points drawn
    double zLow_ = 0, zHigh_ = -1;  // the range of the colour map, once the faces are filled
    int topBand_ = 0;               // the pixels the title took
    std::string warning_;
    std::vector<TObjectGrid> objects_;
    bool shadedObjects_ = false;
    double sag_ = 0;
};

// The tone that --back-color names by default in the menu: the back of a face under an even share of it.
inline constexpr TRgb BackFaceTone{225, 200, 170};
// The share of a face's colour that light from any direction keeps.
inline constexpr double AmbientLight = 0.3;
// A face's colour: the colour map at t, dimmed as the face turns away from the light at the camera
// on either side (cosine = the cosine between the face's normal and the direction to the camera),
// so that the colours do not depend on which way the surface was parametrised. With a back tone,
// the side that faces away from the normal is mixed with it half and half.
TRgb FaceColour(TColormap map, double t, double cosine, const std::optional<TRgb>& backTone = std::nullopt);
