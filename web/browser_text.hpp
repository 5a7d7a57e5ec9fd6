#pragma once
// The page's letters: the layout measures each text with the browser's own canvas text, and the
// texts that a picture draws are kept here, for the page to draw with fillText over its pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "view/canvas.hpp"
#include "view/colormap.hpp"

struct TBrowserText {
    std::int32_t X = 0, Y = 0;  // the baseline's left end, in the bitmap's pixels
    std::string Text;
    int Size = 0;               // pixels
    TRgb Colour;
    TPixelRect Box;             // every pixel the letters may cover, unclipped
};

// The CSS font of a size, the same in the worker that measures and on the page that draws.
std::string BrowserFont(int pixelSize);

// The texts drawn since the last ClearBrowserTexts, in order.
const std::vector<TBrowserText>& BrowserTexts();
void ClearBrowserTexts();
