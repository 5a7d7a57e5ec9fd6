#pragma once
// Fitting the drawing window to the projected surface.

#include <span>

#include "plot/style.hpp"
#include "plot/texts.hpp"
#include "view/render.hpp"

// The smallest rectangle of the projection plane that holds every point it was told of.
class TPlaneBounds : public TSegmentSink {
public:
    void Add(const TPoint2D& p);
    void Segment(const TPoint2D& a, const TPoint2D& b) override {
        Add(a);
        Add(b);
    }
    bool Empty() const { return empty_; }
    double MinX() const { return minX_; }
    double MaxX() const { return maxX_; }
    double MinY() const { return minY_; }
    double MaxY() const { return maxY_; }

private:
    bool empty_ = true;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

struct TFittedWindow {
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};

// The margin left on each end of the side that the surface fills, as a share of that side.
inline constexpr double FitMargin = 0.05;

// The drawing window in which the bounds fill a width x height picture up to the margin on the
// binding side, centred on the other side; its upper edge follows the proportion rule. False
// when the bounds are empty or the window would leave the double range.
bool FitWindow(const TPlaneBounds& bounds, int width, int height, TFittedWindow& window);

// Plots the texts once without pixels to find the projected points, then writes x1, x2, y1 and
// y2 fitted to a width x height picture, each as the shortest text that reads back exactly.
// The style's density decides the samples. False, with the texts unchanged, when no segment
// could be projected.
bool FitTexts(TPanelTexts& texts, int width, int height, const TPictureStyle& style = {});
// The same for the pictures of a turntable: one window that holds the surface as every one of
// the texts' cameras shows it, written into each, so that all pictures share one scale.
bool FitTextsTogether(std::span<TPanelTexts> all, int width, int height, const TPictureStyle& style = {});
