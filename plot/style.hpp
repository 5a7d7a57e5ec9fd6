#pragma once
// The picture style: everything about a picture that is chosen on top of the fourteen fields.
// Its defaults draw exactly the picture of the fields alone.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "plot/density.hpp"
#include "plot/parameters.hpp"
#include "plot/range_text.hpp"
#include "plot/scene.hpp"
#include "view/colormap.hpp"

struct TPictureStyle {
    int RSteps = DefaultSteps, SSteps = DefaultSteps;  // steps of each parameter over its range
    int RMesh = 0, SMesh = 0;                          // intervals of the drawn mesh each way; 0: automatic
    bool Hidden = false;                               // line pixels behind the surface left out
    bool Shade = false;                                // faces filled from the colour map, lit from the camera
    bool Lines = true;                                 // the wireframe; off leaves a shaded surface bare
    bool Axes = false;
    bool Box = false;                                  // the bounding box with numbered ticks
    bool ColorBar = false;                             // the colour map's scale of z at the right; drawn over shaded faces
    bool Smooth = false;                               // anti-aliased lines of LineWidth pixels
    double LineWidth = 1;
    TColormap Colormap = TColormap::Viridis;
    std::optional<TRgb> LineColour;                    // unset: red, or dark over a shaded surface
    TRgb Background{255, 255, 255};
    std::optional<TRgb> BackColour;                    // unset: both sides of a face alike
    std::string Title;
    TParameters Parameters;                            // k, t and n
    std::vector<TSceneObject> Objects;                 // the further objects, after the panel's surface

    bool operator==(const TPictureStyle&) const = default;

    // The colour the wireframe is drawn in.
    TRgb WireColour() const;
    // Whether the picture needs more than the plain raster of the curves: faces, a depth buffer,
    // smooth lines or decorations. Density and colours alone keep the plain path.
    bool Composed() const {
        return Hidden || Shade || Axes || Box || ColorBar || Smooth || !Title.empty() || RMesh || SMesh ||
               !Objects.empty();
    }
    // Whether the picture holds anything beside the surface that a fitted window must make room for.
    bool Decorated() const { return Axes || Box || (ColorBar && Shade) || !Title.empty(); }
    // Every how many curves of the family of constant r (or s) a line of the wireframe is drawn:
    // the mesh's intervals as given, or over faces at most MeshOverFaces each way, else every curve.
    int MeshStride(bool constantR) const {
        const int steps = constantR ? RSteps : SSteps, mesh = constantR ? RMesh : SMesh;
        const int intervals = mesh > 0 ? mesh : Shade ? std::min(steps, MeshOverFaces) : steps;
        return (steps + intervals - 1) / intervals;
    }
    // Whether the grid samples each upper limit. Only the fields' own picture (colours aside)
    // keeps the open sweep, whose sums may stop short of the limit and leave a slit in a face.
    bool ClosedGrid() const { return Composed() || RSteps != DefaultSteps || SSteps != DefaultSteps; }
    // Whether the two styles sample the surface at the same points: the same r and s, and the same k, t and n,
    // and further objects that sample the same points too.
    bool SameSamples(const TPictureStyle& other) const {
        if (Objects.size() != other.Objects.size()) return false;
        for (std::size_t i = 0; i < Objects.size(); ++i)
            if (!Objects[i].SameSamples(other.Objects[i])) return false;
        return RSteps == other.RSteps && SSteps == other.SSteps && ClosedGrid() == other.ClosedGrid() &&
               SameParameterValues(Parameters, other.Parameters);
    }
};

// An object's options in a style: the picture's own options, the object's over them. The style
// table's Set and Get read an object's options through it.
TPictureStyle WithObjectStyle(TPictureStyle picture, const TObjectStyle& object);
TObjectStyle ObjectStyleOf(const TPictureStyle& style);

// The style after a switch of the view: a colour bar scales the faces' colours, so switching it on
// shades the surface, and switching the shading off takes the bar with it.
TPictureStyle WithColourBarRule(TPictureStyle edited, const TPictureStyle& before);
// Why the command line refuses a colour bar without shading.
inline constexpr std::string_view ColourBarNeedsShade = "option '--colorbar' needs --shade: it scales the faces' colours";

// The wireframe over a shaded surface, unless a colour is chosen.
inline constexpr TRgb DarkLineColour{40, 40, 40};

// One option of the style: the command line, --help, the view's menu and toolbar, the
// remembered settings and scene files all read this table.
struct TStyleOption {
    std::string_view Name;      // the settings key under "style/", and the command line's option
    std::string_view Value;     // what the option takes, for the help; empty for an on/off switch
    std::string_view Switch;    // for a switch: the command-line option that sets it, e.g. "no-lines"
    std::string_view Menu;      // the view's menu text, empty when the option is not in the menu
    std::string_view Shortcut;  // the view's key, in the toolkit's key-sequence text
    std::string_view Help;      // one line for --help, with the accepted range
    bool TPictureStyle::*Flag;  // for a switch, the flag it stands for; nullptr otherwise
    bool Remembered;            // false for a shorthand of other rows (--steps)
    // The option's text into the style; false with a message that says what is accepted.
    bool (*Set)(TPictureStyle& style, std::string_view text, std::string& error);
    // The style's value as the option's text, read back by Set to the same value.
    std::string (*Get)(const TPictureStyle& style);
    // The first scene version that holds the option; an older scene gets the default.
    int Since = 1;
    // A row of k, t or n (its value, or its range and step): the command line sets a value with
    // --set NAME=VALUE, not with an option of the row's own, and has no option for a range.
    bool Parameter = false;
    // An option of one object: after a further object's start on the command line it sets that
    // object's, and scene files write it for each object.
    bool Object = false;
};

std::span<const TStyleOption> StyleOptions();
const TStyleOption* FindStyleOption(std::string_view name);
// Why a title is refused that holds a control character or bytes that are no UTF-8.
inline constexpr std::string_view TitleNotPrintable = "needs printable UTF-8 text, without control characters";

// A colour as a user types it: #rrggbb, #rgb, or a name such as "black" or "navy".
bool ParseColour(std::string_view text, TRgb& colour);
std::string ColourText(const TRgb& colour);  // #rrggbb

// 1/N rounded to extended, times the range in extended, rounded to a double: at N = 50 exactly
// the step of the fields alone, (high - low) x 0.02.
double ParameterStep(double low, double high, int steps);
// The most samples the sums of a curve make at `steps` steps, so that a step too small to pass
// the upper limit still ends the curve: 801 at 50.
inline constexpr int CurveSamplesFor(int steps) { return 16 * steps + 1; }
// The most a curve holds: a closed grid may add the limit after the sums.
inline constexpr int CurveRoomFor(int steps) { return CurveSamplesFor(steps) + 1; }
