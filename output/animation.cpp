#include "output/animation.hpp"

#include <gif_lib.h>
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

struct TGif {
    GIF_FUNCTIONS(VESKORAD_MEMBER)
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

constexpr int CubeRed = 6, CubeGreen = 7, CubeBlue = 6;

int Level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }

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
        int left = 0, top = 0, right = w - 1, bottom = h - 1;
        if (frames_ > 0) {
            top = h;
            bottom = -1;
            left = w;
            right = -1;
            for (int y = 0; y < h; ++y) {
                const unsigned char* now = frame.Row(y);
                const unsigned char* before = previous_.data() + y * rowBytes;
                if (std::memcmp(now, before, rowBytes) == 0) continue;
                top = std::min(top, y);
                bottom = y;
                int x = 0;
                while (std::memcmp(now + 3 * x, before + 3 * x, 3) == 0) ++x;
                left = std::min(left, x);
                x = w - 1;
                while (std::memcmp(now + 3 * x, before + 3 * x, 3) == 0) --x;
                right = std::max(right, x);
            }
            if (bottom < 0) left = top = right = bottom = 0;
        }
        if (!options_.Single) {
            previous_.resize(static_cast<std::size_t>(h) * rowBytes);
            for (int y = 0; y < h; ++y) std::memcpy(previous_.data() + y * rowBytes, frame.Row(y), rowBytes);
        }
        if (frames_ == 0 && !Start(frame, reason)) return false;

        // The palette of the rectangle: the global one where it holds every colour, else the
        // rectangle's own colours, else the fixed palette.
        const int width = right - left + 1, height = bottom - top + 1;
        local_.Clear();
        bool exact = true;
        bool inGlobal = globalExact_;
        std::uint32_t last = 0xFFFFFFFF;
        for (int y = top; y <= bottom && (exact || inGlobal); ++y) {
            const unsigned char* p = frame.Row(y) + 3 * left;
            for (int x = 0; x < width; ++x, p += 3) {
                const std::uint32_t key = Key(p);
                if (key == last) continue;
                last = key;
                if (inGlobal && !global_.Has(key)) inGlobal = false;
                if (exact && !local_.Add(key)) exact = false;
            }
        }
        ColorMapObject* map = nullptr;
        const TColourSet* palette = nullptr;  // none: the fixed palette's indices
        if (inGlobal) {
            palette = &global_;
        } else if (exact) {
            map = MakeMap(local_.Colours());
            palette = &local_;
        } else if (globalExact_) {
            map = MakeMap(FixedColours());
        }

        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = GifDelay(frames_, options_.Fps);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = gif_.EGifGCBToExtension(&control, extension);
        bool ok = gif_.EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
                  gif_.EGifPutImageDesc(file_, left, top, width, height, false, map) == GIF_OK;
        if (map) gif_.GifFreeMapObject(map);
        line_.resize(static_cast<std::size_t>(width));
        for (int y = top; ok && y <= bottom; ++y) {
            const unsigned char* p = frame.Row(y) + 3 * left;
            for (int x = 0; x < width; ++x, p += 3) line_[x] = palette ? palette->Index(Key(p)) : FixedIndex(p);
            ok = gif_.EGifPutLine(file_, line_.data(), width) == GIF_OK;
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
        ColorMapObject* map = MakeMap(globalExact_ ? global_.Colours() : FixedColours());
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

    // The cube's colours, then the pinned ones.
    std::vector<std::uint32_t> FixedColours() const {
        std::vector<std::uint32_t> colours;
        for (int r = 0; r < CubeRed; ++r)
            for (int g = 0; g < CubeGreen; ++g)
                for (int b = 0; b < CubeBlue; ++b)
                    colours.push_back((static_cast<std::uint32_t>(r * 255 / (CubeRed - 1)) << 16) |
                                      (static_cast<std::uint32_t>(g * 255 / (CubeGreen - 1)) << 8) |
                                      static_cast<std::uint32_t>(b * 255 / (CubeBlue - 1)));
        for (std::size_t i = 0; i < options_.Pinned.size() && colours.size() < 256; ++i) {
            const TRgb& c = options_.Pinned[i];
            colours.push_back((static_cast<std::uint32_t>(c.R) << 16) | (c.G << 8) | c.B);
        }
        return colours;
    }

    unsigned char FixedIndex(const unsigned char* bgr) const {
        const std::size_t pinned = std::min<std::size_t>(options_.Pinned.size(), 256 - CubeRed * CubeGreen * CubeBlue);
        for (std::size_t i = 0; i < pinned; ++i) {
            const TRgb& c = options_.Pinned[i];
            if (bgr[2] == c.R && bgr[1] == c.G && bgr[0] == c.B)
                return static_cast<unsigned char>(CubeRed * CubeGreen * CubeBlue + i);
        }
        return static_cast<unsigned char>((Level(bgr[2], CubeRed) * CubeGreen + Level(bgr[1], CubeGreen)) * CubeBlue +
                                          Level(bgr[0], CubeBlue));
    }

    const TGif& gif_;
    TAnimationOptions options_;
    TByteSink& out_;
    GifFileType* file_ = nullptr;
    std::vector<unsigned char> previous_;  // the last frame, for the rectangle that changed
    std::vector<GifPixelType> line_;
    TColourSet global_, local_;
    bool globalExact_ = true;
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

class TWebpEncoder : public TAnimationEncoder {
public:
    TWebpEncoder(const TWebp& webp, const TAnimationOptions& options, TByteSink& out)
        : webp_(webp), options_(options), out_(out) {}
    ~TWebpEncoder() override {
        if (encoder_) webp_.WebPAnimEncoderDelete(encoder_);
    }

    bool Start(std::string& reason) {
        WebPAnimEncoderOptions animation{};
        if (!webp_.WebPAnimEncoderOptionsInitInternal(&animation, WEBP_MUX_ABI_VERSION) ||
            !webp_.WebPConfigInitInternal(&config_, WEBP_PRESET_DEFAULT, 0, WEBP_ENCODER_ABI_VERSION)) {
            reason = "WebP encoder: the library's version does not match";
            return false;
        }
        animation.anim_params.loop_count = 0;
        animation.anim_params.bgcolor = 0xFFFFFFFF;
        animation.minimize_size = 0;
        animation.allow_mixed = 0;
        // Key frames only where the encoder needs them: each costs a whole frame's encoding.
        animation.kmax = 0;
        config_.lossless = 1;
        config_.quality = 0;
        config_.method = 0;
        config_.exact = 1;
        if (options_.Width > WEBP_MAX_DIMENSION || options_.Height > WEBP_MAX_DIMENSION) {
            reason = "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " x " +
                     std::to_string(WEBP_MAX_DIMENSION) + " pixels";
            return false;
        }
        encoder_ = webp_.WebPAnimEncoderNewInternal(options_.Width, options_.Height, &animation, WEBP_MUX_ABI_VERSION);
        if (!encoder_) throw std::bad_alloc();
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
    WebPAnimEncoder* encoder_ = nullptr;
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
