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
#include "formula/cancel.hpp"
#include "plot/mesh.hpp"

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

// The mesh of the shown plot's fields and style, sampled anew on the closed grid: the view's own
// samples may be the fields' open sweep. False, with the reason, when a stop ended the sampling.
bool ShownMesh(const TPlotRecord& record, TMesh& mesh, std::string& reason) {
    TPlotState plot;
    TPanelTexts texts = record.Texts;
    PrepareMeshPlot(plot, record.Style, record.SkipUndefined, texts);
    try {
        // The mesh holds the rows sampled before a message or a fault, as the picture holds the curves.
        CatchFpFault([&] { RunPlot(plot, texts); });
    } catch (const TStopped&) {
        reason = "stopped";
        return false;
    }
    mesh = MeshFromGrids(MeshGridsOf(plot.Record), {});
    return true;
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
    const QByteArray name = QFile::encodeName(path);
    const std::string_view bytes(name.constData(), static_cast<std::size_t>(name.size()));
    if (format->Mesh) {
        TMesh mesh;
        return ShownMesh(shown.Record, mesh, reason) && WriteMesh(bytes, mesh, reason, control);
    }
    TVectorPicture drawing;
    if (format->Vector) drawing = ShownDrawing(shown.Record, shown.Scale, shown.Bitmap.Width, shown.Bitmap.Height);
    // A page drawn at device pixels keeps the size of the picture on the screen.
    return WritePicture(bytes, TPictureData{shown.Bitmap, drawing, 72 * shown.Scale}, reason, control);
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
