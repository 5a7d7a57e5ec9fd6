#include "output/pdf_page.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "output/file_write.hpp"
#include "view/text.hpp"

namespace {

// libdeflate's fastest level: already a tenth smaller than cairo's page of the same picture, and
// level 6 packs the content only a tenth smaller again, in four times the time.
constexpr int CompressionLevel = 1;
// A type 3 font holds at most 256 glyphs, one for each code of a byte.
constexpr std::size_t GlyphsPerFont = 256;

// The value rounded to 10^-Decimals, trailing zeros dropped: an integer formatter on the fixed-
// point value, where printf's %f took a quarter of cairo's time for a page. Two decimals of a
// pixel keep every point within 0.005 pixels of its place; one of a font unit is a 20,000th of
// the letters' size.
template <int Decimals>
void AppendFixed(std::string& out, double value) {
    constexpr std::int64_t Scale = Decimals == 1 ? 10 : Decimals == 2 ? 100 : 1000;
    // Beyond this nothing lands on a page; NaN, which no point should be, lands at 0.
    constexpr double Limit = 1e12;
    value = value != value ? 0 : std::clamp(value, -Limit, Limit);
    std::int64_t n = std::llround(value * Scale);
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = n < 0;
    if (negative) n = -n;
    std::int64_t whole = n / Scale, fraction = n % Scale;
    if (fraction != 0) {
        int digits = Decimals;
        for (; fraction % 10 == 0; fraction /= 10) --digits;
        for (; digits > 0; --digits, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
        *--p = '.';
    }
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative) *--p = '-';
    out.append(p, end);
}

template <typename T>
void AppendNumber(std::string& out, T value) {
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void AppendPoint(std::string& out, const TPoint2D& p) {
    AppendFixed<2>(out, p.x);
    out += ' ';
    AppendFixed<2>(out, p.y);
}

// "r g b": each byte as a fraction of 255 to three decimals, which a reader turns back into the same byte.
std::string ColourText(unsigned char red, unsigned char green, unsigned char blue) {
    std::string text;
    for (const unsigned char c : {red, green, blue}) {
        if (!text.empty()) text += ' ';
        AppendFixed<3>(text, c / 255.0);
    }
    return text;
}

std::string ColourText(const TRgb& c) { return ColourText(c.R, c.G, c.B); }

void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char Digits[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += Digits[(value >> shift) & 0xF];
}

// The glyphs of the page's texts, each once, in the order of first use: glyph i is code i % 256
// of font i / 256.
struct TPageGlyphs {
    std::int32_t UnitsPerEm = 1000;
    std::vector<TGlyphOutline> Glyphs;
    std::vector<std::vector<std::size_t>> Texts;  // each text's glyphs

    std::size_t Fonts() const { return (Glyphs.size() + GlyphsPerFont - 1) / GlyphsPerFont; }
};

bool CollectGlyphs(const TVectorPicture& drawing, TPageGlyphs& page, std::string& reason) {
    std::unordered_map<char32_t, std::size_t> index;
    std::u32string added;
    for (const TVectorText& text : drawing.Texts) {
        std::vector<std::size_t>& glyphs = page.Texts.emplace_back();
        for (const char32_t code : TextCodePoints(text.Text)) {
            const auto [at, fresh] = index.try_emplace(code, index.size());
            if (fresh) added += code;
            glyphs.push_back(at->second);
        }
    }
    return added.empty() || GlyphOutlines(added, page.Glyphs, page.UnitsPerEm, reason);
}

// The drawing in pixel units, y down: the same order, widths, joins and caps as the SVG's.
std::string Content(const TPictureData& picture, const TPageGlyphs& glyphs, double scale) {
    const TVectorPicture& drawing = picture.Drawing;
    std::string out;
    out.reserve(64 + drawing.Faces.size() * 80 + drawing.Lines.size() * 40);
    AppendNumber(out, scale);
    out += " 0 0 ";
    AppendNumber(out, -scale);
    out += " 0 ";
    AppendNumber(out, picture.Bitmap.Height * scale);
    out += " cm\n" + ColourText(drawing.Background) + " rg 0 0 ";
    AppendNumber(out, picture.Bitmap.Width);
    out += ' ';
    AppendNumber(out, picture.Bitmap.Height);
    // A pixel's centre lies half a unit in from its corner.
    out += " re f\nq 1 0 0 1 .5 .5 cm 1 j\n";
    if (!drawing.Faces.empty()) {
        // Each face's outline in its own colour closes the hairline gaps that anti-aliasing leaves between faces.
        out += ".5 w\n";
        const TRgb* last = nullptr;
        const TPaintOrder order = FacesBackToFront(drawing);
        for (const TVectorFace& face : order.Faces) {
            if (!last || !(face.Fill == *last)) {
                const std::string colour = ColourText(face.Fill);
                out += colour + " rg " + colour + " RG\n";
                last = &face.Fill;
            }
            for (std::size_t i = 0; i < face.Corners.size(); ++i) {
                AppendPoint(out, face.Corners[i]);
                out += i == 0 ? " m " : " l ";
            }
            out += "h B\n";
        }
    }
    // Lines of one colour and width go into one path, stroked once. A lone point is no line: cairo
    // drew nothing for it, where a reader may draw a round cap's dot.
    const TVectorPolyline* pathStyle = nullptr;
    for (const TVectorPolyline& line : drawing.Lines) {
        if (line.Points.size() < 2) continue;
        if (!pathStyle || line.Red != pathStyle->Red || line.Green != pathStyle->Green ||
            line.Blue != pathStyle->Blue || line.Width != pathStyle->Width) {
            if (pathStyle) out += "S\n";
            pathStyle = &line;
            out += ColourText(line.Red, line.Green, line.Blue) + " RG ";
            AppendFixed<3>(out, line.Width);
            out += line.Width == 1 ? " w 2 J\n" : " w 1 J\n";
        }
        AppendPoint(out, line.Points[0]);
        out += " m";
        for (std::size_t i = 1; i < line.Points.size(); ++i) {
            out += ' ';
            AppendPoint(out, line.Points[i]);
            out += " l";
        }
        out += '\n';
    }
    if (pathStyle) out += "S\n";
    out += "Q\n";
    if (glyphs.Texts.empty()) return out;
    // Each text centred on its point by its unhinted advance, without kerning, as cairo set it.
    out += "BT\n";
    std::string colour;
    std::size_t font = GlyphsPerFont;  // none yet
    for (std::size_t t = 0; t < drawing.Texts.size(); ++t) {
        const TVectorText& text = drawing.Texts[t];
        const std::vector<std::size_t>& codes = glyphs.Texts[t];
        if (codes.empty()) continue;
        const std::string wanted = ColourText(text.Colour);
        if (wanted != colour) {
            colour = wanted;
            out += colour + " rg\n";
        }
        std::int64_t advance = 0;
        for (const std::size_t g : codes) advance += glyphs.Glyphs[g].Advance;
        AppendFixed<3>(out, text.Size);
        out += " 0 0 ";
        AppendFixed<3>(out, -text.Size);
        out += ' ';
        AppendFixed<2>(out, text.At.x - static_cast<double>(advance) * text.Size / glyphs.UnitsPerEm / 2);
        out += ' ';
        AppendFixed<2>(out, text.At.y);
        out += " Tm";
        bool open = false;
        for (const std::size_t g : codes) {
            if (g / GlyphsPerFont != font) {
                if (open) out += "> Tj";
                open = false;
                font = g / GlyphsPerFont;
                out += " /F";
                AppendNumber(out, font);
                out += " 1 Tf";
            }
            if (!open) out += " <";
            open = true;
            AppendHex(out, static_cast<unsigned>(g % GlyphsPerFont), 2);
        }
        out += "> Tj\n";
    }
    out += "ET\n";
    return out;
}

// A glyph's drawing in font units: its advance and box for d1, which leaves its colour to the text.
std::string GlyphProcedure(const TGlyphOutline& glyph) {
    std::string out;
    AppendNumber(out, glyph.Advance);
    out += " 0 ";
    for (const double v :
         {std::floor(glyph.Left), std::floor(glyph.Bottom), std::ceil(glyph.Right), std::ceil(glyph.Top)}) {
        AppendNumber(out, static_cast<long long>(v));
        out += ' ';
    }
    out += "d1\n";
    std::size_t p = 0;
    for (const TGlyphOutline::TStep step : glyph.Steps) {
        const int points = step == TGlyphOutline::TStep::Cubic ? 3 : 1;
        for (int i = 0; i < points; ++i, ++p) {
            AppendFixed<1>(out, glyph.Points[p].X);
            out += ' ';
            AppendFixed<1>(out, glyph.Points[p].Y);
            out += ' ';
        }
        out += step == TGlyphOutline::TStep::Move ? "m\n" : step == TGlyphOutline::TStep::Line ? "l\n" : "c\n";
    }
    if (!glyph.Steps.empty()) out += "f\n";
    return out;
}

// The Unicode of each code, as UTF-16 for the text that a reader extracts.
std::string ToUnicode(const std::vector<TGlyphOutline>& glyphs, std::size_t first, std::size_t count) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<00> <ff>\nendcodespacerange\n";
    // At most 100 entries a block.
    for (std::size_t block = 0; block < count; block += 100) {
        const std::size_t size = std::min<std::size_t>(100, count - block);
        AppendNumber(out, size);
        out += " beginbfchar\n";
        for (std::size_t i = block; i < block + size; ++i) {
            out += '<';
            AppendHex(out, static_cast<unsigned>(i), 2);
            out += "> <";
            const char32_t c = glyphs[first + i].Code;
            if (c < 0x10000) {
                AppendHex(out, static_cast<unsigned>(c), 4);
            } else {
                AppendHex(out, static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)), 4);
                AppendHex(out, static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)), 4);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

struct TFreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The file's objects in order, counting the bytes before each for the cross-reference table.
class TPdfFile {
public:
    explicit TPdfFile(TByteSink& out) : out_(out), compressor_(libdeflate_alloc_compressor(CompressionLevel)) {
        if (!compressor_) throw std::bad_alloc();
        // The comment of bytes above 127 tells a transfer that the file is binary.
        text_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    }

    void Begin(std::size_t number) {
        if (offsets_.size() < number) offsets_.resize(number);
        offsets_[number - 1] = written_ + text_.size();
        AppendNumber(text_, number);
        text_ += " 0 obj\n";
    }
    void Object(std::size_t number, std::string_view body) {
        Begin(number);
        text_ += body;
        text_ += "\nendobj\n";
    }
    // A stream, deflated where that makes it smaller.
    bool Stream(std::size_t number, std::string_view bytes) {
        std::vector<unsigned char> packed(libdeflate_zlib_compress_bound(compressor_.get(), bytes.size()));
        const std::size_t length =
            libdeflate_zlib_compress(compressor_.get(), bytes.data(), bytes.size(), packed.data(), packed.size());
        const bool deflated = length != 0 && length < bytes.size();
        Begin(number);
        text_ += "<< /Length ";
        AppendNumber(text_, deflated ? length : bytes.size());
        if (deflated) text_ += " /Filter /FlateDecode";
        text_ += " >>\nstream\n";
        if (deflated) {
            if (!Flush() || !out_.Write(packed.data(), length)) return false;
            written_ += length;
        } else {
            text_ += bytes;
        }
        text_ += "\nendstream\nendobj\n";
        return text_.size() < (std::size_t{1} << 16) || Flush();
    }
    bool Finish(std::size_t root) {
        const std::size_t at = written_ + text_.size();
        text_ += "xref\n0 ";
        AppendNumber(text_, offsets_.size() + 1);
        text_ += "\n0000000000 65535 f \n";
        for (const std::size_t offset : offsets_) {
            char entry[24];
            auto [end, error] = std::to_chars(entry, entry + 10, offset);
            const std::size_t digits = static_cast<std::size_t>(end - entry);
            text_.append(10 - digits, '0');
            text_.append(entry, digits);
            text_ += " 00000 n \n";
        }
        text_ += "trailer\n<< /Size ";
        AppendNumber(text_, offsets_.size() + 1);
        text_ += " /Root ";
        AppendNumber(text_, root);
        text_ += " 0 R >>\nstartxref\n";
        AppendNumber(text_, at);
        text_ += "\n%%EOF\n";
        return Flush();
    }

private:
    bool Flush() {
        written_ += text_.size();
        const bool ok = out_.Write(text_);
        text_.clear();
        return ok;
    }

    TByteSink& out_;
    std::unique_ptr<libdeflate_compressor, TFreeCompressor> compressor_;
    std::string text_;  // bytes not yet written
    std::size_t written_ = 0;
    std::vector<std::size_t> offsets_;  // of object 1, 2, ...
};

}  // namespace

bool EncodePdf(const TPictureData& picture, TByteSink& out, std::string& reason) {
    if (!(picture.Dpi >= MinDpi && picture.Dpi <= MaxDpi)) {
        reason = "the resolution is out of range";
        return false;
    }
    TPageGlyphs glyphs;
    if (!CollectGlyphs(picture.Drawing, glyphs, reason)) return false;
    const double scale = 72 / picture.Dpi;
    // 1 the catalogue, 2 the page tree, 3 the page, 4 its content; then each font, its Unicode
    // and its glyphs.
    constexpr std::size_t Catalog = 1, Pages = 2, Page = 3, Contents = 4, FirstFont = 5;
    TPdfFile file(out);
    file.Object(Catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(Pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    AppendNumber(page, picture.Bitmap.Width * scale);
    page += ' ';
    AppendNumber(page, picture.Bitmap.Height * scale);
    page += "] /Contents 4 0 R /Resources << /Font << ";
    std::vector<std::size_t> fontObjects;
    for (std::size_t f = 0, next = FirstFont; f < glyphs.Fonts(); ++f) {
        fontObjects.push_back(next);
        page += "/F";
        AppendNumber(page, f);
        page += ' ';
        AppendNumber(page, next);
        page += " 0 R ";
        next += 2 + std::min(GlyphsPerFont, glyphs.Glyphs.size() - f * GlyphsPerFont);
    }
    page += ">> >> >>";
    file.Object(Page, page);
    if (!file.Stream(Contents, Content(picture, glyphs, scale))) return false;

    const double unit = 1.0 / glyphs.UnitsPerEm;
    for (std::size_t f = 0; f < fontObjects.size(); ++f) {
        const std::size_t first = f * GlyphsPerFont, count = std::min(GlyphsPerFont, glyphs.Glyphs.size() - first);
        const std::size_t number = fontObjects[f];
        double left = 0, bottom = 0, right = 0, top = 0;
        std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [";
        std::string procedures, names, widths;
        for (std::size_t i = 0; i < count; ++i) {
            const TGlyphOutline& glyph = glyphs.Glyphs[first + i];
            if (!glyph.Steps.empty()) {
                left = std::min(left, glyph.Left);
                bottom = std::min(bottom, glyph.Bottom);
                right = std::max(right, glyph.Right);
                top = std::max(top, glyph.Top);
            }
            procedures += " /g";
            AppendNumber(procedures, i);
            procedures += ' ';
            AppendNumber(procedures, number + 2 + i);
            procedures += " 0 R";
            names += " /g";
            AppendNumber(names, i);
            widths += ' ';
            AppendNumber(widths, glyph.Advance);
        }
        for (const double v : {std::floor(left), std::floor(bottom), std::ceil(right), std::ceil(top)}) {
            AppendNumber(font, static_cast<long long>(v));
            font += ' ';
        }
        font += "] /FontMatrix [";
        AppendNumber(font, unit);
        font += " 0 0 ";
        AppendNumber(font, unit);
        font += " 0 0] /CharProcs <<" + procedures + " >> /Encoding << /Type /Encoding /Differences [0" + names +
                "] >> /FirstChar 0 /LastChar ";
        AppendNumber(font, count - 1);
        font += " /Widths [" + widths + "] /ToUnicode ";
        AppendNumber(font, number + 1);
        font += " 0 R /Resources << >> >>";
        file.Object(number, font);
        if (!file.Stream(number + 1, ToUnicode(glyphs.Glyphs, first, count))) return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!file.Stream(number + 2 + i, GlyphProcedure(glyphs.Glyphs[first + i]))) return false;
    }
    return file.Finish(Catalog);
}
