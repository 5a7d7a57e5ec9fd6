#pragma once
// The arithmetic of CentralProjection and PlaneCoords, shared by those operations and the curve
// renderer. Checked stores throw at the first fault; unchecked ones only round and leave the
// fault flags raised, for a caller that reads them once and then repeats the work checked.
// Neither clears the flags: that is the caller's first step.

#include "formula/fpenv.hpp"
#include "view/camera.hpp"

template <bool Checked>
inline double StoreProjected(Extended x) {
    if constexpr (Checked)
        return StoreDouble(x);
    else
        return RoundToDouble(x);
}

// The first step of every central projection, which depends on the camera alone.
template <bool Checked>
inline double ProjectionScale(const TCamera& camera) {
    const TPoint3D& e = camera.Centre;
    const TPoint3D& n = camera.Normal;
    return StoreProjected<Checked>((-static_cast<Extended>(n.x) * e.x - static_cast<Extended>(n.y) * e.y) -
                                   static_cast<Extended>(n.z) * e.z);
}

// The rest, step by step: a point's depth `w` along the normal, its factor `t` from the camera's
// scale `u`, and its image on the line from the centre. Each step computes the differences from
// the centre anew, which gives the same values and flags; a caller may take one step for many
// points before the next.
template <bool Checked>
inline double ProjectionDepth(const TCamera& camera, const TPoint3D& p) {
    const TPoint3D& e = camera.Centre;
    const TPoint3D& n = camera.Normal;
    const Extended ex = static_cast<Extended>(p.x) - e.x;
    const Extended ey = static_cast<Extended>(p.y) - e.y;
    const Extended ez = static_cast<Extended>(p.z) - e.z;
    return StoreProjected<Checked>((ex * n.x + ey * n.y) + ez * n.z);
}

template <bool Checked>
inline double ProjectionFactor(double u, double w) {
    return StoreProjected<Checked>(static_cast<Extended>(u) / w);
}

// q, written last, may be p itself.
template <bool Checked>
inline void ProjectAlong(const TCamera& camera, double t, const TPoint3D& p, TPoint3D& q) {
    const TPoint3D& e = camera.Centre;
    const Extended ex = static_cast<Extended>(p.x) - e.x;
    const Extended ey = static_cast<Extended>(p.y) - e.y;
    const Extended ez = static_cast<Extended>(p.z) - e.z;
    const double x = StoreProjected<Checked>(ex * t + e.x);
    const double y = StoreProjected<Checked>(ey * t + e.y);
    const double z = StoreProjected<Checked>(ez * t + e.z);
    q = {x, y, z};
}

template <bool Checked>
inline void ProjectCentrallyFrom(const TCamera& camera, double u, const TPoint3D& p, TPoint3D& q) {
    const double w = ProjectionDepth<Checked>(camera, p);
    const double t = ProjectionFactor<Checked>(u, w);
    ProjectAlong<Checked>(camera, t, p, q);
}

template <bool Checked>
inline void ProjectCentrally(const TCamera& camera, const TPoint3D& p, TPoint3D& q) {
    ProjectCentrallyFrom<Checked>(camera, ProjectionScale<Checked>(camera), p, q);
}

template <bool Checked>
inline void ToPlaneCoords(const TCamera& camera, const TPoint3D& q, TPoint2D& f) {
    const std::array<double, 6>& m = camera.PlaneMatrix;
    const Extended x = q.x, y = q.y, z = q.z;
    const double fx = StoreProjected<Checked>((x * m[0] + y * m[2]) + z * m[4]);
    const double fy = StoreProjected<Checked>((x * m[1] + y * m[3]) + z * m[5]);
    f = {fx, fy};
}
