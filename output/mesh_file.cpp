/*
 * Writes one triangle mesh in four formats: OBJ text, binary STL, binary PLY and binary glTF. Each
 * encoder makes its own block buffer over the sink, puts header, vertices and triangles into it in
 * the order the format fixes, and returns what the buffer's final flush reports. The size limits
 * of STL and glTF are checked before any byte is put, so a mesh refused for its size leaves the
 * sink untouched. Positions, normals and colours are parallel arrays under one vertex index, and
 * an object is a range of vertices plus a range of triangles.
 */
#include "output/mesh_file.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

static_assert(std::endian::native == std::endian::little, "the binary formats are written as the memory holds them");

namespace {

// Bytes gathered in a block before they go to the sink, so that a triangle is not a call.
class TBlock {
public:
    // The buffer starts uninitialised, which is harmless because Spill sends just the first used_
    // bytes, and those have been copied in.
    explicit TBlock(TByteSink& out) : out_(out), bytes_(std::make_unique_for_overwrite<char[]>(Size)) {}
    // Copies the value's memory as it lies, so T must be trivially copyable, free of padding and
    // no larger than Size. The argument's type decides the bytes written: a bare 3 would take an
    // int's four bytes, not one.
    template <class T>
    void Put(const T& value) {
        Room(sizeof value);
        std::memcpy(bytes_.get() + used_, &value, sizeof value);
        used_ += sizeof value;
    }
    // Unlike Put, this takes text of any length by splitting it over blocks. Room(1) empties a
    // full block, so each round has at least one byte of space and the loop advances.
    void Text(std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            Room(1);
            const std::size_t part = std::min(text.size() - at, Size - used_);
            std::memcpy(bytes_.get() + used_, text.data() + at, part);
            used_ += part;
            at += part;
        }
    }
    // The shortest digits that read back as the same double, with a point whatever the locale; the
    // longest such text is 24 characters, so 32 are enough.
    void Number(double value) {
        char text[32];
        Text({text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text)});
    }
    // Must be called last: there is no destructor that flushes, so without it the tail of the
    // file, up to a whole block, would be lost.
    bool Finish() {
        Spill();
        return ok_;
    }

private:
    static constexpr std::size_t Size = 64 << 10;
    void Room(std::size_t bytes) {
        if (used_ + bytes > Size) Spill();
    }
    // After one failed write the sink is not called again, but used_ still returns to 0. The
    // encoders can therefore go on putting without checks, and the failure shows in Finish.
    void Spill() {
        ok_ = ok_ && out_.Write(bytes_.get(), used_);
        used_ = 0;
    }
    TByteSink& out_;
    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// Scales in double and narrows afterwards. EncodeGlb works out its bounds with the same
// expression, and the two must stay alike for the bounds to equal the stored floats.
void PutPoint(TBlock& block, const TPoint3D& p, double scale = 1) {
    block.Put(std::array<float, 3>{static_cast<float>(p.x * scale), static_cast<float>(p.y * scale),
                                   static_cast<float>(p.z * scale)});
}

// The unit cross product of the edges a to b and a to c, so corners running counter-clockwise give
// a normal towards the viewer. For (0,0,0), (2,0,0), (0,3,0) the product is (0,0,6), its length 6,
// the result (0,0,1).
TPoint3D FacetNormal(const TMesh& mesh, const std::array<std::uint32_t, 3>& t) {
    const TPoint3D &a = mesh.Positions[t[0]], &b = mesh.Positions[t[1]], &c = mesh.Positions[t[2]];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A triangle without area would divide by zero. The negated test also catches a NaN length,
    // which compares false with everything.
    if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
    return {nx / length, ny / length, nz / length};
}

// A name inside a JSON string.
std::string JsonText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
            continue;
        }
        quoted += c;
    }
    return quoted + '"';
}

// glTF's vertex colours are linear light; the colour maps' are sRGB.
float LinearLight(unsigned char c) {
    const double v = c / 255.0;
    // The sRGB curve is a straight line near black and a power above it. Byte 10 is 0.0392 and
    // takes the line, giving about 0.003; byte 11 is 0.0431 and takes the power; 255 gives 1.
    return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

std::string JsonNumber(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

}  // namespace

// Faces refer to vertices by their place in the file, yet the indices come from the mesh's arrays.
// The two agree only if the objects' vertex ranges follow one another from 0 without gaps or
// overlaps.
bool EncodeObj(const TMesh& mesh, TByteSink& out, std::string&) {
    TBlock block(out);
    block.Text("# Veskorad mesh\n");
    for (const TMeshObject& object : mesh.Objects) {
        block.Text("o ");
        block.Text(object.Name);
        block.Text("\n");
        const auto vectors = [&](std::string_view tag, const std::vector<TPoint3D>& of) {
            for (std::size_t v = object.FirstVertex; v < object.FirstVertex + object.Vertices; ++v) {
                block.Text(tag);
                block.Number(of[v].x);
                block.Text(" ");
                block.Number(of[v].y);
                block.Text(" ");
                block.Number(of[v].z);
                block.Text("\n");
            }
        };
        vectors("v ", mesh.Positions);
        vectors("vn ", mesh.Normals);
        for (std::size_t t = object.FirstTriangle; t < object.FirstTriangle + object.Triangles; ++t) {
            block.Text("f");
            for (const std::uint32_t corner : mesh.Triangles[t]) {
                // OBJ counts from 1 over the whole file.
                const std::string index = std::to_string(std::uint64_t{corner} + 1);
                block.Text(" ");
                block.Text(index);
                block.Text("//");
                block.Text(index);
            }
            block.Text("\n");
        }
    }
    return block.Finish();
}

// Objects play no part here: the triangles are written as one list with their corners spelled out.
// The file takes 80 + 4 + 50 bytes a triangle, so two triangles make 184 bytes.
bool EncodeStl(const TMesh& mesh, TByteSink& out, std::string& reason) {
    if (mesh.Triangles.size() > std::numeric_limits<std::uint32_t>::max()) {
        reason = "STL holds at most 4294967295 triangles";
        return false;
    }
    TBlock block(out);
    // A binary STL must not begin with "solid", which marks the text form.
    std::array<char, 80> header{};
    const std::string_view title = "Veskorad mesh";
    std::fill(header.begin(), header.end(), ' ');
    std::copy(title.begin(), title.end(), header.begin());
    block.Put(header);
    block.Put(static_cast<std::uint32_t>(mesh.Triangles.size()));
    for (const auto& t : mesh.Triangles) {
        // One facet: its normal, its three corners, and no attributes.
        std::array<float, 12> facet;
        // STL wants one normal a facet, so it is computed from the corners; the mesh's own normals
        // belong to vertices.
        const TPoint3D n = FacetNormal(mesh, t);
        facet[0] = static_cast<float>(n.x);
        facet[1] = static_cast<float>(n.y);
        facet[2] = static_cast<float>(n.z);
        for (int k = 0; k < 3; ++k) {
            const TPoint3D& p = mesh.Positions[t[k]];
            facet[3 + 3 * k] = static_cast<float>(p.x);
            facet[4 + 3 * k] = static_cast<float>(p.y);
            facet[5 + 3 * k] = static_cast<float>(p.z);
        }
        // Put apart from the two bytes that follow, since a struct of both would be padded from 50
        // bytes to 52.
        block.Put(facet);
        block.Put(std::uint16_t{0});
    }
    return block.Finish();
}

// The header's properties describe the bytes of the loops below, so types and order must change
// together: 27 bytes a vertex (six floats, three colour bytes) and 13 a face (a count and three
// indices). The indices go out unchanged, as PLY counts from 0 over the whole file.
bool EncodePly(const TMesh& mesh, TByteSink& out, std::string&) {
    TBlock block(out);
    block.Text("ply\nformat binary_little_endian 1.0\ncomment Veskorad mesh\n");
    block.Text("element vertex " + std::to_string(mesh.Positions.size()) + "\n");
    block.Text("property float x\nproperty float y\nproperty float z\n");
    block.Text("property float nx\nproperty float ny\nproperty float nz\n");
    block.Text("property uchar red\nproperty uchar green\nproperty uchar blue\n");
    block.Text("element face " + std::to_string(mesh.Triangles.size()) + "\n");
    block.Text("property list uchar uint vertex_indices\nend_header\n");
    for (std::size_t v = 0; v < mesh.Positions.size(); ++v) {
        PutPoint(block, mesh.Positions[v]);
        PutPoint(block, mesh.Normals[v]);
        const TRgb& c = mesh.Colours[v];
        block.Put(std::array<unsigned char, 3>{c.R, c.G, c.B});
    }
    for (const auto& t : mesh.Triangles) {
        block.Put(static_cast<unsigned char>(3));
        block.Put(t);
    }
    return block.Finish();
}

// Two passes over the objects: the first builds the JSON and adds up the offsets, the second
// writes the data. Both must keep the same order, positions, normals, colours, then indices, or
// the views would point at the wrong bytes.
bool EncodeGlb(const TMesh& mesh, TByteSink& out, std::string& reason) {
    const double scale = mesh.Millimetres ? 0.001 : 1;
    // Each object: its positions, normals and colours (three floats a vertex each) and its
    // triangles' indices from its own first vertex, one buffer view and accessor each.
    std::string nodes, meshes, views, accessors;
    std::uint64_t length = 0;
    for (std::size_t k = 0; k < mesh.Objects.size(); ++k) {
        const TMeshObject& object = mesh.Objects[k];
        // Object k owns views and accessors 4k to 4k + 3, a view and its accessor sharing a
        // number; object 2 has positions at 8 and indices at 11.
        const std::string first = std::to_string(4 * k);
        const char* const comma = k ? "," : "";
        nodes += comma + std::string("{\"mesh\":") + std::to_string(k) + ",\"name\":" + JsonText(object.Name) + "}";
        meshes += comma + std::string("{\"name\":") + JsonText(object.Name) + ",\"primitives\":[{\"attributes\":{" +
                  "\"POSITION\":" + first + ",\"NORMAL\":" + std::to_string(4 * k + 1) +
                  ",\"COLOR_0\":" + std::to_string(4 * k + 2) + "},\"indices\":" + std::to_string(4 * k + 3) +
                  ",\"material\":0,\"mode\":4}]}";
        TPoint3D low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
        // Starts at the most negative double; numeric_limits' min() is the smallest positive one
        // and would spoil the maximum of negative coordinates.
        TPoint3D high{-low.x, -low.y, -low.z};
        for (std::size_t v = object.FirstVertex; v < object.FirstVertex + object.Vertices; ++v) {
            // The bounds of the floats as written, as a reader checks them.
            const TPoint3D& p = mesh.Positions[v];
            const float x = static_cast<float>(p.x * scale), y = static_cast<float>(p.y * scale),
                        z = static_cast<float>(p.z * scale);
            low = {std::min<double>(low.x, x), std::min<double>(low.y, y), std::min<double>(low.z, z)};
            high = {std::max<double>(high.x, x), std::max<double>(high.y, y), std::max<double>(high.z, z)};
        }
        // Three floats a vertex, and below three 32-bit indices a triangle: both are multiples of
        // 4, so each view starts aligned and the binary chunk needs no padding.
        const std::uint64_t vertexBytes = 12 * std::uint64_t{object.Vertices};
        const std::uint64_t indexBytes = 12 * std::uint64_t{object.Triangles};
        const std::string count = std::to_string(object.Vertices);
        for (int a = 0; a < 3; ++a) {
            views += (k || a ? "," : "") + std::string("{\"buffer\":0,\"byteOffset\":") + std::to_string(length) +
                     ",\"byteLength\":" + std::to_string(vertexBytes) + ",\"target\":34962}";
            accessors += (k || a ? "," : "") + std::string("{\"bufferView\":") + std::to_string(4 * k + a) +
                         ",\"componentType\":5126,\"count\":" + count + ",\"type\":\"VEC3\"";
            // glTF requires bounds for positions, not for the other attributes.
            if (a == 0)
                accessors += ",\"min\":[" + JsonNumber(low.x) + "," + JsonNumber(low.y) + "," + JsonNumber(low.z) +
                             "],\"max\":[" + JsonNumber(high.x) + "," + JsonNumber(high.y) + "," + JsonNumber(high.z) + "]";
            accessors += "}";
            length += vertexBytes;
        }
        views += ",{\"buffer\":0,\"byteOffset\":" + std::to_string(length) + ",\"byteLength\":" +
                 std::to_string(indexBytes) + ",\"target\":34963}";
        accessors += ",{\"bufferView\":" + std::to_string(4 * k + 3) + ",\"componentType\":5125,\"count\":" +
                     std::to_string(3 * std::uint64_t{object.Triangles}) + ",\"type\":\"SCALAR\"}";
        length += indexBytes;
    }
    std::string scene;
    for (std::size_t k = 0; k < mesh.Objects.size(); ++k) scene += (k ? "," : "") + std::to_string(k);
    // A scene's list of nodes, where it has one, holds at least one.
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Veskorad\"},\"scene\":0,\"scenes\":[{" +
                       (scene.empty() ? std::string() : "\"nodes\":[" + scene + "]") + "}]";
    if (!mesh.Objects.empty())
        json += ",\"nodes\":[" + nodes + "],\"meshes\":[" + meshes +
                "],\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,1,1,1],\"metallicFactor\":0,"
                "\"roughnessFactor\":1},\"doubleSided\":true}],\"buffers\":[{\"byteLength\":" +
                std::to_string(length) + "}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]";
    json += "}";
    // Chunks must end on a multiple of 4, and JSON is padded with spaces. A size of 10 gets two; a
    // size of 12 gives 4 - 0 = 4, which the outer remainder turns into none.
    json.append((4 - json.size() % 4) % 4, ' ');
    // The file header, the JSON chunk's header and text, then the binary chunk, which a mesh
    // without objects lacks. The sum is 64 bits wide, and once it passes the check the narrower
    // casts of the two chunk lengths below fit too.
    const std::uint64_t total = 12 + 8 + json.size() + (mesh.Objects.empty() ? 0 : 8 + length);
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        reason = "a glTF binary holds at most 4 GB";
        return false;
    }
    TBlock block(out);
    block.Put(std::array<std::uint32_t, 3>{0x46546C67, 2, static_cast<std::uint32_t>(total)});
    block.Put(std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(json.size()), 0x4E4F534A});
    block.Text(json);
    if (mesh.Objects.empty()) return block.Finish();
    block.Put(std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(length), 0x004E4942});
    // A table, so that the power is computed 256 times and not three times a vertex.
    std::array<float, 256> linear;
    for (int c = 0; c < 256; ++c) linear[c] = LinearLight(static_cast<unsigned char>(c));
    for (const TMeshObject& object : mesh.Objects) {
        const std::size_t end = object.FirstVertex + object.Vertices;
        for (std::size_t v = object.FirstVertex; v < end; ++v) PutPoint(block, mesh.Positions[v], scale);
        for (std::size_t v = object.FirstVertex; v < end; ++v) PutPoint(block, mesh.Normals[v]);
        for (std::size_t v = object.FirstVertex; v < end; ++v) {
            const TRgb& c = mesh.Colours[v];
            block.Put(std::array<float, 3>{linear[c.R], linear[c.G], linear[c.B]});
        }
        const auto first = static_cast<std::uint32_t>(object.FirstVertex);
        for (std::size_t t = object.FirstTriangle; t < object.FirstTriangle + object.Triangles; ++t) {
            const auto& corners = mesh.Triangles[t];
            // Indices count from the object's own first vertex: with FirstVertex 100, corner 102
            // becomes 2. A triangle that used a vertex before its object's range would wrap to a
            // huge index.
            block.Put(std::array<std::uint32_t, 3>{corners[0] - first, corners[1] - first, corners[2] - first});
        }
    }
    return block.Finish();
}
