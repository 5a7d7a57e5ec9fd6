#include "output/picture_file.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>
#include <memory>
#include <vector>

#include "formula/letter_case.hpp"
#include "output/animation.hpp"
#include "output/file_write.hpp"
#include "output/mesh_file.hpp"
#include "output/pdf_page.hpp"
#include "output/vector_page.hpp"

namespace {

void PutBig(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A chunk: its length, its type and data, and the CRC of both.
bool WriteChunk(TByteSink& out, const char* type, const unsigned char* data, std::size_t length) {
    unsigned char head[8], tail[4];
    PutBig(head, static_cast<std::uint32_t>(length));
    std::copy(type, type + 4, head + 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    // Given no buffer, libdeflate (like zlib) answers the initial value instead of the CRC so far.
    if (length != 0) crc = libdeflate_crc32(crc, data, length);
    PutBig(tail, crc);
    return out.Write(head, 8) && (length == 0 || out.Write(data, length)) && out.Write(tail, 4);
}

// Whether the rows hold only a few colours (lines and axes on a background), judged from every
// eighth row: a shaded or anti-aliased picture reaches the limit within its first rows.
bool FewColours(const TBitmap& bitmap) {
    constexpr int Limit = 4;
    std::uint32_t seen[Limit];
    int count = 0;
    for (std::int32_t y = 0; y < bitmap.Height; y += 8) {
        const unsigned char* const row = bitmap.Row(y);
        std::uint32_t last = 0xFFFFFFFF;
        for (std::int32_t x = 0; x < bitmap.Width; ++x) {
            const unsigned char* const p = row + 3 * static_cast<std::ptrdiff_t>(x);
            const std::uint32_t colour = p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16;
            if (colour == last) continue;
            last = colour;
            if (std::find(seen, seen + count, colour) != seen + count) continue;
            if (count == Limit) return false;
            seen[count++] = colour;
        }
    }
    return true;
}

// Row y of the bitmap (blue, green, red) as red, green, blue, the order of PNG and PPM.
void RgbRow(const TBitmap& bitmap, std::int32_t y, unsigned char* rgb) {
    const unsigned char* from = bitmap.Row(y);
    for (std::int32_t x = 0; x < bitmap.Width; ++x, from += 3, rgb += 3) {
        rgb[0] = from[2];
        rgb[1] = from[1];
        rgb[2] = from[0];
    }
}

// Row by row through zlib, for a picture too large to hold twice: fast settings, unfiltered rows.
// A picture of a few colours is long runs of one byte (white, mostly), which run-length matching
// packs smallest and fastest; faces and blended lines repeat whole pixels and rows, which
// deflate's own matching finds (a shaded picture a third of the size). The compressed stream
// goes straight into `out`.
bool EncodePngStreamed(const TBitmap& bitmap, TByteSink& out, std::string& reason) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) throw std::bad_alloc();
    auto put = [](spng_ctx*, void* user, void* data, std::size_t length) {
        return static_cast<TByteSink*>(user)->Write(data, length) ? 0 : static_cast<int>(SPNG_IO_ERROR);
    };
    spng_set_png_stream(ctx, put, &out);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, FewColours(bitmap) ? Z_RLE : Z_DEFAULT_STRATEGY);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(bitmap.Width);
    ihdr.height = static_cast<std::uint32_t>(bitmap.Height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int status = spng_set_ihdr(ctx, &ihdr);
    if (!status) status = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<unsigned char> rgb;
    try {
        rgb.resize(static_cast<std::size_t>(bitmap.Width) * 3);
    } catch (const std::bad_alloc&) {
        spng_ctx_free(ctx);
        throw;
    }
    for (std::int32_t y = 0; !status && y < bitmap.Height; ++y) {
        RgbRow(bitmap, y, rgb.data());
        status = spng_encode_row(ctx, rgb.data(), rgb.size());
        if (status == SPNG_EOI && y == bitmap.Height - 1) status = 0;
    }
    spng_ctx_free(ctx);
    if (status == SPNG_EMEM) throw std::bad_alloc();
    if (status && !out.Failed()) reason = std::string("PNG encoder: ") + spng_strerror(status);
    return status == 0;
}

struct TFreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Rows of at most this many bytes are packed in one piece; a larger picture is streamed, so that
// writing it takes little memory besides its bitmap.
constexpr std::size_t WholePngRows = std::size_t{12} << 20;

// The whole picture as one zlib stream of unfiltered rows, by libdeflate at its fastest level:
// a third faster than zlib's fastest and a seventh smaller on a shaded picture, and on a
// wireframe (long runs of white) a quarter smaller than zlib's run-length matching. Filters
// cost more time than they save bytes at this level. libdeflate compresses a whole buffer in
// one call, so the rows and the stream are both held, up to 12 MB each.
bool EncodePng(const TBitmap& bitmap, TByteSink& out, std::string& reason) {
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width) * 3 + 1;
    if (rowBytes * static_cast<std::size_t>(bitmap.Height) > WholePngRows) return EncodePngStreamed(bitmap, out, reason);
    std::vector<unsigned char> rows(rowBytes * static_cast<std::size_t>(bitmap.Height));
    for (std::int32_t y = 0; y < bitmap.Height; ++y) {
        unsigned char* to = rows.data() + rowBytes * static_cast<std::size_t>(y);
        *to = 0;  // no filter
        RgbRow(bitmap, y, to + 1);
    }
    const std::unique_ptr<libdeflate_compressor, TFreeCompressor> compressor(libdeflate_alloc_compressor(1));
    if (!compressor) throw std::bad_alloc();
    std::vector<unsigned char> stream(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    const std::size_t length =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), stream.data(), stream.size());
    if (length == 0) {
        reason = "PNG encoder: the compressed picture does not fit its bound";
        return false;
    }
    rows = {};
    static const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13] = {};
    PutBig(header, static_cast<std::uint32_t>(bitmap.Width));
    PutBig(header + 4, static_cast<std::uint32_t>(bitmap.Height));
    header[8] = 8;  // bits a sample
    header[9] = 2;  // red, green, blue
    bool ok = out.Write(Signature, sizeof Signature) && WriteChunk(out, "IHDR", header, sizeof header);
    // A chunk holds less than 2^31 bytes; readers take the stream in parts of any size.
    constexpr std::size_t Part = std::size_t{1} << 30;
    for (std::size_t at = 0; ok && at < length; at += Part)
        ok = WriteChunk(out, "IDAT", stream.data() + at, std::min(Part, length - at));
    return ok && WriteChunk(out, "IEND", nullptr, 0);
}

void PutLittle(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Bottom-up rows of blue, green, red padded to four bytes: the bitmap's own rows, reversed.
bool EncodeBmp(const TBitmap& bitmap, TByteSink& out) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(bitmap.Width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(bitmap.Height);
    std::string header;
    header += "BM";
    PutLittle(header, 54 + pixelBytes, 4);
    PutLittle(header, 0, 4);
    PutLittle(header, 54, 4);
    PutLittle(header, 40, 4);
    PutLittle(header, static_cast<std::uint32_t>(bitmap.Width), 4);
    PutLittle(header, static_cast<std::uint32_t>(bitmap.Height), 4);
    PutLittle(header, 1, 2);
    PutLittle(header, 24, 2);
    PutLittle(header, 0, 4);  // no compression
    PutLittle(header, pixelBytes, 4);
    PutLittle(header, 2835, 4);  // 72 dots per inch
    PutLittle(header, 2835, 4);
    PutLittle(header, 0, 4);
    PutLittle(header, 0, 4);
    bool ok = out.Write(header);
    const std::string padding(rowBytes - static_cast<std::uint32_t>(bitmap.Width) * 3, '\0');
    for (std::int32_t y = bitmap.Height - 1; ok && y >= 0; --y)
        ok = out.Write(bitmap.Row(y), static_cast<std::size_t>(bitmap.Width) * 3) && out.Write(padding);
    return ok;
}

bool EncodePpm(const TBitmap& bitmap, TByteSink& out) {
    bool ok = out.Write("P6\n" + std::to_string(bitmap.Width) + ' ' + std::to_string(bitmap.Height) + "\n255\n");
    std::vector<unsigned char> rgb(static_cast<std::size_t>(bitmap.Width) * 3);
    for (std::int32_t y = 0; ok && y < bitmap.Height; ++y) {
        RgbRow(bitmap, y, rgb.data());
        ok = out.Write(rgb.data(), rgb.size());
    }
    return ok;
}

bool WritePng(const TPictureData& picture, TByteSink& out, std::string& reason) {
    return EncodePng(picture.Bitmap, out, reason);
}

bool WriteBmp(const TPictureData& picture, TByteSink& out, std::string&) { return EncodeBmp(picture.Bitmap, out); }

bool WritePpm(const TPictureData& picture, TByteSink& out, std::string&) { return EncodePpm(picture.Bitmap, out); }

bool WriteSvg(const TPictureData& picture, TByteSink& out, std::string&) {
    return out.Write(SvgText(picture.Drawing, picture.Bitmap.Width, picture.Bitmap.Height));
}

// The formats in the order the save dialog offers them: the exact pixels first.
const TOutputFormat Formats[] = {
    // libdeflate: the rows and their stream, up to 12 MB each, and its compressor; beyond, spng
    // and zlib: a few rows and deflate's window.
    {".png", TPictureFormat::Png, "PNG image", false, WritePng, nullptr, nullptr, 0, {0, 0, 0, 26 << 20}},
    // The drawing and its text: about 200 bytes a sample of lines, 450 shaded.
    {".svg", TPictureFormat::Svg, "SVG drawing", true, WriteSvg, nullptr, nullptr, 0, {0, 400, 300, 1 << 20}},
    // The page's content as text and deflated, both held until it is written: 150 bytes a sample
    // of lines and 200 more with a shaded surface's faces, measured.
    {".pdf", TPictureFormat::Pdf, "PDF document", true, EncodePdf, nullptr, nullptr, 0, {0, 200, 250, 1 << 20}},
    // cairo keeps every path until the page is finished: about 400 bytes a sample of lines and
    // 2,400 with the faces of a shaded surface; its fonts and surface a few MB.
    {".eps", TPictureFormat::Eps, "EPS drawing", true, EncodeEps, nullptr, PrepareVectorPages, 0,
     {0, 500, 2500, 12 << 20}},
    // giflib's LZW table and, for a picture of many colours, the palette indices and
    // libimagequant's copy of the picture: 16 bytes a pixel up to 4 million pixels (64 MB), its
    // rows as it needs them beyond; 19 bytes a pixel measured at 2000 x 1500, 3 at 4000 x 4000.
    {".gif", TPictureFormat::Gif, "GIF image or animation", false, EncodeGifPicture, NewGifEncoder, nullptr, 0,
     {6, 0, 0, 66 << 20}},
    // libwebp's own picture of four bytes a pixel and the lossless encoder's work: 17 bytes a
    // pixel for a wireframe, 31 for a shaded surface.
    {".webp", TPictureFormat::Webp, "WebP image or animation", false, EncodeWebpPicture, NewWebpEncoder, nullptr,
     WebpMaxSide, {40, 0, 0, 4 << 20}},
    {".bmp", TPictureFormat::Bmp, "BMP image", false, WriteBmp, nullptr, nullptr, 0, {}},
    {".ppm", TPictureFormat::Ppm, "PPM image", false, WritePpm, nullptr, nullptr, 0, {}},
    // The meshes hold the surfaces' triangles; their memory is the mesh's (MeshMemory), not a picture's.
    {".obj", TPictureFormat::Obj, "OBJ mesh", false, nullptr, nullptr, nullptr, 0, {}, EncodeObj},
    {".stl", TPictureFormat::Stl, "STL mesh, binary", false, nullptr, nullptr, nullptr, 0, {}, EncodeStl},
    {".ply", TPictureFormat::Ply, "PLY mesh, binary, with vertex colours", false, nullptr, nullptr, nullptr, 0, {},
     EncodePly},
    {".glb", TPictureFormat::Glb, "glTF mesh, binary, with normals and vertex colours", false, nullptr, nullptr,
     nullptr, 0, {}, EncodeGlb},
};

bool ValidName(std::string_view path, std::string& reason) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        reason = "no such file name";
        return false;
    }
    return true;
}

}  // namespace

std::span<const TOutputFormat> OutputFormats() { return Formats; }

std::string_view SuffixOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > dot) return {};
    return path.substr(dot);
}

const TOutputFormat* OutputFormatOf(std::string_view path) {
    const std::string_view suffix = SuffixOf(path);
    for (const TOutputFormat& format : Formats)
        if (EqualNoCase(suffix, format.Suffix)) return &format;
    return nullptr;
}

namespace {

std::string SuffixesOf(bool meshes) {
    std::vector<std::string_view> suffixes;
    for (const TOutputFormat& format : Formats)
        if (!meshes || format.Mesh) suffixes.push_back(format.Suffix);
    std::string text;
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        if (i) text += i + 1 == suffixes.size() ? " or " : ", ";
        text += suffixes[i];
    }
    return text;
}

}  // namespace

std::string OutputSuffixes() { return SuffixesOf(false); }
std::string MeshSuffixes() { return SuffixesOf(true); }

bool FormatHoldsSize(const TOutputFormat& format, int width, int height, std::string& reason) {
    if (format.MaxSide == 0 || (width <= format.MaxSide && height <= format.MaxSide)) return true;
    reason = std::string(format.Description.substr(0, format.Description.find(' '))) + " holds at most " +
             std::to_string(format.MaxSide) + " x " + std::to_string(format.MaxSide) + " pixels";
    return false;
}

bool PictureFormatOf(std::string_view path, TPictureFormat& format) {
    const TOutputFormat* found = OutputFormatOf(path);
    if (found) format = found->Format;
    return found != nullptr;
}

bool OpenPictureFile(std::string_view path, TFileWrite& file, std::string& reason) {
    return ValidName(path, reason) && file.Open(std::string(path), reason);
}

namespace {

// The bytes that `encode` streams into the file, which replaces the old one only when all are written.
template <class TEncode>
bool WriteThrough(std::string_view path, TWriteControl* control, std::string& reason, TEncode encode) {
    TFileWrite file;
    file.SetControl(control);
    if (!OpenPictureFile(path, file, reason)) return false;
    if (!encode(file)) {
        if (file.Failed()) reason = file.Reason();
        return false;
    }
    return file.Commit(reason);
}

}  // namespace

bool WritePicture(std::string_view path, const TPictureData& picture, std::string& reason, TWriteControl* control) {
    const TOutputFormat* format = OutputFormatOf(path);
    if (!format) {
        reason = "the name must end in " + OutputSuffixes();
        return false;
    }
    if (format->Mesh) {
        reason = "a mesh is written from the surface's samples, not from a picture";
        return false;
    }
    return WriteThrough(path, control, reason, [&](TFileWrite& file) { return format->Encode(picture, file, reason); });
}

bool WritePicture(std::string_view path, const TBitmap& bitmap, const TVectorPicture& drawing, std::string& reason) {
    return WritePicture(path, TPictureData{bitmap, drawing}, reason);
}

bool WriteMesh(std::string_view path, const TMesh& mesh, std::string& reason, TWriteControl* control) {
    const TOutputFormat* format = OutputFormatOf(path);
    if (!format || !format->Mesh) {
        reason = "the name must end in " + MeshSuffixes();
        return false;
    }
    return WriteThrough(path, control, reason, [&](TFileWrite& file) { return format->Mesh(mesh, file, reason); });
}
