#pragma once
// Text in pictures, UTF-8, in one sans-serif font. The font library is opened on first use.
//
// The library (libfreetype.so.6) is opened with dlopen at the first text call and stays open for
// the process, so a picture without text never maps it. The font is DejaVu Sans from its standard
// places, or the file that VESKORAD_FONT names; a set VESKORAD_FONT that cannot be loaded is an
// error, never a silent fallback. The variable is read at every call and the font reloaded when
// it changes, and a failure is not remembered, so a corrected setting takes effect at once.
// The calls may run on several threads at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/canvas.hpp"

// The box that DrawText at (x, y) covers: every drawn pixel lies in the columns x to
// x + Width - 1 and the rows y - Ascent to y + Descent - 1 (row y is the first below the baseline);
// only a first glyph with a negative side bearing (such as j) may reach a pixel or two left of x.
// Width is at least the pen's advance (where more text would go on), and Ascent and Descent at
// least the font's line extent at that size, so that lines of text stack evenly.
struct TTextExtent {
    std::int32_t Width = 0, Ascent = 0, Descent = 0;  // pixels; Descent >= 0 below the baseline
};

// Pixel sizes outside 1..MaxTextPixelSize are refused, so one call never renders a gigantic glyph.
inline constexpr int MaxTextPixelSize = 4096;

// False with a one-line reason when no font library or font can be opened, or the size is out of
// range (then nothing is drawn).
bool MeasureText(std::string_view utf8, int pixelSize, TTextExtent& extent, std::string& reason);
// Draws the text with its baseline's left end at (x, y), anti-aliased (the glyphs' grey levels
// blend the colour over the pixels), clipped to the bitmap; kerning if the font has it. Invalid
// UTF-8 bytes draw as U+FFFD, one for each maximal ill-formed subsequence. The drawn box, clipped,
// joins the canvas's touched rectangles.
bool DrawText(TCanvas& canvas, std::int32_t x, std::int32_t y, std::string_view utf8, int pixelSize,
              unsigned char red, unsigned char green, unsigned char blue, std::string& reason);
// A glyph's outline in the font's own units (y up, unhinted), for a writer that embeds the shapes
// of the letters instead of their pixels. A contour starts at a Move and closes by itself.
struct TGlyphOutline {
    enum class TStep : unsigned char { Move, Line, Cubic };  // a move and a line take one point, a cubic three
    struct TPoint {
        double X = 0, Y = 0;
    };
    char32_t Code = 0;
    std::int32_t Advance = 0;  // unhinted, with no kerning
    double Left = 0, Bottom = 0, Right = 0, Top = 0;  // holds every point, control points too
    std::vector<TStep> Steps;
    std::vector<TPoint> Points;
};

// The code points of the text as DrawText reads them: U+FFFD for each ill-formed sequence.
std::u32string TextCodePoints(std::string_view utf8);
// The outlines of the characters' glyphs in the font DrawText uses, one for each code in turn,
// and the font's units to the em; false with a one-line reason as MeasureText gives it.
bool GlyphOutlines(std::u32string_view codes, std::vector<TGlyphOutline>& glyphs, std::int32_t& unitsPerEm,
                   std::string& reason);
// Whether this module has opened the text library in this process (another part of the process,
// such as a toolkit, may have mapped it on its own; that does not count).
bool TextLibraryLoaded();
