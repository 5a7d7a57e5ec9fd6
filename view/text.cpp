/*
 * Measures text, blends it into a canvas and gives glyph outlines, through a FreeType opened at
 * run time on first use. The calls that need a font take one process-wide lock and go through the
 * same steps: library, face, then pixel size where pixels are wanted, with each result cached for
 * the next call. Measuring and drawing then walk the string through one layout loop that hands
 * glyph bitmaps to a callback, while outlines are loaded unscaled and collected contour by
 * contour. Failures come back as false with a sentence in `reason`; decoding code points and
 * asking whether the library is open need no lock.
 */
#include "view/text.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace {

constexpr const char* LibraryName = "libfreetype.so.6";
constexpr const char* FontVariable = "VESKORAD_FONT";
// DejaVu Sans where Debian, Fedora (new and old), Arch and local installs put it.
constexpr const char* FontPlaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",          "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};
constexpr char32_t Replacement = 0xFFFD;

// FreeType's messages, taken from its header: the Debian library is built without FT_Error_String's texts.
struct TFreeTypeMessage {
    int Code;
    const char* Text;
};
#undef FTERRORS_H_
// The error header is included a second time, its guard undefined just above, with these macros
// turning its list into the rows of the array. The start and end macros supply the braces, so the
// declaration below is complete only together with the include.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST };
constexpr TFreeTypeMessage FreeTypeMessages[] =
#include FT_ERRORS_H

std::string FreeTypeMessage(FT_Error error) {
    // The table holds base codes, while an error may carry a module number in its higher bits, so
    // those are masked off before comparing. A code with no row is reported by its full number.
    for (const TFreeTypeMessage& m : FreeTypeMessages)
        if (m.Code == FT_ERROR_BASE(error)) return m.Text;
    return "FreeType error " + std::to_string(error);
}

// Kept outside TFreeType and atomic so that it can be read without waiting for the lock.
std::atomic<bool> LibraryOpened{false};

// The function pointers may be called only while Library is non-null, and FaceSize describes the
// current Face alone, so it has to be reset whenever the face changes.
struct TFreeType {
    std::mutex Lock;  // FreeType's library and faces are not thread-safe: every member is used under it
    void* Handle = nullptr;
    // The header gives the types, so calls are checked by the compiler although nothing is linked.
    // The values come from dlsym.
    decltype(&FT_Init_FreeType) InitFreeType = nullptr;
    decltype(&FT_New_Face) NewFace = nullptr;
    decltype(&FT_Done_Face) DoneFace = nullptr;
    decltype(&FT_Set_Pixel_Sizes) SetPixelSizes = nullptr;
    decltype(&FT_Get_Char_Index) GetCharIndex = nullptr;
    decltype(&FT_Get_Kerning) GetKerning = nullptr;
    decltype(&FT_Load_Glyph) LoadGlyph = nullptr;
    decltype(&FT_Outline_Decompose) OutlineDecompose = nullptr;
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    std::string FaceSource;  // the VESKORAD_FONT the face came from; empty for the standard places
    int FaceSize = 0;        // pixel size last set on the face
};

// Never freed: the library stays reachable from here for the process's life (so no leak is
// reported), and no exit-time teardown can pull it away from a thread that is still drawing.
TFreeType& FreeType() {
    static TFreeType* const freeType = new TFreeType;
    return *freeType;
}

// F is deduced from the field, but nothing ties `name` to it: a name that differs from the field's
// function would be called with the wrong signature.
template <class F>
bool Resolve(void* handle, const char* name, F& function, std::string& reason) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function) reason = std::string(LibraryName) + " has no " + name;
    return function != nullptr;
}

// Does nothing once Library is set. After a failure the next call starts again from dlopen, so a
// library installed meanwhile is found.
bool OpenLibrary(TFreeType& ft, std::string& reason) {
    if (ft.Library) return true;
    // Clears any earlier error, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, rather than in the
    // middle of drawing. RTLD_LOCAL keeps the library's symbols from serving other loaded modules.
    void* handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        reason = std::string("cannot open the font library: ") + (why ? why : LibraryName);
        return false;
    }
    if (!Resolve(handle, "FT_Init_FreeType", ft.InitFreeType, reason) ||
        !Resolve(handle, "FT_New_Face", ft.NewFace, reason) || !Resolve(handle, "FT_Done_Face", ft.DoneFace, reason) ||
        !Resolve(handle, "FT_Set_Pixel_Sizes", ft.SetPixelSizes, reason) ||
        !Resolve(handle, "FT_Get_Char_Index", ft.GetCharIndex, reason) ||
        !Resolve(handle, "FT_Get_Kerning", ft.GetKerning, reason) ||
        !Resolve(handle, "FT_Load_Glyph", ft.LoadGlyph, reason) ||
        !Resolve(handle, "FT_Outline_Decompose", ft.OutlineDecompose, reason)) {
        // Pointers resolved so far now dangle, but Library is still null, so the next attempt
        // resolves all of them again before any is called.
        dlclose(handle);
        return false;
    }
    FT_Library library = nullptr;
    if (const FT_Error error = ft.InitFreeType(&library)) {
        reason = "cannot start the font library: " + FreeTypeMessage(error);
        dlclose(handle);
        return false;
    }
    // Stored last, when nothing can fail any more: a non-null Library is what tells later calls
    // that the whole set of pointers is usable.
    ft.Handle = handle;
    ft.Library = library;
    LibraryOpened = true;
    return true;
}

// False with "path: why" when the file cannot be read or is no usable font; missing tells a
// file that could not be opened at all from one that FreeType refused.
bool LoadFace(TFreeType& ft, const std::string& path, FT_Face& face, std::string& problem, bool& missing) {
    // FreeType says only "cannot open resource"; the system's reason names what is wrong.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    missing = file == nullptr;
    if (missing) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    // The file was opened just to learn the system's reason; FreeType opens the path by itself.
    std::fclose(file);
    if (const FT_Error error = ft.NewFace(ft.Library, path.c_str(), 0, &face)) {
        problem = path + ": not a font the font library can read (" + FreeTypeMessage(error) + ")";
        return false;
    }
    // Characters are looked up by Unicode code point, so a face whose selected map uses another
    // encoding would give wrong glyphs.
    if (!face->charmap || face->charmap->encoding != FT_ENCODING_UNICODE) {
        // The caller releases nothing on false, so the face is closed here. `face` still holds the
        // old pointer afterwards and must not be used.
        ft.DoneFace(face);
        problem = path + ": the font has no Unicode character map";
        return false;
    }
    return true;
}

// The variable is read at each call, so a change takes effect at the next text drawn. Unset and
// empty count as the same source, the standard places.
bool SelectFace(TFreeType& ft, std::string& reason) {
    const char* variable = std::getenv(FontVariable);
    const std::string source = variable ? variable : "";
    if (ft.Face && source == ft.FaceSource) return true;
    // The old face goes before the new one is tried. If that fails, Face stays null and the next
    // call tries again instead of drawing with a font that was not asked for.
    if (ft.Face) ft.DoneFace(ft.Face);
    ft.Face = nullptr;
    // A new face has no size set yet; zero makes Prepare set it even when the same pixel size is
    // asked for again.
    ft.FaceSize = 0;

    FT_Face face = nullptr;
    std::string problem;
    bool missing = false;
    if (!source.empty()) {
        // A font named by the variable that cannot be used is an error; the standard places are
        // not tried in its stead.
        if (!LoadFace(ft, source, face, problem, missing)) {
            reason = std::string(FontVariable) + "=" + problem;
            return false;
        }
    } else {
        std::string firstRefused;
        for (const char* place : FontPlaces) {
            if (LoadFace(ft, place, face, problem, missing)) break;
            // LoadFace may have left a pointer to a face it closed, and the test after the loop
            // takes any non-null value for success.
            face = nullptr;
            // A file that was there but refused says more than a list of places, so the first such
            // problem is kept and reported if no later place works.
            if (!missing && firstRefused.empty()) firstRefused = problem;
        }
        if (!face) {
            if (!firstRefused.empty()) {
                reason = "font " + firstRefused;
            } else {
                reason = "no font: DejaVuSans.ttf is in none of";
                for (const char* place : FontPlaces) reason += std::string(place == FontPlaces[0] ? " " : ", ") + place;
                reason += "; install fonts-dejavu-core or set " + std::string(FontVariable) + " to a .ttf or .otf file";
            }
            return false;
        }
    }
    ft.Face = face;
    ft.FaceSource = source;
    return true;
}

// Callers hold the lock. The size is checked first, so a size out of range fails without opening
// the library or a font.
bool Prepare(TFreeType& ft, int pixelSize, std::string& reason) {
    if (pixelSize < 1 || pixelSize > MaxTextPixelSize) {
        reason = "text size " + std::to_string(pixelSize) + " px is outside 1 to " + std::to_string(MaxTextPixelSize);
        return false;
    }
    if (!OpenLibrary(ft, reason) || !SelectFace(ft, reason)) return false;
    if (ft.FaceSize == pixelSize) return true;
    // A width of 0 tells FreeType to use the height for both.
    if (const FT_Error error = ft.SetPixelSizes(ft.Face, 0, static_cast<FT_UInt>(pixelSize))) {
        // The face's size is uncertain after a failure. Zero equals no accepted size, so the next
        // call sets it afresh.
        ft.FaceSize = 0;
        reason = "the font cannot be set to " + std::to_string(pixelSize) + " px: " + FreeTypeMessage(error);
        return false;
    }
    ft.FaceSize = pixelSize;
    return true;
}

// The next code point, moving i past it. An ill-formed sequence is U+FFFD and moves past its
// maximal subpart only, so the byte that broke it starts the next character.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // The caller guarantees i < text.size(). At least this byte is consumed, so loops over a text
    // end.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0;
    // Narrower bounds on the second byte exclude overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // The lead byte gives the number of bytes to follow and the top bits. For E2 82 AC, c starts
    // as 2, becomes 0x82 after the second byte and 0x20AC after the third.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        // E0 A0 80 is U+0800, the least value that needs three bytes; a second byte below A0 would
        // encode a smaller one.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // A continuation byte without a lead, C0, C1 or anything from F5 up: one byte is consumed
        // for one replacement character.
        return Replacement;
    }
    for (; more > 0; --more) {
        if (i >= text.size()) return Replacement;
        const auto next = static_cast<unsigned char>(text[i]);
        // Returns without moving i, so in E2 41 the 41 is read next as the letter A.
        if (next < low || next > high) return Replacement;
        c = (c << 6) | (next & 0x3F);
        ++i;
        // The narrower bounds apply to the second byte alone; later ones may be anything from 80
        // to BF.
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

// Renders each glyph in turn and hands it to glyph with the pixel column of its origin; the
// width is where the pen ends. Measuring and drawing share it, so the measured box is the drawn one.
template <class F>
bool Layout(TFreeType& ft, std::string_view utf8, std::int64_t& advance, std::string& reason, F&& glyph) {
    // Prepare must have succeeded under the same lock. The face has one glyph slot that the next
    // load overwrites, so the callback has to finish with the bitmap before it returns.
    const FT_Face face = ft.Face;
    const bool kerning = FT_HAS_KERNING(face);
    FT_Pos pen = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const FT_UInt index = ft.GetCharIndex(face, NextCodePoint(utf8, i));
        FT_Vector delta{};
        // Glyph 0 stands for a character the font lacks, so no pair with it is kerned. If the
        // kerning lookup fails, the pen simply stays where it is.
        if (kerning && previous != 0 && index != 0 &&
            ft.GetKerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
            pen += delta.x;
        // No embedded bitmaps, so that every glyph arrives as 8-bit grey levels.
        if (const FT_Error error = ft.LoadGlyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP)) {
            reason = "the font cannot render a glyph: " + FreeTypeMessage(error);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        // The callbacks read one byte a pixel, which another format would break. Empty bitmaps,
        // such as a space's, have no pixels to misread and pass.
        if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && slot->bitmap.rows > 0 && slot->bitmap.width > 0) {
            reason = "the font renders a glyph in other than grey levels";
            return false;
        }
        // Adding half a pixel, 32 of 64, rounds to the nearest column: a pen of 100 gives 2, one
        // of 95 gives 1. The pen itself keeps its fraction, so rounding does not build up along
        // the text.
        glyph(*slot, std::int64_t{(pen + 32) >> 6});
        pen += slot->advance.x;
        previous = index;
    }
    advance = (pen + 32) >> 6;
    return true;
}

// Negative values become 0, since the results are used as sizes.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// Adding 127 rounds the division to the nearest value. Coverage 255 gives exactly `colour` and 0
// exactly `under`; 200 over 100 at coverage 128 gives 38427 / 255 = 150.
unsigned char Mix(unsigned char colour, unsigned char under, unsigned coverage) {
    return static_cast<unsigned char>((colour * coverage + under * (255 - coverage) + 127) / 255);
}

// Where nobody takes the rectangles, they are bounded like the lines' (canvas.cpp).
constexpr std::size_t TouchedLimit = 4096;

// Once the list is full its last rectangle grows to take in the new one: it may then cover pixels
// nobody drew, but no drawn pixel is lost.
void RecordDrawn(TCanvas& canvas, const TPixelRect& r) {
    if (canvas.Touched.size() < TouchedLimit) {
        canvas.Touched.push_back(r);
        return;
    }
    TPixelRect& last = canvas.Touched.back();
    last = {std::min(last.Left, r.Left), std::min(last.Top, r.Top), std::max(last.Right, r.Right),
            std::max(last.Bottom, r.Bottom)};
}

}  // namespace

// `extent` is written only on success. An empty text has width 0 and the font's own ascent and
// descent.
bool MeasureText(std::string_view utf8, int pixelSize, TTextExtent& extent, std::string& reason) {
    TFreeType& ft = FreeType();
    const std::lock_guard<std::mutex> guard(ft.Lock);
    if (!Prepare(ft, pixelSize, reason)) return false;
    const FT_Size_Metrics& metrics = ft.Face->size->metrics;
    std::int64_t right = 0, advance = 0;
    // Both round up to whole pixels. The descender is negative below the baseline, so its sign is
    // turned: -241 gives (63 + 241) >> 6 = 4, for 3.77 pixels.
    std::int64_t ascent = (metrics.ascender + 63) >> 6, descent = (63 - metrics.descender) >> 6;
    const bool laidOut = Layout(ft, utf8, advance, reason, [&](const FT_GlyphSlotRec& slot, std::int64_t origin) {
        if (slot.bitmap.width == 0 || slot.bitmap.rows == 0) return;
        right = std::max(right, origin + slot.bitmap_left + slot.bitmap.width);
        ascent = std::max<std::int64_t>(ascent, slot.bitmap_top);
        // The rows that lie below the baseline: a bitmap of 12 rows whose top is 9 above it
        // reaches 3 below.
        descent = std::max<std::int64_t>(descent, std::int64_t{slot.bitmap.rows} - slot.bitmap_top);
    });
    if (!laidOut) return false;
    // The pen counts as well as the ink: a trailing space widens the text through its advance, an
    // overhanging last letter through its bitmap.
    extent.Width = ClampToInt32(std::max(right, advance));
    extent.Ascent = ClampToInt32(ascent);
    extent.Descent = ClampToInt32(descent);
    return true;
}

// (x, y) is the pen's start on the baseline, not a corner of the text. If a later glyph fails,
// false is returned with the earlier ones already on the canvas.
bool DrawText(TCanvas& canvas, std::int32_t x, std::int32_t y, std::string_view utf8, int pixelSize,
              unsigned char red, unsigned char green, unsigned char blue, std::string& reason) {
    TFreeType& ft = FreeType();
    const std::lock_guard<std::mutex> guard(ft.Lock);
    if (!Prepare(ft, pixelSize, reason)) return false;
    TBitmap& b = canvas.Bitmap;
    TPixelRect drawn;
    std::int64_t advance = 0;
    const bool laidOut = Layout(ft, utf8, advance, reason, [&](const FT_GlyphSlotRec& slot, std::int64_t origin) {
        const FT_Bitmap& glyph = slot.bitmap;
        // Worked out in 64 bits, so a position near the end of the 32-bit range cannot wrap before
        // it is clipped.
        const std::int64_t left = x + origin + slot.bitmap_left, top = std::int64_t{y} - slot.bitmap_top;
        const std::int64_t x0 = std::max<std::int64_t>(left, 0), y0 = std::max<std::int64_t>(top, 0);
        const std::int64_t x1 = std::min<std::int64_t>(left + glyph.width, b.Width);
        const std::int64_t y1 = std::min<std::int64_t>(top + glyph.rows, b.Height);
        // Nothing of the glyph lies on the bitmap, or it has no pixels at all. Past this point
        // there is at least one row, which the row arithmetic below relies on.
        if (x0 >= x1 || y0 >= y1) return;
        // A negative pitch means the rows are stored bottom up, the buffer starting at the lowest.
        const std::ptrdiff_t pitch = glyph.pitch;
        // With a pitch of -8 and 10 rows the top row starts 72 bytes into the buffer, and adding
        // the pitch steps down the picture.
        const unsigned char* firstRow = pitch >= 0 ? glyph.buffer : glyph.buffer - pitch * (glyph.rows - 1);
        for (std::int64_t row = y0; row < y1; ++row) {
            // Skips the rows and columns clipped away: with `left` at -3, reading starts at the
            // fourth byte of the row.
            const unsigned char* coverage = firstRow + (row - top) * pitch + (x0 - left);
            unsigned char* pixel = b.Row(static_cast<std::int32_t>(row)) + 3 * x0;
            for (std::int64_t col = x0; col < x1; ++col, ++coverage, pixel += 3) {
                if (*coverage == 0) continue;
                pixel[0] = Mix(blue, pixel[0], *coverage);
                pixel[1] = Mix(green, pixel[1], *coverage);
                pixel[2] = Mix(red, pixel[2], *coverage);
            }
        }
        // x1 and y1 lie one past the last pixel, while a touched rectangle includes its right and
        // bottom edges.
        const TPixelRect box{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                             static_cast<std::int32_t>(x1 - 1), static_cast<std::int32_t>(y1 - 1)};
        drawn = drawn.Empty() ? box
                              : TPixelRect{std::min(drawn.Left, box.Left), std::min(drawn.Top, box.Top),
                                           std::max(drawn.Right, box.Right), std::max(drawn.Bottom, box.Bottom)};
    });
    // Recorded even when the layout failed, because the glyphs before the failure have changed the
    // bitmap.
    if (!drawn.Empty()) RecordDrawn(canvas, drawn);
    return laidOut;
}

// Uses the decoder that Layout uses, so these are the characters that would be drawn, with U+FFFD
// for ill-formed input.
std::u32string TextCodePoints(std::string_view utf8) {
    std::u32string codes;
    for (std::size_t i = 0; i < utf8.size();) codes += NextCodePoint(utf8, i);
    return codes;
}

namespace {

// Collects FreeType's contours as moves, lines and cubics; a quadratic arc is the cubic of the same curve.
struct TOutlineCollector {
    TGlyphOutline& Glyph;
    // Where the last step ended. FreeType passes a curve without its start, which Conic needs.
    TGlyphOutline::TPoint Pen;

    // One step is stored for a call, with one point for a move or line and three for a cubic, so a
    // reader can walk Steps and Points side by side. `points` must not be empty, as its last one
    // becomes the pen.
    void Add(TGlyphOutline::TStep step, std::initializer_list<TGlyphOutline::TPoint> points) {
        Glyph.Steps.push_back(step);
        for (const TGlyphOutline::TPoint& p : points) {
            // The first point sets the box; otherwise the box would stretch to whatever values it
            // held before.
            if (Glyph.Points.empty()) {
                Glyph.Left = Glyph.Right = p.X;
                Glyph.Bottom = Glyph.Top = p.Y;
            }
            // Control points count too. A curve lies within the hull of its points, so the box
            // encloses it but may be larger than the ink.
            Glyph.Left = std::min(Glyph.Left, p.X);
            Glyph.Right = std::max(Glyph.Right, p.X);
            Glyph.Bottom = std::min(Glyph.Bottom, p.Y);
            Glyph.Top = std::max(Glyph.Top, p.Y);
            Glyph.Points.push_back(p);
        }
        Pen = *(points.end() - 1);
    }
    static TGlyphOutline::TPoint Point(const FT_Vector* v) {
        return {static_cast<double>(v->x), static_cast<double>(v->y)};
    }
    static TOutlineCollector& Of(void* user) { return *static_cast<TOutlineCollector*>(user); }
    static int Move(const FT_Vector* to, void* user) {
        Of(user).Add(TGlyphOutline::TStep::Move, {Point(to)});
        // Zero lets the decomposition go on; another value would stop it and come back as its
        // error.
        return 0;
    }
    static int Line(const FT_Vector* to, void* user) {
        Of(user).Add(TGlyphOutline::TStep::Line, {Point(to)});
        return 0;
    }
    static int Conic(const FT_Vector* control, const FT_Vector* to, void* user) {
        TOutlineCollector& c = Of(user);
        const TGlyphOutline::TPoint p0 = c.Pen, q = Point(control), p3 = Point(to);
        // Each inner control point lies two thirds of the way from an end to the quadratic's
        // control point. From (0, 0) over (30, 60) to (60, 0) they are (20, 40) and (40, 40).
        c.Add(TGlyphOutline::TStep::Cubic, {{p0.X + 2 * (q.X - p0.X) / 3, p0.Y + 2 * (q.Y - p0.Y) / 3},
                                            {p3.X + 2 * (q.X - p3.X) / 3, p3.Y + 2 * (q.Y - p3.Y) / 3},
                                            p3});
        return 0;
    }
    static int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
        Of(user).Add(TGlyphOutline::TStep::Cubic, {Point(a), Point(b), Point(to)});
        return 0;
    }
};

}  // namespace

// Appends one glyph for each code in order, repeats included, and keeps what `glyphs` already
// held. On failure the glyphs added so far remain, possibly with an unfinished last one.
bool GlyphOutlines(std::u32string_view codes, std::vector<TGlyphOutline>& glyphs, std::int32_t& unitsPerEm,
                   std::string& reason) {
    TFreeType& ft = FreeType();
    const std::lock_guard<std::mutex> guard(ft.Lock);
    // Prepare is passed over because font units need no pixel size.
    if (!OpenLibrary(ft, reason) || !SelectFace(ft, reason)) return false;
    const FT_Face face = ft.Face;
    unitsPerEm = face->units_per_EM;
    // A font of bitmaps alone has no em square to scale by.
    if (unitsPerEm <= 0) {
        reason = "the font has no outlines to embed";
        return false;
    }
    // The two zeros are the shift and offset FreeType would apply to the coordinates, so they
    // arrive as plain font units.
    static const FT_Outline_Funcs Funcs{TOutlineCollector::Move, TOutlineCollector::Line, TOutlineCollector::Conic,
                                        TOutlineCollector::Cubic, 0, 0};
    for (const char32_t code : codes) {
        // Font units: no size, so no hinting, as a page scaled to any size wants.
        if (const FT_Error error = ft.LoadGlyph(face, ft.GetCharIndex(face, code), FT_LOAD_NO_SCALE)) {
            reason = "the font cannot give a glyph: " + FreeTypeMessage(error);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        // The reference stays valid for this pass, as `glyphs` grows again only in the next one.
        TGlyphOutline& glyph = glyphs.emplace_back();
        glyph.Code = code;
        glyph.Advance = static_cast<std::int32_t>(slot->metrics.horiAdvance);
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
            reason = "the font has a glyph that is no outline";
            return false;
        }
        TOutlineCollector collector{glyph, {}};
        // A glyph without contours, such as a space, calls none of the functions: it keeps its
        // code and advance and has no steps.
        if (const FT_Error error = ft.OutlineDecompose(&slot->outline, &Funcs, &collector)) {
            reason = "the font cannot give a glyph's outline: " + FreeTypeMessage(error);
            return false;
        }
    }
    return true;
}

// Asking does not open the library. The answer turns true after the first successful opening and
// stays so.
bool TextLibraryLoaded() { return LibraryOpened.load(); }
