#include <QFile>

#include "app/picture_file.hpp"

bool PictureFormatOf(const QString& path, TPictureFormat& format) {
    return PictureFormatOf(QFile::encodeName(path).toStdString(), format);
}

bool WritePicture(const QString& path, const TBitmap& bitmap,
                  const TVectorPicture& drawing, std::string& reason) {
    const QByteArray name = QFile::encodeName(path);
    return WritePicture(std::string_view(name.constData(), static_cast<std::size_t>(name.size())), bitmap, drawing,
                        reason);
}
