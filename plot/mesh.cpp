#include "plot/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "plot/driver.hpp"
#include "plot/window_texts.hpp"

namespace {

constexpr std::uint32_t NoVertex = std::numeric_limits<std::uint32_t>::max();

bool Finite(const TPoint3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool Near(const TPoint3D& a, const TPoint3D& b, double tolerance) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz <= tolerance * tolerance;
}

TPoint3D Minus(const TPoint3D& a, const TPoint3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TPoint3D Cross(const TPoint3D& a, const TPoint3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const TPoint3D& a, const TPoint3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct TBox {
    TPoint3D Low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                 std::numeric_limits<double>::infinity()};
    TPoint3D High{-Low.x, -Low.y, -Low.z};
    void Add(const TPoint3D& p) {
        if (!Finite(p)) return;
        Low = {std::min(Low.x, p.x), std::min(Low.y, p.y), std::min(Low.z, p.z)};
        High = {std::max(High.x, p.x), std::max(High.y, p.y), std::max(High.z, p.z)};
    }
    double LargestSide() const {
        const double side = std::max({High.x - Low.x, High.y - Low.y, High.z - Low.z});
        return side > 0 ? side : 0;
    }
};

// The grid points that welding joins into one vertex: a union-find whose links carry whether the
// surface's r x s normal flips between a point and its class's root, as across a seam met reversed.
class TWeld {
public:
    explicit TWeld(std::size_t points) : parent_(points), flip_(points, 0) {
        std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
    }
    std::pair<std::uint32_t, bool> Find(std::uint32_t point) {
        std::uint32_t root = point;
        bool flip = false;
        while (parent_[root] != root) {
            flip ^= flip_[root] != 0;
            root = parent_[root];
        }
        for (bool f = flip; parent_[point] != root;) {
            const std::uint32_t next = parent_[point];
            const bool toNext = f != (flip_[point] != 0);
            parent_[point] = root;
            flip_[point] = f;
            point = next;
            f = toNext;
        }
        return {root, flip};
    }
    void Join(std::uint32_t a, std::uint32_t b, bool flip) {
        const auto [rootA, flipA] = Find(a);
        const auto [rootB, flipB] = Find(b);
        if (rootA == rootB) {
            conflict_ |= (flipA != flipB) != flip;
            return;
        }
        parent_[rootB] = rootA;
        flip_[rootB] = (flipA != flipB) != flip;
    }
    // A point whose normal is both kept and flipped: no side of the surface is its own there.
    bool Conflict() const { return conflict_; }

private:
    std::vector<std::uint32_t> parent_;
    std::vector<unsigned char> flip_;
    bool conflict_ = false;
};

enum class TSeam { None, Direct, Reversed };

// A line of the grid: `count` points from `first`, `stride` apart.
struct TLine {
    std::size_t First, Stride, Count;
    std::size_t At(std::size_t k) const { return First + k * Stride; }
};

class TGridWelder {
public:
    TGridWelder(const TMeshGrid& grid, double tolerance)
        : points_(grid.Points), tolerance_(tolerance), weld_(grid.Rows * grid.Columns) {}

    // A line whose points all coincide becomes one vertex.
    bool Pole(const TLine& line) {
        std::size_t first = line.Count;
        std::size_t finite = 0;
        for (std::size_t k = 0; k < line.Count; ++k) {
            const TPoint3D& p = points_[line.At(k)];
            if (!Finite(p)) continue;
            if (first == line.Count) first = k;
            if (!Near(p, points_[line.At(first)], tolerance_)) return false;
            ++finite;
        }
        if (finite < 2) return false;
        for (std::size_t k = first + 1; k < line.Count; ++k)
            if (Finite(points_[line.At(k)])) weld_.Join(Index(line.At(first)), Index(line.At(k)), false);
        return true;
    }

    // Two lines that coincide point by point, in order or reversed, become one.
    TSeam Seam(const TLine& a, const TLine& b) {
        for (const TSeam seam : {TSeam::Direct, TSeam::Reversed}) {
            if (!Coincide(a, b, seam == TSeam::Reversed)) continue;
            for (std::size_t k = 0; k < a.Count; ++k) {
                const std::size_t p = a.At(k), q = b.At(seam == TSeam::Reversed ? a.Count - 1 - k : k);
                if (Finite(points_[p])) weld_.Join(Index(p), Index(q), seam == TSeam::Reversed);
            }
            return seam;
        }
        return TSeam::None;
    }

    TWeld& Weld() { return weld_; }

private:
    static std::uint32_t Index(std::size_t point) { return static_cast<std::uint32_t>(point); }
    bool Coincide(const TLine& a, const TLine& b, bool reversed) const {
        std::size_t pairs = 0;
        for (std::size_t k = 0; k < a.Count; ++k) {
            const TPoint3D &p = points_[a.At(k)], &q = points_[b.At(reversed ? a.Count - 1 - k : k)];
            if (Finite(p) != Finite(q)) return false;
            if (!Finite(p)) continue;
            if (!Near(p, q, tolerance_)) return false;
            ++pairs;
        }
        return pairs >= 2;
    }

    const std::vector<TPoint3D>& points_;
    double tolerance_;
    TWeld weld_;
};

// A triangle of the welded grid: its vertices, and for each corner whether the grid's normal
// there is its vertex's flipped.
struct TGridTriangle {
    std::array<std::uint32_t, 3> Vertex;
    std::array<bool, 3> Flip;
    std::size_t Quad;
};

// One object's welded surface, its vertices numbered from 0.
struct TWelded {
    std::vector<TPoint3D> Positions, Normals;
    std::vector<TGridTriangle> Triangles;
    std::vector<unsigned char> QuadWhole;  // a quad with both of its triangles kept
    bool Closed = false, Orientable = true;
    bool Conflict = false;  // a point that a seam joins to itself flipped
};

TWelded WeldGrid(const TMeshGrid& grid, double tolerance) {
    const std::size_t rows = grid.Rows, columns = grid.Columns;
    TWelded welded;
    TGridWelder welder(grid, tolerance);
    std::vector<bool> poleRow(rows), poleColumn(columns);
    for (std::size_t i = 0; i < rows; ++i) poleRow[i] = welder.Pole({i * columns, 1, columns});
    for (std::size_t j = 0; j < columns; ++j) poleColumn[j] = welder.Pole({j, columns, rows});
    // A seam needs two rows of quads between its ends, else it folds the grid onto itself.
    const TSeam acrossR = rows >= 3 ? welder.Seam({0, 1, columns}, {(rows - 1) * columns, 1, columns}) : TSeam::None;
    const TSeam acrossS = columns >= 3 ? welder.Seam({0, columns, rows}, {columns - 1, columns, rows}) : TSeam::None;
    TWeld& weld = welder.Weld();

    const std::size_t points = rows * columns;
    std::vector<std::uint32_t> vertexOfRoot(points, NoVertex), vertex(points, NoVertex);
    std::vector<unsigned char> flipped(points, 0);
    welded.Positions.reserve(points);
    welded.Triangles.reserve(2 * (rows - 1) * (columns - 1));
    bool holes = false;
    for (std::size_t g = 0; g < points; ++g) {
        if (!Finite(grid.Points[g])) {
            holes = true;
            continue;
        }
        const auto [root, flip] = weld.Find(static_cast<std::uint32_t>(g));
        if (vertexOfRoot[root] == NoVertex) {
            vertexOfRoot[root] = static_cast<std::uint32_t>(welded.Positions.size());
            welded.Positions.push_back(grid.Points[root]);
        }
        vertex[g] = vertexOfRoot[root];
        flipped[g] = flip;
    }

    welded.Normals.assign(welded.Positions.size(), TPoint3D{0, 0, 0});
    welded.QuadWhole.assign((rows - 1) * (columns - 1), 0);
    for (std::size_t i = 0; i + 1 < rows; ++i)
        for (std::size_t j = 0; j + 1 < columns; ++j) {
            // The corners as the shaded faces split a quad: along r, then along s.
            const std::size_t a = i * columns + j, b = a + columns, c = b + 1, d = a + 1;
            if (vertex[a] == NoVertex || vertex[b] == NoVertex || vertex[c] == NoVertex || vertex[d] == NoVertex) continue;
            const std::size_t quad = i * (columns - 1) + j;
            int kept = 0;
            for (const std::array<std::size_t, 3>& corners : {std::array{a, b, c}, std::array{a, c, d}}) {
                TGridTriangle t{};
                for (int k = 0; k < 3; ++k) {
                    t.Vertex[k] = vertex[corners[k]];
                    t.Flip[k] = flipped[corners[k]] != 0;
                }
                if (t.Vertex[0] == t.Vertex[1] || t.Vertex[1] == t.Vertex[2] || t.Vertex[0] == t.Vertex[2]) continue;
                t.Quad = quad;
                const TPoint3D n = Cross(Minus(grid.Points[corners[1]], grid.Points[corners[0]]),
                                         Minus(grid.Points[corners[2]], grid.Points[corners[0]]));
                for (int k = 0; k < 3; ++k) {
                    TPoint3D& sum = welded.Normals[t.Vertex[k]];
                    const double sign = t.Flip[k] ? -1 : 1;
                    sum = {sum.x + sign * n.x, sum.y + sign * n.y, sum.z + sign * n.z};
                }
                welded.Triangles.push_back(t);
                ++kept;
            }
            welded.QuadWhole[quad] = kept == 2;
        }
    for (TPoint3D& n : welded.Normals) {
        const double length = std::sqrt(Dot(n, n));
        n = length > 0 && std::isfinite(length) ? TPoint3D{n.x / length, n.y / length, n.z / length} : TPoint3D{0, 0, 1};
    }
    const bool closedR = acrossR != TSeam::None || (poleRow.front() && poleRow.back());
    const bool closedS = acrossS != TSeam::None || (poleColumn.front() && poleColumn.back());
    welded.Closed = !holes && closedR && closedS;
    welded.Conflict = weld.Conflict();
    welded.Orientable = acrossR != TSeam::Reversed && acrossS != TSeam::Reversed && !welded.Conflict;
    return welded;
}

// An edge of a triangle as it runs there, from corner `From` to corner `To`.
struct TRimEdge {
    std::uint64_t Key;
    std::uint32_t From, To;
    bool FlipFrom, FlipTo;
    bool Rim;  // of a quad where the surface may end
};

// The edges that only one triangle has: the surface's rim. Only quads at the grid's border or
// beside a hole can end it, so only they and their neighbours are looked at.
std::vector<TRimEdge> RimOf(const TWelded& welded, std::size_t rows, std::size_t columns) {
    const std::size_t quadRows = rows - 1, quadColumns = columns - 1;
    std::vector<unsigned char> rim(quadRows * quadColumns, 0), near(quadRows * quadColumns, 0);
    for (std::size_t i = 0; i < quadRows; ++i)
        for (std::size_t j = 0; j < quadColumns; ++j) {
            bool ends = i == 0 || j == 0 || i + 1 == quadRows || j + 1 == quadColumns;
            for (std::size_t di = i ? i - 1 : 0; !ends && di <= std::min(i + 1, quadRows - 1); ++di)
                for (std::size_t dj = j ? j - 1 : 0; !ends && dj <= std::min(j + 1, quadColumns - 1); ++dj)
                    ends = !welded.QuadWhole[di * quadColumns + dj];
            if (!ends) continue;
            rim[i * quadColumns + j] = 1;
            for (std::size_t di = i ? i - 1 : 0; di <= std::min(i + 1, quadRows - 1); ++di)
                for (std::size_t dj = j ? j - 1 : 0; dj <= std::min(j + 1, quadColumns - 1); ++dj)
                    near[di * quadColumns + dj] = 1;
        }
    std::vector<TRimEdge> edges;
    for (const TGridTriangle& t : welded.Triangles) {
        if (!near[t.Quad]) continue;
        for (int k = 0; k < 3; ++k) {
            const int l = (k + 1) % 3;
            const std::uint32_t u = t.Vertex[k], w = t.Vertex[l];
            edges.push_back({static_cast<std::uint64_t>(std::min(u, w)) << 32 | std::max(u, w), u, w, t.Flip[k], t.Flip[l],
                             rim[t.Quad] != 0});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const TRimEdge& a, const TRimEdge& b) { return a.Key < b.Key; });
    std::vector<TRimEdge> alone;
    for (std::size_t k = 0; k < edges.size();) {
        std::size_t end = k + 1;
        while (end < edges.size() && edges[end].Key == edges[k].Key) ++end;
        if (end == k + 1 && edges[k].Rim) alone.push_back(edges[k]);
        k = end;
    }
    return alone;
}

// The surface itself: its triangles as the grid turns them.
void SurfaceOf(const TWelded& welded, std::vector<std::array<std::uint32_t, 3>>& triangles) {
    triangles.reserve(triangles.size() + welded.Triangles.size());
    for (const TGridTriangle& t : welded.Triangles) triangles.push_back(t.Vertex);
}

// The solid between the surface offset by half the thickness along its normals and against them:
// the upper sheet as the grid turns it, the lower one turned back, and a wall along the rim. A
// grid corner whose normal is its vertex's flipped (past a reversed seam) takes the other sheet,
// so that the shell of a Möbius band is one closed solid.
void ShellOf(TWelded& welded, double thickness, std::size_t rows, std::size_t columns,
             std::vector<std::array<std::uint32_t, 3>>& triangles) {
    const std::vector<TRimEdge> rim = RimOf(welded, rows, columns);
    const auto n = static_cast<std::uint32_t>(welded.Positions.size());
    std::vector<TPoint3D> positions(2 * n), normals(2 * n);
    const double half = thickness / 2;
    for (std::uint32_t v = 0; v < n; ++v) {
        const TPoint3D &p = welded.Positions[v], &m = welded.Normals[v];
        positions[v] = {p.x + half * m.x, p.y + half * m.y, p.z + half * m.z};
        positions[n + v] = {p.x - half * m.x, p.y - half * m.y, p.z - half * m.z};
        normals[v] = m;
        normals[n + v] = {-m.x, -m.y, -m.z};
    }
    const auto upper = [n](std::uint32_t v, bool flip) { return flip ? n + v : v; };
    const auto lower = [n](std::uint32_t v, bool flip) { return flip ? v : n + v; };
    triangles.reserve(triangles.size() + 2 * welded.Triangles.size() + 2 * rim.size());
    for (const TGridTriangle& t : welded.Triangles) {
        triangles.push_back({upper(t.Vertex[0], t.Flip[0]), upper(t.Vertex[1], t.Flip[1]), upper(t.Vertex[2], t.Flip[2])});
        triangles.push_back({lower(t.Vertex[0], t.Flip[0]), lower(t.Vertex[2], t.Flip[2]), lower(t.Vertex[1], t.Flip[1])});
    }
    for (const TRimEdge& e : rim) {
        const std::uint32_t upperFrom = upper(e.From, e.FlipFrom), upperTo = upper(e.To, e.FlipTo);
        const std::uint32_t lowerFrom = lower(e.From, e.FlipFrom), lowerTo = lower(e.To, e.FlipTo);
        triangles.push_back({upperTo, upperFrom, lowerFrom});
        triangles.push_back({upperTo, lowerFrom, lowerTo});
    }
    // The surface's points stay after the shell's, for the colours.
    std::vector<TPoint3D> surface = std::move(welded.Positions);
    welded.Positions = std::move(positions);
    welded.Positions.insert(welded.Positions.end(), surface.begin(), surface.end());
    welded.Normals = std::move(normals);
    welded.Closed = true;
    welded.Orientable = !welded.Conflict;
}

// Six times the volume that the triangles enclose: negative when they face inwards.
double EnclosedVolume(const std::vector<TPoint3D>& positions, std::span<const std::array<std::uint32_t, 3>> triangles) {
    long double volume = 0;
    for (const auto& t : triangles) volume += Dot(positions[t[0]], Cross(positions[t[1]], positions[t[2]]));
    return static_cast<double>(volume);
}

void AddObject(const TMeshGrid& grid, double tolerance, double thickness, TMesh& mesh) {
    TWelded welded = WeldGrid(grid, tolerance);
    // The object's triangles go straight after the mesh's, numbered from the object's first vertex.
    std::vector<std::array<std::uint32_t, 3>>& triangles = mesh.Triangles;
    const std::size_t firstTriangle = triangles.size();
    const std::size_t surfacePoints = welded.Positions.size();
    if (thickness > 0 && !welded.Closed)
        ShellOf(welded, thickness, grid.Rows, grid.Columns, triangles);
    else
        SurfaceOf(welded, triangles);
    const std::span<std::array<std::uint32_t, 3>> own(triangles.data() + firstTriangle, triangles.size() - firstTriangle);
    if (own.empty()) return;
    const std::size_t vertices = welded.Normals.size();
    // A shell keeps each vertex's point on the surface after its own, for the colour.
    const auto surfacePoint = [&](std::size_t v) -> const TPoint3D& {
        return vertices == surfacePoints ? welded.Positions[v] : welded.Positions[vertices + v % surfacePoints];
    };
    if (welded.Closed && welded.Orientable && EnclosedVolume(welded.Positions, own) < 0) {
        for (auto& t : own) std::swap(t[1], t[2]);
        for (TPoint3D& n : welded.Normals) n = {-n.x, -n.y, -n.z};
    }
    double zLow = std::numeric_limits<double>::infinity(), zHigh = -zLow;
    for (const TPoint3D& p : grid.Points)
        if (Finite(p)) {
            zLow = std::min(zLow, p.z);
            zHigh = std::max(zHigh, p.z);
        }
    TMeshObject object;
    object.Name = grid.Name;
    object.FirstVertex = mesh.Positions.size();
    object.Vertices = vertices;
    object.FirstTriangle = firstTriangle;
    object.Triangles = own.size();
    object.Closed = welded.Closed;
    object.Orientable = welded.Orientable;
    mesh.Colours.reserve(mesh.Colours.size() + vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        // As the shaded faces take it: the height's share of the object's z range.
        const double t = zHigh > zLow ? (surfacePoint(v).z - zLow) / (zHigh - zLow) : 0.5;
        mesh.Colours.push_back(MapColour(grid.Colormap, t));
    }
    mesh.Positions.insert(mesh.Positions.end(), welded.Positions.begin(),
                          welded.Positions.begin() + static_cast<std::ptrdiff_t>(vertices));
    mesh.Normals.insert(mesh.Normals.end(), welded.Normals.begin(), welded.Normals.end());
    const auto offset = static_cast<std::uint32_t>(object.FirstVertex);
    if (offset > 0)
        for (auto& t : own) t = {t[0] + offset, t[1] + offset, t[2] + offset};
    mesh.Objects.push_back(std::move(object));
}

}  // namespace

TMesh MeshFromGrids(std::span<const TMeshGrid> grids, const TMeshOptions& options) {
    TBox scene;
    for (const TMeshGrid& grid : grids)
        for (const TPoint3D& p : grid.Points) scene.Add(p);
    const double side = scene.LargestSide();
    const double scale = options.Size > 0 && side > 0 ? options.Size / side : 1;
    TMesh mesh;
    mesh.Millimetres = options.Size > 0;
    for (const TMeshGrid& grid : grids) {
        if (grid.Rows < 2 || grid.Columns < 2 || grid.Points.size() < grid.Rows * grid.Columns) continue;
        TBox box;
        if (scale == 1) {
            for (const TPoint3D& p : grid.Points) box.Add(p);
            AddObject(grid, WeldTolerance * box.LargestSide(), options.Thickness, mesh);
            continue;
        }
        TMeshGrid scaled = grid;
        for (TPoint3D& p : scaled.Points) {
            p = {p.x * scale, p.y * scale, p.z * scale};
            box.Add(p);
        }
        AddObject(scaled, WeldTolerance * box.LargestSide(), options.Thickness, mesh);
    }
    return mesh;
}

std::vector<TMeshGrid> MeshGridsOf(const TPlotRecord& record) {
    std::vector<TMeshGrid> grids;
    // A plot that ended in the first family recorded none of the second.
    const std::size_t curves = record.FirstFamilyCurves > 0 ? record.FirstFamilyCurves : record.Counts.size();
    TMeshGrid surface;
    surface.Name = "surface";
    surface.Colormap = record.Style.Colormap;
    if (curves > 0) {
        surface.Columns = record.Counts[0];
        while (surface.Rows < curves && record.Counts[surface.Rows] == surface.Columns) ++surface.Rows;
        surface.Points.assign(record.Points.begin(),
                              record.Points.begin() + static_cast<std::ptrdiff_t>(surface.Rows * surface.Columns));
    }
    grids.push_back(std::move(surface));
    const std::vector<TSceneObject>& objects = record.Style.Objects;
    for (std::size_t k = 0; k < objects.size() && k < record.Objects.size(); ++k) {
        if (objects[k].Kind == TObjectKind::Curve) continue;
        const TObjectSamples& samples = record.Objects[k];
        TMeshGrid grid;
        grid.Name = objects[k].Name.empty() ? std::string(KindRow(objects[k].Kind).Name) + "-" + std::to_string(k + 1)
                                            : objects[k].Name;
        grid.Colormap = objects[k].Style.Colormap;
        grid.Rows = samples.Rows;
        grid.Columns = samples.Columns;
        grid.Points = samples.Points;
        grids.push_back(std::move(grid));
    }
    return grids;
}

void PrepareMeshPlot(TPlotState& plot, const TPictureStyle& style, bool skipUndefined, TPanelTexts& texts) {
    TPictureStyle sampling = style;
    sampling.Hidden = sampling.Shade = sampling.Smooth = false;
    sampling.Axes = sampling.Box = sampling.ColorBar = false;
    sampling.Title.clear();
    plot.Style = sampling;
    // The closed grid also at the fields' own density.
    plot.ClosedGrid = true;
    plot.SkipUndefined = skipUndefined;
    // No pixels, and a window that maps every projected point to the one corner: nothing to fault.
    SetImageSize(plot.View.Canvas, 0, 0);
    SetWindowTexts(texts, {"-1", "1", "-1", "1"});
}
