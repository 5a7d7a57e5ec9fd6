/*
 * Turns the toolkit's file names into the bytes the file system uses and hands each call to the
 * overload that works on bytes.
 */
#include <QFile>

#include "app/picture_file.hpp"

namespace {

// The view points into `name`, which must outlive it; a temporary lasts until the calling
// expression ends.
std::string_view Bytes(const QByteArray& name) { return {name.constData(), static_cast<std::size_t>(name.size())}; }

}  // namespace

bool PictureFormatOf(const QString& path, TPictureFormat& format) {
    return PictureFormatOf(Bytes(QFile::encodeName(path)), format);
}

const TOutputFormat* OutputFormatOf(const QString& path) { return OutputFormatOf(Bytes(QFile::encodeName(path))); }

bool WritePicture(const QString& path, const TBitmap& bitmap, const TVectorPicture& drawing, std::string& reason) {
    return WritePicture(path, TPictureData{bitmap, drawing}, reason);
}

bool WritePicture(const QString& path, const TPictureData& picture, std::string& reason) {
    const QByteArray name = QFile::encodeName(path);
    return WritePicture(Bytes(name), picture, reason);
}
