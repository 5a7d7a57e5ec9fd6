// The formats of the table as the command line writes them, each read by a program of its own:
// Python's imaging library for GIF and WebP frames, qpdf and poppler for PDF, Ghostscript for EPS.
// Scene files on the command line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "output/picture_file.hpp"
#include "output/scene.hpp"
#include "view/colormap.hpp"
#include "plot/examples.hpp"
#include "program_run.hpp"

namespace {

// Decodes every frame with Python's imaging library into PREFIX-000.png ...; prints the format,
// the frame count, the loop count and each frame's duration in milliseconds.
constexpr const char* FrameReader = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
print(image.format, getattr(image, 'n_frames', 1), image.info.get('loop'))
for k in range(getattr(image, 'n_frames', 1)):
    image.seek(k)
    image.load()
    print(image.info.get('duration'))
    image.convert('RGB').save('%s-%03d.png' % (sys.argv[2], k))
)";

struct TFrames {
    std::string Format;
    int Count = 0;
    std::string Loop;
    std::vector<int> Durations;
};

TFrames ReadFrames(const QString& file, const QString& prefix) {
    const RunResult r = RunTool(QStringLiteral("/usr/bin/python3"), {"-c", FrameReader, file, prefix});
    EXPECT_EQ(r.status, 0) << r.err;
    TFrames frames;
    QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) return frames;
    const QStringList head = lines.takeFirst().split(' ');
    frames.Format = head.value(0).toStdString();
    frames.Count = head.value(1).toInt();
    frames.Loop = head.value(2).toStdString();
    for (const QString& line : lines) frames.Durations.push_back(line.toInt());
    return frames;
}

bool Reddish(QRgb c) { return qRed(c) - std::max(qGreen(c), qBlue(c)) > 60; }

// The share of `a`'s reddish pixels that have a reddish pixel of `b` within one pixel.
double RedOverlap(const QImage& a, const QImage& b) {
    int red = 0, near = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!Reddish(a.pixel(x, y))) continue;
            ++red;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b.valid(x + dx, y + dy) && Reddish(b.pixel(x + dx, y + dy));
            near += found;
        }
    return red ? static_cast<double>(near) / red : 0;
}

// The share of pixels whose colours differ by more than `tolerance` in some channel.
double DifferentShare(const QImage& a, const QImage& b, int tolerance) {
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            different += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                         std::abs(qBlue(p) - qBlue(q)) > tolerance;
        }
    return static_cast<double>(different) / (a.width() * a.height());
}

// Reads a mesh file of the suffix given with Python's struct and json alone; prints the count of
// triangles and of vertices, the edges of one triangle only, the edges met twice the same way, and
// for PLY and glTF the colour of the first vertex as 0-255 sRGB and its height's share of the z range.
constexpr const char* MeshReader = R"(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
kind = sys.argv[1].rsplit('.', 1)[1]
triangles, vertices, colour, heights = [], 0, None, []
if kind == 'obj':
    for line in data.decode().splitlines():
        if line.startswith('v '): vertices += 1
        if line.startswith('f '): triangles.append(tuple(int(c.split('/')[0]) for c in line.split()[1:]))
elif kind == 'ply':
    head, body = data.split(b'end_header\n', 1)
    lines = head.decode().splitlines()
    vertices = int([l for l in lines if l.startswith('element vertex')][0].split()[2])
    faces = int([l for l in lines if l.startswith('element face')][0].split()[2])
    stride = 6 * 4 + 3
    colour = tuple(body[24:27])
    heights = [struct.unpack_from('<f', body, k * stride + 8)[0] for k in range(vertices)]
    at = vertices * stride
    for k in range(faces):
        assert body[at] == 3
        triangles.append(struct.unpack_from('<3I', body, at + 1))
        at += 13
    assert at == len(body)
elif kind == 'glb':
    magic, version, length = struct.unpack_from('<3I', data, 0)
    assert magic == 0x46546C67 and version == 2 and length == len(data)
    size, kind_ = struct.unpack_from('<2I', data, 12)
    gltf = json.loads(data[20:20 + size])
    size_bin, _ = struct.unpack_from('<2I', data, 20 + size)
    binary = data[28 + size:28 + size + size_bin]
    base = 0
    for mesh in gltf['meshes']:
        primitive = mesh['primitives'][0]
        def view(accessor):
            a = gltf['accessors'][accessor]
            v = gltf['bufferViews'][a['bufferView']]
            return a, binary[v['byteOffset']:v['byteOffset'] + v['byteLength']]
        a, positions = view(primitive['attributes']['POSITION'])
        count = a['count']
        heights += [struct.unpack_from('<f', positions, 12 * k + 8)[0] for k in range(count)]
        a, colours = view(primitive['attributes']['COLOR_0'])
        if colour is None:
            linear = struct.unpack_from('<3f', colours, 0)
            colour = tuple(round(255 * (12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055)) for c in linear)
        a, indices = view(primitive['indices'])
        flat = struct.unpack('<%dI' % a['count'], indices)
        triangles += [tuple(base + i for i in flat[k:k + 3]) for k in range(0, len(flat), 3)]
        vertices += count
        base += count
edges, directed = {}, set()
twice = 0
for t in triangles:
    for k in range(3):
        a, b = t[k], t[(k + 1) % 3]
        edges[min(a, b), max(a, b)] = edges.get((min(a, b), max(a, b)), 0) + 1
        twice += (a, b) in directed
        directed.add((a, b))
share = [(heights[0] - min(heights)) / (max(heights) - min(heights))] if heights else []
print(len(triangles), vertices, sum(1 for c in edges.values() if c == 1), twice, *(colour or ()), *share)
)";

// Facets, their disconnected edges and backwards edges as admesh counts them.
std::string StlCounts(const RunResult& admesh) {
    std::string counts;
    for (const char* label : {"Number of facets", "Total disconnected facets", "Backwards edges"}) {
        const std::size_t at = admesh.out.find(label);
        if (at == std::string::npos) return "no " + std::string(label);
        const std::size_t colon = admesh.out.find(':', at);
        counts += (counts.empty() ? "" : " ") + std::to_string(std::stol(admesh.out.substr(colon + 1)));
    }
    return counts;
}

class Formats : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    // The page rasterised at 72 pixels an inch: one pixel a point.
    QImage Page(const QString& file) const {
        const QString out = Path("page-" + QFileInfo(file).fileName() + ".png");
        RunResult r{};
        if (file.endsWith(".pdf"))
            r = RunTool("pdftoppm", {"-r", "72", "-png", "-singlefile", file, out.chopped(4)});
        else
            r = RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-dEPSCrop", "-r72",
                           "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-sOutputFile=" + out, file});
        EXPECT_EQ(r.status, 0) << r.err;
        return Pixels(out);
    }
    QTemporaryDir dir;
};

TEST_F(Formats, EveryFormatOfTheTableIsReadByAnIndependentReader) {
    ASSERT_EQ(Veskorad({"--render", Path("default.png")}).status, 0);
    const QImage reference = Pixels(Path("default.png"));
    for (const TOutputFormat& format : OutputFormats()) {
        const QString name = "default" + QString::fromUtf8(format.Suffix.data(), format.Suffix.size());
        SCOPED_TRACE(name.toStdString());
        const RunResult r = Veskorad({"--render", Path(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        switch (format.Format) {
        case TPictureFormat::Png:
        case TPictureFormat::Bmp:
        case TPictureFormat::Ppm:
        case TPictureFormat::Gif:
        case TPictureFormat::Webp: {
            // The wireframe's two colours fit every format exactly.
            const TFrames frames = ReadFrames(Path(name), Path(name + "-frame"));
            EXPECT_EQ(frames.Count, 1);
            EXPECT_EQ(Pixels(Path(name + "-frame-000.png")), reference);
            break;
        }
        case TPictureFormat::Svg: {
            QFile svg(Path(name));
            ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&svg);
            while (!xml.atEnd()) xml.readNext();
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            break;
        }
        case TPictureFormat::Pdf:
        case TPictureFormat::Eps: {
            if (format.Format == TPictureFormat::Pdf) {
                const RunResult check = RunTool("qpdf", {"--check", Path(name)});
                EXPECT_EQ(check.status, 0) << check.out << check.err;
                const RunResult info = RunTool("pdfinfo", {Path(name)});
                EXPECT_NE(info.out.find(" 600 x 400 pts"), std::string::npos) << info.out;
            }
            // The page agrees with the pixels: each red pixel of one lies within a pixel of a red pixel of the other.
            const QImage page = Page(Path(name));
            ASSERT_EQ(page.size(), reference.size());
            EXPECT_GT(RedOverlap(page, reference), 0.99);
            EXPECT_GT(RedOverlap(reference, page), 0.99);
            break;
        }
        case TPictureFormat::Stl: {
            // The default surface, half a torus: 50 x 50 quads, open along its four sides, where
            // 198 triangles have an edge of their own.
            const RunResult admesh = RunTool("admesh", {Path(name)});
            EXPECT_EQ(admesh.status, 0) << admesh.err;
            EXPECT_EQ(StlCounts(admesh), "5000 198 0") << admesh.out;
            break;
        }
        case TPictureFormat::Obj:
        case TPictureFormat::Ply:
        case TPictureFormat::Glb: {
            const RunResult read = RunTool(QStringLiteral("/usr/bin/python3"), {"-c", MeshReader, Path(name)});
            ASSERT_EQ(read.status, 0) << read.err;
            const QStringList counts = QString::fromStdString(read.out).trimmed().split(' ');
            // 51 x 51 vertices.
            EXPECT_EQ(counts.mid(0, 4).join(' ').toStdString(), "5000 2601 200 0") << read.out;
            if (format.Format == TPictureFormat::Obj) break;
            ASSERT_EQ(counts.size(), 8) << read.out;
            const TRgb expected = MapColour(TColormap::Viridis, counts[7].toDouble());
            const auto channel = [&](int k) { return static_cast<unsigned char>(counts[k].toInt()); };
            EXPECT_EQ((TRgb{channel(4), channel(5), channel(6)}), expected) << read.out;
            break;
        }
        }
    }
}

// Faces, hidden lines, axes and the title on the page as in the pixels, and the title as text.
TEST_F(Formats, VectorPagesShowTheStyleAndKeepTextSearchable) {
    const QStringList styled{"--example", "torus", "--hidden", "--shade", "--axes", "--title", "Torus for a lesson"};
    ASSERT_EQ(Veskorad(QStringList(styled) << "--render" << Path("t.png")).status, 0);
    const QImage pixels = Pixels(Path("t.png"));
    for (const char* name : {"t.pdf", "t.eps"}) {
        SCOPED_TRACE(name);
        const RunResult r = Veskorad(QStringList(styled) << "--render" << Path(name));
        ASSERT_EQ(r.status, 0) << r.err;
        const QImage page = Page(Path(name));
        ASSERT_EQ(page.size(), pixels.size());
        // Edges of faces and lines fall on other pixels; the areas agree.
        EXPECT_LT(DifferentShare(page, pixels, 80), 0.04);
    }
    const RunResult text = RunTool("pdftotext", {Path("t.pdf"), "-"});
    EXPECT_NE(text.out.find("Torus for a lesson"), std::string::npos) << text.out;

    ASSERT_EQ(Veskorad({"--dpi", "144", "--render", Path("half.pdf")}).status, 0);
    const RunResult info = RunTool("pdfinfo", {Path("half.pdf")});
    EXPECT_NE(info.out.find(" 300 x 200 pts"), std::string::npos) << info.out;
    EXPECT_EQ(Veskorad({"--dpi", "0", "--render", Path("zero.pdf")}).status, 2);
}

// The box's and the colour bar's numbers and letters stay text in every vector format: SVG's
// <text>, and text that poppler and Ghostscript read back from the PDF and the EPS; the page
// shows what the pixels show.
TEST_F(Formats, TheBoxAndTheColourBarKeepTheirNumbersAsText) {
    const QStringList styled{"--example", "sphere", "--shade", "--hidden", "--box", "--colorbar", "--fit"};
    ASSERT_EQ(Veskorad(QStringList(styled) << "--render" << Path("b.png")).status, 0);
    const QImage pixels = Pixels(Path("b.png"));
    // The sphere of radius 4: x and z from -4 to 4, numbered at a step of 2 (y stops a sample short).
    const std::vector<std::string> numbers = {"-4", "-2", "0", "2", "4"};
    ASSERT_EQ(Veskorad(QStringList(styled) << "--render" << Path("b.svg")).status, 0);
    QFile svg(Path("b.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&svg);
    std::vector<std::string> texts;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("text"))
            texts.push_back(reader.readElementText().toStdString());
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    for (const std::string& number : numbers)
        // The edges of x and z and the colour bar's z.
        EXPECT_GE(std::count(texts.begin(), texts.end(), number), 3) << number;
    for (const char* letter : {"x", "y", "z"}) EXPECT_EQ(std::count(texts.begin(), texts.end(), letter), 1) << letter;
    for (const char* name : {"b.pdf", "b.eps"}) {
        SCOPED_TRACE(name);
        const RunResult r = Veskorad(QStringList(styled) << "--render" << Path(name));
        ASSERT_EQ(r.status, 0) << r.err;
        const RunResult text = QString(name).endsWith(".pdf") ? RunTool("pdftotext", {Path(name), "-"})
                                                              : RunTool("ps2ascii", {Path(name)});
        ASSERT_EQ(text.status, 0) << text.err;
        std::vector<std::string> words;
        for (const QString& word : QString::fromStdString(text.out).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            words.push_back(word.toStdString());
        for (const std::string& number : numbers)
            EXPECT_GE(std::count(words.begin(), words.end(), number), 3) << number << "\n" << text.out;
        const QImage page = Page(Path(name));
        ASSERT_EQ(page.size(), pixels.size());
        EXPECT_LT(DifferentShare(page, pixels, 80), 0.04);
    }
    // Without faces there is no colour map to scale: a usage error, and no file.
    const RunResult bare = Veskorad({"--colorbar", "--render", Path("bare.png")});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("option '--colorbar' needs --shade"), std::string::npos) << bare.err;
    EXPECT_FALSE(QFileInfo::exists(Path("bare.png")));
}

// The bounding box of the reddish pixels: left, top, right, bottom.
QRect RedBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Reddish(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// A page at D pixels an inch is 72/D points a pixel: its size, and the drawing on it rasterised
// at D pixels an inch, lie where the pixels lie, at every resolution.
TEST_F(Formats, VectorPagesKeepTheirScaleAtEveryResolution) {
    ASSERT_EQ(Veskorad({"--render", Path("reference.png")}).status, 0);
    const QImage reference = Pixels(Path("reference.png"));
    const QRect expected = RedBox(reference);
    ASSERT_FALSE(expected.isEmpty());
    for (const int dpi : {72, 144, 96}) {
        for (const char* suffix : {".pdf", ".eps"}) {
            const QString name = QString("page-%1%2").arg(dpi).arg(suffix);
            SCOPED_TRACE(name.toStdString());
            const RunResult r = Veskorad({"--dpi", QString::number(dpi), "--render", Path(name)});
            ASSERT_EQ(r.status, 0) << r.err;
            const QString width = QString::number(600 * 72.0 / dpi), height = QString::number(400 * 72.0 / dpi);
            if (name.endsWith(".pdf")) {
                const RunResult info = RunTool("pdfinfo", {Path(name)});
                EXPECT_NE(info.out.find((" " + width + " x " + height + " pts").toStdString()), std::string::npos)
                    << info.out;
            } else {
                QFile eps(Path(name));
                ASSERT_TRUE(eps.open(QIODevice::ReadOnly));
                EXPECT_TRUE(eps.readAll().contains(("%%BoundingBox: 0 0 " + width + " " + height + "\n").toUtf8()));
            }
            const QString out = Path(name + ".png");
            const QString resolution = QString::number(dpi);
            const RunResult raster =
                name.endsWith(".pdf")
                    ? RunTool("pdftoppm", {"-r", resolution, "-png", "-singlefile", Path(name), out.chopped(4)})
                    : RunTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-dEPSCrop",
                                     "-r" + resolution, "-sOutputFile=" + out, Path(name)});
            ASSERT_EQ(raster.status, 0) << raster.err;
            const QImage page = Pixels(out);
            ASSERT_EQ(page.size(), reference.size());
            // The surface's extreme points, where the pixels have them.
            const QRect box = RedBox(page);
            EXPECT_LE(std::abs(box.left() - expected.left()), 1);
            EXPECT_LE(std::abs(box.top() - expected.top()), 1);
            EXPECT_LE(std::abs(box.right() - expected.right()), 1);
            EXPECT_LE(std::abs(box.bottom() - expected.bottom()), 1);
            EXPECT_GT(RedOverlap(page, reference), 0.99);
            EXPECT_GT(RedOverlap(reference, page), 0.99);
        }
    }
}

// BMP rows are padded to four bytes: widths that need one, two and three bytes of it, read back
// by Python's imaging library and ImageMagick, hold the pixels of the PNG.
TEST_F(Formats, BmpOfEveryWidthIsReadByIndependentReaders) {
    for (const int width : {601, 602, 603, 604}) {
        SCOPED_TRACE(width);
        const QString size = QString("%1x101").arg(width);
        const QString bmp = Path(QString("odd-%1.bmp").arg(width)), png = Path(QString("odd-%1.png").arg(width));
        ASSERT_EQ(Veskorad({"--size", size, "--shade", "--render", bmp}).status, 0);
        ASSERT_EQ(Veskorad({"--size", size, "--shade", "--render", png}).status, 0);
        const QImage reference = Pixels(png);
        EXPECT_EQ(QFileInfo(bmp).size(), 54 + ((3 * width + 3) / 4 * 4) * 101);
        const TFrames frames = ReadFrames(bmp, bmp + "-frame");
        EXPECT_EQ(frames.Format, "BMP");
        EXPECT_EQ(Pixels(bmp + "-frame-000.png"), reference);
        const QString converted = bmp + "-magick.ppm";
        const RunResult magick = RunTool("convert", {bmp, converted});
        ASSERT_EQ(magick.status, 0) << magick.err;
        EXPECT_EQ(Pixels(converted), reference);
    }
}

// A plain picture maps no library that only other formats need.
TEST_F(Formats, OnlyTheFormatsThatNeedThemLoadTheirLibraries) {
    QProcessEnvironment env = ProgramEnvironment();
    env.insert("LD_DEBUG", "libs");
    struct Case {
        const char* file;
        QStringList style;
        std::vector<std::string> loaded, notLoaded;
    };
    const Case cases[] = {
        {"a.png", {}, {}, {"libcairo.so", "libgif.so", "libwebp", "libfreetype.so", "libQt6"}},
        // The page is written here: no cairo, and no font for a page without text.
        {"a.pdf", {}, {}, {"libcairo.so", "libfreetype.so", "libgif.so", "libwebp", "libQt6"}},
        {"t.pdf", {"--title", "T"}, {"libfreetype.so"}, {"libcairo.so", "libgif.so", "libwebp", "libQt6"}},
        {"a.eps", {}, {"libcairo.so"}, {"libgif.so", "libwebp", "libQt6"}},
        {"a.gif", {}, {"libgif.so"}, {"libcairo.so", "libwebp"}},
        {"a.webp", {}, {"libwebpmux.so"}, {"libcairo.so", "libgif.so"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = RunTool(QStringLiteral(VESKORAD_EXE), QStringList(c.style) << "--render" << Path(c.file), env);
        ASSERT_EQ(r.status, 0);
        for (const std::string& name : c.loaded) EXPECT_NE(r.err.find(name), std::string::npos) << name;
        for (const std::string& name : c.notLoaded) EXPECT_EQ(r.err.find(name), std::string::npos) << name;
    }
}

// Frame k of the animation is the single picture at frame k's angle, and the frames keep the rate.
TEST_F(Formats, AnimatedTurntableFramesAreTheSingleRenders) {
    struct Case {
        const char* name;
        QStringList style;
        const char* file;
        int tolerance;  // per channel: 0 where the format keeps every colour
    };
    const Case cases[] = {
        {"a wireframe in a GIF", {}, "spin.gif", 0},
        {"a wireframe in a WebP", {}, "spin.webp", 0},
        {"a shaded surface in a GIF, on a reduced palette", {"--shade", "--hidden"}, "shaded.gif", 26},
        {"a shaded surface in a WebP, lossless", {"--shade", "--hidden"}, "shaded.webp", 0},
    };
    const int frames = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Veskorad(QStringList(c.style) << "--alpha" << "10" << "--size" << "240x160" << "--turntable"
                                                          << QString::number(frames) << "--fps" << "8" << "--render"
                                                          << Path(c.file));
        ASSERT_EQ(r.status, 0) << r.err;
        const TFrames read = ReadFrames(Path(c.file), Path(QString(c.file) + "-frame"));
        EXPECT_EQ(read.Count, frames);
        EXPECT_EQ(read.Loop, "0") << "loops forever";
        ASSERT_EQ(read.Durations.size(), static_cast<std::size_t>(frames));
        // 8 frames a second, each a whole number of hundredths (GIF) or thousandths (WebP) long.
        for (const int duration : read.Durations) EXPECT_NEAR(duration, 125, 5);
        EXPECT_EQ(std::accumulate(read.Durations.begin(), read.Durations.end(), 0), 1500);
        for (int k = 0; k < frames; ++k) {
            const QString single = Path(QString("single-%1.png").arg(k));
            ASSERT_EQ(Veskorad(QStringList(c.style) << "--alpha"
                                                    << QString::fromStdString(TurntableAngleText("10", k, frames))
                                                    << "--size" << "240x160" << "--render" << single)
                          .status,
                      0);
            const QImage frame = Pixels(Path(QString("%1-frame-%2.png").arg(c.file).arg(k, 3, 10, QChar('0'))));
            const QImage expected = Pixels(single);
            if (c.tolerance == 0)
                EXPECT_EQ(frame, expected) << "frame " << k;
            else
                EXPECT_EQ(DifferentShare(frame, expected, c.tolerance), 0) << "frame " << k;
        }
    }
}

// With --fit one window holds the surface in every frame: no frame leaves the margin, and some
// frame reaches it on the binding side.
TEST_F(Formats, FittedAnimationKeepsOneScale) {
    ASSERT_EQ(Veskorad({"--example", "moebius", "--beta", "60", "--fit", "--turntable", "8", "--render", Path("fit.gif")}).status, 0);
    const TFrames read = ReadFrames(Path("fit.gif"), Path("fit"));
    ASSERT_EQ(read.Count, 8);
    int minX = 600, maxX = -1, minY = 400, maxY = -1;
    for (int k = 0; k < 8; ++k) {
        const QImage frame = Pixels(Path(QString("fit-%1.png").arg(k, 3, 10, QChar('0'))));
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (Reddish(frame.pixel(x, y))) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
    }
    EXPECT_GE(minX, 29);
    EXPECT_LE(maxX, 570);
    EXPECT_GE(minY, 19);
    EXPECT_LE(maxY, 380);
    // The fitted texts round outwards by at most 1 % of the extent.
    EXPECT_TRUE(maxX - minX >= 530 || maxY - minY >= 352) << minX << ".." << maxX << " x " << minY << ".." << maxY;
}

TEST_F(Formats, TurntablesOfOtherFormatsStayNumberedFilesAndMessagesAreSaidOnce) {
    ASSERT_EQ(Veskorad({"--turntable", "3", "--render", Path("page.pdf")}).status, 0);
    for (const char* name : {"page-000.pdf", "page-001.pdf", "page-002.pdf"}) EXPECT_TRUE(QFile::exists(Path(name))) << name;
    EXPECT_EQ(TurntableFileName("spin.webp", 4, 10), "spin-004.webp");
    EXPECT_EQ(TurntableFileName("no suffix", 4, 10), "no suffix-004");

    // Every frame ends with the same message, said once with the frames it names; the file holds all four.
    const RunResult worst = Veskorad({"--z", "ln(r-9)", "--turntable", "4", "--render", Path("worst.gif")});
    EXPECT_EQ(worst.status, 1);
    EXPECT_EQ(worst.err.substr(0, worst.err.find('\n') + 1), "frames 0 to 3 (alpha 30 to 300): Nepřípustný argument logaritmu\n");
    EXPECT_EQ(std::count(worst.err.begin(), worst.err.end(), '\n'), 2) << worst.err;
    EXPECT_EQ(ReadFrames(Path("worst.gif"), Path("worst")).Count, 4);

    const RunResult unknown = Veskorad({"--render", Path("photo.jpg")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find(OutputSuffixes()), std::string::npos) << unknown.err;
    for (const char* bad : {"0", "51", "x", "24fps"}) EXPECT_EQ(Veskorad({"--fps", bad, "--turntable", "2", "--render", Path("b.gif")}).status, 2) << bad;
}

// A mesh's options are refused for a picture, and a picture's for a mesh, before anything is drawn.
TEST_F(Formats, MeshOptionsBelongToMeshes) {
    const struct {
        QStringList args;
        std::string message;
    } cases[] = {
        {{"--thickness", "1", "--render", "a.png"}, "option '--thickness' belongs to a mesh"},
        {{"--scale", "100", "--render", "a.svg"}, "option '--scale' belongs to a mesh"},
        {{"--turntable", "4", "--render", "a.stl"}, "option '--turntable' belongs to a picture"},
        {{"--fit", "--render", "a.glb"}, "option '--fit' belongs to a picture"},
        {{"--thickness", "-1", "--render", "a.stl"}, "option '--thickness' needs a thickness from 0 to 1000000"},
        {{"--scale", "0", "--render", "a.stl"}, "option '--scale' needs a size from 0.001 to 1000000 millimetres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QStringList args = c.args.mid(0, c.args.size() - 1) + QStringList{Path(c.args.last())};
        const RunResult r = Veskorad(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(args.last()));
    }
    ASSERT_EQ(Veskorad({"--example", "moebius", "--thickness", "0.3", "--scale", "80", "--render", Path("band.stl")}).status, 0);
    const RunResult admesh = RunTool("admesh", {Path("band.stl")});
    // The band's 50 x 50 quads on both sheets, and its one rim of 100 edges walled: a closed solid.
    EXPECT_EQ(StlCounts(admesh), "10200 0 0") << admesh.out;
}

// A scene of two surfaces in one file: a glTF mesh and node for each, named as the scene names them.
TEST_F(Formats, AMeshOfASceneHoldsEveryObject) {
    const TExample& tori = *FindExample("tori");
    std::string reason;
    ASSERT_TRUE(WriteSceneFile(Path("tori.vsk").toStdString(), {tori.Texts, ExampleStyle(tori, {})}, reason)) << reason;
    ASSERT_EQ(Veskorad({Path("tori.vsk"), "--render", Path("tori.glb")}).status, 0);
    const RunResult read = RunTool(QStringLiteral("/usr/bin/python3"),
                                   {"-c", "import json, struct, sys\n"
                                          "d = open(sys.argv[1], 'rb').read()\n"
                                          "n = struct.unpack_from('<I', d, 12)[0]\n"
                                          "g = json.loads(d[20:20 + n])\n"
                                          "print([m['name'] for m in g['meshes']], [x['name'] for x in g['nodes']])",
                                    Path("tori.glb")});
    EXPECT_EQ(read.out, "['surface', 'upright ring'] ['surface', 'upright ring']\n") << read.err;
    ASSERT_EQ(Veskorad({Path("tori.vsk"), "--render", Path("tori.stl")}).status, 0);
    // Two closed rings of 50 x 50 quads in one STL, apart: two parts.
    const RunResult admesh = RunTool("admesh", {Path("tori.stl")});
    EXPECT_EQ(StlCounts(admesh), "10000 0 0") << admesh.out;
    EXPECT_NE(admesh.out.find("Number of parts       :     2"), std::string::npos) << admesh.out;
}

// The README and --help list what the table lists.
TEST_F(Formats, TheReadmeAndTheHelpNameEveryFormat) {
    QFile readme(QStringLiteral(VESKORAD_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const std::string text = readme.readAll().toStdString();
    const std::string help = Veskorad({"--help"}).out;
    for (const TOutputFormat& format : OutputFormats()) {
        EXPECT_NE(text.find("| `" + std::string(format.Suffix) + "` |"), std::string::npos) << format.Suffix;
        EXPECT_NE(help.find("  " + std::string(format.Suffix) + " "), std::string::npos) << format.Suffix;
    }
}

TEST_F(Formats, ScenesOnTheCommandLine) {
    const TExample& klein = *FindExample("klein");
    const QStringList style{"--hidden", "--steps", "30", "--title", "  Klein  "};
    ASSERT_EQ(Veskorad(QStringList{"--example", "klein"} + style + QStringList{"--save-scene", Path("k.vsk")}).status, 0);
    ASSERT_EQ(Veskorad(QStringList{"--example", "klein"} + style + QStringList{"--alpha", "50", "--render", Path("typed.png")}).status, 0);
    // The scene as the first argument, and options after it that change it.
    ASSERT_EQ(Veskorad({Path("k.vsk"), "--alpha", "50", "--render", Path("scene.png")}).status, 0);
    EXPECT_EQ(Pixels(Path("scene.png")), Pixels(Path("typed.png")));
    ASSERT_EQ(Veskorad({"--alpha", "50", "--scene", Path("k.vsk"), "--render", Path("later.png")}).status, 0);
    EXPECT_NE(Pixels(Path("later.png")), Pixels(Path("typed.png"))) << "the scene replaces what came before it";

    TCommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--scene", Path("k.vsk").toStdString()}, cl, error)) << error;
    EXPECT_EQ(cl.Texts, klein.Texts);
    EXPECT_TRUE(cl.Style.Hidden);
    EXPECT_EQ(cl.Style.Title, "  Klein  ");
    EXPECT_TRUE(std::all_of(cl.Given.begin(), cl.Given.end(), [](bool given) { return given; }));

    // The picture's size and the leaving out of undefined points come back with the scene.
    const QStringList skipping{"--x", "ln(r-3)", "--size", "300x200", "--skip-undefined"};
    ASSERT_EQ(Veskorad(skipping + QStringList{"--save-scene", Path("skip.vsk"), "--render", Path("skip-typed.png")}).status, 0);
    const RunResult reopened = Veskorad({"--scene", Path("skip.vsk"), "--render", Path("skip-scene.png")});
    EXPECT_EQ(reopened.status, 0) << reopened.err;
    EXPECT_NE(reopened.err.find(" grid points left out; first at r = 0"), std::string::npos) << reopened.err;
    EXPECT_EQ(QImage(Path("skip-scene.png")).size(), QSize(300, 200));
    EXPECT_EQ(Pixels(Path("skip-scene.png")), Pixels(Path("skip-typed.png")));

    QFile file(Path("bad.vsk"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("veskorad-scene = 1\nx1 = 0\nfoo = 1\n");
    file.close();
    for (const QStringList& args : {QStringList{Path("bad.vsk")}, QStringList{"--scene", Path("bad.vsk"), "--render", Path("b.png")}}) {
        const RunResult bad = Veskorad(args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find("line 3: unknown key 'foo'"), std::string::npos) << bad.err;
        // The reason, then the pointer to the help that every usage error ends with.
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 2) << bad.err;
    }
    EXPECT_FALSE(QFile::exists(Path("b.png")));
    EXPECT_EQ(Veskorad({"--save-scene", Path("k.txt")}).status, 2);
}

}  // namespace
