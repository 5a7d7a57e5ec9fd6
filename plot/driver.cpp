#include "plot/driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "formula/cancel.hpp"
#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"
#include "plot/compose.hpp"
#include "plot/objects.hpp"
#include "plot/sampling.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"
#include "view/render.hpp"

namespace {

// Marks a sample as left out: its point is NaN already; the first one's parameters and text are kept.
void LeaveOut(TPlotState& plot, TMessage message) {
    TSkippedPoints& skipped = plot.Record.Skipped;
    if (skipped.Points++ == 0) {
        skipped.R = plot.Sweep.Vars.R;
        skipped.S = plot.Sweep.Vars.S;
        skipped.Message = message;
    }
}

bool SameBits(const std::vector<double>& a, const double* b, std::size_t n) {
    return a.size() == n && std::memcmp(a.data(), b, n * sizeof(double)) == 0;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether two sets of variables hold the same values of the parameters.
bool SameParameterBits(const TFormulaVariables& a, const TFormulaVariables& b) {
    return std::all_of(ParameterNames.begin(), ParameterNames.end(),
                       [&](const TParameterName& name) { return SameBits(a.*name.Variable, b.*name.Variable); });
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
    const std::size_t most = static_cast<std::size_t>(CurveRoomFor(std::max(style.RSteps, style.SSteps)));
    if (plot.Curve.size() < most) plot.Curve.resize(most);
}

// The camera and window that a curve was projected for ahead are the ones the plot draws with.
bool SameProjection(const TView& a, const TView& b) {
    return std::memcmp(&a.Camera, &b.Camera, sizeof a.Camera) == 0 &&
           std::memcmp(&a.Mapping, &b.Mapping, sizeof a.Mapping) == 0;
}

// Projects `count` points into a prepared curve, as DrawPolyline would meet them: with their
// `positions` for a composer, else into the pixels alone.
void ProjectAhead(const TView& view, const TPoint3D* points, TPreparedCurve& curve, int count, bool positions) {
    const std::size_t room = static_cast<std::size_t>(std::max(count, 0));
    if (positions)
        curve.Projected.resize(room);
    else
        curve.Pixels.resize(room);
    curve.ProjectionFault.reset();
    curve.HasProjection = true;
    try {
        if (positions)
            ProjectCurve(view, points, count, curve.Projected.data(), curve.Done);
        else
            ProjectCurvePixels(view, points, count, curve.Pixels.data(), curve.Done);
    } catch (const FloatingPointError& fault) {
        curve.ProjectionFault = fault;
    }
}

void ProjectAhead(const TView& view, TPreparedCurve& curve, int count, bool positions) {
    ProjectAhead(view, curve.Points.data(), curve, count, positions);
}

// Names the threads that read a state's record while they do.
class TRecordReaders {
public:
    TRecordReaders(TPlotState& plot, TCurvePrefetch& readers) : plot_(plot), before_(plot.ThreadsReadingRecord) {
        plot.ThreadsReadingRecord = &readers;
    }
    ~TRecordReaders() { plot_.ThreadsReadingRecord = before_; }
    TRecordReaders(const TRecordReaders&) = delete;
    TRecordReaders& operator=(const TRecordReaders&) = delete;

private:
    TPlotState& plot_;
    TCurvePrefetch* before_;
};

// Draws one curve: as the plain raster, or through the composer of a styled picture. With
// `gaps`, points left out (not finite) break the curve, and a segment whose projection faults is
// left out; the record counts the segments drawn. `ahead`, if given, holds the curve already
// projected and mapped for this camera and window, with ProjectCurve's faults.
void DrawCurve(TPlotState& plot, TPictureComposer* composer, const TPoint3D* points, int count, bool gaps,
               const TPreparedCurve* ahead = nullptr) {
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
    if (ahead) {
        if (composer) {
            composer->Curve(points, count, ahead->Projected.data(), ahead->Done, ahead->ProjectionFault);
            return;
        }
        DrawPixelCurve(plot.View.Canvas, ahead->Pixels.data(), 1, ahead->Done, canvas.Red, canvas.Green, canvas.Blue);
        if (ahead->ProjectionFault) throw *ahead->ProjectionFault;
        return;
    }
    if (composer) {
        composer->Curve(points, count);
    } else if (plot.View.Sink || !plot.View.Raster) {
        DrawPolyline(plot.View, points, count, canvas.Red, canvas.Green, canvas.Blue);
    } else {
        // Each point projected once rather than once for each of its segments: the same pixels
        // and faults as DrawPolyline.
        thread_local TPreparedCurve projected;
        ProjectAhead(plot.View, points, projected, count, false);
        DrawCurve(plot, nullptr, points, count, false, &projected);
    }
}

}  // namespace

namespace {

// What one press of Start holds while it runs: the plot's state, its fields and hooks, and the
// course's own working room, shared by its steps below.
struct TPlotCourse {
    TPlotCourse(TPlotState& plot, const TPanelTexts& texts, const TPlotHooks& hooks)
        : Plot(plot), Texts(texts), Hooks(hooks), Record(plot.Record) {}
    TPlotState& Plot;
    const TPanelTexts& Texts;
    const TPlotHooks& Hooks;
    unsigned Generation = 0;
    unsigned StopMark = 0;
    TPictureStyle Style;
    TPlotRecord& Record;
    TPrograms Programs;
    TMessage Message = TMessage::None;
    std::optional<TPictureComposer> Composer;
    TSamplingRule Rule;
    bool Closed = false;
    int Helpers = 0;
    TCurveSweep CurveSweep;
    TCurveColumns Columns;
    TSampledCurve Sampled;
    TPreparedCurve Prepared;
    // The first family's parameter values: where the second family meets the same ones, its
    // samples are the first family's grid read across, the same values from the same formulas.
    std::vector<double> GridR;
    TCurveSweep GridS;
    // The further object whose message or fault ends the plot once the panel's surface is drawn.
    std::optional<TObjectSampling> ObjectEnd;
};

// The record starts empty for this plot's fields and style.
void StartRecord(TPlotCourse& course) {
    TPlotRecord& record = course.Record;
    record.Complete = false;
    record.Points.clear();
    record.Counts.clear();
    record.FirstFamilyCurves = 0;
    record.Texts = course.Texts;
    record.Style = course.Style;
}

// The fields into the view and the sweep, the view shown, the picture cleared and mapped, the
// camera set and the two steps computed.
void SetView(TPlotCourse& course) {
    TPlotState& plot = course.Plot;
    const TPictureStyle& style = course.Style;
    double alpha, beta;
    ReadFields(plot, course.Texts, alpha, beta);
    course.Hooks.ShowView();
    StartPicture(plot, alpha, beta, style);
    SizeCurveBuffer(plot, style);
    TSweepState& sweep = plot.Sweep;
    sweep.R.Step = ParameterStep(sweep.R.Low, sweep.R.High, style.RSteps);
    sweep.S.Step = ParameterStep(sweep.S.Low, sweep.S.High, style.SSteps);
    sweep.Vars.R = sweep.R.Low;
    SetParameterVariables(style.Parameters, sweep.Vars);
}

// The three formulas compiled; the last one that fails gives the message, at the plot's first sample.
TCompileStatus CompileFormulas(TPlotCourse& course) {
    const TPanelTexts& texts = course.Texts;
    TPrograms& programs = course.Programs;
    TCompileStatus compiled = TCompileStatus::Compiled;
    for (auto [formula, program] : {std::pair{&texts.EditRovX, &programs.X}, std::pair{&texts.EditRovY, &programs.Y},
                                    std::pair{&texts.EditRovZ, &programs.Z}})
        if (const TCompileStatus status = CompileFormula(*formula, *program); status != TCompileStatus::Compiled)
            compiled = status;
    return compiled;
}

// The composer of a styled picture, the rule of sampling, and room in the record for the grid.
void PrepareSampling(TPlotCourse& course) {
    TPlotState& plot = course.Plot;
    const TPictureStyle& style = course.Style;
    TPlotRecord& record = course.Record;
    if (style.Composed()) course.Composer.emplace(plot.View, style, plot.Vector);
    course.Rule = TSamplingRule{&course.Programs, true, plot.SkipUndefined};
    course.Closed = style.ClosedGrid() || plot.ClosedGrid;
    record.SkipUndefined = course.Rule.Skip;
    record.Skipped = {};
    course.Helpers = PlotHelpers((static_cast<std::size_t>(style.RSteps) + 1) * (static_cast<std::size_t>(style.SSteps) + 1));
    // Both families sample the grid once each; growing the record piecemeal costs page faults.
    record.Points.reserve(2 * (static_cast<std::size_t>(style.RSteps) + 1) * (static_cast<std::size_t>(style.SSteps) + 1));
}

// The further objects, in order, each one's grid kept in the record and handed to the composer
// before the panel's surface is swept, so that the depth buffer holds every object's faces
// before a line is tested. A message or fault ends the sampling at its object; it is shown once
// the panel's surface is drawn, unless that surface ends the plot first.
void SampleFurtherObjects(TPlotCourse& course) {
    const std::vector<TSceneObject>& objects = course.Style.Objects;
    TPlotRecord& record = course.Record;
    record.Objects.assign(objects.size(), {});
    record.ObjectFault = {};
    TFormulaVariables vars;
    SetParameterVariables(course.Style.Parameters, vars);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i].Visible) continue;
        TObjectSampling sampling;
        SampleObject(objects[i], vars, course.Rule.Skip, sampling);
        record.Objects[i] = sampling.Samples;
        if (course.Composer) course.Composer->Object(objects[i], i, record.Objects[i]);
        if (sampling.Ended()) {
            sampling.Where.Object = static_cast<int>(i);
            course.ObjectEnd = std::move(sampling);
            break;
        }
    }
    FpClear();
}

// The main thread's side of a sampled curve: the points left out, and how it ended. Both
// families sample the same grid points, so only the first family counts them.
bool ApplySampled(TPlotCourse& course, const TCurveSweep& sweep, double& innerValue, bool count) {
    TPlotState& plot = course.Plot;
    TPlotRecord& record = course.Record;
    const TSampledCurve& sampled = course.Sampled;
    TMessage& message = course.Message;
    for (const auto& [k, why] : sampled.LeftOut) {
        innerValue = sweep.Values[static_cast<std::size_t>(k)];
        if (count) LeaveOut(plot, why);
    }
    if (sampled.FailedAt >= 0) {
        innerValue = sweep.Values[static_cast<std::size_t>(sampled.FailedAt)];
        if (sampled.Fault) throw *sampled.Fault;
        message = sampled.Message;
        return false;
    }
    if (count) record.Skipped.Total += sweep.Values.size();
    if (sweep.Fault) {
        innerValue = sweep.Values.back();
        throw *sweep.Fault;
    }
    innerValue = sweep.End;
    return true;
}

// One family: the inner parameter runs along a curve, the outer one from curve to curve. The
// sweeps are read through references on every round, so the values a nested plot leaves in
// the state are the ones this plot goes on with.
bool SweepFamily(TPlotCourse& course, const TSweep& outer, double& outerValue, const TSweep& inner, double& innerValue,
                 char running, int innerSteps) {
    TPlotState& plot = course.Plot;
    TPlotRecord& record = course.Record;
    const TPlotHooks& hooks = course.Hooks;
    const unsigned generation = course.Generation;
    const unsigned stopMark = course.StopMark;
    std::optional<TPictureComposer>& composer = course.Composer;
    const TSamplingRule& rule = course.Rule;
    const bool closed = course.Closed;
    const int helpers = course.Helpers;
    TCurveSweep& curveSweep = course.CurveSweep;
    TCurveColumns& columns = course.Columns;
    TSampledCurve& sampled = course.Sampled;
    TPreparedCurve& prepared = course.Prepared;
    std::vector<double>& gridR = course.GridR;
    TCurveSweep& gridS = course.GridS;
    const bool first = running == 'S';
    const int capacity = CurveSamplesFor(innerSteps);
    // Helpers sample the first family's curves ahead, at the values the sweep will take; their
    // own additions must leave this thread's fault flags as they are.
    // Helpers make the curves ahead, at the values the sweep will take, and project them where
    // the plain raster or the composer draws them; the plot checks each against its own sweep.
    // Their additions must leave this thread's fault flags as they are.
    // What the helpers read lives longer than they do: they end with `prefetch`, declared last.
    std::vector<double> expectedOuter;
    const bool project = !plot.View.Sink && plot.View.Raster && !rule.Skip;
    const bool positions = composer.has_value();
    TView snapshot;  // the camera and window the helpers project with; no bitmap
    snapshot.Camera = plot.View.Camera;
    snapshot.Mapping = plot.View.Mapping;
    std::optional<TCurvePrefetch> prefetch;
    std::optional<TRecordReaders> readers;  // declared after `prefetch`: ends before it
    // The k, t and n that the helpers sample with; a nested plot may leave others.
    const TFormulaVariables aheadVars = plot.Sweep.Vars;
    if (first) {
        const TFpSaved flags = FpSave();
        TCurveSweep outerSweep;
        SweepCurve(inner.Low, inner.Step, inner.High, capacity, gridS, closed);
        if (helpers > 0 && rule.Bulk)
            SweepCurve(outer.Low, outer.Step, outer.High, std::numeric_limits<int>::max(), outerSweep, closed);
        FpRestore(flags);
        expectedOuter = outerSweep.Values;
        if (expectedOuter.size() > 1)
            prefetch.emplace(
                expectedOuter.size(),
                [&, vars = plot.Sweep.Vars](std::size_t c, TPreparedCurve& curve) {
                    thread_local TCurveColumns helperColumns;
                    TFormulaVariables at = vars;
                    at.R = expectedOuter[c];
                    curve.Points.resize(gridS.Values.size());
                    curve.HasProjection = false;
                    SampleCurve(rule, at, running, gridS, curve.Points.data(), helperColumns, curve.Result);
                    if (project && curve.Result.FailedAt < 0)
                        ProjectAhead(snapshot, curve, static_cast<int>(gridS.Values.size()), positions);
                },
                helpers, stopMark, gridS.Values.size());
    }
    const std::size_t gridCurves = first ? 0 : record.FirstFamilyCurves;
    const bool transpose = !first && plot.Generation == generation && gridCurves > 0 && !gridS.Values.empty();
    if (transpose && helpers > 0 && project) {
        // The second family's curves are the grid read across: helpers project them ahead.
        // They read the record's first family where it lies: room for the second family is
        // made now, and a nested plot abandons them before it writes the record.
        record.Points.reserve(2 * gridCurves * gridS.Values.size());
        const TPoint3D* const grid = record.Points.data();
        expectedOuter = gridS.Values;
        prefetch.emplace(
            expectedOuter.size(),
            [&, grid](std::size_t c, TPreparedCurve& curve) {
                const std::size_t across = gridS.Values.size(), n = gridR.size();
                curve.Points.resize(n);
                curve.Result = {};
                for (std::size_t k = 0; k < n; ++k) curve.Points[k] = grid[k * across + c];
                ProjectAhead(snapshot, curve, static_cast<int>(n), positions);
            },
            helpers, stopMark, gridR.size());
        readers.emplace(plot, *prefetch);
    }
    std::size_t c = 0;
    bool outerStuck;
    bool swept = false;
    double sweptLow = 0, sweptStep = 0, sweptHigh = 0;
    if (closed) outerValue = SnapToLimit(outerValue, outer.Step, outer.High);
    do {
        // Every curve of a family has the same inner values unless a nested plot moved the sweep.
        if (!(swept && SameBits(sweptLow, inner.Low) && SameBits(sweptStep, inner.Step) &&
              SameBits(sweptHigh, inner.High))) {
            SweepCurve(inner.Low, inner.Step, inner.High, capacity, curveSweep, closed);
            swept = true;
            sweptLow = inner.Low;
            sweptStep = inner.Step;
            sweptHigh = inner.High;
        }
        const std::size_t n = curveSweep.Values.size();
        const std::vector<double>& expectedInner = first ? gridS.Values : gridR;
        if (prefetch && !(c < prefetch->Curves() && SameBits(expectedOuter[c], outerValue) &&
                          SameBits(expectedInner, curveSweep.Values.data(), n) && !curveSweep.Fault &&
                          SameParameterBits(aheadVars, plot.Sweep.Vars))) {
            readers.reset();
            prefetch.reset();  // a nested plot moved the sweep: the rest is made here
        }
        const TPreparedCurve* ahead = nullptr;
        if (prefetch && prefetch->Take(c, prepared) && !prepared.Failed) {
            if (prepared.Stopped) throw TStopped();
            std::copy_n(prepared.Points.begin(), n, plot.Curve.begin());
            sampled = prepared.Result;
            if (prepared.HasProjection && SameProjection(snapshot, plot.View)) ahead = &prepared;
        } else if (transpose && c < gridS.Values.size() && SameBits(gridS.Values[c], outerValue) &&
                   SameBits(gridR, curveSweep.Values.data(), n) && plot.Generation == generation) {
            sampled = {};
            const std::size_t across = gridS.Values.size();
            for (std::size_t k = 0; k < n; ++k) {
                plot.Curve[k] = record.Points[k * across + c];
                if (rule.Skip && std::isnan(plot.Curve[k].x)) sampled.LeftOut.emplace_back(static_cast<int>(k), TMessage::None);
            }
        } else {
            TFormulaVariables vars = plot.Sweep.Vars;
            SampleCurve(rule, vars, running, curveSweep, plot.Curve.data(), columns, sampled);
        }
        if (!ApplySampled(course, curveSweep, innerValue, first)) return false;
        const int k = static_cast<int>(n);
        DrawCurve(plot, composer ? &*composer : nullptr, plot.Curve.data(), k, rule.Skip, ahead);
        if (plot.Generation == generation) {
            // The record's first family stays where the readers find it.
            if (readers && record.Points.size() + static_cast<std::size_t>(k) > record.Points.capacity()) {
                readers.reset();
                prefetch.reset();
            }
            record.Points.insert(record.Points.end(), plot.Curve.begin(), plot.Curve.begin() + k);
            record.Counts.push_back(static_cast<std::uint16_t>(k));
            if (first) gridR.push_back(outerValue);
        }
        const double drawnOuter = outerValue;
        outerValue = Advance(outerValue, outer.Step, outerStuck);
        hooks.AfterCurve(k);
        // The hook ran code of other kinds; the next curve starts a computation of its own.
        FpClear();
        CheckStop();
        ++c;
        if (!closed) continue;
        if (!outerStuck && !(outerValue > outer.High)) {
            outerValue = SnapToLimit(outerValue, outer.Step, outer.High);
        } else if (StopsShortOfLimit(drawnOuter, outer.Low, outer.High)) {
            outerValue = outer.High;
            outerStuck = false;
        }
    } while (!outerStuck && !(outerValue > outer.High));
    return true;
}

// Where the first sample would meet a compile message, before anything is drawn.
TPlotEnd ReportCompileMessage(TPlotCourse& course, TCompileStatus compiled) {
    TSweepState& sweep = course.Plot.Sweep;
    sweep.Vars.S = sweep.S.Low;
    course.Message = CompileMessageOf(compiled);
    if (course.Composer) course.Composer->Finish();
    course.Hooks.ShowError(course.Message);
    return TPlotEnd::ErrorShown;
}

// The first family, then the second. A styled picture is completed from what was sampled before
// a message or a fault, so that it shows the same curves as the plain one would.
bool SweepBothFamilies(TPlotCourse& course) {
    TSweepState& sweep = course.Plot.Sweep;
    std::optional<TPictureComposer>& composer = course.Composer;
    bool finished = false;
    try {
        finished = SweepFamily(course, sweep.R, sweep.Vars.R, sweep.S, sweep.Vars.S, 'S', course.Style.SSteps);
        if (finished) {
            course.Record.FirstFamilyCurves = course.Record.Counts.size();
            if (composer) composer->EndFirstFamily();
            sweep.Vars.S = sweep.S.Low;
            finished = SweepFamily(course, sweep.S, sweep.Vars.S, sweep.R, sweep.Vars.R, 'R', course.Style.RSteps);
        }
    } catch (const FloatingPointError&) {
        if (composer) composer->Finish();
        throw;
    } catch (const TStopped&) {
        if (composer) composer->Finish();
        throw;
    }
    if (composer) composer->Finish();
    return finished;
}

}  // namespace

TPlotEnd RunPlot(TPlotState& plot, const TPanelTexts& texts, const TPlotHooks& hooks) {
    // Threads of an interrupted plot that read the record stop before this plot writes it.
    if (plot.ThreadsReadingRecord) plot.ThreadsReadingRecord->Abandon();
    TPlotCourse course(plot, texts, hooks);
    course.Generation = ++plot.Generation;
    course.StopMark = StopMark();
    const TStopScope stoppable(course.StopMark);
    course.Style = plot.Style;
    StartRecord(course);
    SetView(course);
    const TCompileStatus compiled = CompileFormulas(course);
    PrepareSampling(course);
    SampleFurtherObjects(course);
    if (compiled != TCompileStatus::Compiled) return ReportCompileMessage(course, compiled);
    if (!SweepBothFamilies(course)) {
        hooks.ShowError(course.Message);
        return TPlotEnd::ErrorShown;
    }
    if (course.ObjectEnd) {
        course.Record.ObjectFault = course.ObjectEnd->Where;
        if (course.ObjectEnd->Fault) throw *course.ObjectEnd->Fault;
        hooks.ShowError(course.ObjectEnd->Message);
        return TPlotEnd::ErrorShown;
    }
    course.Record.Complete = plot.Generation == course.Generation;
    return TPlotEnd::Finished;
}

namespace {

// Whether every curve of the record's second family is its first family's grid read across, bit
// for bit: then a point of the second family projects to the pixel its first-family twin did.
bool SecondFamilyAcross(const TPlotRecord& record) {
    const std::size_t rows = record.FirstFamilyCurves, curves = record.Counts.size();
    if (rows < 2 || curves <= rows) return false;
    // A curve of one point is never projected, so it gives no pixels to read across.
    const std::size_t across = record.Counts[0];
    if (across < 2) return false;
    for (std::size_t c = 0; c < rows; ++c)
        if (record.Counts[c] != across) return false;
    if (curves - rows != across || rows * across * 2 != record.Points.size()) return false;
    for (std::size_t c = rows; c < curves; ++c)
        if (record.Counts[c] != rows) return false;
    const TPoint3D* const grid = record.Points.data();
    const TPoint3D* second = grid + rows * across;
    for (std::size_t j = 0; j < across; ++j)
        for (std::size_t k = 0; k < rows; ++k, ++second)
            if (std::memcmp(second, grid + k * across + j, sizeof(TPoint3D)) != 0) return false;
    return true;
}

}  // namespace

bool Redraw(TPlotState& plot, const TPanelTexts& texts) {
    TPlotRecord& record = plot.Record;
    const TPanelTexts& old = record.Texts;
    const TPictureStyle style = plot.Style;
    if (!record.Complete || !SameSamples(texts, old) || !style.SameSamples(record.Style) ||
        record.SkipUndefined != plot.SkipUndefined)
        return false;
    double alpha, beta;
    ReadFields(plot, texts, alpha, beta);
    StartPicture(plot, alpha, beta, style);
    SizeCurveBuffer(plot, style);
    record.Texts = texts;
    record.Style = style;
    std::optional<TPictureComposer> composer;
    if (style.Composed()) composer.emplace(plot.View, style, plot.Vector);
    if (composer)
        for (std::size_t i = 0; i < std::min(style.Objects.size(), record.Objects.size()); ++i)
            composer->Object(style.Objects[i], i, record.Objects[i]);
    record.Skipped.Segments = 0;
    // Helpers project the recorded curves ahead; the curves are drawn in their order here.
    std::vector<std::size_t> starts;
    std::size_t first = 0;
    for (const std::uint16_t count : record.Counts) {
        starts.push_back(first);
        first += count;
    }
    TView snapshot;
    snapshot.Camera = plot.View.Camera;
    snapshot.Mapping = plot.View.Mapping;
    TPreparedCurve prepared;
    const bool plain = !composer && !record.SkipUndefined && !plot.View.Sink && plot.View.Raster;
    // The plain raster of a grid read across projects each grid point once: the second family
    // takes its pixels from the first family's, the same pixels that projecting it again gives.
    if (plain && record.AcrossGeneration != plot.Generation) {
        record.Across = SecondFamilyAcross(record);
        record.AcrossGeneration = plot.Generation;
    }
    const bool across = plain && record.Across;
    const std::size_t rows = record.FirstFamilyCurves, columns = across ? record.Counts[0] : 0;
    // The pixels of each grid point, a row a first-family curve.
    std::vector<TPixelPoint> grid(rows * columns);
    const std::size_t projected = across ? rows : record.Counts.size();
    std::optional<TCurvePrefetch> prefetch;
    if (const int helpers = PlotHelpers(record.Points.size() / 2);
        helpers > 0 && !record.SkipUndefined && !plot.View.Sink && plot.View.Raster && projected > 1)
        prefetch.emplace(
            projected,
            [&](std::size_t c, TPreparedCurve& curve) {
                curve.Result = {};
                ProjectAhead(snapshot, record.Points.data() + starts[c], curve, record.Counts[c], composer.has_value());
            },
            helpers, StopMark(), record.Points.size() / record.Counts.size());
    try {
        for (std::size_t curve = 0; curve < record.Counts.size(); ++curve) {
            const std::uint16_t count = record.Counts[curve];
            if (composer && curve == record.FirstFamilyCurves) composer->EndFirstFamily();
            // The record stays as it is while it is drawn: nothing else runs during a redraw.
            const TPoint3D* points = record.Points.data() + starts[curve];
            if (across) {
                const TCanvas& canvas = plot.View.Canvas;
                // A first family's curve projected (ahead, or here), drawn and kept in its row; a
                // second family's drawn from a column of the rows. A projection fault ends the
                // redraw in the first.
                if (curve < rows) {
                    if (!(prefetch && prefetch->Take(curve, prepared) && !prepared.Failed && !prepared.Stopped))
                        ProjectAhead(plot.View, points, prepared, count, false);
                    DrawCurve(plot, nullptr, points, count, false, &prepared);
                    std::memcpy(grid.data() + curve * columns, prepared.Pixels.data(), columns * sizeof(TPixelPoint));
                } else {
                    DrawPixelCurve(plot.View.Canvas, grid.data() + (curve - rows), static_cast<std::ptrdiff_t>(columns),
                                   static_cast<int>(rows), canvas.Red, canvas.Green, canvas.Blue);
                }
                continue;
            }
            const bool ahead = prefetch && prefetch->Take(curve, prepared) && !prepared.Failed && !prepared.Stopped;
            DrawCurve(plot, composer ? &*composer : nullptr, points, count, record.SkipUndefined,
                      ahead ? &prepared : nullptr);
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
