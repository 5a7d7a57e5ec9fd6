#pragma once
// The camera: the centre of projection on the sphere of the given distance, the normal of the
// projection plane through the origin, and the plane's two axes.

#include <array>

#include "view/geometry.hpp"

struct TCamera {
    double Distance = 0;
    TPoint3D Centre, Normal;
    std::array<double, 6> PlaneMatrix{};  // x-row, y-row, z-row; each (plane x, plane y)
};

// Degrees for both angles. Writes the distance, the centre and the normal before any fault of
// the plane matrix, which is then left as it was.
void SetPerspective(TCamera& camera, double alpha, double beta, double d);
void CentralProjection(const TCamera& camera, const TPoint3D& p, TPoint3D& q);
void PlaneCoords(const TCamera& camera, const TPoint3D& q, TPoint2D& f);
void VecDiff(const TPoint3D& a, const TPoint3D& b, TPoint3D& v);
double DotProduct(const TPoint3D& a, const TPoint3D& b);
double VecLength(const TPoint3D& a);
