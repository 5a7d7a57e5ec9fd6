#pragma once
// What a styled picture draws beside the surface (the box with its numbers, the colour bar, the
// axes' letters, the title) laid out so that the composer draws it and the fit makes room for it
// from the same numbers. Sizes are pixels of the picture drawn.

#include <string>
#include <vector>

#include "plot/style.hpp"
#include "plot/ticks.hpp"
#include "view/camera.hpp"
#include "view/text.hpp"

// The surface's reach over the points sampled: per coordinate the lowest and highest value, and
// the largest magnitude (the length the axes are drawn to).
struct TSurfaceExtent {
    double Low[3] = {0, 0, 0}, High[3] = {0, 0, 0}, Largest[3] = {0, 0, 0};
    bool Any = false;
    void Add(const TPoint3D& p);
};

// Letters of the axes and numbers of the box and colour bar: 2.5 % of the picture's height, at
// least 11 pixels; the title 4 %, at least 14 (both times the screen's scale).
int LetterPixels(int height, double scale = 1);
int TitlePixels(int height, double scale = 1);

// A text whose baseline's middle lies (Dx, Dy) pixels from where the plane point At is drawn.
struct TDecorText {
    TPoint2D At;
    double Dx = 0, Dy = 0;
    std::string Text;
    int Size = 0;
    TTextExtent Extent;
};
// A line between two plane points, each end moved by pixels (a tick mark has both ends at one point).
struct TDecorLine {
    TPoint2D From, To;
    double FromDx = 0, FromDy = 0, ToDx = 0, ToDy = 0;
    bool Dashed = false;
};
struct TBoxDrawing {
    std::vector<TDecorLine> Lines;
    std::vector<TDecorText> Texts;
};

// The bounding box as the camera shows it: its twelve edges, those between two faces turned away
// from the camera dashed; ticks and numbers along the bottom edges of x and y nearest the camera
// and the vertical edge of z at the left, each with its letter beyond the numbers. Empty when the
// camera cannot project a corner. `warning` says why numbers were left out (no font).
TBoxDrawing BoxDrawing(const TCamera& camera, const TSurfaceExtent& extent, int letterSize, std::string& warning);

// The colour bar at the right of a width x height picture, below the title's band.
struct TColourBarLayout {
    bool Drawn = false;
    int Left = 0, Top = 0, Width = 0, Bottom = 0;  // the bar of colours; Top is the high end of z
    int Band = 0;                                   // the pixels it takes at the picture's right
    int Size = 0;                                   // of its numbers
    TTicks Ticks;
    std::vector<TTextExtent> Extents;
};
TColourBarLayout ColourBarLayout(double zLow, double zHigh, int width, int height, int topBand, int letterSize,
                                 std::string& warning);

// The title centred at the top, shrunk until it fits the width.
struct TTitleLayout {
    bool Drawn = false;
    int Size = 0, Left = 0, Baseline = 0;
    int Band = 0;  // the pixels from the top that it takes
    TTextExtent Extent;
};
TTitleLayout TitleLayout(const std::string& title, int width, int height, double scale, std::string& reason);

// Where the axis of coordinate `axis` ends, as the composer draws it.
TPoint3D AxisTip(const TSurfaceExtent& extent, int axis);
inline constexpr double AxisArrowPixels = 10;

// What a fitted window must hold beside the surface: pixels around plane points, and bands.
struct TReach {
    TPoint2D At;
    double Left = 0, Right = 0, Up = 0, Down = 0;
};
struct TDecorationLayout {
    std::vector<TReach> Reaches;
    int TopBand = 0, RightBand = 0;
};
// The decorations of the style, seen by the camera, in a width x height picture.
TDecorationLayout DecorationLayout(const TCamera& camera, const TPictureStyle& style, const TSurfaceExtent& extent,
                                   int width, int height);
