// An encoder library that runs out of memory reports it as the program's own shortage
// (std::bad_alloc, which the command line and the windows turn into "not enough memory"), not as
// an encoder error; and the size limit of a format is known before a picture is drawn.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "output/animation.hpp"
#include "output/file_write.hpp"
#include "output/picture_file.hpp"
#include "view/canvas.hpp"

namespace {

enum TEnding { Written = 0, OutOfMemory = 1, Refused = 2 };

// A picture with the texture of a shaded one: every pixel its own colour, so that the encoder
// cannot pack it into little.
void FillNoise(TBitmap& bitmap) {
    std::uint32_t state = 12345;
    for (std::int32_t y = 0; y < bitmap.Height; ++y) {
        unsigned char* row = bitmap.Row(y);
        for (std::int32_t x = 0; x < 3 * bitmap.Width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<unsigned char>(state >> 24);
        }
    }
}

long long AddressSpaceInUse() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    long long pages = 0;
    if (!file) return -1;
    if (std::fscanf(file, "%lld", &pages) != 1) pages = -1;
    std::fclose(file);
    return pages * ::sysconf(_SC_PAGESIZE);
}

// Encodes a 2000 x 2000 picture in a child process whose address space has `headroom` bytes
// left once the picture and the library are in: how the encoding ended.
TEnding EncodeWithHeadroom(TPictureEncoder encode, long long headroom) {
    const pid_t child = ::fork();
    if (child == 0) {
        TCanvas canvas;
        SetImageSize(canvas, 2000, 2000);
        FillNoise(canvas.Bitmap);
        TVectorPicture drawing;
        {
            // The library loaded and its first allocations made, outside the limit.
            TCanvas small;
            SetImageSize(small, 16, 16);
            TStringSink sink;
            std::string reason;
            encode(TPictureData{small.Bitmap, drawing}, sink, reason);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(AddressSpaceInUse() + headroom);
        ::setrlimit(RLIMIT_AS, &limit);
        TStringSink sink;
        std::string reason;
        try {
            const bool ok = encode(TPictureData{canvas.Bitmap, drawing}, sink, reason);
            if (!ok) std::fprintf(stderr, "refused: %s\n", reason.c_str());
            ::_exit(ok ? Written : Refused);
        } catch (const std::bad_alloc&) {
            ::_exit(OutOfMemory);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<TEnding>(WEXITSTATUS(status)) : Refused;
}

TEST(EncoderMemory, WebpThatRunsOutOfMemorySaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
    int outOfMemory = 0;
    // From too little for libwebp's own copy of the picture to enough for all of its work.
    for (const long long megabytes : {4, 20, 40, 60, 90, 140, 400}) {
        SCOPED_TRACE(megabytes);
        const TEnding ending = EncodeWithHeadroom(EncodeWebpPicture, megabytes << 20);
        EXPECT_NE(ending, Refused) << "an encoder error instead of not enough memory";
        outOfMemory += ending == OutOfMemory;
        if (megabytes == 400) {
            EXPECT_EQ(ending, Written);
        }
    }
    EXPECT_GE(outOfMemory, 2);
}

TEST(EncoderMemory, FormatsKnowTheirSizeLimitBeforeDrawing) {
    for (const TOutputFormat& format : OutputFormats()) {
        SCOPED_TRACE(std::string(format.Suffix));
        std::string reason;
        EXPECT_TRUE(FormatHoldsSize(format, 16383, 16383, reason));
        const bool webp = format.Format == TPictureFormat::Webp;
        EXPECT_EQ(FormatHoldsSize(format, 16384, 16, reason), !webp);
        EXPECT_EQ(FormatHoldsSize(format, 16, 16384, reason), !webp);
        if (webp) {
            EXPECT_EQ(reason, "WebP holds at most 16383 x 16383 pixels");
        }
    }
}

}  // namespace
