// The table of formats, the names it reads, and the animation's timing.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "output/animation.hpp"
#include "output/picture_file.hpp"

namespace {

// Checks the table of output formats from three sides: its rows, the suffix lookup by file name
// and the frame timing of animations. The first test walks OutputFormats and sends each row's
// suffix back through OutputFormatOf, which must return the address of that very row, in lower and
// upper case. It also ties the suffix lists to the table, so a mesh row must appear in
// MeshSuffixes and a picture row must not. The later tests cover SuffixOf on awkward paths, then
// GifDelay and WebpTimestamp over 360 frames.
TEST(Formats, OneRowEachSuffixFoundInAnyCase) {
    std::set<std::string_view> suffixes;
    for (const TOutputFormat& format : OutputFormats()) {
        SCOPED_TRACE(format.Suffix);
        EXPECT_TRUE(suffixes.insert(format.Suffix).second) << "once";
        ASSERT_TRUE(format.Suffix.starts_with('.'));
        EXPECT_EQ(OutputFormatOf("a/b" + std::string(format.Suffix)), &format);
        std::string upper(format.Suffix);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(OutputFormatOf("B" + upper), &format);
        EXPECT_NE(OutputSuffixes().find(format.Suffix), std::string::npos);
        // A row writes a picture or a mesh, never both.
        EXPECT_NE(format.Encode == nullptr, format.Mesh == nullptr);
        EXPECT_EQ(MeshSuffixes().find(format.Suffix) != std::string::npos, format.Mesh != nullptr);
    }
    for (const char* suffix : {".png", ".svg", ".pdf", ".eps", ".gif", ".webp", ".bmp", ".ppm", ".obj", ".stl", ".ply", ".glb"})
        EXPECT_TRUE(suffixes.contains(suffix)) << suffix;
    EXPECT_TRUE(OutputFormatOf("spin.gif")->Animated());
    EXPECT_TRUE(OutputFormatOf("spin.webp")->Animated());
    EXPECT_FALSE(OutputFormatOf("spin.png")->Animated());
    EXPECT_TRUE(OutputFormatOf("a.pdf")->Vector);
    EXPECT_FALSE(OutputFormatOf("a.gif")->Vector);
}

TEST(Formats, TheSuffixIsAfterTheLastDotOfTheFileName) {
    struct Case {
        const char* path;
        const char* suffix;
    };
    // A dot in a folder's name does not count, so "folder.pdf/x" has the empty suffix and no
    // format. ".hidden" is a suffix as a whole, unlike in std::filesystem, where such a name has
    // no extension.
    const Case cases[] = {
        {"x.png", ".png"}, {"a.b/c.webp", ".webp"}, {"x.pdf.png", ".png"}, {"folder.pdf/x", ""},
        {"x", ""},         {".hidden", ".hidden"},  {"x.", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(SuffixOf(c.path), c.suffix) << c.path;
    EXPECT_EQ(OutputFormatOf("x.jpg"), nullptr);
    EXPECT_EQ(OutputFormatOf("folder.pdf/x"), nullptr);
    EXPECT_EQ(OutputFormatOf("xpng"), nullptr);
}

// The frames keep the rate over the whole loop, although each lasts whole hundredths or thousandths.
TEST(Formats, FrameTimesAddUpToTheRate) {
    for (const double fps : {24.0, 30.0, 7.0, 50.0, 1.0}) {
        SCOPED_TRACE(fps);
        int total = 0;
        for (int k = 0; k < 360; ++k) {
            const int delay = GifDelay(k, fps);
            EXPECT_GE(delay, static_cast<int>(100 / fps));
            EXPECT_LE(delay, static_cast<int>(100 / fps) + 1);
            total += delay;
        }
        // At 7 frames a second a delay is 14 or 15 hundredths and the loop must last 5143. A
        // constant 14 would give 5040, so the remainder has to be spread over the frames.
        EXPECT_EQ(total, static_cast<int>(std::lround(36000 / fps)));
        EXPECT_EQ(WebpTimestamp(0, fps), 0);
        EXPECT_EQ(WebpTimestamp(360, fps), std::lround(360000 / fps));
    }
}

}  // namespace
