/*
 * Checks text measuring, drawing, glyph outlines and font loading by reading back the bytes of
 * small in-memory bitmaps. Measure and Draw turn a failed call into a test failure that shows its
 * reason, and WhiteCanvas supplies a blank bitmap on which ink is whatever is no longer white.
 * Many expected pictures come from the same drawing code by another route, such as a larger
 * bitmap, replacement characters spelled out or a single thread, so no stored images are needed.
 * The font follows the process-wide variable VESKORAD_FONT, so a test that changes it must put it
 * back before others measure.
 */
#include "view/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_probe.hpp"

namespace {

// Uses EXPECT, not ASSERT, because ASSERT returns without a value and would not compile here.
// After a failure the caller runs on with whatever the extent then holds.
TTextExtent Measure(std::string_view text, int pixelSize) {
    TTextExtent extent;
    std::string reason;
    EXPECT_TRUE(MeasureText(text, pixelSize, extent, reason)) << reason;
    return extent;
}

TCanvas WhiteCanvas(std::int32_t width, std::int32_t height) {
    TCanvas canvas;
    SetImageSize(canvas, width, height);
    FillImage(canvas, 255, 255, 255);
    return canvas;
}

// Draws in black with the pen starting at column x and the baseline on row y: ascent is counted
// upwards from y and descent downwards.
void Draw(TCanvas& canvas, std::int32_t x, std::int32_t y, std::string_view text, int pixelSize = 24) {
    std::string reason;
    EXPECT_TRUE(DrawText(canvas, x, y, text, pixelSize, 0, 0, 0, reason)) << reason;
}

// Sets VESKORAD_FONT for one scope and puts back what was there.
class FontVariable {
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned.
    explicit FontVariable(const std::string& value) {
        if (const char* old = std::getenv("VESKORAD_FONT")) Old = old;
        setenv("VESKORAD_FONT", value.c_str(), 1);
    }
    ~FontVariable() {
        if (Old)
            setenv("VESKORAD_FONT", Old->c_str(), 1);
        else
            unsetenv("VESKORAD_FONT");
    }
    // A copy would restore the variable a second time, at the end of its own scope.
    FontVariable(const FontVariable&) = delete;
    FontVariable& operator=(const FontVariable&) = delete;

private:
    // Empty when the variable was not set at all, which the destructor keeps apart from a variable
    // set to an empty string.
    std::optional<std::string> Old;
};

TEST(Text, MeasuresGrowWithSizeAndLength) {
    const TTextExtent small = Measure("x", 12), medium = Measure("x", 24), large = Measure("x", 48);
    EXPECT_GT(small.Width, 0);
    EXPECT_GT(small.Ascent, 0);
    EXPECT_LT(small.Width, medium.Width);
    EXPECT_LT(medium.Width, large.Width);
    EXPECT_LT(small.Ascent + small.Descent, medium.Ascent + medium.Descent);
    EXPECT_LT(medium.Ascent + medium.Descent, large.Ascent + large.Descent);
    EXPECT_GT(Measure("xx", 24).Width, medium.Width);
    EXPECT_GT(Measure("xxxx", 24).Width, Measure("xx", 24).Width);

    const TTextExtent empty = Measure("", 24);
    EXPECT_EQ(empty.Width, 0);
    EXPECT_EQ(empty.Ascent, medium.Ascent) << "an empty line is as tall as a line of x";
    EXPECT_EQ(empty.Descent, medium.Descent);
    EXPECT_TRUE(TextLibraryLoaded());
}

TEST(Text, KerningPullsPairsTogether) {
    // DejaVu Sans kerns A against V; without kerning the pair would be the sum of its letters.
    EXPECT_LT(Measure("AV", 48).Width, Measure("A", 48).Width + Measure("V", 48).Width);
    // The counterpart of the check above: a pair without kerning is exactly the sum of its
    // letters, so the narrower AV cannot come from a general tightening.
    EXPECT_EQ(Measure("xx", 48).Width, 2 * Measure("x", 48).Width) << "x has no kerning pair with itself";
}

TEST(Text, DrawsAntiAliasedInsideTheMeasuredBox) {
    TCanvas canvas = WhiteCanvas(200, 100);
    TakeTouched(canvas);
    const std::int32_t x = 50, y = 60;
    // Ǖ rises above the font's ascent, the slash's ink reaches past its advance and j's descender
    // left of the pen.
    for (const char* text : {"x", "jǕg/"}) {
        SCOPED_TRACE(text);
        FillImage(canvas, 255, 255, 255);
        // Filling leaves the whole picture touched. Emptying the list here lets the checks below
        // see only the rectangle that Draw adds.
        TakeTouched(canvas);
        Draw(canvas, x, y, text);
        const TTextExtent box = Measure(text, 24);
        std::set<int> greys;
        int painted = 0;
        for (int row = 0; row < canvas.Bitmap.Height; ++row)
            for (int col = 0; col < canvas.Bitmap.Width; ++col) {
                const unsigned char* px = canvas.Bitmap.Row(row) + 3 * col;
                if (px[0] == 255 && px[1] == 255 && px[2] == 255) continue;
                ++painted;
                // One byte stands for the pixel, since the next line requires all three to be
                // equal.
                greys.insert(px[0]);
                ASSERT_TRUE(px[0] == px[1] && px[1] == px[2]) << "black over white is grey at " << col << "," << row;
                // Two columns of slack for the j, whose descender lies left of the pen. The right
                // side needs none, as the measured width covers ink that reaches past the advance.
                EXPECT_GE(col, x - 2);
                EXPECT_LT(col, x + box.Width);
                EXPECT_GE(row, y - box.Ascent);
                EXPECT_LT(row, y + box.Descent);
                const std::vector<TPixelRect>& touched = canvas.Touched;
                // A whole text adds a single rectangle, not one for each letter. Its Right and
                // Bottom are inclusive, hence <= below.
                ASSERT_EQ(touched.size(), 1u);
                EXPECT_TRUE(col >= touched[0].Left && col <= touched[0].Right && row >= touched[0].Top &&
                            row <= touched[0].Bottom)
                    << "painted pixel outside the touched rectangle";
            }
        EXPECT_GT(painted, 20);
        EXPECT_TRUE(greys.count(0)) << "the stems are fully covered";
        EXPECT_GT(greys.size(), 4u) << "edges blend in grey levels";
    }
}

TEST(Text, BlendsTheColourOverWhatIsThere) {
    TCanvas canvas = WhiteCanvas(80, 50);
    FillImage(canvas, 0, 0, 255);
    std::string reason;
    ASSERT_TRUE(DrawText(canvas, 10, 35, "xo", 32, 255, 0, 0, reason)) << reason;
    int changed = 0;
    for (int row = 0; row < canvas.Bitmap.Height; ++row)
        for (int col = 0; col < canvas.Bitmap.Width; ++col) {
            const unsigned char* px = canvas.Bitmap.Row(row) + 3 * col;  // blue, green, red
            if (px[0] == 255 && px[2] == 0) continue;
            ++changed;
            // Red over blue at coverage a of 255: red a, blue 255 - a, nothing lost to rounding.
            EXPECT_EQ(px[1], 0);
            // At coverage 100, for example, red is 100 and blue 155. A blend that rounded the two
            // parts separately and lost one would give 254.
            EXPECT_EQ(px[0] + px[2], 255) << col << "," << row;
        }
    EXPECT_GT(changed, 20);
}

// The bytes in text must give the same picture and width as drawnAs, where each expected
// replacement character is written out in valid UTF-8.
struct InvalidUtf8Case {
    const char* name;
    std::string text, drawnAs;
};

TEST(Text, InvalidBytesDrawAsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Bytes that begin a possible sequence are replaced together, others one by one. E2 82 could
    // still become a character, so it gives one replacement; ED allows only 80 to 9F next, so in
    // ED A0 80 each byte gives its own. When adding cases, note that a hex escape swallows
    // following hex digits: a letter from a to f right after one would change the byte.
    const InvalidUtf8Case cases[] = {
        {"a stray continuation byte between letters", "a\x80z", "a" + fffd + "z"},
        {"a truncated three-byte sequence is one", "\xE2\x82z", fffd + "z"},
        {"an overlong form is one a byte", "\xC0\xAFz", fffd + fffd + "z"},
        {"a surrogate is one a byte", "\xED\xA0\x80z", fffd + fffd + fffd + "z"},
        {"beyond U+10FFFF is one a byte", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"a broken lead leaves the next letter whole", "\xC3\xC3\xA9", fffd + "\xC3\xA9"},
        {"a lone byte F5", "\xF5", fffd},
        {"a sequence cut at the end", "z\xF0\x9F\x98", "z" + fffd},
    };
    for (const InvalidUtf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCanvas got = WhiteCanvas(160, 40), want = WhiteCanvas(160, 40);
        Draw(got, 4, 30, c.text);
        Draw(want, 4, 30, c.drawnAs);
        // Without this, two blank bitmaps would pass as equal.
        EXPECT_GT(NonWhitePixels(got.Bitmap), 0);
        EXPECT_TRUE(SamePixels(got.Bitmap, want.Bitmap));
        EXPECT_EQ(Measure(c.text, 24).Width, Measure(c.drawnAs, 24).Width);
    }
    // Shows that the comparison can tell a letter from the replacement; a decoder replacing
    // everything could otherwise pass many of the cases above.
    TCanvas letter = WhiteCanvas(160, 40), replaced = WhiteCanvas(160, 40);
    Draw(letter, 4, 30, "\xC3\xA9");
    Draw(replaced, 4, 30, fffd);
    EXPECT_FALSE(SamePixels(letter.Bitmap, replaced.Bitmap)) << "a well-formed letter is not replaced";
}

struct ClipCase {
    const char* name;
    std::int32_t x, y;
};

TEST(Text, ClipsToTheBitmapAsAWindowOntoALargerOne) {
    // The small bitmap must show exactly the part of a large drawing that lies under it.
    constexpr std::int32_t W = 40, H = 30, Margin = 100;
    const ClipCase cases[] = {
        {"over the left edge", -6, 20},   {"over the top edge", 5, 8},           {"over the right edge", W - 8, 22},
        {"over the bottom edge", 4, H + 3}, {"over a corner", -5, 6},            {"wholly outside", -500, -500},
        {"far beyond the right", W + 3, 20},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The large bitmap is 240 by 230, the small one's 40 by 30 with 100 pixels added on every
        // side, so text cut off in the small one has room there.
        TCanvas small = WhiteCanvas(W, H), large = WhiteCanvas(W + 2 * Margin, H + 2 * Margin);
        Draw(small, c.x, c.y, "Wjx");
        Draw(large, c.x + Margin, c.y + Margin, "Wjx");
        // Compares bytes, three to a pixel: byte 0 of row 0 in the small bitmap answers to byte
        // 300 of row 100 in the large one.
        for (int row = 0; row < H; ++row)
            for (int col = 0; col < 3 * W; ++col)
                ASSERT_EQ(small.Bitmap.Row(row)[col], large.Bitmap.Row(row + Margin)[col + 3 * Margin])
                    << "byte " << col << " of row " << row;
        for (const TPixelRect& r : small.Touched)
            EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right < W && r.Bottom < H) << "touched within the bitmap";
    }
    constexpr std::int32_t Least = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Most = std::numeric_limits<std::int32_t>::max();
    // Adding a glyph's offset to these positions in 32 bits would overflow and could wrap ink back
    // into view. Draw also expects success, so a position out of sight is no error.
    for (const std::int32_t far : {Least, Most}) {
        TCanvas canvas = WhiteCanvas(W, H);
        Draw(canvas, far, far, "Wjx");
        Draw(canvas, far, 20, "Wjx");
        Draw(canvas, 5, far, "Wjx");
        EXPECT_EQ(NonWhitePixels(canvas.Bitmap), 0) << "no pixel at " << far;
    }
}

TEST(Text, RefusesSizesOutOfRange) {
    // Zero, a negative size and the first one above the limit; the reason must quote the size
    // refused.
    for (const int size : {0, -3, MaxTextPixelSize + 1}) {
        TTextExtent extent;
        std::string reason;
        EXPECT_FALSE(MeasureText("x", size, extent, reason));
        EXPECT_NE(reason.find(std::to_string(size)), std::string::npos) << reason;
    }
}

TEST(Text, AFontVariableThatCannotBeLoadedIsReportedAndNothingDrawn) {
    const std::string notAFont = ::testing::TempDir() + "veskorad_not_a_font.ttf";
    {
        std::FILE* f = std::fopen(notAFont.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("plain words, no glyphs\n", f);
        std::fclose(f);
    }
    const std::string missing = ::testing::TempDir() + "veskorad_no_such_font.ttf";
    // Clears away a leftover of that name; the result is ignored because the file is normally
    // absent.
    std::remove(missing.c_str());
    Measure("x", 24);  // a font loaded before must not stand in for the one asked for
    for (const std::string& path : {missing, notAFont}) {
        SCOPED_TRACE(path);
        {
            // Lives only in this inner block, so the former font setting is back before the
            // measurement that follows it.
            FontVariable variable(path);
            TTextExtent extent;
            std::string reason;
            EXPECT_FALSE(MeasureText("x", 24, extent, reason));
            EXPECT_NE(reason.find(path), std::string::npos) << reason;
            EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
            TCanvas canvas = WhiteCanvas(60, 40);
            // Emptied so that the path found next must come from DrawText and not from the message
            // MeasureText left.
            reason.clear();
            EXPECT_FALSE(DrawText(canvas, 5, 30, "x", 24, 0, 0, 0, reason));
            EXPECT_NE(reason.find(path), std::string::npos) << reason;
            EXPECT_EQ(NonWhitePixels(canvas.Bitmap), 0);
        }
        std::string reason;
        TTextExtent extent;
        EXPECT_TRUE(MeasureText("x", 24, extent, reason)) << "the failure is not remembered: " << reason;
    }
    std::remove(notAFont.c_str());
}

TEST(Text, ThreadsDrawingAtOnceDrawWhatOneDraws) {
    TCanvas reference = WhiteCanvas(120, 40);
    Draw(reference, 3, 30, "Veskorad 1.5");
    // One counter for each thread, so no lock is needed. Elements of a vector<bool> could share a
    // byte and would race.
    std::vector<int> same(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Failures are counted instead of asserted inside the thread; each must reach 10
            // matches. The thread number is captured by value because the loop goes on changing t.
            for (int round = 0; round < 10; ++round) {
                TCanvas canvas = WhiteCanvas(120, 40);
                std::string reason;
                // A different size between rounds changes the shared face's size under the others.
                DrawText(canvas, 3, 30, "Veskorad", 12 + t, 0, 0, 0, reason);
                FillImage(canvas, 255, 255, 255);
                if (DrawText(canvas, 3, 30, "Veskorad 1.5", 24, 0, 0, 0, reason) &&
                    SamePixels(canvas.Bitmap, reference.Bitmap))
                    ++same[t];
            }
        });
    // Joining comes before the counters are read and before the locals captured by reference go
    // out of scope.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(same[t], 10) << "thread " << t;
}

}  // namespace

// The outlines that a page embeds are the letters the pixels show: at a large size the drawn ink
// lies inside the outline's box, the unhinted advance is the measured one to a pixel, and each
// letter has its contours (o two, l one, Ǖ four, a space none but its advance).
TEST(Text, GlyphOutlinesAreTheDrawnLetters) {
    struct Case {
        const char* text;
        int contours;
    };
    const Case cases[] = {{"o", 2}, {"l", 1}, {"g", 2}, {"\xC7\x95", 4}, {"/", 1}, {" ", 0}};
    constexpr int Size = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u32string codes = TextCodePoints(c.text);
        ASSERT_EQ(codes.size(), 1u);
        std::vector<TGlyphOutline> glyphs;
        std::int32_t unitsPerEm = 0;
        std::string reason;
        ASSERT_TRUE(GlyphOutlines(codes, glyphs, unitsPerEm, reason)) << reason;
        ASSERT_EQ(glyphs.size(), 1u);
        const TGlyphOutline& glyph = glyphs[0];
        EXPECT_EQ(glyph.Code, codes[0]);
        // Each contour opens with one Move step, so counting these counts the contours.
        EXPECT_EQ(std::count(glyph.Steps.begin(), glyph.Steps.end(), TGlyphOutline::TStep::Move), c.contours);
        // Pixels per font unit: with 1000 units to the em, 200 / 1000 = 0.2, and an advance of 600
        // units becomes 120 pixels.
        const double scale = static_cast<double>(Size) / unitsPerEm;
        const TTextExtent extent = Measure(c.text, Size);
        EXPECT_GT(glyph.Advance, 0);
        // The measured width is the ink's where that reaches past the advance.
        if (glyph.Right <= glyph.Advance) {
            EXPECT_NEAR(glyph.Advance * scale, extent.Width, 1.5);
        }
        const std::int32_t x = 50, y = 250;
        TCanvas canvas = WhiteCanvas(400, 350);
        Draw(canvas, x, y, c.text, Size);
        for (int row = 0; row < canvas.Bitmap.Height; ++row)
            for (int col = 0; col < canvas.Bitmap.Width; ++col) {
                const unsigned char* px = canvas.Bitmap.Row(row) + 3 * col;
                if (px[0] > 128) continue;  // the ink, not its anti-aliased rim
                // A pixel spans col to col + 1, so its far edge is held against the near side of
                // the box and its near edge against the far side, with one pixel of slack. If the
                // left side falls at 60, columns from 58 on pass. Outline heights grow upwards and
                // rows downwards, so Top and Bottom are subtracted from y.
                ASSERT_GE(col + 1, x + glyph.Left * scale - 1) << col << "," << row;
                ASSERT_LE(col, x + glyph.Right * scale + 1) << col << "," << row;
                ASSERT_GE(row + 1, y - glyph.Top * scale - 1) << col << "," << row;
                ASSERT_LE(row, y - glyph.Bottom * scale + 1) << col << "," << row;
            }
    }
    // The code points handed to GlyphOutlines follow the same replacement rule as drawn text: the
    // stray byte 80 becomes one U+FFFD.
    EXPECT_EQ(TextCodePoints("a\x80z"), std::u32string(U"a\uFFFDz"));
}
