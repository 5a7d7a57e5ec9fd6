#pragma once
// The program, or a tool beside it, run as a child process whose output a test reads. Each test
// program gives the child a profile folder of its own, so that the fields the program remembers
// are never another run's.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

struct RunResult {
    int status;  // -1: ended by a signal
    std::string out, err;
};

inline QProcessEnvironment ProgramEnvironment() {
    static const QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", profile.path());
    return env;
}

inline RunResult RunTool(const QString& program, const QStringList& args,
                         const QProcessEnvironment& env = ProgramEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(300000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

inline RunResult Veskorad(const QStringList& args) { return RunTool(QStringLiteral(VESKORAD_EXE), args); }

// The program through `bash -c script`, with the program as $0 and the arguments as $1...
inline RunResult Bash(const QString& script, const QStringList& args) {
    return RunTool("bash", QStringList{"-c", script, QStringLiteral(VESKORAD_EXE)} + args);
}

// A picture file's pixels, as 8-bit red, green and blue, for comparing files of any format.
inline QImage Pixels(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB888); }

// A python program for RunTool: an animated file's frames read back by an independent reader, each
// saved as PREFIX-000.png ...; prints the number of frames.
inline constexpr const char* FrameReader = R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
print(image.n_frames)
for k in range(image.n_frames):
    image.seek(k)
    image.convert('RGB').save('%s-%03d.png' % (sys.argv[2], k))
)";
