// An animated GIF looks like its frames: each frame of a shaded turntable, read back by Python's
// imaging library, stays within 35 dB of peak signal to noise of the single render at its angle;
// a wireframe's frames are its single renders exactly. The colour reducer is opened only for a
// picture that needs it.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "app/cli.hpp"
#include "app/turntable_file.hpp"
#include "program_run.hpp"

namespace {

constexpr double LeastPsnr = 35;  // dB, every frame against its single render

double Psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::pow(qRed(p) - qRed(q), 2) + std::pow(qGreen(p) - qGreen(q), 2) + std::pow(qBlue(p) - qBlue(q), 2);
        }
    const double meanSquare = sum / (3.0 * a.width() * a.height());
    return meanSquare > 0 ? 10 * std::log10(255.0 * 255.0 / meanSquare) : 99;
}

class GifTurntable : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(GifTurntable, FramesLookLikeTheirSingleRenders) {
    struct Case {
        const char* name;
        QStringList style;
        bool exact;  // else within LeastPsnr
    };
    const Case cases[] = {
        {"plain wireframe", {}, true},
        {"shaded torus with hidden lines", {"--example", "torus", "--shade", "--hidden"}, false},
        {"shaded Moebius band in magma", {"--example", "moebius", "--shade", "--colormap", "magma"}, false},
    };
    const int frames = 8;
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString gif = Path(QString("spin%1.gif").arg(file)), prefix = Path(QString("spin%1").arg(file++));
        const QStringList common = QStringList(c.style) << "--size" << "300x200";
        const QStringList animated = QStringList(common) << "--alpha" << "10";
        const RunResult r = Veskorad(QStringList(animated) << "--turntable" << QString::number(frames) << "--render" << gif);
        ASSERT_EQ(r.status, 0) << r.err;
        const RunResult read = RunTool("/usr/bin/python3", {"-c", FrameReader, gif, prefix});
        ASSERT_EQ(read.status, 0) << read.err;
        ASSERT_EQ(std::stoi(read.out), frames);
        for (int k = 0; k < frames; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const QString single = Path(QString("single-%1.png").arg(k));
            const std::string alpha = TurntableAngleText("10", k, frames);
            ASSERT_EQ(Veskorad(QStringList(common) << "--alpha" << QString::fromStdString(alpha) << "--render" << single)
                          .status,
                      0);
            const QImage frame = Pixels(QString("%1-%2.png").arg(prefix).arg(k, 3, 10, QChar('0')));
            const QImage expected = Pixels(single);
            ASSERT_EQ(frame.size(), expected.size());
            if (c.exact)
                EXPECT_EQ(frame, expected);
            else
                EXPECT_GE(Psnr(frame, expected), LeastPsnr);
        }
    }
}

// libimagequant is mapped only where a frame has more than 256 colours.
TEST_F(GifTurntable, TheColourReducerIsLoadedOnlyForManyColours) {
    QProcessEnvironment env = ProgramEnvironment();
    env.insert("LD_DEBUG", "libs");
    const RunResult plain = RunTool(QStringLiteral(VESKORAD_EXE), {"--turntable", "2", "--render", Path("plain.gif")}, env);
    ASSERT_EQ(plain.status, 0);
    EXPECT_NE(plain.err.find("libgif.so"), std::string::npos);
    EXPECT_EQ(plain.err.find("libimagequant"), std::string::npos);
    const RunResult png = RunTool(QStringLiteral(VESKORAD_EXE), {"--shade", "--render", Path("shaded.png")}, env);
    ASSERT_EQ(png.status, 0);
    EXPECT_EQ(png.err.find("libimagequant"), std::string::npos);
    const RunResult shaded =
        RunTool(QStringLiteral(VESKORAD_EXE), {"--shade", "--turntable", "2", "--render", Path("shaded.gif")}, env);
    ASSERT_EQ(shaded.status, 0);
    EXPECT_NE(shaded.err.find("libimagequant.so.0"), std::string::npos);
}

}  // namespace
