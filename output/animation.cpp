#include "output/animation.hpp"

#include <gif_lib.h>
#include <libimagequant.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "output/library.hpp"

namespace {

#define GIF_FUNCTIONS(X)                                                                                   \
    X(EGifOpen) X(EGifSetGifVersion) X(EGifPutScreenDesc) X(EGifPutExtensionLeader) X(EGifPutExtensionBlock) \
    X(EGifPutExtensionTrailer) X(EGifPutExtension) X(EGifGCBToExtension) X(EGifPutImageDesc) X(EGifPutLine)  \
    X(EGifCloseFile) X(GifMakeMapObject) X(GifFreeMapObject) X(GifErrorString)

#define WEBP_FUNCTIONS(X)                                                                                       \
    X(WebPAnimEncoderOptionsInitInternal) X(WebPAnimEncoderNewInternal) X(WebPAnimEncoderAdd)                    \
    X(WebPAnimEncoderAssemble) X(WebPAnimEncoderGetError) X(WebPAnimEncoderDelete) X(WebPConfigInitInternal)   \
    X(WebPPictureInitInternal) X(WebPPictureImportBGR) X(WebPPictureFree) X(WebPFree)

#define LIQ_FUNCTIONS(X)                                                                                        \
    X(liq_attr_create) X(liq_attr_destroy) X(liq_histogram_create) X(liq_histogram_add_image)     \
    X(liq_histogram_add_fixed_color) X(liq_histogram_quantize) X(liq_histogram_destroy) X(liq_image_create_custom) \
    X(liq_image_destroy) X(liq_get_palette) X(liq_result_destroy)

struct TGif {
    GIF_FUNCTIONS(VESKORAD_MEMBER)
};
struct TLiq {
    LIQ_FUNCTIONS(VESKORAD_MEMBER)
};
struct TWebp {
    WEBP_FUNCTIONS(VESKORAD_MEMBER)
};

template <typename TLibrary, typename TLookUp>
const TLibrary* Load(const char* soname, TLookUp lookUp, std::string& reason) {
    static std::mutex lock;
    static TLibrary library;
    static bool ready = false;
    const std::lock_guard<std::mutex> guard(lock);
    if (ready) return &library;
    void* handle = OpenLibrary(soname, reason);
    if (!handle) return nullptr;
    if (!lookUp(handle, library)) {
        reason = std::string(soname) + " lacks a function the encoder needs";
        return nullptr;
    }
    ready = true;
    return &library;
}

const TGif* Gif(std::string& reason) {
    return Load<TGif>("libgif.so.7", [](void* handle, TGif& library) { return true GIF_FUNCTIONS(VESKORAD_LOOKUP); },
                      reason);
}

const TLiq* Liq(std::string& reason) {
    return Load<TLiq>("libimagequant.so.0",
                      [](void* handle, TLiq& library) { return true LIQ_FUNCTIONS(VESKORAD_LOOKUP); }, reason);
}

std::uint32_t Key(const unsigned char* bgr) { return bgr[0] | (bgr[1] << 8) | (static_cast<std::uint32_t>(bgr[2]) << 16); }

// Up to 256 colours with their palette index, by open addressing.
class TColourSet {
public:
    void Clear() {
        keys_.fill(Empty);
        colours_.clear();
    }
    // False when the set is full and the colour not in it.
    bool Add(std::uint32_t key) {
        std::size_t slot = Slot(key);
        if (keys_[slot] == key) return true;
        if (colours_.size() == 256) return false;
        keys_[slot] = key;
        index_[slot] = static_cast<unsigned char>(colours_.size());
        colours_.push_back(key);
        return true;
    }
    bool Has(std::uint32_t key) const { return keys_[Slot(key)] == key; }
    unsigned char Index(std::uint32_t key) const { return index_[Slot(key)]; }
    const std::vector<std::uint32_t>& Colours() const { return colours_; }

private:
    static constexpr std::uint32_t Empty = 0xFFFFFFFF;
    static constexpr std::size_t Slots = 1024;
    std::size_t Slot(std::uint32_t key) const {
        std::size_t slot = (key * 2654435761u) >> 22;
        while (keys_[slot] != key && keys_[slot] != Empty) slot = (slot + 1) & (Slots - 1);
        return slot;
    }
    std::array<std::uint32_t, Slots> keys_{};
    std::array<unsigned char, Slots> index_{};
    std::vector<std::uint32_t> colours_;
};

// A palette for pictures of more than 256 colours, made by libimagequant from a histogram of the
// pixels, and the pixels remapped onto it with dithering, so that shading stays smooth instead of
// falling into bands. The palette stays as made until the next is asked for, so that the frames
// that share it keep the colours of the indices already written.
class TQuantiser {
public:
    TQuantiser(const TLiq& liq, const std::vector<TRgb>& pinned) : liq_(liq), pinned_(pinned) {
        attr_ = liq_.liq_attr_create();
        if (!attr_) throw std::bad_alloc();
    }
    ~TQuantiser() {
        if (result_) liq_.liq_result_destroy(result_);
        liq_.liq_attr_destroy(attr_);
    }
    TQuantiser(const TQuantiser&) = delete;
    TQuantiser& operator=(const TQuantiser&) = delete;

    // A new palette from the colours of the rectangle, the pinned colours held exactly.
    bool MakePalette(const TBitmap& frame, const TPixelRect& rect, std::string& reason) {
        TImage image(*this, frame, rect);
        liq_histogram* histogram = liq_.liq_histogram_create(attr_);
        if (!histogram) throw std::bad_alloc();
        liq_error error = image.Get() ? liq_.liq_histogram_add_image(histogram, attr_, image.Get()) : LIQ_OUT_OF_MEMORY;
        for (std::size_t i = 0; i < pinned_.size() && error == LIQ_OK; ++i)
            error = liq_.liq_histogram_add_fixed_color(histogram, {pinned_[i].R, pinned_[i].G, pinned_[i].B, 255}, 0);
        liq_result* result = nullptr;
        if (error == LIQ_OK) error = liq_.liq_histogram_quantize(histogram, attr_, &result);
        liq_.liq_histogram_destroy(histogram);
        if (error != LIQ_OK) return Fail(error, reason);
        if (result_) liq_.liq_result_destroy(result_);
        result_ = result;
        const liq_palette* palette = liq_.liq_get_palette(result_);
        colours_.clear();
        for (unsigned i = 0; i < palette->count; ++i)
            colours_.push_back((static_cast<std::uint32_t>(palette->entries[i].r) << 16) |
                               (static_cast<std::uint32_t>(palette->entries[i].g) << 8) | palette->entries[i].b);
        std::fill(cachedKeys_.begin(), cachedKeys_.end(), 0xFFFFFFFF);
        pinnedIndex_.clear();
        for (const TRgb& c : pinned_) {
            const std::uint32_t key = (static_cast<std::uint32_t>(c.R) << 16) | (c.G << 8) | c.B;
            const auto found = std::find(colours_.begin(), colours_.end(), key);
            pinnedIndex_.push_back(found == colours_.end() ? -1 : static_cast<int>(found - colours_.begin()));
        }
        return true;
    }

    // The rectangle's palette indices, row after row, into `indices`, dithered by error diffusion
    // (Floyd-Steinberg, every other row right to left so that the error leaves no drift), and
    // the mean square of the error a channel. A pixel of a pinned colour keeps it exactly and
    // passes no error on: the background and the lines stay clean of the dithering's noise.
    // libimagequant's own remapping dithers as well, but at about 0.3 microseconds a pixel it
    // would take longer than drawing the frames; the nearest colours are cached here instead.
    void Remap(const TBitmap& frame, const TPixelRect& rect, std::vector<GifPixelType>& indices, double& meanSquare) {
        const int width = rect.Right - rect.Left + 1, height = rect.Bottom - rect.Top + 1;
        indices.resize(static_cast<std::size_t>(width) * height);
        // The error that reaches each pixel of this row and of the next, in sixteenths, with a
        // pixel to spare at either end.
        std::vector<int> here(3 * static_cast<std::size_t>(width + 2)), next(here.size());
        double sum = 0;
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = frame.Row(rect.Top + y) + 3 * rect.Left;
            GifPixelType* out = indices.data() + static_cast<std::size_t>(y) * width;
            std::fill(next.begin(), next.end(), 0);
            const bool leftward = y % 2 == 1;
            const int step = leftward ? -1 : 1;
            for (int i = 0; i < width; ++i) {
                const int x = leftward ? width - 1 - i : i;
                const unsigned char* p = row + 3 * x;
                const int r = p[2], g = p[1], b = p[0];
                int pinned = -1;
                for (std::size_t k = 0; k < pinned_.size() && pinned < 0; ++k)
                    if (pinnedIndex_[k] >= 0 && r == pinned_[k].R && g == pinned_[k].G && b == pinned_[k].B)
                        pinned = pinnedIndex_[k];
                int* error = &here[3 * static_cast<std::size_t>(x + 1)];
                int index = pinned;
                int want[3] = {r, g, b};
                if (index < 0) {
                    for (int c = 0; c < 3; ++c)
                        want[c] = std::clamp(want[c] + std::clamp(error[c], -MostError, MostError) / 16, 0, 255);
                    index = Nearest((static_cast<std::uint32_t>(want[0]) << 16) | (want[1] << 8) | want[2]);
                }
                out[x] = static_cast<GifPixelType>(index);
                const std::uint32_t colour = colours_[static_cast<std::size_t>(index)];
                const int got[3] = {static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 255),
                                    static_cast<int>(colour & 255)};
                sum += (got[0] - r) * (got[0] - r) + (got[1] - g) * (got[1] - g) + (got[2] - b) * (got[2] - b);
                if (pinned >= 0) continue;
                int* ahead = error + 3 * step;
                int* below = &next[3 * static_cast<std::size_t>(x + 1)];
                for (int c = 0; c < 3; ++c) {
                    const int e = (want[c] - got[c]) * Diffused / 16;
                    ahead[c] += 7 * e;
                    below[c - 3 * step] += 3 * e;
                    below[c] += 5 * e;
                    below[c + 3 * step] += e;
                }
            }
            here.swap(next);
        }
        meanSquare = sum / (3.0 * width * height);
    }

    bool Ready() const { return result_ != nullptr; }
    const std::vector<std::uint32_t>& Colours() const { return colours_; }

private:
    // The rectangle of the frame as the library reads it, a row at a time: no copy of the picture.
    class TImage {
    public:
        TImage(const TQuantiser& owner, const TBitmap& frame, const TPixelRect& rect)
            : liq_(owner.liq_), frame_(frame), rect_(rect) {
            image_ = liq_.liq_image_create_custom(owner.attr_, Row, this, rect.Right - rect.Left + 1,
                                                  rect.Bottom - rect.Top + 1, 0);
        }
        ~TImage() {
            if (image_) liq_.liq_image_destroy(image_);
        }
        TImage(const TImage&) = delete;
        TImage& operator=(const TImage&) = delete;
        liq_image* Get() const { return image_; }

    private:
        static void Row(liq_color out[], int row, int width, void* user) {
            const TImage& self = *static_cast<const TImage*>(user);
            const unsigned char* p = self.frame_.Row(self.rect_.Top + row) + 3 * self.rect_.Left;
            for (int x = 0; x < width; ++x, p += 3) out[x] = {p[2], p[1], p[0], 255};
        }
        const TLiq& liq_;
        const TBitmap& frame_;
        TPixelRect rect_;
        liq_image* image_ = nullptr;
    };

    static bool Fail(liq_error error, std::string& reason) {
        if (error == LIQ_OUT_OF_MEMORY) throw std::bad_alloc();
        reason = "GIF encoder: the colours cannot be reduced (libimagequant error " + std::to_string(error) + ")";
        return false;
    }

    // The palette's colour nearest to 0xRRGGBB, from the cache or found and kept there.
    int Nearest(std::uint32_t key) {
        const std::size_t slot = (key * 2654435761u) >> (32 - CacheBits);
        if (cachedKeys_[slot] == key) return cachedIndices_[slot];
        const int r = static_cast<int>(key >> 16), g = static_cast<int>((key >> 8) & 255), b = static_cast<int>(key & 255);
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t i = 0; i < colours_.size(); ++i) {
            const std::uint32_t c = colours_[i];
            const int dr = static_cast<int>(c >> 16) - r, dg = static_cast<int>((c >> 8) & 255) - g,
                      db = static_cast<int>(c & 255) - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
        }
        cachedKeys_[slot] = key;
        cachedIndices_[slot] = static_cast<unsigned char>(best);
        return best;
    }

    static constexpr int CacheBits = 16;
    // The most error, in sixteenths, that a pixel takes from its neighbours: enough to dither
    // between neighbouring colours of the palette, not so much that an error runs on as a streak.
    static constexpr int MostError = 16 * 48;
    // The share of a pixel's error passed on, in sixteenths. All of it makes the finest shading
    // and the most noise; a shaded surface of a few thousand colours on a palette of 256 shows
    // no bands at 10, and the noise that it spares is a seventh of the file.
    static constexpr int Diffused = 10;

    const TLiq& liq_;
    std::vector<TRgb> pinned_;
    std::vector<int> pinnedIndex_;  // each pinned colour's place in the palette; -1: not in it
    liq_attr* attr_ = nullptr;
    liq_result* result_ = nullptr;
    std::vector<std::uint32_t> colours_;
    std::vector<std::uint32_t> cachedKeys_ = std::vector<std::uint32_t>(std::size_t{1} << CacheBits, 0xFFFFFFFF);
    std::vector<unsigned char> cachedIndices_ = std::vector<unsigned char>(std::size_t{1} << CacheBits);
};

// A frame remapped onto the palette of the frames before it keeps that palette while its colours
// stay this close to the frame's own (peak signal to noise, dB); below, the frame gets a palette
// of its own, which the frames after it then share.
constexpr double SharedPaletteBound = 37;

double Psnr(double meanSquare) { return meanSquare > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquare) : 99; }

class TGifEncoder : public TAnimationEncoder {
public:
    TGifEncoder(const TGif& gif, const TAnimationOptions& options, TByteSink& out)
        : gif_(gif), options_(options), out_(out) {}
    ~TGifEncoder() override {
        if (file_) gif_.EGifCloseFile(file_, nullptr);
    }

    bool Add(const TBitmap& frame, std::string& reason) override {
        if (frame.Width != options_.Width || frame.Height != options_.Height || (options_.Single && frames_ > 0)) {
            reason = "a frame of another size, or a second frame of a single picture";
            return false;
        }
        const int w = frame.Width, h = frame.Height;
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
        // The rectangle that changed since the last frame; all of the first.
        TPixelRect rect{0, 0, w - 1, h - 1};
        if (frames_ > 0) {
            rect = {w, h, -1, -1};
            for (int y = 0; y < h; ++y) {
                const unsigned char* now = frame.Row(y);
                const unsigned char* before = previous_.data() + y * rowBytes;
                if (std::memcmp(now, before, rowBytes) == 0) continue;
                rect.Top = std::min(rect.Top, y);
                rect.Bottom = y;
                int x = 0;
                while (std::memcmp(now + 3 * x, before + 3 * x, 3) == 0) ++x;
                rect.Left = std::min(rect.Left, x);
                x = w - 1;
                while (std::memcmp(now + 3 * x, before + 3 * x, 3) == 0) --x;
                rect.Right = std::max(rect.Right, x);
            }
            if (rect.Empty()) rect = {0, 0, 0, 0};
        }
        if (frames_ == 0 && !Start(frame, reason)) return false;

        // The palette of the rectangle: the global one where it holds every colour, else the
        // rectangle's own colours, else one reduced by the quantiser.
        const int width = rect.Right - rect.Left + 1, height = rect.Bottom - rect.Top + 1;
        local_.Clear();
        bool exact = true;
        bool inGlobal = globalExact_;
        std::uint32_t last = 0xFFFFFFFF;
        for (int y = rect.Top; y <= rect.Bottom && (exact || inGlobal); ++y) {
            const unsigned char* p = frame.Row(y) + 3 * rect.Left;
            for (int x = 0; x < width; ++x, p += 3) {
                const std::uint32_t key = Key(p);
                if (key == last) continue;
                last = key;
                if (inGlobal && !global_.Has(key)) inGlobal = false;
                if (exact && !local_.Add(key)) exact = false;
            }
        }
        ColorMapObject* map = nullptr;
        const TColourSet* palette = nullptr;  // none: the quantiser's indices
        if (inGlobal) {
            palette = &global_;
        } else if (exact) {
            map = MakeMap(local_.Colours());
            palette = &local_;
        } else {
            if (!Quantise(frame, rect, reason)) return false;
            if (!sharedGlobal_) map = MakeMap(quantiser_->Colours());
        }
        if (!options_.Single) {
            previous_.resize(static_cast<std::size_t>(h) * rowBytes);
            for (int y = 0; y < h; ++y) std::memcpy(previous_.data() + y * rowBytes, frame.Row(y), rowBytes);
        }

        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = GifDelay(frames_, options_.Fps);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = gif_.EGifGCBToExtension(&control, extension);
        bool ok = gif_.EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
                  gif_.EGifPutImageDesc(file_, rect.Left, rect.Top, width, height, false, map) == GIF_OK;
        if (map) gif_.GifFreeMapObject(map);
        line_.resize(static_cast<std::size_t>(width));
        for (int y = rect.Top; ok && y <= rect.Bottom; ++y) {
            GifPixelType* line = line_.data();
            if (palette) {
                const unsigned char* p = frame.Row(y) + 3 * rect.Left;
                for (int x = 0; x < width; ++x, p += 3) line_[x] = palette->Index(Key(p));
            } else {
                line = indices_.data() + static_cast<std::size_t>(y - rect.Top) * width;
            }
            ok = gif_.EGifPutLine(file_, line, width) == GIF_OK;
        }
        if (!ok) return Fail(reason, nullptr);
        ++frames_;
        return true;
    }

    bool Finish(std::string& reason) override {
        if (frames_ == 0) {
            reason = "no frames";
            return false;
        }
        int error = 0;
        const bool ok = gif_.EGifCloseFile(file_, &error) == GIF_OK;
        file_ = nullptr;
        if (!ok) {
            if (!out_.Failed()) ThrowIfOutOfMemory(error);
            reason = out_.Failed() ? out_.Reason() : std::string("GIF encoder: ") + gif_.GifErrorString(error);
            return false;
        }
        return true;
    }

private:
    bool Start(const TBitmap& frame, std::string& reason) {
        int error = 0;
        file_ = gif_.EGifOpen(&out_, Write, &error);
        if (!file_) {
            ThrowIfOutOfMemory(error);
            reason = std::string("GIF encoder: ") + gif_.GifErrorString(error);
            return false;
        }
        gif_.EGifSetGifVersion(file_, true);
        global_.Clear();
        globalExact_ = true;
        std::uint32_t last = 0xFFFFFFFF;
        for (int y = 0; y < frame.Height && globalExact_; ++y) {
            const unsigned char* p = frame.Row(y);
            for (int x = 0; x < frame.Width; ++x, p += 3)
                if (const std::uint32_t key = Key(p); key != last) {
                    last = key;
                    if (!global_.Add(key)) {
                        globalExact_ = false;
                        break;
                    }
                }
        }
        // A first frame of many colours: its reduced palette is the global one, which the frames
        // after it share while it serves them.
        if (!globalExact_) {
            if (!NewPalette(frame, {0, 0, frame.Width - 1, frame.Height - 1}, reason)) return false;
            sharedGlobal_ = true;
        }
        ColorMapObject* map = MakeMap(globalExact_ ? global_.Colours() : quantiser_->Colours());
        const bool ok = gif_.EGifPutScreenDesc(file_, frame.Width, frame.Height, 8, 0, map) == GIF_OK;
        gif_.GifFreeMapObject(map);
        // The application extension that makes viewers loop forever.
        static const GifByteType looping[3] = {1, 0, 0};
        if (!ok || gif_.EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            gif_.EGifPutExtensionBlock(file_, 11, "NETSCAPE2.0") != GIF_OK ||
            gif_.EGifPutExtensionBlock(file_, 3, looping) != GIF_OK || gif_.EGifPutExtensionTrailer(file_) != GIF_OK)
            return Fail(reason, nullptr);
        return true;
    }

    // A palette of the rectangle's own; libimagequant is opened the first time a picture needs it.
    bool NewPalette(const TBitmap& frame, const TPixelRect& rect, std::string& reason) {
        if (!quantiser_) {
            const TLiq* liq = Liq(reason);
            if (!liq) {
                reason = "GIF encoder: " + reason;
                return false;
            }
            quantiser_ = std::make_unique<TQuantiser>(*liq, options_.Pinned);
        }
        sharedGlobal_ = false;
        return quantiser_->MakePalette(frame, rect, reason);
    }

    // The rectangle's indices into indices_: on the palette of the frames before, where it keeps
    // the colours close; else on a palette of its own.
    bool Quantise(const TBitmap& frame, const TPixelRect& rect, std::string& reason) {
        const bool fresh = !quantiser_ || !quantiser_->Ready();
        if (fresh && !NewPalette(frame, rect, reason)) return false;
        double meanSquare = 0;
        quantiser_->Remap(frame, rect, indices_, meanSquare);
        if (fresh || Psnr(meanSquare) >= SharedPaletteBound) return true;
        if (!NewPalette(frame, rect, reason)) return false;
        quantiser_->Remap(frame, rect, indices_, meanSquare);
        return true;
    }

    bool Fail(std::string& reason, const char* why) {
        if (!out_.Failed() && !why && file_) ThrowIfOutOfMemory(file_->Error);
        if (out_.Failed())
            reason = out_.Reason();
        else
            reason = std::string("GIF encoder: ") + (why ? why : gif_.GifErrorString(file_ ? file_->Error : 0));
        return false;
    }

    // The library's own allocation failure is the program's: "not enough memory", not a GIF error.
    static void ThrowIfOutOfMemory(int error) {
        if (error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    }

    static int Write(GifFileType* file, const GifByteType* data, int length) {
        return static_cast<TByteSink*>(file->UserData)->Write(data, static_cast<std::size_t>(length)) ? length : 0;
    }

    ColorMapObject* MakeMap(const std::vector<std::uint32_t>& colours) const {
        int size = 2;
        while (size < static_cast<int>(colours.size())) size *= 2;
        std::vector<GifColorType> entries(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < colours.size(); ++i)
            entries[i] = {static_cast<GifByteType>(colours[i] >> 16), static_cast<GifByteType>(colours[i] >> 8),
                          static_cast<GifByteType>(colours[i])};
        ColorMapObject* map = gif_.GifMakeMapObject(size, entries.data());
        if (!map) throw std::bad_alloc();
        return map;
    }

    const TGif& gif_;
    TAnimationOptions options_;
    TByteSink& out_;
    GifFileType* file_ = nullptr;
    std::vector<unsigned char> previous_;  // the last frame, for the rectangle that changed
    std::vector<GifPixelType> line_;
    TColourSet global_, local_;
    bool globalExact_ = true;
    std::unique_ptr<TQuantiser> quantiser_;
    bool sharedGlobal_ = false;           // the quantiser's palette is the global one
    std::vector<GifPixelType> indices_;   // the quantised rectangle
    int frames_ = 0;
};

const TWebp* Webp(std::string& reason) {
    return Load<TWebp>("libwebpmux.so.3",
                       [](void* handle, TWebp& library) { return true WEBP_FUNCTIONS(VESKORAD_LOOKUP); }, reason);
}

static_assert(WebpMaxSide == WEBP_MAX_DIMENSION);

// Whether the animation encoder's error text reports an allocation that failed: it gives the
// frame encoder's code as "WebPEncodingError: N." and the assembly's as "memory allocation".
bool WebpOutOfMemory(std::string_view error) {
    const std::string code = "WebPEncodingError: " + std::to_string(VP8_ENC_ERROR_OUT_OF_MEMORY) + ".";
    return error.find(code) != std::string_view::npos || error.find("memory") != std::string_view::npos;
}

// Whether the picture holds more than 256 colours: shaded faces rather than lines on a background.
bool ManyColours(const TBitmap& picture) {
    TColourSet colours;
    colours.Clear();
    for (std::int32_t y = 0; y < picture.Height; ++y) {
        const unsigned char* pixel = picture.Row(y);
        for (std::int32_t x = 0; x < picture.Width; ++x, pixel += 3)
            if (!colours.Add(Key(pixel))) return true;
    }
    return false;
}

class TWebpEncoder : public TAnimationEncoder {
public:
    TWebpEncoder(const TWebp& webp, const TAnimationOptions& options, TByteSink& out)
        : webp_(webp), options_(options), out_(out) {}
    ~TWebpEncoder() override {
        if (encoder_) webp_.WebPAnimEncoderDelete(encoder_);
    }

    bool Start(std::string& reason) {
        WebPAnimEncoderOptions& animation = animation_;
        if (!webp_.WebPAnimEncoderOptionsInitInternal(&animation, WEBP_MUX_ABI_VERSION) ||
            !webp_.WebPConfigInitInternal(&config_, WEBP_PRESET_DEFAULT, 0, WEBP_ENCODER_ABI_VERSION)) {
            reason = "WebP encoder: the library's version does not match";
            return false;
        }
        animation.anim_params.loop_count = 0;
        animation.anim_params.bgcolor = 0xFFFFFFFF;
        animation.minimize_size = 0;
        animation.allow_mixed = 0;
        config_.lossless = 1;
        config_.quality = 0;
        config_.method = 0;
        config_.exact = 1;
        if (options_.Width > WEBP_MAX_DIMENSION || options_.Height > WEBP_MAX_DIMENSION) {
            reason = "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " x " +
                     std::to_string(WEBP_MAX_DIMENSION) + " pixels";
            return false;
        }
        return true;
    }

    bool Add(const TBitmap& frame, std::string& reason) override {
        if (frame.Width != options_.Width || frame.Height != options_.Height) {
            reason = "a frame of another size";
            return false;
        }
        WebPPicture picture;
        if (!webp_.WebPPictureInitInternal(&picture, WEBP_ENCODER_ABI_VERSION)) {
            reason = "WebP encoder: the library's version does not match";
            return false;
        }
        picture.width = frame.Width;
        picture.height = frame.Height;
        picture.use_argb = 1;
        // Still lossless. Shaded faces pack to a third at the encoder's next effort, in about the
        // time of its fastest; lines on a background gain little there and pack fastest at its least.
        const bool shaded = ManyColours(frame);
        if (!encoder_) {
            // A turning shaded surface changes nearly every pixel from frame to frame, and a whole
            // frame every third packs a tenth smaller than differences alone; lines on a background
            // get key frames only where the encoder needs them, each costing a whole frame's encoding.
            animation_.kmax = shaded ? 3 : 0;
            animation_.kmin = shaded ? 2 : 0;
            encoder_ = webp_.WebPAnimEncoderNewInternal(options_.Width, options_.Height, &animation_, WEBP_MUX_ABI_VERSION);
            if (!encoder_) throw std::bad_alloc();
        }
        config_.method = shaded ? 1 : 0;
        config_.quality = shaded ? 50 : 0;
        const bool imported = webp_.WebPPictureImportBGR(&picture, frame.Row(0), static_cast<int>(frame.Stride));
        const bool ok =
            imported && webp_.WebPAnimEncoderAdd(encoder_, &picture, WebpTimestamp(frames_, options_.Fps), &config_);
        const WebPEncodingError code = picture.error_code;
        webp_.WebPPictureFree(&picture);
        if (!ok) {
            const std::string error = imported ? webp_.WebPAnimEncoderGetError(encoder_) : "cannot import the frame";
            if (code == VP8_ENC_ERROR_OUT_OF_MEMORY || WebpOutOfMemory(error)) throw std::bad_alloc();
            reason = "WebP encoder: " + error;
            return false;
        }
        ++frames_;
        return true;
    }

    // libwebp assembles the whole file in its own memory; it is written from there.
    bool Finish(std::string& reason) override {
        WebPData data{};
        if (frames_ == 0 || !webp_.WebPAnimEncoderAdd(encoder_, nullptr, WebpTimestamp(frames_, options_.Fps), nullptr) ||
            !webp_.WebPAnimEncoderAssemble(encoder_, &data)) {
            if (frames_ && WebpOutOfMemory(webp_.WebPAnimEncoderGetError(encoder_))) throw std::bad_alloc();
            reason = std::string("WebP encoder: ") + (frames_ ? webp_.WebPAnimEncoderGetError(encoder_) : "no frames");
            return false;
        }
        const bool ok = out_.Write(data.bytes, data.size);
        webp_.WebPFree(const_cast<std::uint8_t*>(data.bytes));
        if (!ok) reason = out_.Reason();
        return ok;
    }

private:
    const TWebp& webp_;
    TAnimationOptions options_;
    TByteSink& out_;
    WebPConfig config_{};
    WebPAnimEncoderOptions animation_{};
    WebPAnimEncoder* encoder_ = nullptr;  // made at the first frame, which tells what kind of picture it is
    int frames_ = 0;
};

bool EncodeOne(TAnimationMaker make, const TPictureData& picture, TByteSink& out, std::string& reason) {
    TAnimationOptions options;
    options.Width = picture.Bitmap.Width;
    options.Height = picture.Bitmap.Height;
    options.Pinned = {picture.Drawing.Background};
    options.Single = true;
    const std::unique_ptr<TAnimationEncoder> encoder = make(options, out, reason);
    return encoder && encoder->Add(picture.Bitmap, reason) && encoder->Finish(reason);
}

}  // namespace

int GifDelay(int frame, double fps) {
    return static_cast<int>(std::lround(100.0 * (frame + 1) / fps) - std::lround(100.0 * frame / fps));
}

int WebpTimestamp(int frame, double fps) { return static_cast<int>(std::lround(1000.0 * frame / fps)); }

std::unique_ptr<TAnimationEncoder> NewGifEncoder(const TAnimationOptions& options, TByteSink& out, std::string& reason) {
    const TGif* gif = Gif(reason);
    if (!gif) return nullptr;
    return std::make_unique<TGifEncoder>(*gif, options, out);
}

std::unique_ptr<TAnimationEncoder> NewWebpEncoder(const TAnimationOptions& options, TByteSink& out, std::string& reason) {
    const TWebp* webp = Webp(reason);
    if (!webp) return nullptr;
    auto encoder = std::make_unique<TWebpEncoder>(*webp, options, out);
    if (!encoder->Start(reason)) return nullptr;
    return encoder;
}

bool EncodeGifPicture(const TPictureData& picture, TByteSink& out, std::string& reason) {
    return EncodeOne(NewGifEncoder, picture, out, reason);
}

bool EncodeWebpPicture(const TPictureData& picture, TByteSink& out, std::string& reason) {
    return EncodeOne(NewWebpEncoder, picture, out, reason);
}
