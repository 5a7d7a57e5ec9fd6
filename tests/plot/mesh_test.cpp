// The mesh of a plot's closed grid: welded seams and poles, counts of triangles, closed solids
// and their orientation, read from the triangles alone; the vertex colours from the colour map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <algorithm>
#include <string>
#include <utility>

#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/mesh.hpp"

namespace {

TMesh MeshOf(const TPanelTexts& fields, double thickness = 0, int steps = 50, TPictureStyle style = {}) {
    TPlotState plot;
    style.RSteps = style.SSteps = steps;
    TPanelTexts texts = fields;
    PrepareMeshPlot(plot, style, false, texts);
    EXPECT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
    return MeshFromGrids(MeshGridsOf(plot.Record), {thickness, 0});
}

TPanelTexts Example(const char* name) { return FindExample(name)->Texts; }

// The torus of the default formulas over both whole turns.
TPanelTexts WholeTorus() {
    TPanelTexts texts;
    texts.EditR2 = texts.EditS2 = "6.283185307179586";
    texts.EditS1 = "0";
    return texts;
}

// How often each edge is met, either way, and whether some edge is met twice the same way.
struct TEdges {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> Either;
    bool SameWayTwice = false;
    int Alone() const {
        int alone = 0;
        for (const auto& [edge, count] : Either) alone += count == 1;
        return alone;
    }
    bool AllShared() const {
        for (const auto& [edge, count] : Either)
            if (count != 2) return false;
        return true;
    }
};

TEdges EdgesOf(const TMesh& mesh) {
    TEdges edges;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& t : mesh.Triangles)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = t[k], b = t[(k + 1) % 3];
            ++edges.Either[{std::min(a, b), std::max(a, b)}];
            edges.SameWayTwice |= ++directed[{a, b}] > 1;
        }
    return edges;
}

double Volume(const TMesh& mesh) {
    double volume = 0;
    for (const auto& t : mesh.Triangles) {
        const TPoint3D &a = mesh.Positions[t[0]], &b = mesh.Positions[t[1]], &c = mesh.Positions[t[2]];
        volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6;
    }
    return volume;
}

TEST(TriangleMesh, SeamsAndPolesCloseTheSurfacesThatCloseAndAShellClosesTheOpenOnes) {
    struct Case {
        const char* name;
        TPanelTexts texts;
        double thickness;
        std::size_t triangles, vertices;
        int rim;           // edges of one triangle only
        bool orientable;   // no edge met twice the same way
        double volume;     // of a closed orientable mesh, outwards; 0: not looked at. A shell's is its
                           // thickness times the surface's area (67.016 and 75.857, integrated apart)
    };
    constexpr int n = 50;
    const double pi = std::acos(-1.0);
    const Case cases[] = {
        // n x n quads and vertices once the r and s seams are joined.
        {"torus", WholeTorus(), 0, 2 * n * n, n * n, 0, true, 2 * pi * pi * 4 * 4},
        // The rows of the poles are one vertex each, and the triangle there drops out of every quad.
        {"sphere", Example("sphere"), 0, 2 * n * n - 2 * n, n * (n - 1) + 2, 0, true, 4 * pi * 64 / 3},
        // Its ends meet reversed: closed, but no side is its own.
        {"Klein bottle", Example("klein"), 0, 2 * n * n, n * n, 0, false, 0},
        {"saddle", Example("saddle"), 0, 2 * n * n, (n + 1) * (n + 1), 4 * n, true, 0},
        // Both sheets, and a wall of two triangles on each edge of the rim.
        {"saddle 0.2 thick", Example("saddle"), 0.2, 4 * n * n + 8 * n, 2 * (n + 1) * (n + 1), 0, true, 0.2 * 67.016},
        {"Möbius band 0.2 thick", Example("moebius"), 0.2, 4 * n * n + 4 * n, 2 * n * (n + 1), 0, true,
         0.2 * 75.857},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMesh mesh = MeshOf(c.texts, c.thickness);
        EXPECT_EQ(mesh.Triangles.size(), c.triangles);
        EXPECT_EQ(mesh.Positions.size(), c.vertices);
        const TEdges edges = EdgesOf(mesh);
        EXPECT_EQ(edges.Alone(), c.rim);
        if (c.rim == 0) {
            EXPECT_TRUE(edges.AllShared());
        }
        EXPECT_EQ(!edges.SameWayTwice, c.orientable);
        ASSERT_EQ(mesh.Objects.size(), 1u);
        EXPECT_EQ(mesh.Objects[0].Orientable, c.orientable);
        // The sampled solid is within a few per cent of the exact one.
        if (c.volume > 0) {
            EXPECT_NEAR(Volume(mesh), c.volume, 0.03 * c.volume);
        }
    }
}

// Welding by position alone would join the Klein bottle's sheets where they pass through each
// other (s = 0 and s = pi lie on one circle); by the grid, they stay apart.
TEST(TriangleMesh, SheetsThatOnlyTouchStayApart) {
    const TMesh mesh = MeshOf(Example("klein"), 0, 50);
    int touching = 0;
    for (std::size_t a = 0; a < mesh.Positions.size(); ++a)
        for (std::size_t b = a + 1; b < mesh.Positions.size(); ++b) {
            const TPoint3D &p = mesh.Positions[a], &q = mesh.Positions[b];
            touching += std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) < 1e-9;
        }
    // Row by row, the grid points at s = 0 and s = pi.
    EXPECT_EQ(touching, 50);
    EXPECT_TRUE(EdgesOf(mesh).AllShared());
}

TEST(TriangleMesh, PointsLeftOutLeaveAHoleAndTheRestStays) {
    TPanelTexts texts = WholeTorus();
    // Undefined on one quarter of the ring: r from 0 to pi/2.
    texts.EditRovZ = "2*sin(s)+0*sqrt(r-1.6)";
    TPlotState plot;
    TPictureStyle style;
    PrepareMeshPlot(plot, style, true, texts);
    ASSERT_EQ(RunPlot(plot, texts), TPlotEnd::Finished);
    const TMesh mesh = MeshFromGrids(MeshGridsOf(plot.Record), {});
    const TEdges edges = EdgesOf(mesh);
    EXPECT_GT(mesh.Triangles.size(), 2u * 50 * 30);
    EXPECT_LT(mesh.Triangles.size(), 2u * 50 * 50);
    EXPECT_GT(edges.Alone(), 0);
    EXPECT_FALSE(edges.SameWayTwice);
    EXPECT_FALSE(mesh.Objects[0].Closed);
}

// A scene of two surfaces, the panel's ring and a further one through it: one object each, both
// closed, each coloured by its own map over its own heights.
TEST(TriangleMesh, EachSurfaceOfASceneIsAnObjectOfItsOwn) {
    const TExample& tori = *FindExample("tori");
    const TMesh mesh = MeshOf(tori.Texts, 0, 40, ExampleStyle(tori, {}));
    ASSERT_EQ(mesh.Objects.size(), 2u);
    EXPECT_EQ(mesh.Objects[0].Name, "surface");
    EXPECT_EQ(mesh.Objects[1].Name, "upright ring");
    // The panel's ring at the picture's 40 steps, the further one at its own 50.
    for (const auto& [object, steps] : {std::pair{mesh.Objects[0], 40u}, std::pair{mesh.Objects[1], 50u}}) {
        SCOPED_TRACE(object.Name);
        EXPECT_TRUE(object.Closed);
        EXPECT_EQ(object.Vertices, steps * steps);
        EXPECT_EQ(object.Triangles, 2 * steps * steps);
    }
    EXPECT_TRUE(EdgesOf(mesh).AllShared());
    EXPECT_FALSE(EdgesOf(mesh).SameWayTwice);
    const std::size_t first = mesh.Objects[1].FirstVertex;
    double low = mesh.Positions[first].z, high = low;
    for (std::size_t v = first; v < mesh.Positions.size(); ++v) {
        low = std::min(low, mesh.Positions[v].z);
        high = std::max(high, mesh.Positions[v].z);
    }
    EXPECT_EQ(mesh.Colours[first], MapColour(TColormap::Magma, (mesh.Positions[first].z - low) / (high - low)));
}

// A vertex's colour is the colour map at its height's share of the surface's z range.
TEST(TriangleMesh, VertexColoursFollowTheColourMapOverTheHeight) {
    const TMesh mesh = MeshOf(Example("sphere"));
    ASSERT_FALSE(mesh.Positions.empty());
    double low = mesh.Positions[0].z, high = low;
    for (const TPoint3D& p : mesh.Positions) {
        low = std::min(low, p.z);
        high = std::max(high, p.z);
    }
    EXPECT_NEAR(low, -4, 1e-9);
    EXPECT_NEAR(high, 4, 1e-9);
    for (const std::size_t v : {std::size_t{0}, mesh.Positions.size() / 3, mesh.Positions.size() - 1}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(mesh.Colours[v], MapColour(TColormap::Viridis, (mesh.Positions[v].z + 4) / 8));
    }
    const auto top = std::max_element(mesh.Positions.begin(), mesh.Positions.end(),
                                      [](const TPoint3D& a, const TPoint3D& b) { return a.z < b.z; });
    EXPECT_EQ(mesh.Colours[static_cast<std::size_t>(top - mesh.Positions.begin())], MapColour(TColormap::Viridis, 1));
}

TEST(TriangleMesh, TheScaleSetsTheLargestSide) {
    TPlotState plot;
    TPictureStyle style;
    TPanelTexts texts = Example("saddle");
    PrepareMeshPlot(plot, style, false, texts);
    RunPlot(plot, texts);
    const TMesh mesh = MeshFromGrids(MeshGridsOf(plot.Record), {0, 120});
    double low = 0, high = 0;
    for (const TPoint3D& p : mesh.Positions) {
        low = std::min(low, p.x);
        high = std::max(high, p.x);
    }
    // The saddle runs from -3 to 3 in x and y, and z over less.
    EXPECT_NEAR(high - low, 120, 1e-9);
    EXPECT_TRUE(mesh.Millimetres);
}

}  // namespace
