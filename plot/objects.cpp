/*
 * Turns one scene object's three formulas and its parameter limits into rows of sampled 3D points.
 * The formulas are compiled first, then the limits become steps and the steps become sweeps of r
 * and s, and last the rows are evaluated, on this thread or ahead of it by helpers. Every stage
 * writes to the same result, and a failure in compiling, in the limits or at a sample ends the
 * work there. The samples taken before a failing point or row stay in the result.
 */
#include "plot/objects.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "formula/cancel.hpp"
#include "formula/compile.hpp"
#include "plot/field_text.hpp"
#include "plot/sampling.hpp"
#include "plot/style.hpp"

namespace {

// A graph's formula reads x and y where a surface's reads r and s: the program reads the grid's
// coordinates under the names that the user wrote.
void ReadGridAsXY(TPostfixCode& code) {
    // Rewrites the compiled items in place up to the end marker, so it has to run after compiling;
    // R and S items pass through unchanged.
    for (TPostfixItem& item : code) {
        if (item.Kind == KindEnd) break;
        if (item.Kind == 'X')
            item.Kind = 'R';
        else if (item.Kind == 'Y')
            item.Kind = 'S';
    }
}

// Which of the three formulas gives the message or fault first at these values.
int FailingFormula(const TPrograms& programs, const TFormulaVariables& vars) {
    // Evaluates the formulas again one at a time, in the order X, Y, Z, and returns 0, 1 or 2 for
    // the first that fails, or -1 when none does. Clearing before each evaluation keeps an earlier
    // floating-point state from being blamed on the next formula.
    const TPostfixCode* codes[3] = {&programs.X, &programs.Y, &programs.Z};
    for (int f = 0; f < 3; ++f) {
        TMessage message = TMessage::None;
        try {
            FpClear();
            EvalCompiled(vars, *codes[f], message);
        } catch (const FloatingPointError&) {
            FpClear();
            return f;
        }
        if (message != TMessage::None) return f;
    }
    FpClear();
    return -1;
}

}  // namespace

void SampleObject(const TSceneObject& object, const TFormulaVariables& vars, bool skip, TObjectSampling& result) {
    result = {};
    TObjectSamples& samples = result.Samples;
    const bool curve = object.Kind == TObjectKind::Curve, graph = object.Kind == TObjectKind::Graph;
    TPrograms programs;
    const std::string* texts[3] = {&object.X, &object.Y, &object.Z};
    // A graph's first two coordinates are the parameters themselves, so "r" and "s" are compiled
    // in place of its X and Y texts.
    const std::string gridNames[3] = {"r", "s", ""};
    for (int f = 0; f < 3; ++f) {
        TPostfixCode& code = f == 0 ? programs.X : f == 1 ? programs.Y : programs.Z;
        const std::string& text = graph && f < 2 ? gridNames[f] : *texts[f];
        if (const TCompileStatus status = CompileFormula(text, code); status != TCompileStatus::Compiled) {
            result.Message = CompileMessageOf(status);
            result.Where.Formula = f;
            return;
        }
        if (graph) ReadGridAsXY(code);
    }
    const TObjectStyle& style = object.Style;
    // A curve never reads its s limits, so these zeros stand for them.
    double r1, r2, s1 = 0, s2 = 0, rStep, sStep = 0;
    // A limit that reads as no double, or a step that overflows, faults as the fields' would.
    try {
        FpClear();
        r1 = ReadNumber(object.R1);
        r2 = ReadNumber(object.R2);
        if (!curve) {
            s1 = ReadNumber(object.S1);
            s2 = ReadNumber(object.S2);
        }
        rStep = ParameterStep(r1, r2, style.RSteps);
        if (!curve) sStep = ParameterStep(s1, s2, style.SSteps);
    } catch (const FloatingPointError& fault) {
        FpClear();
        result.Fault = fault;
        return;
    }
    TCurveSweep rSweep, sSweep;
    FpClear();
    SweepCurve(r1, rStep, r2, CurveSamplesFor(style.RSteps), rSweep, true);
    if (!curve) SweepCurve(s1, sStep, s2, CurveSamplesFor(style.SSteps), sSweep, true);
    FpClear();
    const TSamplingRule rule{&programs, true, skip};
    TCurveColumns columns;
    TSampledCurve sampled;
    // The caller must first put the failing r and s into the variables, because the formula at
    // fault is found by evaluating there again.
    const auto fail = [&](const TFormulaVariables& at, const TSampledCurve& how) {
        result.Where.AtSample = true;
        result.Where.R = at.R;
        result.Where.S = curve ? 0 : at.S;
        result.Where.Formula = FailingFormula(programs, at);
        if (how.Fault)
            result.Fault = how.Fault;
        else
            result.Message = how.Message;
    };
    TFormulaVariables at = vars;
    if (curve) {
        // One row along r: the curve's points, at s = 0.
        at.S = 0;
        samples.Points.resize(rSweep.Values.size());
        SampleCurve(rule, at, 'R', rSweep, samples.Points.data(), columns, sampled);
        if (sampled.FailedAt >= 0) {
            at.R = rSweep.Values[static_cast<std::size_t>(sampled.FailedAt)];
            // Keeps only the points before the failure: if index 5 fails, points 0 to 4 remain.
            samples.Points.resize(static_cast<std::size_t>(sampled.FailedAt));
            samples.Rows = samples.Points.size();
            samples.Columns = 1;
            fail(at, sampled);
            return;
        }
        samples.Rows = samples.Points.size();
        samples.Columns = 1;
        if (rSweep.Fault) result.Fault = rSweep.Fault;
        return;
    }
    const std::size_t columnsCount = sSweep.Values.size();
    samples.Columns = columnsCount;
    samples.Points.reserve(rSweep.Values.size() * columnsCount);
    std::vector<TPoint3D> row(columnsCount);
    // The pool's threads sample rows ahead, as they do the panel surface's curves; the rows are
    // taken in order, so the first message is the one a sampling row by row meets.
    const std::size_t rows = rSweep.Values.size();
    // Declared after the sweeps and the rule that its lambda refers to, so it is destroyed before
    // them. The variables are captured by copy because the loop below keeps changing its own.
    std::optional<TCurvePrefetch> ahead;
    if (const int helpers = PlotHelpers(rows * columnsCount); helpers > 0 && rows > 1)
        ahead.emplace(
            rows,
            [&, at](std::size_t c, TPreparedCurve& curve) {
                thread_local TCurveColumns helperColumns;
                TFormulaVariables vars = at;
                vars.R = rSweep.Values[c];
                curve.Points.resize(columnsCount);
                curve.HasProjection = false;
                SampleCurve(rule, vars, 'S', sSweep, curve.Points.data(), helperColumns, curve.Result);
            },
            helpers, StopMark(), columnsCount);
    TPreparedCurve prepared;
    for (std::size_t c = 0; c < rows; ++c) {
        at.R = rSweep.Values[c];
        const TPoint3D* points = row.data();
        // A row that was not taken or is marked failed is sampled here instead.
        if (ahead && ahead->Take(c, prepared) && !prepared.Failed) {
            if (prepared.Stopped) throw TStopped();
            points = prepared.Points.data();
            sampled = prepared.Result;
        } else {
            FpClear();
            SampleCurve(rule, at, 'S', sSweep, row.data(), columns, sampled);
        }
        // A surface drops the whole failing row: a failure in row 3 leaves rows 0 to 2.
        if (sampled.FailedAt >= 0) {
            at.S = sSweep.Values[static_cast<std::size_t>(sampled.FailedAt)];
            fail(at, sampled);
            return;
        }
        samples.Points.insert(samples.Points.end(), points, points + columnsCount);
        ++samples.Rows;
        CheckStop();
    }
    FpClear();
    // A sweep's own fault is reported only after its values are sampled, and r's comes before s's.
    if (rSweep.Fault || sSweep.Fault) result.Fault = rSweep.Fault ? rSweep.Fault : sSweep.Fault;
}
