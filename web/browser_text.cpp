// In place of view/text.cpp: no font library. MeasureText asks the browser's canvas text (an
// OffscreenCanvas in the worker) for the box of the letters; DrawText leaves the bitmap as it is
// and keeps the text, which the page draws with the same font where the layout put it.
#include "web/browser_text.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>

#include "view/text.hpp"

namespace {

// Width (the advance, or the ink's right end where it reaches further), ascent, descent and the
// ink's reach left of the pen, in whole pixels; 0 where the browser has no canvas in a worker.
EM_JS(int, MeasureInBrowser, (const char* text, const char* font, int* out), {
    if (typeof OffscreenCanvas === 'undefined') return 0;
    if (!Module.textContext) Module.textContext = new OffscreenCanvas(1, 1).getContext('2d');
    const context = Module.textContext;
    if (!context) return 0;
    context.font = UTF8ToString(font);
    const m = context.measureText(UTF8ToString(text));
    const ascent = Math.max(m.fontBoundingBoxAscent || 0, m.actualBoundingBoxAscent || 0);
    const descent = Math.max(m.fontBoundingBoxDescent || 0, m.actualBoundingBoxDescent || 0);
    HEAP32[out >> 2] = Math.max(Math.round(m.width), Math.ceil(m.actualBoundingBoxRight || 0));
    HEAP32[(out >> 2) + 1] = Math.ceil(ascent);
    HEAP32[(out >> 2) + 2] = Math.ceil(descent);
    HEAP32[(out >> 2) + 3] = Math.max(0, Math.ceil(m.actualBoundingBoxLeft || 0));
    return 1;
});

constexpr const char* NoMeasure = "the browser measures no text in a worker";

struct TMeasured {
    TTextExtent Extent;
    std::int32_t Left = 0;
};

bool Measure(std::string_view utf8, int pixelSize, TMeasured& measured, std::string& reason) {
    if (pixelSize < 1 || pixelSize > MaxTextPixelSize) {
        reason = "the text size " + std::to_string(pixelSize) + " is out of range";
        return false;
    }
    const std::string text(utf8);
    int out[4] = {};
    if (!MeasureInBrowser(text.c_str(), BrowserFont(pixelSize).c_str(), out)) {
        reason = NoMeasure;
        return false;
    }
    measured.Extent = {out[0], out[1], out[2]};
    measured.Left = out[3];
    return true;
}

std::vector<TBrowserText>& Texts() {
    static std::vector<TBrowserText> texts;
    return texts;
}

}  // namespace

std::string BrowserFont(int pixelSize) { return std::to_string(pixelSize) + "px 'DejaVu Sans', Verdana, sans-serif"; }

const std::vector<TBrowserText>& BrowserTexts() { return Texts(); }
void ClearBrowserTexts() { Texts().clear(); }

bool MeasureText(std::string_view utf8, int pixelSize, TTextExtent& extent, std::string& reason) {
    TMeasured measured;
    if (!Measure(utf8, pixelSize, measured, reason)) return false;
    extent = measured.Extent;
    return true;
}

bool DrawText(TCanvas& canvas, std::int32_t x, std::int32_t y, std::string_view utf8, int pixelSize,
              unsigned char red, unsigned char green, unsigned char blue, std::string& reason) {
    TMeasured measured;
    if (!Measure(utf8, pixelSize, measured, reason)) return false;
    const TTextExtent& e = measured.Extent;
    // A pixel beyond the measured ink at each side: the browser's anti-aliasing may reach it.
    const TPixelRect box{x - measured.Left - 1, y - e.Ascent - 1, x + e.Width, y + e.Descent};
    Texts().push_back({x, y, std::string(utf8), pixelSize, {red, green, blue}, box});
    const TBitmap& bitmap = canvas.Bitmap;
    const TPixelRect clipped{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, bitmap.Width - 1),
                             std::min(box.Bottom, bitmap.Height - 1)};
    if (!clipped.Empty()) AddTouched(canvas.Touched, clipped);
    return true;
}

bool TextLibraryLoaded() { return false; }
