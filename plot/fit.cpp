#include "plot/fit.hpp"

#include <algorithm>
#include <cmath>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/window_texts.hpp"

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

void TPlaneBounds::Add(const TPlaneBounds& other) {
    if (other.Empty()) return;
    Add({other.MinX(), other.MinY()});
    Add({other.MaxX(), other.MaxY()});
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

TMessage AddPlaneBounds(TPlaneBounds& bounds, const TPanelTexts& texts, const TPictureStyle& style,
                           bool skipUndefined) {
    // The window does not move a projected point, so the pass runs with one that cannot fault.
    TPanelTexts pass = texts;
    SetWindowTexts(pass, {"-1", "1", "-1", "1"});
    TPlotState plot;
    plot.Style.RSteps = style.RSteps;
    plot.Style.SSteps = style.SSteps;
    plot.SkipUndefined = skipUndefined;
    plot.View.Sink = &bounds;
    plot.View.Raster = false;
    TMessage ending = TMessage::None;
    TPlotHooks hooks;
    hooks.ShowError = [&ending](TMessage message) { ending = message; };
    try {
        RunPlot(plot, pass, hooks);
    } catch (const FloatingPointError& fault) {
        FpClear();
        ending = fault.Message();
    }
    return ending;
}

bool AddRecordBounds(TPlaneBounds& bounds, const TPlotState& plot, const TPanelTexts& texts) {
    TPanelTexts pass = texts;
    SetWindowTexts(pass, {"-1", "1", "-1", "1"});
    TPlotState scratch;
    scratch.Record = plot.Record;
    scratch.SkipUndefined = plot.Record.SkipUndefined;
    scratch.Style.RSteps = plot.Record.Style.RSteps;
    scratch.Style.SSteps = plot.Record.Style.SSteps;
    scratch.Record.Style = scratch.Style;
    TPlaneBounds found;
    scratch.View.Sink = &found;
    scratch.View.Raster = false;
    if (!SameSamples(pass, plot.Record.Texts) || !Redraw(scratch, pass)) return false;
    bounds.Add(found);
    return true;
}

bool FitBoundsTexts(const TPlaneBounds& bounds, int width, int height, TPanelTexts& texts) {
    TFittedWindow window;
    if (!FitWindow(bounds, width, height, window)) return false;
    TWindowTexts fitted;
    try {
        fitted = ShortCoveringWindowTexts({window.X1, window.X2, window.Y1, window.Y2}, width, height, FitTextSlack);
    } catch (const FloatingPointError&) {
        FpClear();
        return false;
    }
    SetWindowTexts(texts, fitted);
    return true;
}

bool FitTexts(TPanelTexts& texts, int width, int height, const TPictureStyle& style, bool skipUndefined,
              std::string* failure) {
    TPlaneBounds bounds;
    const TMessage ending = AddPlaneBounds(bounds, texts, style, skipUndefined);
    if (FitBoundsTexts(bounds, width, height, texts)) return true;
    if (failure)
        *failure = bounds.Empty() ? (ending == TMessage::None ? "no segment of the surface could be projected"
                                                               : MessageText(ending))
                                  : "the fitted window leaves the range of the numbers";
    return false;
}

bool FitTextsTogether(std::span<TPanelTexts> all, int width, int height, const TPictureStyle& style,
                      bool skipUndefined) {
    TPlaneBounds bounds;
    for (const TPanelTexts& texts : all) AddPlaneBounds(bounds, texts, style, skipUndefined);
    if (all.empty()) return false;
    TPanelTexts fitted = all.front();
    if (!FitBoundsTexts(bounds, width, height, fitted)) return false;
    for (TPanelTexts& texts : all)
        SetWindowTexts(texts, {fitted.EditX1, fitted.EditX2, fitted.EditY1, fitted.EditY2});
    return true;
}
