#pragma once
// PDF pages of a drawing, written here: no library but libdeflate, and FreeType's outlines for a
// page with text.

#include <string>

#include "output/picture_file.hpp"

// One page of the bitmap's size at the picture's resolution (a pixel is 72 / Dpi points): the
// background, the faces from far to near as filled polygons, the lines with round joins, and the
// texts in DejaVu Sans as a Type 3 font of the glyphs used, with the Unicode of each, so that a
// reader can search them.
bool EncodePdf(const TPictureData& picture, TByteSink& out, std::string& reason);
