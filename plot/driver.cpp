#include "plot/driver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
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

// The inner parameter's values along one curve, as the sweep's additions give them.
struct TCurveSweep {
    std::vector<double> Values;                // one a sample
    double End = 0;                            // the value after the last sample
    std::optional<FloatingPointError> Fault;   // an addition that faulted after the last sample
};

// The additions of one curve, ahead of its samples: an addition depends on no sample, and the
// fault flags are clear at a curve's start, so each sum and fault is the one the plot meets
// between the samples.
void SweepCurve(const TSweep& inner, int capacity, TCurveSweep& curve) {
    curve.Values.clear();
    curve.Fault.reset();
    double value = inner.Low;
    bool stuck;
    do {
        curve.Values.push_back(value);
        try {
            value = Advance(value, inner.Step, stuck);
        } catch (const FloatingPointError& fault) {
            curve.Fault = fault;
            return;
        }
    } while (!stuck && static_cast<int>(curve.Values.size()) < capacity && !(value > inner.High));
    curve.End = value;
}

// The three formulas over a whole curve at once: the columns and which samples they vouch for.
struct TCurveColumns {
    std::vector<double> Values[3];
    std::vector<unsigned char> Ok[3];
};

const TPostfixCode& ProgramOf(const TPrograms& programs, int coordinate) {
    return coordinate == 0 ? programs.X : coordinate == 1 ? programs.Y : programs.Z;
}

double& CoordinateOf(TPoint3D& point, int coordinate) {
    return coordinate == 0 ? point.x : coordinate == 1 ? point.y : point.z;
}

// Marks a sample at which a formula gave `text` as left out.
void LeaveOut(TPlotState& plot, TPoint3D& point, const std::string& text) {
    constexpr double Undefined = std::numeric_limits<double>::quiet_NaN();
    point = {Undefined, Undefined, Undefined};
    TSkippedPoints& skipped = plot.Record.Skipped;
    if (skipped.Points++ == 0) {
        skipped.R = plot.Sweep.Vars.R;
        skipped.S = plot.Sweep.Vars.S;
        skipped.Message = text;
    }
}

// The samples of one curve into plot.Curve, in sweep order: x, y and z of each sample, then the
// next. The bulk columns answer where they vouch for a sample; elsewhere the single evaluation
// gives the value, the message or the fault, so the first one in sweep order ends the curve as a
// sample-by-sample plot would. False when an error text ends the plot; `innerValue` is then the
// failing sample's value, else the value after the curve.
bool SampleCurve(TPlotState& plot, const TPrograms& programs, bool bulk, bool skip, char running,
                 const TCurveSweep& sweep, double& innerValue, TCurveColumns& columns, std::string& errorText) {
    const int n = static_cast<int>(sweep.Values.size());
    if (bulk)
        for (int c = 0; c < 3; ++c) {
            columns.Values[c].resize(static_cast<std::size_t>(n));
            columns.Ok[c].resize(static_cast<std::size_t>(n));
            EvalFormulaBulk(plot.Sweep.Vars, running, sweep.Values.data(), n, ProgramOf(programs, c),
                            columns.Values[c].data(), columns.Ok[c].data());
        }
    for (int k = 0; k < n; ++k) {
        innerValue = sweep.Values[static_cast<std::size_t>(k)];
        TPoint3D& point = plot.Curve[static_cast<std::size_t>(k)];
        for (int c = 0; c < 3; ++c) {
            if (bulk && columns.Ok[c][static_cast<std::size_t>(k)]) {
                CoordinateOf(point, c) = columns.Values[c][static_cast<std::size_t>(k)];
                continue;
            }
            if (!skip) {
                CoordinateOf(point, c) = EvalFormula(plot.Sweep.Vars, ProgramOf(programs, c), errorText);
                if (!errorText.empty()) return false;
                continue;
            }
            try {
                CoordinateOf(point, c) = EvalFormula(plot.Sweep.Vars, ProgramOf(programs, c), errorText);
            } catch (const FloatingPointError& fault) {
                LeaveOut(plot, point, fault.what());
                break;
            }
            if (!errorText.empty()) {
                LeaveOut(plot, point, errorText);
                errorText.clear();
                break;
            }
        }
    }
    plot.Record.Skipped.Total += static_cast<std::size_t>(n);
    if (sweep.Fault) throw *sweep.Fault;
    innerValue = sweep.End;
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

// Draws one curve: as the plain raster, or through the composer of a styled picture. With
// `gaps`, points left out (not finite) break the curve, and a segment whose projection faults is
// left out; the record counts the segments drawn.
void DrawCurve(TPlotState& plot, TPictureComposer* composer, const TPoint3D* points, int count, bool gaps) {
    const TCanvas& canvas = plot.View.Canvas;
    if (gaps) {
        std::size_t& drawn = plot.Record.Skipped.Segments;
        if (composer) {
            drawn += composer->CurveWithGaps(points, count);
            return;
        }
        for (int i = 0; i + 1 < count; ++i) {
            if (!std::isfinite(points[i].x) || !std::isfinite(points[i + 1].x)) continue;
            try {
                DrawSegment(plot.View, points[i], points[i + 1], canvas.Red, canvas.Green, canvas.Blue);
                ++drawn;
            } catch (const FloatingPointError&) {
            }
        }
        if (plot.View.Sink) plot.View.Sink->CurveEnd();
        return;
    }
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
    // A formula that did not compile answers every sample with its message, as the first one does.
    const bool bulk = errorText.empty();
    const bool skip = plot.SkipUndefined && errorText.empty();
    record.SkipUndefined = skip;
    record.Skipped = {};
    TCurveSweep curveSweep;
    TCurveColumns columns;
    const auto family = [&](const TSweep& outer, double& outerValue, const TSweep& inner, double& innerValue,
                            char running, int innerSteps) {
        const int capacity = CurveSamplesFor(innerSteps);
        bool outerStuck;
        do {
            SweepCurve(inner, capacity, curveSweep);
            if (!SampleCurve(plot, programs, bulk, skip, running, curveSweep, innerValue, columns, errorText))
                return false;
            const int k = static_cast<int>(curveSweep.Values.size());
            DrawCurve(plot, composer ? &*composer : nullptr, plot.Curve.data(), k, skip);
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
        finished = family(sweep.R, sweep.Vars.R, sweep.S, sweep.Vars.S, 'S', style.SSteps);
        if (finished) {
            record.FirstFamilyCurves = record.Counts.size();
            if (composer) composer->EndFirstFamily();
            sweep.Vars.S = sweep.S.Low;
            finished = family(sweep.S, sweep.Vars.S, sweep.R, sweep.Vars.R, 'R', style.RSteps);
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
    record.Skipped.Segments = 0;
    try {
        std::size_t first = 0;
        for (std::size_t curve = 0; curve < record.Counts.size(); ++curve) {
            const std::uint16_t count = record.Counts[curve];
            if (composer && curve == record.FirstFamilyCurves) composer->EndFirstFamily();
            std::copy_n(record.Points.begin() + static_cast<std::ptrdiff_t>(first), count, plot.Curve.begin());
            first += count;
            DrawCurve(plot, composer ? &*composer : nullptr, plot.Curve.data(), count, record.SkipUndefined);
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
