#pragma once
// The picture files of output/ for names that the toolkit holds.

#include "output/picture_file.hpp"

class QString;

bool PictureFormatOf(const QString& path, TPictureFormat& format);
const TOutputFormat* OutputFormatOf(const QString& path);
bool WritePicture(const QString& path, const TBitmap& bitmap, const TVectorPicture& drawing, std::string& reason);
bool WritePicture(const QString& path, const TPictureData& picture, std::string& reason);
