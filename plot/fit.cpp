#include "plot/fit.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"

void TPlaneBounds::Add(const TPoint2D& p) {
    if (empty_) {
        minX_ = maxX_ = p.x;
        minY_ = maxY_ = p.y;
        empty_ = false;
        return;
    }
    minX_ = std::min(minX_, p.x);
    maxX_ = std::max(maxX_, p.x);
    minY_ = std::min(minY_, p.y);
    maxY_ = std::max(maxY_, p.y);
}

bool FitWindow(const TPlaneBounds& bounds, int width, int height, TFittedWindow& window) {
    if (bounds.Empty() || width <= 0 || height <= 0) return false;
    // Long double keeps the sums of extreme bounds finite; the window must fit in doubles.
    const long double cx = (static_cast<long double>(bounds.MinX()) + bounds.MaxX()) / 2;
    const long double cy = (static_cast<long double>(bounds.MinY()) + bounds.MaxY()) / 2;
    const long double aspect = static_cast<long double>(height) / width;
    const long double fill = 1 - 2 * FitMargin;
    long double spanX = (static_cast<long double>(bounds.MaxX()) - bounds.MinX()) / fill;
    spanX = std::max(spanX, (static_cast<long double>(bounds.MaxY()) - bounds.MinY()) / fill / aspect);
    // A surface that projects to one point still gets a window whose edges differ as doubles.
    spanX = std::max({spanX, fabsl(cx) * 1e-9L, fabsl(cy) * 1e-9L / aspect, 1e-300L});
    const long double spanY = spanX * aspect;
    const long double x1 = cx - spanX / 2, x2 = cx + spanX / 2, y1 = cy - spanY / 2, y2 = cy + spanY / 2;
    const long double limit = 1e300L;
    if (!(fabsl(x1) < limit && fabsl(x2) < limit && fabsl(y1) < limit && fabsl(y2) < limit)) return false;
    window = {static_cast<double>(x1), static_cast<double>(x2), static_cast<double>(y1), static_cast<double>(y2)};
    return true;
}

namespace {

// Plots the texts once without pixels and adds the projected points to the bounds.
void AddBounds(const TPanelTexts& texts, const TPictureStyle& style, TPlaneBounds& bounds) {
    // The window does not move a projected point, so the pass runs with one that cannot fault.
    TPanelTexts pass = texts;
    pass.EditX1 = "-1";
    pass.EditX2 = "1";
    pass.EditY1 = "-1";
    pass.EditY2 = "1";
    TPlotState plot;
    plot.Style.RSteps = style.RSteps;
    plot.Style.SSteps = style.SSteps;
    plot.View.Sink = &bounds;
    plot.View.Raster = false;
    try {
        RunPlot(plot, pass);
    } catch (const FloatingPointError&) {
        // The points before the fault still count; the plot that follows meets the fault again.
    }
}

// The fitted window's four texts into every texts of the span.
bool FitFromBounds(const TPlaneBounds& bounds, std::span<TPanelTexts> all, int width, int height) {
    TFittedWindow window;
    if (!FitWindow(bounds, width, height, window)) return false;
    const std::string x1 = ShortestFieldText(window.X1), x2 = ShortestFieldText(window.X2),
                      y1 = ShortestFieldText(window.Y1);
    TWindowMapping mapping;
    std::string y2;
    try {
        ComputeY2(mapping, x1, x2, y1, width, height);
        // The proportion rule's upper edge in full: two decimals could cut off a small surface.
        y2 = ShortestFieldText(mapping.Y2);
    } catch (const FloatingPointError&) {
        return false;
    }
    for (TPanelTexts& texts : all) {
        texts.EditX1 = x1;
        texts.EditX2 = x2;
        texts.EditY1 = y1;
        texts.EditY2 = y2;
    }
    return true;
}

}  // namespace

bool FitTexts(TPanelTexts& texts, int width, int height, const TPictureStyle& style) {
    TPlaneBounds bounds;
    AddBounds(texts, style, bounds);
    return FitFromBounds(bounds, std::span<TPanelTexts>(&texts, 1), width, height);
}

bool FitTextsTogether(std::span<TPanelTexts> all, int width, int height, const TPictureStyle& style) {
    TPlaneBounds bounds;
    for (const TPanelTexts& texts : all) AddBounds(texts, style, bounds);
    return FitFromBounds(bounds, all, width, height);
}
