// PNG files read back by an independent reader (ImageMagick) exactly as the bitmap's pixels,
// whichever compression the picture's colours and size choose, and flat coloured faces packed small.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "output/picture_file.hpp"
#include "view/canvas.hpp"

namespace {

namespace fs = std::filesystem;

void Put(TBitmap& bitmap, std::int32_t x, std::int32_t y, unsigned char r, unsigned char g, unsigned char b) {
    unsigned char* const pixel = bitmap.Row(y) + 3 * static_cast<std::ptrdiff_t>(x);
    pixel[0] = b;
    pixel[1] = g;
    pixel[2] = r;
}

// The pixels as ImageMagick decodes them: red, green, blue a pixel, rows top to bottom.
std::string DecodedRgb(const fs::path& png) {
    const std::string command = "convert '" + png.string() + "' -depth 8 rgb:-";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string bytes;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return bytes;
}

std::string RgbOf(const TBitmap& bitmap) {
    std::string bytes;
    for (std::int32_t y = 0; y < bitmap.Height; ++y)
        for (std::int32_t x = 0; x < bitmap.Width; ++x) {
            const unsigned char* const pixel = bitmap.Row(y) + 3 * static_cast<std::ptrdiff_t>(x);
            bytes += {static_cast<char>(pixel[2]), static_cast<char>(pixel[1]), static_cast<char>(pixel[0])};
        }
    return bytes;
}

struct TPngCase {
    const char* name;
    std::int32_t width, height;  // odd widths: the rows are padded in the bitmap and not in the file
    std::function<void(TBitmap&)> paint;  // over a white bitmap
    double largestShare;                  // of the raw pixel bytes that the file may take
};

TEST(Png, TheIndependentReaderGetsThePixelsBackAndFlatFacesPackSmall) {
    const TPngCase cases[] = {
        {"lines on a background", 203, 101, [](TBitmap& b) {
             for (std::int32_t x = 0; x < b.Width; ++x) Put(b, x, b.Height / 2, 255, 0, 0);
             for (std::int32_t y = 0; y < b.Height; ++y) Put(b, (y * 7) % b.Width, y, 255, 0, 0);
         }, 0.05},
        {"flat coloured faces", 203, 101, [](TBitmap& b) {
             for (std::int32_t y = 0; y < b.Height; ++y)
                 for (std::int32_t x = 0; x < b.Width; ++x)
                     Put(b, x, y, static_cast<unsigned char>(40 + x / 20 * 17), static_cast<unsigned char>(90 + y / 20 * 23),
                         static_cast<unsigned char>(200 - x / 20 * 11));
         }, 0.05},
        {"a colour a pixel", 203, 101, [](TBitmap& b) {
             std::uint32_t state = 12345;
             for (std::int32_t y = 0; y < b.Height; ++y)
                 for (std::int32_t x = 0; x < b.Width; ++x) {
                     state = state * 1664525u + 1013904223u;
                     Put(b, x, y, static_cast<unsigned char>(state >> 24), static_cast<unsigned char>(state >> 16),
                         static_cast<unsigned char>(state >> 8));
                 }
         }, 1.01},
        // Rows of more than 12 MB, streamed instead of packed in one piece.
        {"a large picture", 2101, 2100, [](TBitmap& b) {
             for (std::int32_t y = 0; y < b.Height; ++y)
                 for (std::int32_t x = 0; x < b.Width; x += 3) Put(b, x, y, static_cast<unsigned char>(x), 0, static_cast<unsigned char>(y));
         }, 0.2},
    };
    const fs::path folder = fs::path(::testing::TempDir()) / ("png_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const TPngCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCanvas canvas;
        SetImageSize(canvas, c.width, c.height);
        FillImage(canvas, 255, 255, 255);
        c.paint(canvas.Bitmap);
        const fs::path file = folder / "picture.png";
        std::string reason;
        ASSERT_TRUE(WritePicture(file.string(), canvas.Bitmap, TVectorPicture{}, reason)) << reason;
        const std::string raw = RgbOf(canvas.Bitmap);
        EXPECT_TRUE(DecodedRgb(file) == raw);
        EXPECT_LT(static_cast<double>(fs::file_size(file)), c.largestShare * static_cast<double>(raw.size()));
    }
    fs::remove_all(folder);
}

}  // namespace
