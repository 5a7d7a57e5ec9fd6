// The view's Save picture: the formats of output/'s table, drawn from what the view shows.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "app/application.hpp"
#include "app/background_save.hpp"
#include "app/picture_file.hpp"
#include "app/view_window.hpp"

namespace {

constexpr int SaveRetryMilliseconds = 50;

// The samples of the last plot drawn again as a drawing at the bitmap's size: the curves the view
// shows, also when the fields have changed since, and the part before a message or a fault.
TVectorPicture ShownDrawing(const TPlotRecord& record, double scale, int width, int height) {
    TVectorPicture drawing;
    TPlotState scratch;
    scratch.Style = record.Style;
    scratch.SkipUndefined = record.SkipUndefined;
    scratch.Record = record;
    // The record holds the curves that were drawn, whole plot or not.
    scratch.Record.Complete = true;
    SetImageSize(scratch.View.Canvas, width, height);
    scratch.View.Scale = scale;
    TVectorRecorder recorder(scratch.View);
    if (scratch.Style.Composed())
        scratch.Vector = &drawing;
    else
        scratch.View.Sink = &recorder;
    CatchFpFault([&] { Redraw(scratch, record.Texts); });
    if (!scratch.Style.Composed()) drawing = recorder.Picture(scratch.Style.Background);
    return drawing;
}

// What a save writes, copied from the state while it is free: the save's thread reads the copy
// while the windows go on plotting.
struct TShownPicture {
    TBitmap Bitmap;
    TPlotRecord Record;
    double Scale = 1;
};

bool WriteShown(const QString& path, const TShownPicture& shown, std::string& reason, TWriteControl* control) {
    const TOutputFormat* format = OutputFormatOf(path);
    if (!format) {
        reason = "the name must end in " + OutputSuffixes();
        return false;
    }
    TVectorPicture drawing;
    if (format->Vector) drawing = ShownDrawing(shown.Record, shown.Scale, shown.Bitmap.Width, shown.Bitmap.Height);
    // A page drawn at device pixels keeps the size of the picture on the screen.
    const QByteArray name = QFile::encodeName(path);
    return WritePicture(std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                        TPictureData{shown.Bitmap, drawing, 72 * shown.Scale}, reason, control);
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

bool TDraw3D::SavePictureTo(const QString& path, std::string& reason) const {
    return WriteShown(path, TShownPicture{Bitmap(), state_.Record, state_.View.Scale}, reason, nullptr);
}

void TDraw3D::SavePicture() {
    QStringList filters;
    for (const TOutputFormat& format : OutputFormats())
        filters << FromUtf8(format.Description) + QStringLiteral(" (*") + FromUtf8(format.Suffix) + QStringLiteral(")");
    QString filter = filters.front();
    const QString start = QDir(saveFolder_.isEmpty() ? QDir::currentPath() : saveFolder_).filePath("veskorad.png");
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save picture"), start, filters.join(";;"), &filter);
    if (path.isEmpty()) return;
    saveFolder_ = QFileInfo(path).absolutePath();
    // A name without a suffix takes the chosen filter's; a suffix of no format is refused, never doubled.
    if (!OutputFormatOf(path)) {
        if (SuffixOf(QFileInfo(path).fileName().toStdString()).empty()) {
            path += FromUtf8(OutputFormats()[static_cast<std::size_t>(std::max<qsizetype>(filters.indexOf(filter), 0))].Suffix);
        } else {
            QMessageBox::warning(this, QStringLiteral("Save picture"),
                                 QStringLiteral("The picture was not saved: the name %1 must end in %2.")
                                     .arg(QDir::toNativeSeparators(path), FromUtf8(OutputSuffixes())));
            return;
        }
    }
    SavePictureAs(path);
}

// A save asked for during a plot waits for its end, so that it writes the whole picture; it then
// writes a copy on a thread of its own.
void TDraw3D::SavePictureAs(const QString& path) {
    if (PlotDepth() > 0) {
        QTimer::singleShot(SaveRetryMilliseconds, this, [this, path] { SavePictureAs(path); });
        return;
    }
    auto shown = std::make_shared<const TShownPicture>(TShownPicture{Bitmap(), state_.Record, state_.View.Scale});
    TBackgroundSave::Start(
        this, QFileInfo(path).fileName(),
        [path, shown](TWriteControl& control, std::string& reason) { return WriteShown(path, *shown, reason, &control); },
        [this, path](bool written, const std::string& reason) {
            if (!written)
                QMessageBox::warning(this, QStringLiteral("Save picture"),
                                     QStringLiteral("The picture could not be saved as %1: %2.")
                                         .arg(QDir::toNativeSeparators(path), QString::fromStdString(reason)));
        });
}

void TDraw3D::AddSharedAction(QAction* action) { sceneActions_.push_back(action); }
