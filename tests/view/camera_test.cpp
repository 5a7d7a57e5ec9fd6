/*
 * Checks how a camera is built from two angles in degrees and a distance, and how points are then
 * projected through its centre onto the plane through the origin. SetPerspective has to come
 * first: it fills Centre, Normal and PlaneMatrix, which CentralProjection and PlaneCoords then
 * read. Expected values come from six-digit constants for the angles 30 and 35 at distance 15, and
 * from library sines and cosines for a sweep of other angles. Further tests pin the floating point
 * faults and what has already been written when one is raised.
 */
#include "view/camera.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "fault_expect.hpp"

#include "formula/fpenv.hpp"

namespace {

constexpr double Pi = 3.14159265358979323846;

// A tolerance of 0 asks for equal values, as used where a result must be exactly the origin.
void ExpectNear(const TPoint3D& got, double x, double y, double z, double tolerance, const char* what) {
    EXPECT_NEAR(got.x, x, tolerance) << what << ".x";
    EXPECT_NEAR(got.y, y, tolerance) << what << ".y";
    EXPECT_NEAR(got.z, z, tolerance) << what << ".z";
}

TEST(Camera, DefaultCameraMatchesTheWorkedExample) {
    TCamera view;
    SetPerspective(view, 30, 35, 15);
    EXPECT_EQ(view.Distance, 15);
    ExpectNear(view.Normal, 0.709406, 0.409576, 0.573576, 1e-6, "normal");
    ExpectNear(view.Centre, 10.641097, 6.143640, 8.603647, 1e-6, "centre");
    // The entries alternate between the plane's two axes: 0, 2 and 4 are the horizontal axis in
    // space, 1, 3 and 5 the vertical one. So -0.5 is -sin 30 and -0.496732 is -sin 35 * cos 30.
    const double expected[6] = {-0.5, -0.496732, 0.866025, -0.286788, 0, 0.819152};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(view.PlaneMatrix[i], expected[i], 1e-6) << "matrix entry " << i;

    // The cosines, from the axis points where the plane meets the axes, in plain long double.
    const TPoint3D n = view.Normal, origin{}, ax{1 / n.x, 0, 0}, ay{0, 1 / n.y, 0}, az{0, 0, 1 / n.z};
    // The plane n.p = 1 through the tip of the unit normal meets the x axis at 1 / n.x, here 1 /
    // 0.709406. A normal with a zero component has no such point on that axis.
    EXPECT_NEAR(ax.x, 1.409629, 1e-6);
    EXPECT_NEAR(ay.y, 2.441549, 1e-6);
    EXPECT_NEAR(az.z, 1.743447, 1e-6);
    // Cosine of the angle at apex between the directions to a and b. Casting the apex coordinates
    // first makes the subtractions, and all that follows, run in long double.
    auto cosine = [](const TPoint3D& apex, const TPoint3D& a, const TPoint3D& b) {
        const long double ux = a.x - static_cast<long double>(apex.x), uy = a.y - static_cast<long double>(apex.y),
                          uz = a.z - static_cast<long double>(apex.z);
        const long double vx = b.x - static_cast<long double>(apex.x), vy = b.y - static_cast<long double>(apex.y),
                          vz = b.z - static_cast<long double>(apex.z);
        return static_cast<double>((ux * vx + uy * vy + uz * vz) / sqrtl(ux * ux + uy * uy + uz * uz) /
                                   sqrtl(vx * vx + vy * vy + vz * vz));
    };
    const double c1 = cosine(n, ax, az), c2 = cosine(n, ay, az), c3 = cosine(ax, origin, n), c4 = cosine(ay, origin, n);
    EXPECT_NEAR(c1, -0.704784, 1e-6);
    EXPECT_NEAR(c2, -0.314366, 1e-6);
    EXPECT_NEAR(c3, 0.704800, 1e-6);
    EXPECT_NEAR(c4, 0.912276, 1e-6);
    // The entries for the vertical axis are products of two of these cosines: 0.704800 * -0.704784
    // = -0.496732.
    EXPECT_NEAR(view.PlaneMatrix[1], c3 * c1, 1e-15);
    EXPECT_NEAR(view.PlaneMatrix[3], c4 * c2, 1e-15);
}

TEST(Camera, VectorHelpers) {
    TPoint3D v;
    // The result is the second argument minus the first, so 4 - 1 = 3 in x; exchanging the
    // arguments would flip the signs.
    VecDiff({1, 2, 3}, {4, 0, -3}, v);
    ExpectNear(v, 3, -2, -6, 0, "b - a");
    EXPECT_EQ(VecLength({3, -4, 12}), 13);
    EXPECT_EQ(DotProduct({1, 2, 3}, {4, -5, 6}), 12);
    // Extended intermediates: the exact sum 1 + 2^-60 - 1 survives, where doubles would give 0.
    EXPECT_EQ(DotProduct({1, 0x1p-30, -1}, {1, 0x1p-30, 1}), 0x1p-60);
}

// The plane's two axes as the geometry describes them, from the C library.
TEST(Camera, PlaneAxesAreTheViewersRightAndUpForEveryAngle) {
    // Angles on the axes and just beside them, where a sine or cosine is nearly zero. 0 and 360
    // are left to tests of their own.
    std::vector<double> alphas{90, 180, 270, 0.5, 45, 89.999, 90.001, 135, 179.75, 200, 269.99, 270.01, 300, 359.5};
    for (double a = 7.5; a < 360; a += 15) alphas.push_back(a);
    // Past 90 the cosine of beta turns negative, so the normal's horizontal part points the other
    // way while its z stays positive.
    const double betas[] = {0.25, 1, 10, 35, 60, 89, 90, 91, 120, 150, 179};
    for (double alpha : alphas)
        for (double beta : betas) {
            SCOPED_TRACE(::testing::Message() << "alpha " << alpha << ", beta " << beta);
            TCamera view;
            // A fault must end the test here, because it leaves the matrix unwritten and the
            // checks below would read it.
            ASSERT_NO_THROW(SetPerspective(view, alpha, beta, 15));
            const double a = alpha * Pi / 180, b = beta * Pi / 180;
            const std::array<double, 6>& m = view.PlaneMatrix;
            const TPoint3D right{m[0], m[2], m[4]}, up{m[1], m[3], m[5]};
            ExpectNear(right, -std::sin(a), std::cos(a), 0, 1e-9, "plane x");
            ExpectNear(up, -std::sin(b) * std::cos(a), -std::sin(b) * std::sin(a), std::cos(b), 1e-9, "plane y");
            ExpectNear(view.Normal, std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b), 1e-12, "normal");
            ExpectNear(view.Centre, 15 * view.Normal.x, 15 * view.Normal.y, 15 * view.Normal.z, 1e-12, "centre");
            // Unit length and right angles between the axes and the normal make plane coordinates
            // true distances.
            EXPECT_NEAR(DotProduct(right, right), 1, 1e-9);
            EXPECT_NEAR(DotProduct(up, up), 1, 1e-9);
            EXPECT_NEAR(DotProduct(right, up), 0, 1e-9);
            EXPECT_NEAR(DotProduct(right, view.Normal), 0, 1e-9);
            EXPECT_NEAR(DotProduct(up, view.Normal), 0, 1e-9);

            // Starts away from the origin so that a projection that wrote nothing would fail.
            TPoint3D q{1, 1, 1};
            CentralProjection(view, {}, q);
            ExpectNear(q, 0, 0, 0, 0, "image of the origin");
        }
}

TEST(Camera, AnglesOutsideTheRangesAreUsedAsTheyAre) {
    TCamera view;
    SetPerspective(view, 30, -35, 15);
    // The sweep's formula -sin(b) * cos(a) would give +0.496732 for beta = -35. The matrix is that
    // of +35 instead, so the formula holds for the sweep's positive betas but not here.
    EXPECT_NEAR(view.PlaneMatrix[1], -0.496732, 1e-6);
    EXPECT_NEAR(view.PlaneMatrix[3], -0.286788, 1e-6);
    EXPECT_NEAR(view.PlaneMatrix[5], 0.819152, 1e-6);

    // 360 is reduced twice and sign-corrected: the camera that 0 stands for, without the division by zero.
    SetPerspective(view, 360, 35, 15);
    const double s = std::sin(35 * Pi / 180), c = std::cos(35 * Pi / 180);
    const double expected[6] = {0, -s, 1, 0, 0, c};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(view.PlaneMatrix[i], expected[i], 1e-9) << "matrix entry " << i;
    ExpectNear(view.Normal, c, 0, s, 1e-12, "normal");
}

TEST(Camera, ZeroAngleFaultsAfterCentreAndNormalAreWritten) {
    const double angles[][2] = {{0, 35}, {30, 0}, {0, 0}};
    for (const auto& angle : angles) {
        TCamera view;
        // A marker value that shows afterwards whether any entry was touched.
        view.PlaneMatrix.fill(7);
        ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero",
                    [&] { SetPerspective(view, angle[0], angle[1], 15); });
        const double a = angle[0] * Pi / 180, b = angle[1] * Pi / 180;
        // Code that catches the fault holds a camera with the new centre and normal but the old
        // matrix.
        ExpectNear(view.Centre, 15 * std::cos(a) * std::cos(b), 15 * std::sin(a) * std::cos(b), 15 * std::sin(b), 1e-12,
                   "centre");
        ExpectNear(view.Normal, std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b), 1e-12, "normal");
        for (double entry : view.PlaneMatrix) EXPECT_EQ(entry, 7) << "the matrix is not written";
    }
}

TEST(Camera, ProjectionOfTheWorkedPoints) {
    TCamera view;
    SetPerspective(view, 30, 35, 15);
    TPoint3D q;
    CentralProjection(view, {0, 0, 0}, q);
    ExpectNear(q, 0, 0, 0, 0, "origin");

    CentralProjection(view, {0, 0, 2}, q);
    ExpectNear(q, -0.881188, -0.508754, 1.453153, 1e-6, "(0, 0, 2)");
    EXPECT_NEAR(DotProduct(view.Normal, q), 0, 1e-15) << "the image lies in the plane";
    // The image is centre + t * (p - centre). In z that is 8.603647 + 1.082810 * (2 - 8.603647) =
    // 1.453153.
    EXPECT_NEAR((q.z - view.Centre.z) / (2 - view.Centre.z), 1.082810, 1e-6) << "t";

    TPoint2D f;
    PlaneCoords(view, q, f);
    EXPECT_NEAR(f.x, 0, 1e-15) << "the z axis lands on the plane's vertical axis";
    EXPECT_NEAR(f.y, 1.773972, 1e-6);

    // Any point: its image lies in the plane and on the line from the centre through it.
    const TPoint3D p{-3, 4.5, -1.25};
    CentralProjection(view, p, q);
    EXPECT_NEAR(DotProduct(view.Normal, q), 0, 1e-14);
    TPoint3D toP, toQ;
    VecDiff(view.Centre, p, toP);
    VecDiff(view.Centre, q, toQ);
    // A cosine of 1 or -1 between the two directions means that the point and its image share a
    // line through the centre.
    EXPECT_NEAR(std::abs(DotProduct(toP, toQ)) / VecLength(toP) / VecLength(toQ), 1, 1e-14);
}

TEST(Camera, ProjectionFaults) {
    TCamera view;
    SetPerspective(view, 30, 35, 15);
    TPoint3D q;
    // No line is defined from the centre to itself: a non-zero numerator is divided by zero.
    ExpectFault(TFpFault::DivisionByZero, "Floating point division by zero",
                [&] { CentralProjection(view, view.Centre, q); });

    // Distance 0 puts the centre in the plane, so the numerator is zero and other points land on
    // the origin. For the origin itself the division is 0 / 0, which is an invalid operation
    // rather than a division by zero.
    SetPerspective(view, 30, 35, 0);
    CentralProjection(view, {1, 2, 3}, q);
    ExpectNear(q, 0, 0, 0, 0, "with the centre at the origin every point projects onto it");
    ExpectFault(TFpFault::InvalidOperation, "Invalid floating point operation",
                [&] { CentralProjection(view, {0, 0, 0}, q); });
}

}  // namespace
