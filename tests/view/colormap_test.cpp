/*
 * Checks the colour maps, which turn a number from 0 to 1 into an RGB colour, and the lookup of a
 * map by name. Known end colours pin both ends and the clamping beyond them, and a luminance
 * computed here shows that the colours lighten all the way. AllColormaps drives the tests that
 * must hold for each map, so a map added to that list is covered by them, though the expected
 * count of six must change with it.
 */
#include "view/colormap.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Relative luminance of an sRGB colour.
double Luminance(const TRgb& c) {
    // Undoes the sRGB transfer curve, because the weights below apply to linear light. Bytes up to
    // 10 fall on the straight part near black, as 10 / 255 = 0.039.
    const auto linear = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(c.R) + 0.7152 * linear(c.G) + 0.0722 * linear(c.B);
}

TEST(Colormap, EndsAreThePublishedColours) {
    struct Row {
        const char* name;
        TColormap map;
        TRgb start, end;
    } rows[] = {
        {"viridis", TColormap::Viridis, {0x44, 0x01, 0x54}, {0xfd, 0xe7, 0x25}},
        {"magma", TColormap::Magma, {0x00, 0x00, 0x04}, {0xfc, 0xfd, 0xbf}},
        {"inferno", TColormap::Inferno, {0x00, 0x00, 0x04}, {0xfc, 0xff, 0xa4}},
        {"plasma", TColormap::Plasma, {0x0d, 0x08, 0x87}, {0xf0, 0xf9, 0x21}},
        {"cividis", TColormap::Cividis, {0x00, 0x22, 0x4e}, {0xfe, 0xe8, 0x38}},
        {"gray", TColormap::Gray, {0, 0, 0}, {255, 255, 255}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MapColour(r.map, 0), r.start) << r.name;
        EXPECT_EQ(MapColour(r.map, 1), r.end) << r.name;
        EXPECT_EQ(MapColour(r.map, -3), r.start) << r.name << ": below 0 clamps";
        EXPECT_EQ(MapColour(r.map, 7), r.end) << r.name << ": above 1 clamps";
        // Comparisons with NaN are false, so it needs a defined outcome of its own: the start
        // colour.
        EXPECT_EQ(MapColour(r.map, std::numeric_limits<double>::quiet_NaN()), r.start) << r.name << ": NaN";
        EXPECT_EQ(ColormapName(r.map), r.name);
    }
}

TEST(Colormap, GrayIsARampOfGreys) {
    for (int i = 0; i <= 510; ++i) {
        // A step of 1/510 is half a grey level, so odd i fall on or beside the middle between two
        // levels, where the rounding decides.
        const double t = i / 510.0;
        const TRgb c = MapColour(TColormap::Gray, t);
        const int level = static_cast<int>(std::floor(255 * t + 0.5));
        ASSERT_EQ(c, (TRgb{static_cast<unsigned char>(level), static_cast<unsigned char>(level),
                           static_cast<unsigned char>(level)}))
            << t;
    }
}

// The perceptual maps are designed to lighten steadily, so a mistyped control point shows up as
// a dip in luminance.
TEST(Colormap, EveryMapLightensFromStartToEnd) {
    for (TColormap map : AllColormaps()) {
        // Below any luminance, so that a map starting at black, with luminance 0, passes the
        // strict comparison.
        double previous = -1;
        for (int i = 0; i <= 90; ++i) {
            const double y = Luminance(MapColour(map, i / 90.0));
            // Strictly greater, so a flat stretch fails as well as a dip. In the gray map one step
            // is about 2.8 levels, enough to survive rounding to bytes.
            ASSERT_GT(y, previous) << ColormapName(map) << " at " << i << "/90";
            previous = y;
        }
    }
}

TEST(Colormap, NamesAreFoundWhateverTheirCase) {
    struct Row {
        const char* name;
        std::string_view typed;
        bool found;
        TColormap map;
    } rows[] = {
        {"lower case", "viridis", true, TColormap::Viridis},
        {"capitalised", "Magma", true, TColormap::Magma},
        {"upper case", "INFERNO", true, TColormap::Inferno},
        {"mixed case", "pLaSmA", true, TColormap::Plasma},
        {"cividis", "Cividis", true, TColormap::Cividis},
        {"gray", "GRAY", true, TColormap::Gray},
        {"unknown map", "jet", false, TColormap::Magma},
        {"empty", "", false, TColormap::Magma},
        {"trailing space", "viridis ", false, TColormap::Magma},
        {"a prefix only", "vir", false, TColormap::Magma},
    };
    for (const Row& r : rows) {
        // Set beforehand to show that a failed search leaves the argument alone: "jet" returns
        // false and the map is still Magma.
        TColormap map = TColormap::Magma;
        EXPECT_EQ(FindColormap(r.typed, map), r.found) << r.name;
        EXPECT_EQ(map, r.map) << r.name;
    }
}

TEST(Colormap, EveryMapIsListedOnceUnderItsOwnLowerCaseName) {
    std::set<std::string_view> names;
    for (TColormap map : AllColormaps()) {
        const std::string_view name = ColormapName(map);
        // The insertion reports false for a name that is already in the set, which catches two
        // maps sharing one.
        EXPECT_TRUE(names.insert(name).second) << name;
        for (char c : name) EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
        // Starts from a different map, so the match below can come only from the lookup having
        // written its result.
        TColormap found = map == TColormap::Gray ? TColormap::Viridis : TColormap::Gray;
        ASSERT_TRUE(FindColormap(name, found)) << name;
        EXPECT_EQ(found, map) << name;
    }
    EXPECT_EQ(names.size(), 6u);
}

}  // namespace
