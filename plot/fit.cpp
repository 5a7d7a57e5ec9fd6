#include "plot/fit.hpp"

#include <algorithm>
#include <cmath>

#include "formula/fpenv.hpp"
#include "plot/driver.hpp"
#include "plot/field_text.hpp"
#include "plot/objects.hpp"
#include "view/camera.hpp"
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

// Decorations are kept one by one instead of being merged, because each has its own camera and
// style and its layout depends on the picture size, known only at the fit.
void TPlaneBounds::AddDecorations(const TDecorations& decorations) { decorations_.push_back(decorations); }

// Two opposite corners carry the whole box over. Decorations are taken even from bounds without
// points, whose edges must not be read.
void TPlaneBounds::Add(const TPlaneBounds& other) {
    decorations_.insert(decorations_.end(), other.decorations_.begin(), other.decorations_.end());
    if (other.Empty()) return;
    Add({other.MinX(), other.MinY()});
    Add({other.MaxX(), other.MaxY()});
}

namespace {

// 1e300, 1e-9 and 1e-300 as the nearest extended values.
constexpr Extended FitLimit = 0xb.f21e44003acdd2dp+993L;
constexpr Extended FitPointSpan = 0x8.9705f4136b4a597p-33L;
constexpr Extended FitLeastSpan = 0xa.b70fe17c79ac6cap-1000L;

// The share of each side kept free around the decorations for the rounding of the fitted texts,
// which may widen the window by FitTextSlack of its extent and so move what is drawn.
constexpr double DecorationSlack = 2 * FitTextSlack;

// Fits the surface and its decorations by the largest scale K (pixels a plane unit) at which each
// reach lies inside its room; the room for the surface is the picture less the title's band and
// the colour bar's. Starts from the plain fit, which no decoration can make larger.
bool FitDecorated(const TPlaneBounds& bounds, int width, int height, const TFittedWindow& plain,
                  TFittedWindow& window) {
    std::vector<TReach> reaches;
    const double marginX = FitMargin * width, marginY = FitMargin * height;
    reaches.push_back({{bounds.MinX(), bounds.MinY()}, marginX, marginX, marginY, marginY});
    reaches.push_back({{bounds.MaxX(), bounds.MaxY()}, marginX, marginX, marginY, marginY});
    int top = 0, right = 0;
    const double padX = 2 + DecorationSlack * width, padY = 2 + DecorationSlack * height;
    for (const TPlaneBounds::TDecorations& d : bounds.Decorations()) {
        if (!d.Style.Decorated() || !d.Extent.Any) continue;
        const TDecorationLayout layout = DecorationLayout(d.Camera, d.Style, d.Extent, width, height);
        top = std::max(top, layout.TopBand);
        right = std::max(right, layout.RightBand);
        for (TReach reach : layout.Reaches) {
            reach.Left += padX, reach.Right += padX, reach.Up += padY, reach.Down += padY;
            reaches.push_back(reach);
        }
    }
    const Extended roomX = width - right, bottom = height;
    // The ranges of K x X1 and K x Y2 that keep every reach inside; empty where K is too large.
    const auto ranges = [&](Extended k, Extended& u, Extended& v) {
        Extended uLow = -INFINITY, uHigh = INFINITY, vLow = -INFINITY, vHigh = INFINITY;
        for (const TReach& r : reaches) {
            uLow = std::max(uLow, k * r.At.x + r.Right - roomX);
            uHigh = std::min(uHigh, k * r.At.x - r.Left);
            vLow = std::max(vLow, k * r.At.y + r.Up + top);
            vHigh = std::min(vHigh, k * r.At.y - r.Down + bottom);
        }
        u = (uLow + uHigh) / 2;
        v = (vLow + vHigh) / 2;
        return uLow <= uHigh && vLow <= vHigh;
    };
    const Extended plainK = width / (Extended(plain.X2) - plain.X1);
    if (!(plainK > 0) || !std::isfinite(static_cast<double>(plainK))) return false;
    Extended low = plainK, high = plainK, u = 0, v = 0;
    if (!ranges(plainK, u, v)) {
        int halvings = 0;
        while (!ranges(low, u, v) && ++halvings < 80) low /= 2;
        if (halvings >= 80) return false;  // the decorations alone are larger than the picture
        high = low * 2;
        for (int i = 0; i < 60; ++i) {
            const Extended k = (low + high) / 2;
            (ranges(k, u, v) ? low : high) = k;
        }
    }
    ranges(low, u, v);
    const Extended x1 = u / low, x2 = x1 + width / low, y2 = v / low, y1 = y2 - height / low;
    if (!(ExtAbs(x1) < FitLimit && ExtAbs(x2) < FitLimit && ExtAbs(y1) < FitLimit && ExtAbs(y2) < FitLimit) || !(x1 < x2) ||
        !(y1 < y2))
        return false;
    window = {static_cast<double>(x1), static_cast<double>(x2), static_cast<double>(y1), static_cast<double>(y2)};
    return true;
}

}  // namespace

// The further objects' points as the pass's camera sees them, and their extent for the decorations.
void AddObjectPoints(TPlaneBounds& bounds, const TCamera& camera, const std::vector<TObjectSamples>& objects,
                     TSurfaceExtent* extent) {
    for (const TObjectSamples& object : objects)
        for (const TPoint3D& p : object.Points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
            if (extent) extent->Add(p);
            try {
                TPoint3D q;
                TPoint2D f;
                CentralProjection(camera, p, q);
                PlaneCoords(camera, q, f);
                bounds.Add(f);
            } catch (const FloatingPointError&) {
                FpClear();
            }
        }
}

// The further objects of a style sampled for a fit, hidden ones left out; sampling ends at an
// object's message, which the plot itself shows.
std::vector<TObjectSamples> SampleObjectsForFit(const TPictureStyle& style, bool skipUndefined) {
    std::vector<TObjectSamples> samples;
    TFormulaVariables vars;
    SetParameterVariables(style.Parameters, vars);
    for (const TSceneObject& object : style.Objects) {
        if (!object.Visible) continue;
        TObjectSampling sampling;
        try {
            SampleObject(object, vars, skipUndefined, sampling);
        } catch (const FloatingPointError&) {
            FpClear();
            break;
        }
        samples.push_back(std::move(sampling.Samples));
        if (sampling.Ended()) break;
    }
    FpClear();
    return samples;
}

void AddRecordDecorations(TPlaneBounds& bounds, const TPlotState& plot, const TPictureStyle& style,
                          const std::vector<TObjectSamples>& objects) {
    TPlaneBounds::TDecorations decorations{plot.View.Camera, style, {}};
    for (const TPoint3D& p : plot.Record.Points) decorations.Extent.Add(p);
    AddObjectPoints(bounds, plot.View.Camera, objects, &decorations.Extent);
    if (style.Decorated() && decorations.Extent.Any) bounds.AddDecorations(decorations);
}

bool FitWindow(const TPlaneBounds& bounds, int width, int height, TFittedWindow& window) {
    if (!bounds.Decorations().empty()) {
        // The plain fit is of the surface alone.
        TPlaneBounds surface;
        if (!bounds.Empty()) {
            surface.Add({bounds.MinX(), bounds.MinY()});
            surface.Add({bounds.MaxX(), bounds.MaxY()});
        }
        TFittedWindow fitted;
        if (!FitWindow(surface, width, height, fitted)) return false;
        if (!FitDecorated(bounds, width, height, fitted, window)) window = fitted;
        return true;
    }
    if (bounds.Empty() || width <= 0 || height <= 0) return false;
    // Extended precision keeps the sums of extreme bounds finite; the window must fit in doubles.
    const Extended cx = (Extended(bounds.MinX()) + bounds.MaxX()) / 2;
    const Extended cy = (Extended(bounds.MinY()) + bounds.MaxY()) / 2;
    const Extended aspect = Extended(height) / width;
    const Extended fill = 1 - 2 * FitMargin;
    Extended spanX = (Extended(bounds.MaxX()) - bounds.MinX()) / fill;
    spanX = std::max(spanX, (Extended(bounds.MaxY()) - bounds.MinY()) / fill / aspect);
    // A surface that projects to one point still gets a window whose edges differ as doubles.
    spanX = std::max({spanX, ExtAbs(cx) * FitPointSpan, ExtAbs(cy) * FitPointSpan / aspect, FitLeastSpan});
    const Extended spanY = spanX * aspect;
    const Extended x1 = cx - spanX / 2, x2 = cx + spanX / 2, y1 = cy - spanY / 2, y2 = cy + spanY / 2;
    if (!(ExtAbs(x1) < FitLimit && ExtAbs(x2) < FitLimit && ExtAbs(y1) < FitLimit && ExtAbs(y2) < FitLimit)) return false;
    window = {static_cast<double>(x1), static_cast<double>(x2), static_cast<double>(y1), static_cast<double>(y2)};
    return true;
}

TMessage AddPlaneBounds(TPlaneBounds& bounds, const TPanelTexts& texts, const TPictureStyle& style,
                           bool skipUndefined) {
    TPlotState plot;
    return AddPlaneBounds(bounds, texts, style, skipUndefined, plot);
}

TMessage AddPlaneBounds(TPlaneBounds& bounds, const TPanelTexts& texts, const TPictureStyle& style, bool skipUndefined,
                        TPlotState& plot) {
    // The window does not move a projected point, so the pass runs with one that cannot fault.
    TPanelTexts pass = texts;
    SetWindowTexts(pass, {"-1", "1", "-1", "1"});
    plot.Style.RSteps = style.RSteps;
    plot.Style.SSteps = style.SSteps;
    plot.Style.Parameters = style.Parameters;
    plot.ClosedGrid = style.ClosedGrid();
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
    AddRecordDecorations(bounds, plot, style, SampleObjectsForFit(style, skipUndefined));
    plot.View.Sink = nullptr;
    return ending;
}

bool AddRecordBounds(TPlaneBounds& bounds, const TPlotState& plot, const TPanelTexts& texts,
                     const TPictureStyle* decorations) {
    TPanelTexts pass = texts;
    SetWindowTexts(pass, {"-1", "1", "-1", "1"});
    TPlotState scratch;
    scratch.Record = plot.Record;
    scratch.SkipUndefined = plot.Record.SkipUndefined;
    scratch.Style.RSteps = plot.Record.Style.RSteps;
    scratch.Style.SSteps = plot.Record.Style.SSteps;
    scratch.Style.Parameters = plot.Record.Style.Parameters;
    scratch.Record.Style = scratch.Style;
    TPlaneBounds found;
    scratch.View.Sink = &found;
    scratch.View.Raster = false;
    if (!SameSamples(pass, plot.Record.Texts) || !Redraw(scratch, pass)) return false;
    bounds.Add(found);
    AddRecordDecorations(bounds, scratch, decorations ? *decorations : plot.Style, plot.Record.Objects);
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
    if (failure) *failure = FitFailure(bounds, ending);
    return false;
}

std::string FitFailure(const TPlaneBounds& bounds, TMessage ending) {
    if (!bounds.Empty()) return "the fitted window leaves the range of the numbers";
    return ending == TMessage::None ? "no segment of the surface could be projected" : MessageText(ending);
}
