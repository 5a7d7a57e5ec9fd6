#pragma once
// A picture's surfaces as a mesh of triangles for a file: each object's sampled grid, its ends
// welded where they meet, two triangles a quad, and a shell of a thickness for printing. The
// writers in output/ see the mesh alone, never the plot that sampled it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "view/colormap.hpp"
#include "view/geometry.hpp"

struct TPanelTexts;
struct TPictureStyle;
struct TPlotRecord;
struct TPlotState;

// One object's samples: Rows rows of constant r, each of Columns points with s running, row after
// row; NaN where a point was left out.
struct TMeshGrid {
    std::vector<TPoint3D> Points;
    std::size_t Rows = 0, Columns = 0;
    std::string Name;
    TColormap Colormap = TColormap::Viridis;
};

struct TMeshObject {
    std::string Name;
    std::size_t FirstVertex = 0, Vertices = 0;
    std::size_t FirstTriangle = 0, Triangles = 0;
    bool Closed = false;     // every edge between two triangles: the grid closes, without holes
    bool Orientable = true;  // false where a seam meets reversed (a Möbius band, a Klein bottle)
};

// The whole picture's mesh: the vertices and triangles of each object one after the other, a
// triangle's corners indexing the whole mesh's vertices, counter-clockwise seen from its normal.
struct TMesh {
    std::vector<TPoint3D> Positions;
    std::vector<TPoint3D> Normals;  // one a vertex, of unit length
    std::vector<TRgb> Colours;      // one a vertex, from the object's colour map over its z range
    std::vector<std::array<std::uint32_t, 3>> Triangles;
    std::vector<TMeshObject> Objects;
    bool Millimetres = false;  // scaled to a size given in millimetres
};

struct TMeshOptions {
    double Thickness = 0;  // > 0: an open surface becomes a solid this thick, in the mesh's units
    double Size = 0;       // > 0: the scene scaled so that its largest side is this many millimetres
};

// The bounds of --thickness and --scale, in the mesh's units and in millimetres.
inline constexpr double MinThickness = 0, MaxThickness = 1000000;
inline constexpr double MinMeshSize = 0.001, MaxMeshSize = 1000000;

// Two grid ends are welded where they meet point by point within this share of the largest side
// of the object's bounding box.
inline constexpr double WeldTolerance = 1e-9;

// Welds and triangulates each grid. The first and last rows (and columns) are joined where they
// coincide point by point, also reversed; a row or column whose points all coincide (a pole) is
// one vertex; triangles that welding leaves without area are dropped, a quad with a point left out
// is a hole. A closed orientable object is turned outwards; with a thickness, an object that is
// not closed becomes a shell: offset along its normals by half the thickness each way and its rim
// closed by a wall.
TMesh MeshFromGrids(std::span<const TMeshGrid> grids, const TMeshOptions& options);

// The grids of the record's objects: the panel's surface (its first family, the rows that were
// sampled whole) and the further surfaces and graphs; curves, which have no area, are left out.
std::vector<TMeshGrid> MeshGridsOf(const TPlotRecord& record);

// Sets the state and the texts up for a plot that samples the mesh: the closed grid of the
// style's density and objects, projected with a window that cannot fault into no pixels.
void PrepareMeshPlot(TPlotState& plot, const TPictureStyle& style, bool skipUndefined, TPanelTexts& texts);
