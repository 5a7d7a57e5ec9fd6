/*
 * Turns a position between 0 and 1 into a colour, and translates between colour maps and their
 * names. One table, Maps, ties each enum value to its name and control points; the lookups by
 * value and by name both search it, and the list of maps is derived from it. All data is constant
 * with static storage, so the views and spans handed out stay valid.
 */
#include "view/colormap.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "formula/letter_case.hpp"

namespace {

// Points needs at least two entries, because MapColour always blends a neighbouring pair.
struct TMapRow {
    TColormap Map;
    std::string_view Name;
    std::span<const TRgb> Points;  // evenly spaced from t = 0 to t = 1
};

// Matplotlib's tables sampled at ten even steps.
constexpr TRgb ViridisPoints[] = {{0x44, 0x01, 0x54}, {0x48, 0x28, 0x78}, {0x3e, 0x49, 0x89}, {0x31, 0x68, 0x8e},
                                  {0x26, 0x82, 0x8e}, {0x1f, 0x9e, 0x89}, {0x35, 0xb7, 0x79}, {0x6e, 0xce, 0x58},
                                  {0xb5, 0xde, 0x2b}, {0xfd, 0xe7, 0x25}};
constexpr TRgb MagmaPoints[] = {{0x00, 0x00, 0x04}, {0x18, 0x0f, 0x3d}, {0x44, 0x0f, 0x76}, {0x72, 0x1f, 0x81},
                                {0x9e, 0x2f, 0x7f}, {0xcd, 0x40, 0x71}, {0xf1, 0x60, 0x5d}, {0xfd, 0x96, 0x68},
                                {0xfe, 0xca, 0x8d}, {0xfc, 0xfd, 0xbf}};
constexpr TRgb InfernoPoints[] = {{0x00, 0x00, 0x04}, {0x1b, 0x0c, 0x41}, {0x4a, 0x0c, 0x6b}, {0x78, 0x1c, 0x6d},
                                  {0xa5, 0x2c, 0x60}, {0xcf, 0x44, 0x46}, {0xed, 0x69, 0x25}, {0xfb, 0x9b, 0x06},
                                  {0xf7, 0xd1, 0x3d}, {0xfc, 0xff, 0xa4}};
constexpr TRgb PlasmaPoints[] = {{0x0d, 0x08, 0x87}, {0x46, 0x03, 0x9f}, {0x72, 0x01, 0xa8}, {0x9c, 0x17, 0x9e},
                                 {0xbd, 0x37, 0x86}, {0xd8, 0x57, 0x6b}, {0xed, 0x79, 0x53}, {0xfb, 0x9f, 0x3a},
                                 {0xfd, 0xca, 0x26}, {0xf0, 0xf9, 0x21}};
constexpr TRgb CividisPoints[] = {{0x00, 0x22, 0x4e}, {0x12, 0x35, 0x70}, {0x3b, 0x49, 0x6c}, {0x57, 0x5d, 0x6d},
                                  {0x70, 0x71, 0x73}, {0x8a, 0x86, 0x78}, {0xa5, 0x9c, 0x74}, {0xc3, 0xb3, 0x69},
                                  {0xe1, 0xcc, 0x55}, {0xfe, 0xe8, 0x38}};
constexpr TRgb GrayPoints[] = {{0, 0, 0}, {255, 255, 255}};

// The order matters: AllColormaps lists the maps in it, and the first row is RowOf's fallback.
constexpr TMapRow Maps[] = {
    {TColormap::Viridis, "viridis", ViridisPoints}, {TColormap::Magma, "magma", MagmaPoints},
    {TColormap::Inferno, "inferno", InfernoPoints}, {TColormap::Plasma, "plasma", PlasmaPoints},
    {TColormap::Cividis, "cividis", CividisPoints}, {TColormap::Gray, "gray", GrayPoints},
};

// Built from Maps at compile time, so a new row appears here without a second edit.
constexpr std::array<TColormap, std::size(Maps)> MapList = [] {
    std::array<TColormap, std::size(Maps)> list{};
    for (std::size_t i = 0; i < std::size(Maps); ++i) list[i] = Maps[i].Map;
    return list;
}();

const TMapRow& RowOf(TColormap map) {
    for (const TMapRow& row : Maps)
        if (row.Map == map) return row;
    // A value without a row gets the first map, so callers need no check for failure.
    return Maps[0];
}


// Expects f in [0, 1]; the blend then stays between two bytes, and adding 0.5 before the cast
// truncates rounds it to the nearest.
unsigned char Mix(unsigned char from, unsigned char to, double f) {
    return static_cast<unsigned char>(from + (static_cast<double>(to) - from) * f + 0.5);
}

}  // namespace

std::string_view ColormapName(TColormap map) { return RowOf(map).Name; }

bool FindColormap(std::string_view name, TColormap& map) {
    for (const TMapRow& row : Maps) {
        if (EqualNoCase(name, row.Name)) {
            map = row.Map;
            return true;
        }
    }
    return false;
}

std::span<const TColormap> AllColormaps() { return MapList; }

TRgb MapColour(TColormap map, double t) {
    const std::span<const TRgb> points = RowOf(map).Points;
    // Written as a negation so that NaN lands here too; converting NaN to an index below would be
    // undefined.
    if (!(t > 0)) return points.front();
    if (t >= 1) return points.back();
    // With ten points, t = 0.5 gives at = 4.5, so i = 4 and f = 0.5; viridis then yields (35, 144,
    // 140).
    const double at = t * static_cast<double>(points.size() - 1);
    // The cap keeps points[i + 1] inside the span even if the product rounds up to the last index.
    const std::size_t i = std::min(static_cast<std::size_t>(at), points.size() - 2);
    const double f = at - static_cast<double>(i);
    const TRgb& from = points[i];
    const TRgb& to = points[i + 1];
    return {Mix(from.R, to.R, f), Mix(from.G, to.G, f), Mix(from.B, to.B, f)};
}
