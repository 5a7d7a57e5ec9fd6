// The page's text layer: the browser draws the letters over the picture, so the engines draw none
// and leave them out with the warning of a missing font.
#include "view/text.hpp"

namespace {
constexpr const char* NoFont = "the browser's page draws no letters into the picture";
}

bool MeasureText(std::string_view, int, TTextExtent&, std::string& reason) {
    reason = NoFont;
    return false;
}

bool DrawText(TCanvas&, std::int32_t, std::int32_t, std::string_view, int, unsigned char, unsigned char, unsigned char,
              std::string& reason) {
    reason = NoFont;
    return false;
}

bool TextLibraryLoaded() { return false; }
