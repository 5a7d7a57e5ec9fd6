#include "plot/driver.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"
#include "plot/compose.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"
#include "view/render.hpp"

double ReadNumber(const std::string& text) {
    std::int32_t errorPos;
    return StoreDouble(ParseReal(text, errorPos));
}

namespace {

struct TPrograms {
    TPostfixCode X, Y, Z;
};

// Next value of a sweep parameter; `stuck` tells that the step no longer moves it, which
// would otherwise keep a loop from ever passing its upper limit. Faults raise their flags only
// on the way to an exception, so the flags are clear here.
double Advance(double value, double step, bool& stuck) {
    const double next = StoreDouble(static_cast<Extended>(value) + step);
    stuck = next == value;
    return next;
}

// One sample into plot.Curve[k]; false when an error text ends the plot.
bool TakeSample(TPlotState& plot, const TPrograms& programs, std::string& errorText, int k) {
    TPoint3D& point = plot.Curve[k];
    for (auto [program, coordinate] : {std::pair{&programs.X, &point.x}, std::pair{&programs.Y, &point.y},
                                       std::pair{&programs.Z, &point.z}}) {
        *coordinate = EvalFormula(plot.Sweep.Vars, *program, errorText);
        if (!errorText.empty()) return false;
    }
    return true;
}

// The fields into the state, in the order a plot reads them; the angles are the plot's own.
void ReadFields(TPlotState& plot, const TPanelTexts& texts, double& alpha, double& beta) {
    TWindowMapping& mapping = plot.View.Mapping;
    TSweepState& sweep = plot.Sweep;
    mapping.X1 = ReadNumber(texts.EditX1);
    mapping.X2 = ReadNumber(texts.EditX2);
    mapping.Y1 = ReadNumber(texts.EditY1);
    mapping.Y2 = ReadNumber(texts.EditY2);
    sweep.R.Low = ReadNumber(texts.EditR1);
    sweep.R.High = ReadNumber(texts.EditR2);
    sweep.S.Low = ReadNumber(texts.EditS1);
    sweep.S.High = ReadNumber(texts.EditS2);
    plot.View.Camera.Distance = ReadNumber(texts.EditD);
    alpha = ReadNumber(texts.EditAlfa);
    beta = ReadNumber(texts.EditBeta);
}

// A cleared picture (white by default) with the window mapped, the camera set and the line
// colour (red by default).
void StartPicture(TPlotState& plot, double alpha, double beta, const TPictureStyle& style) {
    TCanvas& canvas = plot.View.Canvas;
    TWindowMapping& mapping = plot.View.Mapping;
    TCamera& camera = plot.View.Camera;
    FillImage(canvas, style.Background.R, style.Background.G, style.Background.B);
    SetWindow(mapping, canvas.Bitmap.Width, canvas.Bitmap.Height, mapping.X1, mapping.X2, mapping.Y1, mapping.Y2);
    SetPerspective(camera, alpha, beta, camera.Distance);
    const TRgb wire = style.WireColour();
    canvas.Red = wire.R;
    canvas.Green = wire.G;
    canvas.Blue = wire.B;
}

// The curve buffer holds the longest curve of the density; it only grows, so that a plot
// interrupted by a nested one of lower density keeps its room.
void SizeCurveBuffer(TPlotState& plot, const TPictureStyle& style) {
    const std::size_t most = static_cast<std::size_t>(CurveSamplesFor(std::max(style.RSteps, style.SSteps)));
    if (plot.Curve.size() < most) plot.Curve.resize(most);
}

// Draws one curve: as the plain raster, or through the composer of a styled picture.
void DrawCurve(TPlotState& plot, TPictureComposer* composer, const TPoint3D* points, int count) {
    const TCanvas& canvas = plot.View.Canvas;
    if (composer)
        composer->Curve(points, count);
    else
        DrawPolyline(plot.View, points, count, canvas.Red, canvas.Green, canvas.Blue);
}

}  // namespace

TPlotEnd RunPlot(TPlotState& plot, const TPanelTexts& texts, const TPlotHooks& hooks) {
    const unsigned generation = ++plot.Generation;
    const TPictureStyle style = plot.Style;
    TPlotRecord& record = plot.Record;
    record.Complete = false;
    record.Points.clear();
    record.Counts.clear();
    record.FirstFamilyCurves = 0;
    record.Texts = texts;
    record.Style = style;
    double alpha, beta;
    ReadFields(plot, texts, alpha, beta);
    hooks.ShowView();
    StartPicture(plot, alpha, beta, style);
    SizeCurveBuffer(plot, style);
    TSweepState& sweep = plot.Sweep;
    sweep.R.Step = ParameterStep(sweep.R.Low, sweep.R.High, style.RSteps);
    sweep.S.Step = ParameterStep(sweep.S.Low, sweep.S.High, style.SSteps);
    sweep.Vars.R = sweep.R.Low;

    // The error text carries the last failed compilation into the first evaluation.
    TPrograms programs;
    std::string errorText, compileText;
    for (auto [formula, program] : {std::pair{&texts.EditRovX, &programs.X}, std::pair{&texts.EditRovY, &programs.Y},
                                    std::pair{&texts.EditRovZ, &programs.Z}}) {
        CompileFormula(*formula, compileText, *program);
        if (!compileText.empty()) errorText = compileText;
    }

    std::optional<TPictureComposer> composer;
    if (style.Composed()) composer.emplace(plot.View, style, plot.Vector);

    // One family: the inner parameter runs along a curve, the outer one from curve to curve. The
    // sweeps are read through references on every round, so the values a nested plot leaves in
    // the state are the ones this plot goes on with.
    const auto family = [&](const TSweep& outer, double& outerValue, const TSweep& inner, double& innerValue,
                            int innerSteps) {
        const int capacity = CurveSamplesFor(innerSteps);
        bool outerStuck;
        do {
            innerValue = inner.Low;
            int k = 0;
            bool innerStuck;
            do {
                if (!TakeSample(plot, programs, errorText, k)) return false;
                innerValue = Advance(innerValue, inner.Step, innerStuck);
                ++k;
            } while (!innerStuck && k < capacity && !(innerValue > inner.High));
            DrawCurve(plot, composer ? &*composer : nullptr, plot.Curve.data(), k);
            if (plot.Generation == generation) {
                record.Points.insert(record.Points.end(), plot.Curve.begin(), plot.Curve.begin() + k);
                record.Counts.push_back(static_cast<std::uint16_t>(k));
            }
            outerValue = Advance(outerValue, outer.Step, outerStuck);
            hooks.AfterCurve(k);
            // The message pump ran code of other kinds; the next curve starts a computation of its own.
            FpClear();
        } while (!outerStuck && !(outerValue > outer.High));
        return true;
    };

    // A styled picture is completed from what was sampled before a message or a fault, so that
    // it shows the same curves as the plain one would.
    bool finished = false;
    try {
        finished = family(sweep.R, sweep.Vars.R, sweep.S, sweep.Vars.S, style.SSteps);
        if (finished) {
            record.FirstFamilyCurves = record.Counts.size();
            if (composer) composer->EndFirstFamily();
            sweep.Vars.S = sweep.S.Low;
            finished = family(sweep.S, sweep.Vars.S, sweep.R, sweep.Vars.R, style.RSteps);
        }
    } catch (const FloatingPointError&) {
        if (composer) composer->Finish();
        throw;
    }
    if (composer) composer->Finish();
    if (!finished) {
        hooks.ShowError(errorText);
        return TPlotEnd::ErrorShown;
    }
    record.Complete = plot.Generation == generation;
    return TPlotEnd::Finished;
}

bool Redraw(TPlotState& plot, const TPanelTexts& texts) {
    TPlotRecord& record = plot.Record;
    const TPanelTexts& old = record.Texts;
    const TPictureStyle style = plot.Style;
    if (!record.Complete || texts.EditR1 != old.EditR1 || texts.EditR2 != old.EditR2 || texts.EditS1 != old.EditS1 ||
        texts.EditS2 != old.EditS2 || texts.EditRovX != old.EditRovX || texts.EditRovY != old.EditRovY ||
        texts.EditRovZ != old.EditRovZ || !style.SameSamples(record.Style))
        return false;
    double alpha, beta;
    ReadFields(plot, texts, alpha, beta);
    StartPicture(plot, alpha, beta, style);
    SizeCurveBuffer(plot, style);
    record.Texts = texts;
    record.Style = style;
    std::optional<TPictureComposer> composer;
    if (style.Composed()) composer.emplace(plot.View, style, plot.Vector);
    try {
        std::size_t first = 0;
        for (std::size_t curve = 0; curve < record.Counts.size(); ++curve) {
            const std::uint16_t count = record.Counts[curve];
            if (composer && curve == record.FirstFamilyCurves) composer->EndFirstFamily();
            std::copy_n(record.Points.begin() + static_cast<std::ptrdiff_t>(first), count, plot.Curve.begin());
            first += count;
            DrawCurve(plot, composer ? &*composer : nullptr, plot.Curve.data(), count);
        }
    } catch (const FloatingPointError&) {
        if (composer) composer->Finish();
        throw;
    }
    if (composer) composer->Finish();
    return true;
}

std::string ComputeY2(TWindowMapping& mapping, const std::string& x1, const std::string& x2, const std::string& y1,
                      int width, int height) {
    mapping.X1 = ReadNumber(x1);
    mapping.X2 = ReadNumber(x2);
    mapping.Y1 = ReadNumber(y1);
    FpClear();
    const Extended product = static_cast<Extended>(height) * (static_cast<Extended>(mapping.X2) - mapping.X1);
    mapping.Y2 = StoreDouble(mapping.Y1 + product / width);
    return FormatFixed(mapping.Y2, 4, 2);
}
