#pragma once
#include "view/state.hpp"

void SetPerspective(TViewState& view, TPoint3D& centre, double alpha, double beta, double d);
void CentralProjection(const TViewState& view, const TPoint3D& p, TPoint3D& q);
void PlaneCoords(const TViewState& view, const TPoint3D& q, TPoint2D& f);
void VecDiff(const TViewState& view, const TPoint3D& a, const TPoint3D& b, TPoint3D& v);
double DotProduct(const TViewState& view, const TPoint3D& a, const TPoint3D& b);
double VecLength(const TViewState& view, const TPoint3D& a);
