#pragma once
// The state that the subsystems share: everything a plot reads and writes, held by the
// view window but usable without any display.

#include <array>
#include <cstdint>

#include <QImage>

#include "formula/eval.hpp"

struct TPoint3D {
    double x = 0, y = 0, z = 0;
};
struct TPoint2D {
    double x = 0, y = 0;
};
struct TPixelPoint {
    std::int32_t x = 0, y = 0;
};

inline constexpr int CurveCapacity = 801;
using TCurve = std::array<TPoint3D, CurveCapacity>;

struct TViewState {
    unsigned char Red = 0, Green = 0, Blue = 0;   // drawing colour
    double Distance = 0;                          // camera
    TPoint3D Centre, Normal;
    double Kx = 0, Ky = 0, Qx = 0, Qy = 0;        // window mapping
    std::array<double, 6> PlaneMatrix{};          // x-row, y-row, z-row; each (plane x, plane y)
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;        // drawing window
    TFormulaVariables Vars;                       // R and S are the sweep's current values
    double R1 = 0, R2 = 0, StepR = 0;             // sweep state
    double S1 = 0, S2 = 0, StepS = 0;
    TCurve Curve{};
    QImage Image;                                 // Format_BGR888, written row by row
};
