#include "app/plot.hpp"

#include "formula/compile.hpp"
#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"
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

// One sample into view.Curve[k]; false when an error text ended the plot.
bool TakeSample(TViewState& view, const TPrograms& programs, std::string& errorText, int k,
                const TPlotHooks& hooks) {
    TPoint3D& point = view.Curve[k];
    for (auto [program, coordinate] : {std::pair{&programs.X, &point.x}, std::pair{&programs.Y, &point.y},
                                       std::pair{&programs.Z, &point.z}}) {
        *coordinate = EvalFormula(view.Vars, *program, errorText);
        if (!errorText.empty()) {
            hooks.ShowError(errorText);
            return false;
        }
    }
    return true;
}

}  // namespace

TPlotEnd RunPlot(TViewState& view, const TPanelTexts& texts, const TPlotHooks& hooks) {
    view.X1 = ReadNumber(texts.EditX1);
    view.X2 = ReadNumber(texts.EditX2);
    view.Y1 = ReadNumber(texts.EditY1);
    view.Y2 = ReadNumber(texts.EditY2);
    view.R1 = ReadNumber(texts.EditR1);
    view.R2 = ReadNumber(texts.EditR2);
    view.S1 = ReadNumber(texts.EditS1);
    view.S2 = ReadNumber(texts.EditS2);
    const std::string formulaX = texts.EditRovX, formulaY = texts.EditRovY, formulaZ = texts.EditRovZ;
    view.Distance = ReadNumber(texts.EditD);
    const double alpha = ReadNumber(texts.EditAlfa);
    const double beta = ReadNumber(texts.EditBeta);

    hooks.ShowView();
    FillImage(view, 255, 255, 255);
    SetWindow(view, view.X1, view.X2, view.Y1, view.Y2);
    SetPerspective(view, view.Centre, alpha, beta, view.Distance);
    view.Red = 255;
    view.Green = 0;
    view.Blue = 0;
    FpClear();
    view.StepR = StoreDouble((static_cast<Extended>(view.R2) - view.R1) * 0.02L);
    view.StepS = StoreDouble((static_cast<Extended>(view.S2) - view.S1) * 0.02L);
    view.Vars.R = view.R1;

    // The error text carries the last failed compilation into the first evaluation.
    TPrograms programs;
    std::string errorText, compileText;
    for (auto [formula, program] : {std::pair{&formulaX, &programs.X}, std::pair{&formulaY, &programs.Y},
                                    std::pair{&formulaZ, &programs.Z}}) {
        CompileFormula(*formula, compileText, *program);
        if (!compileText.empty()) errorText = compileText;
    }

    // Both families: the inner parameter runs along a curve, the outer one from curve to curve.
    // A nested plot started from the message pump rewrites the view's sweep state, and this
    // plot goes on from there.
    const auto family = [&](double TViewState::*outerStep, double TViewState::*outerHigh, double& outer,
                            double TViewState::*innerLow, double TViewState::*innerStep,
                            double TViewState::*innerHigh, double& inner) {
        bool outerStuck;
        do {
            inner = view.*innerLow;
            int k = 0;
            bool innerStuck;
            do {
                if (!TakeSample(view, programs, errorText, k, hooks)) return false;
                inner = Advance(inner, view.*innerStep, innerStuck);
                ++k;
            } while (!innerStuck && k < CurveCapacity && !(inner > view.*innerHigh));
            DrawPolyline(view, view.Curve, static_cast<std::uint16_t>(k), view.Red, view.Green, view.Blue);
            outer = Advance(outer, view.*outerStep, outerStuck);
            hooks.AfterCurve(k);
            // A fault caught while the messages ran leaves its flags behind.
            FpClear();
        } while (!outerStuck && !(outer > view.*outerHigh));
        return true;
    };

    if (!family(&TViewState::StepR, &TViewState::R2, view.Vars.R, &TViewState::S1, &TViewState::StepS,
                &TViewState::S2, view.Vars.S))
        return TPlotEnd::ErrorShown;
    view.Vars.S = view.S1;
    if (!family(&TViewState::StepS, &TViewState::S2, view.Vars.S, &TViewState::R1, &TViewState::StepR,
                &TViewState::R2, view.Vars.R))
        return TPlotEnd::ErrorShown;
    return TPlotEnd::Finished;
}

std::string ComputeY2(TViewState& view, const std::string& x1, const std::string& x2, const std::string& y1,
                      int width, int height) {
    view.X1 = ReadNumber(x1);
    view.X2 = ReadNumber(x2);
    view.Y1 = ReadNumber(y1);
    FpClear();
    const Extended product = static_cast<Extended>(height) * (static_cast<Extended>(view.X2) - view.X1);
    view.Y2 = StoreDouble(view.Y1 + product / width);
    return FormatFixed(view.Y2, 4, 2);
}
