// GIF frames of many colours: reduced and dithered so that every frame stays close to its pixels
// (a peak signal-to-noise ratio of at least 35 dB), the pinned colours exact; frames of few
// colours exact. The file is read back by giflib's own decoder.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "output/animation.hpp"
#include "output/file_write.hpp"
#include "output/library.hpp"
#include "view/canvas.hpp"

namespace {

constexpr double LeastPsnr = 35;  // dB, every frame against its own pixels

struct TDecoder {
    decltype(&::DGifOpen) Open = nullptr;
    decltype(&::DGifSlurp) Slurp = nullptr;
    decltype(&::DGifCloseFile) Close = nullptr;
};

// The frames as a viewer shows them: each drawn over the one before (the encoder disposes of none).
std::vector<TBitmap> Decode(const std::string& bytes) {
    std::string reason;
    void* handle = OpenLibrary("libgif.so.7", reason);
    EXPECT_NE(handle, nullptr) << reason;
    TDecoder gif;
    if (!handle || !LookUp(handle, "DGifOpen", gif.Open) || !LookUp(handle, "DGifSlurp", gif.Slurp) ||
        !LookUp(handle, "DGifCloseFile", gif.Close))
        return {};
    struct TReader {
        const std::string& Bytes;
        std::size_t At = 0;
    } reader{bytes};
    const InputFunc read = [](GifFileType* file, GifByteType* into, int length) {
        TReader& r = *static_cast<TReader*>(file->UserData);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), r.Bytes.size() - r.At);
        std::copy_n(r.Bytes.data() + r.At, n, into);
        r.At += n;
        return static_cast<int>(n);
    };
    int error = 0;
    GifFileType* file = gif.Open(&reader, read, &error);
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    EXPECT_EQ(gif.Slurp(file), GIF_OK);
    std::vector<TBitmap> frames;
    TCanvas canvas;
    SetImageSize(canvas, file->SWidth, file->SHeight);
    for (int k = 0; k < file->ImageCount; ++k) {
        const SavedImage& image = file->SavedImages[k];
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : file->SColorMap;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * desc.Width + x]];
                unsigned char* p = canvas.Bitmap.Row(desc.Top + y) + 3 * (desc.Left + x);
                p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red;
            }
        frames.push_back(canvas.Bitmap);
    }
    gif.Close(file, &error);
    return frames;
}

double Psnr(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < 3 * a.Width; ++x) {
            const double d = a.Row(y)[x] - b.Row(y)[x];
            sum += d * d;
        }
    const double meanSquare = sum / (3.0 * a.Width * a.Height);
    return meanSquare > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquare) : 99;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    for (int y = 0; y < a.Height; ++y)
        if (!std::equal(a.Row(y), a.Row(y) + 3 * a.Width, b.Row(y))) return false;
    return true;
}

constexpr int Width = 200, Height = 120;
const TRgb White{255, 255, 255}, Red{255, 0, 0};

// Frame k of n: the colour of each pixel, as red, green, blue.
using TPainter = std::function<TRgb(int x, int y, int k, int n)>;

TBitmap Paint(const TPainter& paint, int k, int n) {
    TCanvas canvas;
    SetImageSize(canvas, Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const TRgb c = paint(x, y, k, n);
            unsigned char* p = canvas.Bitmap.Row(y) + 3 * x;
            p[0] = c.B, p[1] = c.G, p[2] = c.R;
        }
    return canvas.Bitmap;
}

unsigned char Ramp(double t) { return static_cast<unsigned char>(std::lround(255 * std::clamp(t, 0.0, 1.0))); }

// A shaded ball turning: smooth ramps of thousands of colours on a white background, with a
// red line across it.
TRgb Ball(int x, int y, int k, int n) {
    const double dx = (x - 100) / 55.0, dy = (y - 60) / 55.0;
    if (dx * dx + dy * dy > 1) return White;
    if (std::abs(x - 100 - 40 * std::cos(6.2832 * k / n)) < 1) return Red;
    const double light = std::sqrt(1 - dx * dx - dy * dy) * 0.7 + 0.3 * std::cos(dx * 3 + 6.2832 * k / n);
    return {Ramp(light), Ramp(0.6 * light + 0.2 * dy), Ramp(0.4 + 0.5 * dx * light)};
}

// Gradients whose hues move far from one frame to the next: a palette made for the first cannot
// serve the later ones.
TRgb Drift(int x, int y, int k, int n) {
    const double t = static_cast<double>(k) / n;
    return {Ramp(x / 199.0 * (1 - t)), Ramp(y / 119.0 * t + 0.2 * (1 - t)), Ramp(std::fmod(t + (x + y) / 320.0, 1.0))};
}

// At most 256 colours in every frame, 30 x 8 of them different in each: stays exact.
TRgb Stripes(int x, int y, int k, int) {
    return {static_cast<unsigned char>(x / 7 * 8 + k), static_cast<unsigned char>(y / 15 * 30), 90};
}

TEST(GifColours, EveryFrameStaysCloseToItsPixels) {
    struct Case {
        const char* name;
        TPainter paint;
        int frames;
        bool exact;
    };
    const Case cases[] = {
        {"a shaded ball turning", Ball, 8, false},
        {"hues that drift far between frames", Drift, 6, false},
        {"few colours in each frame", Stripes, 5, true},
        {"one picture of many colours", Ball, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAnimationOptions options;
        options.Width = Width;
        options.Height = Height;
        options.Pinned = {White, Red};
        options.Single = c.frames == 1;
        TStringSink sink;
        std::string reason;
        const std::unique_ptr<TAnimationEncoder> encoder = NewGifEncoder(options, sink, reason);
        ASSERT_NE(encoder, nullptr) << reason;
        std::vector<TBitmap> painted;
        for (int k = 0; k < c.frames; ++k) {
            painted.push_back(Paint(c.paint, k, c.frames));
            ASSERT_TRUE(encoder->Add(painted.back(), reason)) << reason;
        }
        ASSERT_TRUE(encoder->Finish(reason)) << reason;
        const std::vector<TBitmap> frames = Decode(sink.Bytes);
        ASSERT_EQ(frames.size(), painted.size());
        for (int k = 0; k < c.frames; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            if (c.exact) {
                EXPECT_TRUE(SamePixels(frames[k], painted[k]));
                continue;
            }
            EXPECT_FALSE(SamePixels(frames[k], painted[k])) << "more than 256 colours cannot all be kept";
            EXPECT_GE(Psnr(frames[k], painted[k]), LeastPsnr);
            // The pinned colours, the background and the line, are kept wherever they are.
            int pinned = 0, kept = 0;
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x) {
                    const unsigned char* want = painted[k].Row(y) + 3 * x;
                    const TRgb colour{want[2], want[1], want[0]};
                    if (colour != White && colour != Red) continue;
                    ++pinned;
                    kept += std::equal(want, want + 3, frames[k].Row(y) + 3 * x);
                }
            EXPECT_EQ(kept, pinned);
        }
    }
}

}  // namespace
