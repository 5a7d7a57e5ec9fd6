#pragma once
// Fitting the drawing window to the projected surface.

#include <vector>
#include <string>

#include "formula/messages.hpp"
#include "plot/decor.hpp"
#include "plot/style.hpp"
#include "plot/texts.hpp"
#include "view/render.hpp"

struct TPlotState;

// The smallest rectangle of the projection plane that holds every point it was told of.
class TPlaneBounds : public TSegmentSink {
public:
    void Add(const TPoint2D& p);
    void Segment(const TPoint2D& a, const TPoint2D& b) override {
        Add(a);
        Add(b);
    }
    void Add(const TPlaneBounds& other);
    // What the picture draws beside the surface, seen by this camera: a fitted window makes room
    // for the style's axes, box, colour bar and title as well.
    struct TDecorations {
        TCamera Camera;
        TPictureStyle Style;
        TSurfaceExtent Extent;
    };
    void AddDecorations(const TDecorations& decorations);
    const std::vector<TDecorations>& Decorations() const { return decorations_; }
    bool Empty() const { return empty_; }
    double MinX() const { return minX_; }
    double MaxX() const { return maxX_; }
    double MinY() const { return minY_; }
    double MaxY() const { return maxY_; }

private:
    bool empty_ = true;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    std::vector<TDecorations> decorations_;
};

// Tells the bounds of the further objects' points and of the decorations of `style` around the
// surface that the plot's record holds and those objects, seen by the plot's camera.
void AddRecordDecorations(TPlaneBounds& bounds, const TPlotState& plot, const TPictureStyle& style,
                          const std::vector<TObjectSamples>& objects);

struct TFittedWindow {
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};

// The share of each side's extent that rounding the fitted window's texts may add to its margin.
inline constexpr double FitTextSlack = 0.01;

// The margin left on each end of the side that the surface fills, as a share of that side.
inline constexpr double FitMargin = 0.05;

// The drawing window in which the bounds fill a width x height picture up to the margin on the
// binding side, centred on the other side; its upper edge follows the proportion rule. With
// decorations, the largest window scale at which the surface (with its margin), every
// decoration and the title's and colour bar's bands fit, centred in the room left. False
// when the bounds are empty or the window would leave the double range.
bool FitWindow(const TPlaneBounds& bounds, int width, int height, TFittedWindow& window);

// Adds the projected points of a plot of the texts, found by plotting once without pixels (the
// drawing window does not move them). The style's density decides the samples. Returns how the
// pass ended: None when it ran to its end, else the message or the fault; the points before it
// count.
TMessage AddPlaneBounds(TPlaneBounds& bounds, const TPanelTexts& texts, const TPictureStyle& style = {},
                           bool skipUndefined = false);
// The same on `sampled`, whose record then holds the samples, for AddRecordBounds to see them
// from other cameras.
TMessage AddPlaneBounds(TPlaneBounds& bounds, const TPanelTexts& texts, const TPictureStyle& style, bool skipUndefined,
                        TPlotState& sampled);

// Adds the projected points of the plot's recorded samples seen with the texts' camera, without
// evaluating a formula. False, with nothing added, when the record cannot stand for the texts
// (other samples, or no complete record); FloatingPointError where the camera faults. The
// decorations are those of `decorations`, or of the plot's style.
bool AddRecordBounds(TPlaneBounds& bounds, const TPlotState& plot, const TPanelTexts& texts,
                     const TPictureStyle* decorations = nullptr);

// Writes x1, x2, y1 and y2 of the window fitted to the bounds in a width x height picture: x1 and y1
// rounded down and x2 up at the coarsest decimal position that keeps the rounding's extra margin
// within FitTextSlack of the extent, y2 by the proportion rule rounded up, so that every point
// stays inside. False, with the texts unchanged, when there is nothing to fit.
bool FitBoundsTexts(const TPlaneBounds& bounds, int width, int height, TPanelTexts& texts);

// AddPlaneBounds, then FitBoundsTexts. False, with the texts unchanged and `failure` (where given)
// saying why, when no segment could be projected.
bool FitTexts(TPanelTexts& texts, int width, int height, const TPictureStyle& style = {}, bool skipUndefined = false,
              std::string* failure = nullptr);

// Why FitBoundsTexts found no window for the bounds: none projected (the message that ended the
// pass, where one did), or a window beyond the numbers' range.
std::string FitFailure(const TPlaneBounds& bounds, TMessage ending);
