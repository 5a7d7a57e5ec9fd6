#include "plot/vector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "formula/fpenv.hpp"
#include "plot/field_text.hpp"
#include "view/canvas.hpp"

namespace {

// Where the raster puts a plane point before it rounds: the same products, unrounded.
TPoint2D PixelUnits(const TWindowMapping& m, const TPoint2D& f) {
    // The products are formed in Extended and narrowed to double only at the end. Plane y grows
    // upward and pixel y downward, hence the subtraction from Qy.
    return {static_cast<double>(static_cast<Extended>(m.Kx) * f.x + m.Qx),
            static_cast<double>(m.Qy - static_cast<Extended>(m.Ky) * f.y)};
}

void AppendNumber(std::string& out, double value) {
    char buffer[32];
    out.append(buffer, ShortestChars(buffer, buffer + sizeof buffer, value));
}

}  // namespace

void TVectorRecorder::Segment(const TPoint2D& a, const TPoint2D& b) {
    const TWindowMapping& m = view_.Mapping;
    const TBitmap& bitmap = view_.Canvas.Bitmap;
    // The same roundings, and so the same faults, as the raster meets right after.
    const TPixelPoint pa{ScreenX(m, a.x), ScreenY(m, a.y)}, pb{ScreenX(m, b.x), ScreenY(m, b.y)};
    // One end outside drops the whole segment and closes the polyline. The next segment that fits
    // starts a new one, so no line bridges the gap.
    if (!InsideBitmap(bitmap, pa) || !InsideBitmap(bitmap, pb)) {
        open_ = false;
        return;
    }
    const TCanvas& c = view_.Canvas;
    if (!open_) {
        // The colour is read from the canvas only here, so a change of colour shows only once a
        // new polyline begins.
        polylines_.push_back({{PixelUnits(m, a)}, c.Red, c.Green, c.Blue});
        open_ = true;
    }
    // Only b is added: while a polyline is open, a is taken to be its last point and is not
    // compared with it.
    polylines_.back().Points.push_back(PixelUnits(m, b));
}

std::vector<const TVectorFace*> FacesByDepth(const std::vector<TVectorFace>& faces) {
    std::vector<const TVectorFace*> order;
    order.reserve(faces.size());
    for (const TVectorFace& face : faces) order.push_back(&face);
    std::stable_sort(order.begin(), order.end(),
                     [](const TVectorFace* a, const TVectorFace* b) { return a->Depth > b->Depth; });
    return order;
}

namespace {

// Plain doubles: the partition only steers the order and where faces are cut; the points of a
// cut are projected with the checked arithmetic of the picture's projection.
double Dot(const TPoint3D& a, const TPoint3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Coordinate(const TPoint3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

struct TPlane {
    TPoint3D Normal;  // of length 1
    double Offset = 0;
    double Distance(const TPoint3D& p) const { return Dot(Normal, p) - Offset; }
};

// A flat polygon of the partition, or a face that lies on a line or in a point, which is sorted
// with the rest but never lends its plane.
struct TPiece {
    TVectorFace Face;
    TPlane Plane;
    bool HasPlane = false;
    TPoint3D Centre;  // with Radius, a ball that holds the corners
    double Radius = 0;
};

void Enclose(TPiece& piece) {
    const auto& world = piece.Face.World;
    TPoint3D c{};
    for (const TPoint3D& p : world) c = {c.x + p.x, c.y + p.y, c.z + p.z};
    const double n = static_cast<double>(world.size());
    c = {c.x / n, c.y / n, c.z / n};
    double r2 = 0;
    for (const TPoint3D& p : world) {
        const TPoint3D d{p.x - c.x, p.y - c.y, p.z - c.z};
        r2 = std::max(r2, Dot(d, d));
    }
    piece.Centre = c;
    piece.Radius = std::sqrt(r2);
}

// Newell's normal, from the centre for accuracy; a polygon narrower than `eps` has no plane.
void FindPlane(TPiece& piece, double eps) {
    const auto& world = piece.Face.World;
    const TPoint3D& c = piece.Centre;
    TPoint3D n{};
    for (std::size_t i = 0; i < world.size(); ++i) {
        const TPoint3D& a = world[i];
        const TPoint3D& b = world[(i + 1) % world.size()];
        const double ay = a.y - c.y, az = a.z - c.z, ax = a.x - c.x;
        const double by = b.y - c.y, bz = b.z - c.z, bx = b.x - c.x;
        n = {n.x + (ay - by) * (az + bz), n.y + (az - bz) * (ax + bx), n.z + (ax - bx) * (ay + by)};
    }
    const double length = std::sqrt(Dot(n, n));
    // Twice the area over the diameter is about the polygon's width.
    piece.HasPlane = length > 4 * piece.Radius * eps && std::isfinite(length);
    if (!piece.HasPlane) return;
    piece.Plane.Normal = {n.x / length, n.y / length, n.z / length};
    piece.Plane.Offset = Dot(piece.Plane.Normal, c);
}

bool WithinPlane(const TPiece& piece, double eps) {
    for (const TPoint3D& p : piece.Face.World)
        if (std::abs(piece.Plane.Distance(p)) > eps) return false;
    return true;
}

enum : int { On = 0, Front = 1, Back = 2, Across = Front | Back };

struct TPartition {
    const TView& View;
    const double Eps;
    const std::size_t Limit;
    std::vector<TPiece> Pieces;
    struct TBall {
        TPoint3D Centre;
        double Radius;
    };
    std::vector<TBall> Balls;  // the pieces' balls apart, where the many tests that end there find them close together
    std::size_t Live = 0;      // the pieces not cut again

    std::uint32_t Add(TPiece&& piece) {
        Balls.push_back({piece.Centre, piece.Radius});
        Pieces.push_back(std::move(piece));
        return static_cast<std::uint32_t>(Pieces.size() - 1);
    }

    int SideOf(std::uint32_t i, const TPlane& plane) const {
        const double d = plane.Distance(Balls[i].Centre);
        if (d > Balls[i].Radius + Eps) return Front;
        if (d < -Balls[i].Radius - Eps) return Back;
        int side = On;
        for (const TPoint3D& p : Pieces[i].Face.World) {
            const double e = plane.Distance(p);
            if (e > Eps)
                side |= Front;
            else if (e < -Eps)
                side |= Back;
        }
        return side;
    }

    TPiece Part(const TPiece& of) const {
        TPiece part;
        part.Face.Fill = of.Face.Fill;
        part.Face.Depth = of.Face.Depth;
        part.Plane = of.Plane;
        part.HasPlane = of.HasPlane;
        return part;
    }

    // The two sides of a piece that the plane crosses. A corner on the plane goes to both; a
    // point where an edge crosses is projected anew, since the projection does not keep the
    // parameter along the edge.
    void Cut(std::size_t index, const TPlane& plane, std::vector<std::uint32_t>& front,
             std::vector<std::uint32_t>& back) {
        TPiece f = Part(Pieces[index]), b = Part(Pieces[index]);
        const TVectorFace& face = Pieces[index].Face;
        const std::size_t n = face.World.size();
        TSmallVector<double, 8> distance;
        for (const TPoint3D& p : face.World) distance.push_back(plane.Distance(p));
        auto sideOf = [&](std::size_t i) { return distance[i] > Eps ? 1 : distance[i] < -Eps ? -1 : 0; };
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const int si = sideOf(i), sj = sideOf(j);
            if (si >= 0) {
                f.Face.World.push_back(face.World[i]);
                f.Face.Corners.push_back(face.Corners[i]);
            }
            if (si <= 0) {
                b.Face.World.push_back(face.World[i]);
                b.Face.Corners.push_back(face.Corners[i]);
            }
            if (si * sj < 0) {
                const double t = distance[i] / (distance[i] - distance[j]);
                const TPoint3D &p = face.World[i], &q = face.World[j];
                const TPoint3D cut{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
                TProjectedPoint projected;
                ProjectPoint(View, cut, projected);
                const TPoint2D at{projected.At.X, projected.At.Y};
                f.Face.World.push_back(cut);
                f.Face.Corners.push_back(at);
                b.Face.World.push_back(cut);
                b.Face.Corners.push_back(at);
            }
        }
        Enclose(f);
        Enclose(b);
        front.push_back(Add(std::move(f)));
        back.push_back(Add(std::move(b)));
        ++Live;
    }

    // A few of the pieces' planes, and the plane across the middle of the pieces' centres, which
    // keeps the tree shallow where the pieces' own planes would peel a convex patch one by one;
    // scored on a sample of the pieces by the cuts and the imbalance they make.
    static constexpr std::size_t OwnPlanes = 8;
    using TCandidates = TSmallVector<TPlane, OwnPlanes + 1>;
    TCandidates Candidates(const std::vector<std::uint32_t>& list) const {
        TCandidates planes;
        for (std::size_t k = 0; k < OwnPlanes; ++k) {
            for (std::size_t i = k * list.size() / OwnPlanes; i < (k + 1) * list.size() / OwnPlanes; ++i)
                if (Pieces[list[i]].HasPlane) {
                    planes.push_back(Pieces[list[i]].Plane);
                    break;
                }
        }
        TPoint3D low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const std::uint32_t i : list) {
            const TPoint3D& c = Balls[i].Centre;
            low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
            high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
        }
        const TPoint3D extent{high.x - low.x, high.y - low.y, high.z - low.z};
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
        if (Coordinate(extent, axis) > Eps) {
            std::vector<double> along;
            along.reserve(list.size());
            for (const std::uint32_t i : list) along.push_back(Coordinate(Balls[i].Centre, axis));
            const auto middle = along.begin() + static_cast<std::ptrdiff_t>(along.size() / 2);
            std::nth_element(along.begin(), middle, along.end());
            planes.push_back({{double(axis == 0), double(axis == 1), double(axis == 2)}, *middle});
        }
        return planes;
    }

    bool Choose(const std::vector<std::uint32_t>& list, TPlane& best) const {
        // Scoring a small list all through would cost the candidates' number of passes over it.
        constexpr std::size_t Sample = 128;
        constexpr std::size_t SampleFloor = 16, SampleShare = 4;
        // Dearer cuts leave larger convex patches, which the pieces' own planes peel one at a
        // time, each peel a pass over the patch.
        constexpr double CutCost = 8;
        const TCandidates planes = Candidates(list);
        double bestScore = HUGE_VAL;
        for (const TPlane& plane : planes) {
            double front = 0, back = 0, cuts = 0;
            const std::size_t count = std::min({Sample, list.size(), std::max<std::size_t>(SampleFloor, list.size() / SampleShare)});
            for (std::size_t k = 0; k < count; ++k) {
                const int side = SideOf(list[k * list.size() / count], plane);
                front += side == Front;
                back += side == Back;
                cuts += side == Across;
            }
            const double score = CutCost * cuts + std::abs(front - back);
            if (score < bestScore) {
                bestScore = score;
                best = plane;
            }
        }
        return !planes.empty();
    }

    // A face of the surface as one piece, or as the raster's two triangles where it is a quad
    // that is not flat.
    void AddFace(const TVectorFace& face) {
        TPiece piece;
        piece.Face.Fill = face.Fill;
        piece.Face.Depth = face.Depth;
        // A grid's quad at a pole repeats a corner.
        const std::size_t n = face.World.size();
        for (std::size_t i = 0; i < n; ++i) {
            const TPoint3D &p = face.World[i], &q = face.World[(i + 1) % n];
            if (p.x == q.x && p.y == q.y && p.z == q.z) continue;
            piece.Face.World.push_back(p);
            piece.Face.Corners.push_back(face.Corners[i]);
        }
        if (piece.Face.World.empty()) {
            piece.Face.World.push_back(face.World[0]);
            piece.Face.Corners.push_back(face.Corners[0]);
        }
        Enclose(piece);
        FindPlane(piece, Eps);
        if (piece.Face.World.size() != 4 || (piece.HasPlane && WithinPlane(piece, Eps))) {
            Add(std::move(piece));
            return;
        }
        constexpr std::array<std::array<std::size_t, 3>, 2> Halves{{{0, 1, 2}, {0, 2, 3}}};
        for (const std::array<std::size_t, 3>& corners : Halves) {
            TPiece triangle = Part(piece);
            for (const std::size_t c : corners) {
                triangle.Face.World.push_back(piece.Face.World[c]);
                triangle.Face.Corners.push_back(piece.Face.Corners[c]);
            }
            Enclose(triangle);
            FindPlane(triangle, Eps);
            Add(std::move(triangle));
        }
    }

    struct TSides {
        std::vector<std::uint32_t> Front, Back, On;
    };
    TSides Split(const std::vector<std::uint32_t>& list, const TPlane& plane) {
        TSides sides;
        for (const std::uint32_t i : list) {
            const int side = SideOf(i, plane);
            if (side == Across)
                Cut(i, plane, sides.Front, sides.Back);
            else
                (side == Front ? sides.Front : side == Back ? sides.Back : sides.On).push_back(i);
        }
        return sides;
    }

    // The pieces of `all` in painting order, or false where they grew past the limit.
    bool Order(std::vector<std::uint32_t> all, const TPoint3D& eye, std::vector<std::uint32_t>& painted) {
        struct TTask {
            std::vector<std::uint32_t> List;
            bool Paint;  // as they are, or to be partitioned
        };
        std::vector<TTask> tasks;
        tasks.push_back({std::move(all), false});
        while (!tasks.empty()) {
            TTask task = std::move(tasks.back());
            tasks.pop_back();
            if (task.Paint || task.List.size() <= 1) {
                painted.insert(painted.end(), task.List.begin(), task.List.end());
                continue;
            }
            TPlane plane;
            TSides sides;
            bool progress = false;
            if (Choose(task.List, plane)) {
                sides = Split(task.List, plane);
                if (Live > Limit) return false;
                progress = sides.Front.size() < task.List.size() && sides.Back.size() < task.List.size();
            }
            if (!progress) {
                // Only where a plane across the middle missed, or nothing has a plane of its own:
                // a piece's own plane holds at least that piece.
                const auto own = std::find_if(task.List.begin(), task.List.end(),
                                              [&](std::uint32_t i) { return Pieces[i].HasPlane; });
                if (own == task.List.end()) {
                    std::stable_sort(task.List.begin(), task.List.end(), [&](std::uint32_t a, std::uint32_t b) {
                        return Pieces[a].Face.Depth > Pieces[b].Face.Depth;
                    });
                    painted.insert(painted.end(), task.List.begin(), task.List.end());
                    continue;
                }
                plane = Pieces[*own].Plane;
                sides = Split(task.List, plane);
                if (Live > Limit) return false;
            }
            // The far side first; the tasks are taken last in, first out.
            const bool eyeInFront = plane.Distance(eye) >= 0;
            tasks.push_back({std::move(eyeInFront ? sides.Front : sides.Back), false});
            tasks.push_back({std::move(sides.On), true});
            tasks.push_back({std::move(eyeInFront ? sides.Back : sides.Front), false});
        }
        return true;
    }
};

TPaintOrder InDepthOrder(const std::vector<TVectorFace>& faces) {
    TPaintOrder order;
    order.Faces.reserve(faces.size());
    for (const TVectorFace* face : FacesByDepth(faces)) order.Faces.push_back(*face);
    return order;
}

}  // namespace

TPaintOrder FacesBackToFront(const TVectorPicture& picture, std::size_t pieceLimit) {
    const std::vector<TVectorFace>& faces = picture.Faces;
    std::size_t surfaceFaces = 0;
    TPoint3D low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const TVectorFace& face : faces) {
        if (face.Depth < 0) continue;
        if (face.World.size() != face.Corners.size() || face.World.size() < 3) return InDepthOrder(faces);
        ++surfaceFaces;
        for (const TPoint3D& p : face.World) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    if (surfaceFaces == 0) return InDepthOrder(faces);
    const TPoint3D extent{high.x - low.x, high.y - low.y, high.z - low.z};
    // Points closer than this to a plane lie in it: far above the rounding of a face's corners,
    // far below a face of the finest grid.
    const double eps = 1e-9 * std::sqrt(Dot(extent, extent));
    if (!std::isfinite(eps)) return InDepthOrder(faces);

    TView view;
    view.Camera = picture.Camera;
    view.Mapping = picture.Mapping;
    TPartition partition{view, eps, pieceLimit ? pieceLimit : PartitionPiecesPerFace * surfaceFaces, {}, {}};
    std::vector<TPiece>& pieces = partition.Pieces;
    pieces.reserve(2 * surfaceFaces);
    partition.Balls.reserve(2 * surfaceFaces);
    for (const TVectorFace& face : faces)
        if (face.Depth >= 0) partition.AddFace(face);
    std::vector<std::uint32_t> all(pieces.size()), painted;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
    bool partitioned;
    try {
        partition.Live = pieces.size();
        partitioned = partition.Live <= partition.Limit && partition.Order(std::move(all), picture.Camera.Centre, painted);
    } catch (const FloatingPointError&) {
        partitioned = false;  // a cut that projects nowhere: not met for faces in front of the camera
    }
    // The arithmetic here may leave flags that no caller's computation raised.
    FpClear();
    if (!partitioned) return InDepthOrder(faces);
    TPaintOrder order;
    order.Partitioned = true;
    order.Faces.reserve(painted.size() + faces.size() - surfaceFaces);
    for (const std::uint32_t i : painted) order.Faces.push_back(std::move(pieces[i].Face));
    for (const TVectorFace& face : faces)
        if (face.Depth < 0) order.Faces.push_back(face);
    return order;
}

std::string SvgText(const std::vector<TVectorPolyline>& polylines, int width, int height) {
    return SvgText(TVectorPicture{{255, 255, 255}, {}, polylines, {}, {}, {}}, width, height);
}

namespace {

void AppendPoint(std::string& out, const TPoint2D& p) {
    AppendNumber(out, p.x);
    out += ',';
    AppendNumber(out, p.y);
}

void AppendColour(std::string& out, const TRgb& c) {
    constexpr char Digits[] = "0123456789abcdef";
    const char text[7] = {'#', Digits[c.R >> 4], Digits[c.R & 15], Digits[c.G >> 4], Digits[c.G & 15], Digits[c.B >> 4], Digits[c.B & 15]};
    out.append(text, sizeof text);
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::string SvgText(const TVectorPicture& picture, int width, int height) {
    std::string out;
    char line[512];
    const TRgb& back = picture.Background;
    std::snprintf(line, sizeof line,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                  "<rect width=\"%d\" height=\"%d\" fill=\"#%02x%02x%02x\"/>\n",
                  width, height, width, height, width, height, back.R, back.G, back.B);
    out += line;
    if (!picture.Faces.empty()) {
        const TPaintOrder order = FacesBackToFront(picture);
        // Each face's outline in its own colour closes the hairline gaps that anti-aliasing leaves between faces.
        out += "<g stroke-width=\"0.5\" stroke-linejoin=\"round\" transform=\"translate(0.5 0.5)\">\n";
        for (const TVectorFace& face : order.Faces) {
            // By hand: a picture holds several pieces a face, and a formatted print costs more than the corners.
            out += "<polygon fill=\"";
            AppendColour(out, face.Fill);
            out += "\" stroke=\"";
            AppendColour(out, face.Fill);
            out += "\" points=\"";
            for (std::size_t i = 0; i < face.Corners.size(); ++i) {
                if (i) out += ' ';
                AppendPoint(out, face.Corners[i]);
            }
            out += "\"/>\n";
        }
        out += "</g>\n";
    }
    // A pixel's centre lies half a unit in from its corner.
    out += "<g fill=\"none\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke-linecap=\"square\" "
           "transform=\"translate(0.5 0.5)\">\n";
    for (const auto& p : picture.Lines) {
        std::snprintf(line, sizeof line, "<polyline stroke=\"#%02x%02x%02x\" ", p.Red, p.Green, p.Blue);
        out += line;
        if (p.Width != 1) {
            out += "stroke-width=\"";
            AppendNumber(out, p.Width);
            out += "\" stroke-linecap=\"round\" ";
        }
        out += "points=\"";
        for (std::size_t i = 0; i < p.Points.size(); ++i) {
            if (i) out += ' ';
            AppendPoint(out, p.Points[i]);
        }
        out += "\"/>\n";
    }
    out += "</g>\n";
    for (const TVectorText& text : picture.Texts) {
        out += "<text text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" x=\"";
        AppendNumber(out, text.At.x);
        out += "\" y=\"";
        AppendNumber(out, text.At.y);
        std::snprintf(line, sizeof line, "\" font-size=\"%g\" fill=\"#%02x%02x%02x\">", text.Size, text.Colour.R,
                      text.Colour.G, text.Colour.B);
        out += line;
        AppendEscaped(out, text.Text);
        out += "</text>\n";
    }
    out += "</svg>\n";
    return out;
}
