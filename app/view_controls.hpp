/*
 * Holds a fixed table of text pairs, one pair for each control or group of related controls, built
 * at compile time so that it can be read at any point of the program's run. It binds no keys: the
 * shortcuts and mouse handlers are set up in the view window's own code, so a control changed
 * there needs its words changed here by hand. The same goes for numbers in the prose, such as the
 * half second before the title tells the progress, which is 500 milliseconds in that code.
 */
#pragma once
// Every mouse and key control of the view window, for the help window; the README's table says
// the same, and a test keeps the two equal. Keys are written between backquotes.

#include <array>
#include <string_view>

// Both members only view their characters and own nothing, which holds here because string
// literals live as long as the program.
struct TViewControl {
    std::string_view Input;
    // May carry Markdown links as well as backquotes. A long text is several adjacent literals
    // joined without a separator, so each piece must bring its own space at the seam.
    std::string_view Does;
};

// The count must match the rows: a nineteenth row would not compile, while a removed one would
// leave an empty pair at the end without any error.
inline constexpr std::array<TViewControl, 18> ViewControls = {{
    {"drag with the left button",
     "turns the camera: each pixel right adds 0.5 to the horizontal angle, each pixel up 0.5 to the vertical one"},
    {"drag with the middle button, or with `Shift` and the left button",
     "pans the drawing window: the surface follows the cursor"},
    {"wheel forward / backward",
     "zooms the drawing window about the point under the cursor: one notch makes its width and height 0.8 / 1.25 "
     "times as large"},
    {"`+` (also `=`) / `-`", "zooms the drawing window about its centre, one notch"},
    {"`Ctrl` and the wheel, `Ctrl++` / `Ctrl+-`",
     "moves the camera: one notch multiplies the distance by 0.8 / 1.25 (rounded to two decimals)"},
    {"arrow keys", "turn the camera by 5 degrees"},
    {"`F`", "fits the drawing window to the surface, with a 5% margin on the side that binds"},
    {"`Shift+F`",
     "keeps the drawing window fitted after every change of the camera, resize and Start (on or off, remembered)"},
    {"`H`, `L`, `W`, `A`, `B`, `C`, `M`",
     "hidden lines, shaded surface, wireframe, axes, box with ticks, colour bar, smooth lines: each on or off "
     "(remembered); the colour bar turns the shading on with it, and shading off takes the bar away"},
    {"`Shift+L`",
     "back tone: mixes the beige #e1c8aa into the faces' backs, or paints both sides alike (remembered), to show "
     "which side of a surface is which"},
    {"`T`", "shows or hides the toolbar with the density of the grid and the style's switches"},
    {"`Ctrl+S`", "saves the picture in a format of the table under [Picture formats](#picture-formats), chosen by "
                 "the name's suffix or the dialog's filter: the raster formats hold the pixels shown, SVG, PDF and EPS "
                 "the same picture drawn again from the samples of the last plot (never by plotting again). A name "
                 "with a suffix of no format is refused with a message; a save asked for during a plot waits for "
                 "the plot's end"},
    {"`Ctrl+O` / `Ctrl+Shift+S`", "opens / saves a [scene file](#scene-files) (also in the panel's menu)"},
    {"`Ctrl+C`", "copies the picture to the clipboard"},
    {"`Ctrl+Shift+C`",
     "copies the command line that draws the picture shown: with `--render FILE` added, it draws the same pixels"},
    {"`Escape`",
     "stops the plots under way, also inside one long evaluation, keeping the curves drawn (also in the panel, and "
     "in its menu); while a plot takes longer than half a second the title says which curve it is at"},
    {"`F1`", "this help: the formula language, the messages and these controls"},
    {"right button", "a menu with all of these"},
}};
