#pragma once
// The picture style: everything about a picture that is chosen on top of the fourteen fields.
// Its defaults draw exactly the picture of the fields alone.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "view/colormap.hpp"

inline constexpr int DefaultSteps = 50;
inline constexpr int MinSteps = 1, MaxSteps = 2000;

struct TPictureStyle {
    int RSteps = DefaultSteps, SSteps = DefaultSteps;  // steps of each parameter over its range
    bool Hidden = false;                               // line pixels behind the surface left out
    bool Shade = false;                                // faces filled from the colour map, lit from the camera
    bool Lines = true;                                 // the wireframe; off leaves a shaded surface bare
    bool Axes = false;
    bool Smooth = false;                               // anti-aliased lines of LineWidth pixels
    double LineWidth = 1;
    TColormap Colormap = TColormap::Viridis;
    std::optional<TRgb> LineColour;                    // unset: red, or dark over a shaded surface
    TRgb Background{255, 255, 255};
    std::string Title;

    bool operator==(const TPictureStyle&) const = default;

    // The colour the wireframe is drawn in.
    TRgb WireColour() const;
    // Whether the picture needs more than the plain raster of the curves: faces, a depth buffer,
    // smooth lines or decorations. Density and colours alone keep the plain path.
    bool Composed() const { return Hidden || Shade || Axes || Smooth || !Title.empty(); }
    // Whether the two styles sample the surface at the same parameter values.
    bool SameSamples(const TPictureStyle& other) const {
        return RSteps == other.RSteps && SSteps == other.SSteps;
    }
};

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
// The most samples a curve holds at `steps` steps, so that a step too small to pass the upper
// limit still ends the curve: 801 at 50.
inline constexpr int CurveSamplesFor(int steps) { return 16 * steps + 1; }
