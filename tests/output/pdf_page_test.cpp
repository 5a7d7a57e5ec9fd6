// The PDF writer's texts, read back by poppler: a font holds 256 glyphs, so a text of more
// letters goes on in a second font within one line, and every letter keeps its Unicode.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "output/file_write.hpp"
#include "output/pdf_page.hpp"
#include "view/canvas.hpp"

namespace {

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        out += "\nstatus " + std::to_string(::pclose(pipe));
    }
    return out;
}

TEST(PdfPage, TextsOfMoreLettersThanAFontHoldsReadBack) {
    // Latin-1 and Latin Extended-A letters, Greek and Cyrillic: 281 different ones, and a letter
    // outside the Basic Multilingual Plane that the font lacks (its box is drawn, its code kept).
    std::string many;
    for (char32_t c = 0xC0; c <= 0x17F; ++c) many += Utf8(c);
    for (char32_t c = 0x3B1; c <= 0x3C9; ++c) many += Utf8(c);
    for (char32_t c = 0x410; c <= 0x44F; ++c) many += Utf8(c);
    many += Utf8(0x1D538);
    const std::string after = "Ende";
    TCanvas canvas;
    SetImageSize(canvas, 5000, 200);
    TVectorPicture drawing;
    drawing.Texts.push_back({{2500, 60}, many, 12, {0, 0, 0}});
    drawing.Texts.push_back({{2500, 150}, after, 20, {200, 0, 0}});
    TStringSink sink;
    std::string reason;
    ASSERT_TRUE(EncodePdf(TPictureData{canvas.Bitmap, drawing}, sink, reason)) << reason;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("pdf_page_test_" + std::to_string(::getpid()) + ".pdf");
    ASSERT_TRUE(WriteFileBytes(file.string(), sink.Bytes, reason)) << reason;
    const std::string check = Output("qpdf --check '" + file.string() + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_NE(check.find("status 0"), std::string::npos) << check;
    const std::string text = Output("pdftotext '" + file.string() + "' - 2>&1");
    std::filesystem::remove(file);
    EXPECT_NE(text.find(many), std::string::npos) << text;
    EXPECT_NE(text.find(after), std::string::npos) << text;
}

}  // namespace
