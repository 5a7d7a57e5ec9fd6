// The faces' painting order of the vector pages: painted in that order into pixels of its own, a
// scene shows at every pixel the face that is nearest there, found by depth as the raster finds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plot/vector.hpp"
#include "view/camera.hpp"
#include "view/canvas.hpp"
#include "view/render.hpp"

namespace {

constexpr int W = 160, H = 120;

struct TTriangle {
    std::array<TDepthVertex, 3> At;
    TRgb Fill;
};

// The faces, and the triangles that the raster fills for them.
struct TScene {
    TVectorPicture Picture;
    std::vector<TTriangle> Triangles;
};

TScene NewScene(double alpha, double beta, double distance, double half) {
    TScene scene;
    SetPerspective(scene.Picture.Camera, alpha, beta, distance);
    SetWindow(scene.Picture.Mapping, W, H, -half, half, -half * H / W, half * H / W);
    return scene;
}

TDepthVertex Projected(const TVectorPicture& picture, const TPoint3D& p) {
    TView view;
    view.Camera = picture.Camera;
    view.Mapping = picture.Mapping;
    TProjectedPoint q;
    ProjectPoint(view, p, q);
    return q.At;
}

// A face of three or four corners in a colour of its own; a quad's triangles are the raster's.
void AddFace(TScene& scene, const std::vector<TPoint3D>& corners) {
    const auto k = static_cast<unsigned>(scene.Picture.Faces.size());
    const TRgb fill{static_cast<unsigned char>(k % 256), static_cast<unsigned char>(k / 256), 77};
    TVectorFace face;
    face.Fill = fill;
    std::vector<TDepthVertex> at;
    for (const TPoint3D& p : corners) {
        at.push_back(Projected(scene.Picture, p));
        face.World.push_back(p);
        face.Corners.push_back({at.back().X, at.back().Y});
        face.Depth += 1 / at.back().InvDepth / static_cast<double>(corners.size());
    }
    scene.Picture.Faces.push_back(face);
    scene.Triangles.push_back({{at[0], at[1], at[2]}, fill});
    if (corners.size() == 4) scene.Triangles.push_back({{at[0], at[2], at[3]}, fill});
}

double Cross(const TPoint2D& o, const TPoint2D& a, const TPoint2D& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool Inside(const TVectorFace& face, const TPoint2D& p) {
    bool inside = false;
    const auto& c = face.Corners;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
        if ((c[i].y > p.y) != (c[j].y > p.y) &&
            p.x < c[j].x + (p.y - c[j].y) * (c[i].x - c[j].x) / (c[i].y - c[j].y))
            inside = !inside;
    return inside;
}

double DistanceToSegment(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
    if (p.x < std::min(a.x, b.x) - 1 || p.x > std::max(a.x, b.x) + 1 || p.y < std::min(a.y, b.y) - 1 ||
        p.y > std::max(a.y, b.y) + 1)
        return 1;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

struct TCheck {
    int Checked = 0, Wrong = 0;
};

// At each pixel more than a pixel away from every edge of a face and of a painted piece: the
// colour of the last piece painted there against the face of the largest 1/depth there, which
// for a flat triangle is linear in the picture.
TCheck CheckOrder(const TScene& scene, const std::vector<TVectorFace>& painted) {
    std::vector<std::pair<TPoint2D, TPoint2D>> edges;
    for (const TVectorFace& face : painted)
        for (std::size_t i = 0; i < face.Corners.size(); ++i)
            edges.push_back({face.Corners[i], face.Corners[(i + 1) % face.Corners.size()]});
    for (const TTriangle& t : scene.Triangles)
        for (int i = 0; i < 3; ++i)
            edges.push_back({{t.At[i].X, t.At[i].Y}, {t.At[(i + 1) % 3].X, t.At[(i + 1) % 3].Y}});
    TCheck check;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TPoint2D p{double(x), double(y)};
            if (std::any_of(edges.begin(), edges.end(),
                            [&](const auto& e) { return DistanceToSegment(p, e.first, e.second) < 1; }))
                continue;
            const TTriangle* nearest = nullptr;
            double nearestInv = 0;
            for (const TTriangle& t : scene.Triangles) {
                const TPoint2D a{t.At[0].X, t.At[0].Y}, b{t.At[1].X, t.At[1].Y}, c{t.At[2].X, t.At[2].Y};
                const double area = Cross(a, b, c);
                const double la = Cross(p, b, c) / area, lb = Cross(a, p, c) / area, lc = 1 - la - lb;
                if (la < 0 || lb < 0 || lc < 0) continue;
                const double inv = la * t.At[0].InvDepth + lb * t.At[1].InvDepth + lc * t.At[2].InvDepth;
                if (!nearest || inv > nearestInv) {
                    nearest = &t;
                    nearestInv = inv;
                }
            }
            const TVectorFace* last = nullptr;
            for (const TVectorFace& face : painted)
                if (Inside(face, p)) last = &face;
            if (!nearest && !last) continue;
            ++check.Checked;
            if (!nearest || !last || !(last->Fill == nearest->Fill)) ++check.Wrong;
        }
    return check;
}

std::vector<TVectorFace> ByDepth(const TScene& scene) {
    std::vector<TVectorFace> faces;
    for (const TVectorFace* face : FacesByDepth(scene.Picture.Faces)) faces.push_back(*face);
    return faces;
}

// Two squares through one line, at right angles: an X seen from the side.
TScene CrossingSquares() {
    TScene scene = NewScene(20, 15, 8, 2);
    AddFace(scene, {{-1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, -1}});
    AddFace(scene, {{-1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, 1}});
    return scene;
}

TScene TriangleThroughQuad() {
    TScene scene = NewScene(35, 25, 8, 2);
    AddFace(scene, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    AddFace(scene, {{-0.7, 0, -0.8}, {0.7, 0.2, -0.8}, {0, -0.1, 0.9}});
    return scene;
}

// The figure-8 Klein bottle on a coarse grid: its quads are not flat, and it passes through itself.
TScene KleinGrid() {
    TScene scene = NewScene(30, 40, 16, 4.5);
    constexpr int U = 18, V = 10;
    const double pi = std::acos(-1.0);
    auto at = [&](int i, int j) {
        const double u = 2 * pi * i / U, v = 2 * pi * j / V;
        const double r = 2 + std::cos(u / 2) * std::sin(v) - std::sin(u / 2) * std::sin(2 * v);
        return TPoint3D{r * std::cos(u), r * std::sin(u), std::sin(u / 2) * std::sin(v) + std::cos(u / 2) * std::sin(2 * v)};
    };
    for (int i = 0; i < U; ++i)
        for (int j = 0; j < V; ++j) AddFace(scene, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return scene;
}

// Upright slats along y at x = 0, 1, ... through slats along x at y = 0, 1, ...: each crosses all
// of the others.
TScene EggCrate(int n) {
    TScene scene = NewScene(30, 35, 4.0 * n, 0.9 * n);
    const double c = (n - 1) / 2.0, from = -0.5 - c, to = n - 0.5 - c;
    for (int i = 0; i < n; ++i) {
        const double at = i - c;
        AddFace(scene, {{at, from, -0.4}, {at, to, -0.4}, {at, to, 0.4}, {at, from, 0.4}});
        AddFace(scene, {{from, at + 0.1, -0.4}, {to, at + 0.1, -0.4}, {to, at + 0.1, 0.4}, {from, at + 0.1, 0.4}});
    }
    return scene;
}

TEST(Partition, EveryPixelShowsTheNearestFace) {
    const struct {
        const char* name;
        TScene scene;
    } cases[] = {
        {"crossing squares", CrossingSquares()},
        {"triangle through a quad", TriangleThroughQuad()},
        {"Klein bottle", KleinGrid()},
        {"egg crate", EggCrate(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPaintOrder order = FacesBackToFront(c.scene.Picture);
        ASSERT_TRUE(order.Partitioned);
        const TCheck check = CheckOrder(c.scene, order.Faces);
        EXPECT_GT(check.Checked, W * H / 40);
        EXPECT_EQ(check.Wrong, 0) << "of " << check.Checked;
    }
}

// What the partition mends: by mean depth, one square lies over the other across their whole overlap.
TEST(Partition, TheDepthOrderFailsWhereFacesCross) {
    const TScene scene = CrossingSquares();
    const TCheck check = CheckOrder(scene, ByDepth(scene));
    EXPECT_GT(check.Wrong, check.Checked / 10);
}

double SignedArea(const TVectorFace& face) {
    double twice = 0;
    for (std::size_t i = 0; i < face.Corners.size(); ++i) {
        const TPoint2D &a = face.Corners[i], &b = face.Corners[(i + 1) % face.Corners.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// A closed surface that passes nowhere through itself, seen from inside its ring: the planes of its
// faces cut others, and the pieces of each face, told by its colour, make up its area.
TEST(Partition, ThePiecesOfAFaceCoverIt) {
    TScene scene = NewScene(25, 35, 14, 7);
    constexpr int U = 24, V = 12;
    const double pi = std::acos(-1.0);
    auto at = [&](int i, int j) {
        const double u = 2 * pi * i / U, v = 2 * pi * j / V, r = 4 + 1.5 * std::cos(v);
        return TPoint3D{r * std::cos(u), r * std::sin(u), 1.5 * std::sin(v)};
    };
    for (int i = 0; i < U; ++i)
        for (int j = 0; j < V; ++j) AddFace(scene, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    const TPaintOrder order = FacesBackToFront(scene.Picture);
    ASSERT_TRUE(order.Partitioned);
    EXPECT_GT(order.Faces.size(), scene.Picture.Faces.size());
    std::map<std::array<unsigned char, 3>, double> pieces;
    for (const TVectorFace& piece : order.Faces) pieces[{piece.Fill.R, piece.Fill.G, piece.Fill.B}] += SignedArea(piece);
    ASSERT_EQ(pieces.size(), scene.Picture.Faces.size());
    for (const TVectorFace& face : scene.Picture.Faces) {
        const double whole = SignedArea(face), sum = pieces[{face.Fill.R, face.Fill.G, face.Fill.B}];
        EXPECT_NEAR(sum, whole, 1e-9 * std::abs(whole) + 1e-9);
    }
}

// Beyond the bound, the faces keep the depth order; the flat faces (the colour bar) come last in
// either order, as recorded.
TEST(Partition, TooManyPiecesFallBackToTheDepthOrder) {
    for (const int n : {3, 24}) {
        SCOPED_TRACE(n);
        TScene scene = EggCrate(n);
        for (const unsigned char band : {1, 2}) {
            TVectorFace flat;
            flat.Corners = {{0, 0}, {5, 0}, {5, 5}};
            flat.Fill = {band, band, band};
            flat.Depth = -1;
            scene.Picture.Faces.insert(scene.Picture.Faces.begin() + band, flat);
        }
        const TPaintOrder order = FacesBackToFront(scene.Picture);
        EXPECT_EQ(order.Partitioned, n == 3);
        ASSERT_GE(order.Faces.size(), 2u);
        EXPECT_EQ(order.Faces[order.Faces.size() - 2].Fill, (TRgb{1, 1, 1}));
        EXPECT_EQ(order.Faces.back().Fill, (TRgb{2, 2, 2}));
        if (!order.Partitioned) {
            const std::vector<TVectorFace> depth = ByDepth(scene);
            ASSERT_EQ(order.Faces.size(), depth.size());
            for (std::size_t i = 0; i < depth.size(); ++i) EXPECT_EQ(order.Faces[i].Fill, depth[i].Fill);
        } else {
            EXPECT_LE(order.Faces.size(), PartitionPiecesPerFace * 2 * n + 2);
        }
    }
}

}  // namespace
