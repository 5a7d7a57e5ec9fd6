#pragma once
// Colour maps for shaded faces: the perceptual maps of van der Walt and Smith (public domain /
// CC0) and a plain grey ramp.

#include <span>
#include <string_view>

struct TRgb {
    unsigned char R = 0, G = 0, B = 0;
    bool operator==(const TRgb&) const = default;
};

enum class TColormap { Viridis, Magma, Inferno, Plasma, Cividis, Gray };

// The name as a user types it, in lower case: "viridis", "magma", "inferno", "plasma", "cividis", "gray".
std::string_view ColormapName(TColormap map);
// Case-insensitive; false, with `map` left alone, for an unknown name.
bool FindColormap(std::string_view name, TColormap& map);
std::span<const TColormap> AllColormaps();
// The colour at t in [0, 1] (clamped; NaN counts as 0), interpolated linearly between the map's
// evenly spaced control points and rounded.
TRgb MapColour(TColormap map, double t);
