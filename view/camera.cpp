/*
 * Turns two viewing angles in degrees and a distance into a camera's centre, unit normal and plane
 * matrix, and supplies the projection and vector functions around it. SetPerspective fills the
 * camera; the projection functions take it as const, so it has to be set up before they are
 * called. Intermediate values are Extended and results go through StoreDouble, with each public
 * function calling FpClear first.
 */
#include "view/camera.hpp"

#include <array>

#include "formula/fpenv.hpp"
#include "view/projection.hpp"

namespace {

Extended Radians(double degrees) { return static_cast<Extended>(degrees) * ExtPi / 180; }

// The cosine of the angle between u and v; neither may be the zero vector.
double Cosine(const TPoint3D& u, const TPoint3D& v) {
    const double dot = DotProduct(u, v);
    const double lu = VecLength(u);
    const double lv = VecLength(v);
    return StoreDouble(static_cast<Extended>(dot) / lu / lv);
}

// A cosine can only leave [-1, 1] through rounding, so its sine is 0 there instead of a fault.
Extended SineFromCosine(double c) {
    // The root is never negative, so 0.6 and -0.6 both give 0.8; SetPerspective has to put lost
    // signs back itself.
    const Extended square = 1 - static_cast<Extended>(c) * c;
    return square > 0 ? FpSqrt(square) : 0;
}

// Takes radians and gives a vector of length 1, which the axis intercepts in SetPerspective depend
// on.
TPoint3D Normal(Extended a, Extended b) {
    const Extended cb = FpCos(b);
    return {StoreDouble(FpCos(a) * cb), StoreDouble(FpSin(a) * cb), StoreDouble(FpSin(b))};
}

}  // namespace

void SetPerspective(TCamera& camera, double alpha, double beta, double d) {
    FpClear();
    camera.Distance = d;
    TPoint3D& centre = camera.Centre;
    const Extended a = Radians(alpha);
    const Extended b = Radians(beta);
    centre.x = StoreDouble(FpCos(a) * d * FpCos(b));
    centre.y = StoreDouble(FpSin(a) * d * FpCos(b));
    centre.z = StoreDouble(FpSin(b) * d);

    double reduced = alpha;
    int turns = 0;
    // Takes off at most two quarter turns: 135 becomes 45 with one turn, 200 becomes 20 with two,
    // and 300 stops at 120.
    for (int i = 0; i < 2 && reduced > 90; ++i, ++turns) reduced = StoreDouble(static_cast<Extended>(reduced) - 90);

    const TPoint3D n = Normal(Radians(reduced), b);
    camera.Normal = n;

    const TPoint3D origin{};
    // The plane through n at right angles to it is n·p = 1, so it cuts the x axis at 1 / n.x, and
    // likewise for y and z.
    const TPoint3D ax{StoreDouble(1 / static_cast<Extended>(n.x)), 0, 0};
    const TPoint3D ay{0, StoreDouble(1 / static_cast<Extended>(n.y)), 0};
    const TPoint3D az{0, 0, StoreDouble(1 / static_cast<Extended>(n.z))};

    TPoint3D u, v;
    VecDiff(n, ax, u);
    VecDiff(n, az, v);
    const double c1 = Cosine(u, v);
    VecDiff(n, ay, u);
    const double c2 = Cosine(u, v);
    VecDiff(ax, origin, u);
    VecDiff(ax, n, v);
    // Origin, n and ax form a triangle with its right angle at n, so this cosine is the length of
    // the unit x axis as seen in the plane.
    const double c3 = Cosine(u, v);
    VecDiff(ay, origin, u);
    VecDiff(ay, n, v);
    const double c4 = Cosine(u, v);

    // Stored in pairs, across then up, for the x, y and z axes; the z axis has no sideways part.
    std::array<double, 6> m{
        StoreDouble(-static_cast<Extended>(c3) * SineFromCosine(c1)), StoreDouble(static_cast<Extended>(c3) * c1),
        StoreDouble(static_cast<Extended>(c4) * SineFromCosine(c2)),  StoreDouble(static_cast<Extended>(c4) * c2),
        0,                                                             StoreDouble(FpCos(b))};

    if (alpha > 90) {
        camera.Normal = Normal(a, b);
        // Past 270 the sine of alpha is negative, which flips x's sideways part and y's upward
        // part.
        if (alpha >= 270) {
            m[0] = -m[0];
            m[3] = -m[3];
        } else {
            // Each quarter turn makes x's image the negated y image and y's image the old x image.
            for (int i = 0; i < turns; ++i) {
                const double xx = m[0], xy = m[1];
                m[0] = -m[2];
                m[2] = xx;
                m[1] = -m[3];
                m[3] = xy;
            }
        }
    }
    camera.PlaneMatrix = m;
}

void CentralProjection(const TCamera& camera, const TPoint3D& p, TPoint3D& q) {
    FpClear();
    ProjectCentrally<true>(camera, p, q);
}

void PlaneCoords(const TCamera& camera, const TPoint3D& q, TPoint2D& f) {
    FpClear();
    ToPlaneCoords<true>(camera, q, f);
}

// Gives b - a, not a - b. The result is built in a temporary, so v may be the same object as a or
// b.
void VecDiff(const TPoint3D& a, const TPoint3D& b, TPoint3D& v) {
    FpClear();
    const TPoint3D diff{StoreDouble(static_cast<Extended>(b.x) - a.x), StoreDouble(static_cast<Extended>(b.y) - a.y),
                        StoreDouble(static_cast<Extended>(b.z) - a.z)};
    v = diff;
}

double DotProduct(const TPoint3D& a, const TPoint3D& b) {
    FpClear();
    const Extended ax = a.x, ay = a.y, az = a.z;
    return StoreDouble((ax * b.x + ay * b.y) + az * b.z);
}

double VecLength(const TPoint3D& a) {
    FpClear();
    const Extended x = a.x, y = a.y, z = a.z;
    return StoreDouble(FpSqrt((x * x + y * y) + z * z));
}
