#pragma once
// EPS pages of a drawing, through cairo's PostScript surface. Cairo is opened with dlopen at the
// first page, so a picture of another format never maps it. (PDF has a writer of its own, pdf_page.)

#include <string>

#include "output/picture_file.hpp"

// One page of the bitmap's size at the picture's resolution (a pixel is 72 / Dpi points): the
// background, the faces from far to near as filled polygons, the lines with round joins, and the
// texts as text in DejaVu Sans, so that a reader can search them.
bool EncodeEps(const TPictureData& picture, TByteSink& out, std::string& reason);
// Opens cairo, so that a page drawn later need not wait for it; safe on any thread.
void PrepareVectorPages();
// Whether this module has opened cairo in this process.
bool VectorLibraryLoaded();
