#pragma once
// Every mouse and key control of the view window: the help window shows the table, the README's
// table says the same (a test keeps the two equal), and the windows make their actions and
// shortcuts from it. Keys are written between backquotes.

#include <array>
#include <string_view>

// Who makes an action of the table: the view, or the panel, whose action the view shares.
enum class TActionOwner { View, Panel };

// One action of a control: what it is named by (the view's Action(name)), its menu text, and its
// keys in the toolkit's portable key-sequence text ("Ctrl+Shift+C").
struct TViewAction {
    std::string_view Name;
    std::string_view Menu;
    std::array<std::string_view, 2> Keys{};
    TActionOwner Owner = TActionOwner::View;
};

struct TViewControl {
    std::string_view Input;
    std::string_view Does;
    // Its actions; none for the mouse, and for the style's switches, whose keys are the style
    // table's (StyleOptions).
    std::array<TViewAction, 4> Actions{};
};

inline constexpr std::array<TViewControl, 18> ViewControls = {{
    {"drag with the left button",
     "turns the camera: each pixel right adds 0.5 to the horizontal angle, each pixel up 0.5 to the vertical one"},
    {"drag with the middle button, or with `Shift` and the left button",
     "pans the drawing window: the surface follows the cursor"},
    {"wheel forward / backward",
     "zooms the drawing window about the point under the cursor: one notch makes its width and height 0.8 / 1.25 "
     "times as large"},
    {"`+` (also `=`) / `-`",
     "zooms the drawing window about its centre, one notch",
     {{{"zoom-in", "Zoom &in", {"+", "="}}, {"zoom-out", "Zoom &out", {"-"}}}}},
    {"`Ctrl` and the wheel, `Ctrl++` / `Ctrl+-`",
     "moves the camera: one notch multiplies the distance by 0.8 / 1.25 (rounded to two decimals)",
     {{{"closer", "Camera c&loser", {"Ctrl++", "Ctrl+="}}, {"farther", "Camera &farther", {"Ctrl+-"}}}}},
    {"arrow keys",
     "turn the camera by 5 degrees",
     {{{"turn-left", "Turn left", {"Left"}},
       {"turn-right", "Turn right", {"Right"}},
       {"turn-up", "Turn up", {"Up"}},
       {"turn-down", "Turn down", {"Down"}}}}},
    {"`F`",
     "fits the drawing window to the surface, with a 5% margin on the side that binds",
     {{{"fit", "&Fit to window", {"F"}}}}},
    {"`Shift+F`",
     "keeps the drawing window fitted after every change of the camera, resize and Start (on or off, remembered)",
     {{{"keep-fitted", "&Keep fitted", {"Shift+F"}}}}},
    {"`H`, `L`, `W`, `A`, `B`, `C`, `M`",
     "hidden lines, shaded surface, wireframe, axes, box with ticks, colour bar, smooth lines: each on or off "
     "(remembered); the colour bar turns the shading on with it, and shading off takes the bar away"},
    {"`Shift+L`",
     "back tone: mixes the beige #e1c8aa into the faces' backs, or paints both sides alike (remembered), to show "
     "which side of a surface is which",
     {{{"back-tone", "Back &tone", {"Shift+L"}}}}},
    {"`T`",
     "shows or hides the toolbar with the density of the grid and the style's switches",
     {{{"toolbar", "Show &toolbar", {"T"}}}}},
    {"`Ctrl+S`", "saves the picture in a format of the table under [Picture formats](#picture-formats), chosen by "
                 "the name's suffix or the dialog's filter: the raster formats hold the pixels shown, SVG, PDF and EPS "
                 "the same picture drawn again from the samples of the last plot (never by plotting again). A name "
                 "with a suffix of no format is refused with a message; a save asked for during a plot waits for "
                 "the plot's end",
     {{{"save", "&Save picture...", {"Ctrl+S"}}}}},
    {"`Ctrl+O` / `Ctrl+Shift+S`",
     "opens / saves a [scene file](#scene-files) (also in the panel's menu)",
     {{{"open-scene", "&Open scene...", {"Ctrl+O"}, TActionOwner::Panel},
       {"save-scene", "Save sce&ne...", {"Ctrl+Shift+S"}, TActionOwner::Panel}}}},
    {"`Ctrl+C`", "copies the picture to the clipboard", {{{"copy", "&Copy picture", {"Ctrl+C"}}}}},
    {"`Ctrl+Shift+C`",
     "copies the command line that draws the picture shown: with `--render FILE` added, it draws the same pixels",
     {{{"copy-command", "Copy command &line", {"Ctrl+Shift+C"}}}}},
    {"`Escape`",
     "stops the plots under way, also inside one long evaluation, keeping the curves drawn (also in the panel, and "
     "in its menu); while a plot takes longer than half a second the title says which curve it is at",
     {{{"stop", "S&top plotting", {"Esc"}}}}},
    {"`F1`",
     "this help: the formula language, the messages and these controls",
     {{{"help", "Formula language &help", {"F1"}, TActionOwner::Panel}}}},
    {"right button", "a menu with all of these"},
}};

// The action of the table by its name; nullptr for none.
constexpr const TViewAction* FindViewAction(std::string_view name) {
    for (const TViewControl& control : ViewControls)
        for (const TViewAction& action : control.Actions)
            if (!action.Name.empty() && action.Name == name) return &action;
    return nullptr;
}
