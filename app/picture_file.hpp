#pragma once
// Pictures written to files: the format by the name's suffix, and a write that replaces the
// file only once the whole picture is in the folder.

#include <string>
#include <string_view>
#include <vector>

#include "plot/vector.hpp"
#include "view/canvas.hpp"

class QString;

enum class TPictureFormat { Png, Svg, Bmp, Ppm };

// The suffixes that name a format, for messages.
inline constexpr std::string_view PictureSuffixes = ".png, .svg, .bmp or .ppm";

// The format that the name's suffix asks for, compared without regard to case; false for any
// other suffix. The name is bytes in the file system's encoding.
bool PictureFormatOf(std::string_view path, TPictureFormat& format);
bool PictureFormatOf(const QString& path, TPictureFormat& format);

// Writes the picture in the format of the name's suffix: PNG, BMP and PPM hold the bitmap's
// pixels exactly; SVG holds the drawing at the bitmap's size. A file is written to a temporary
// name in the target's folder and renamed over the target only after the write, the flush to
// disk and the close succeeded; a device or pipe is written straight. False, with the reason
// in one line and the previous file untouched, on any failure. `path` is used as the bytes given.
bool WritePicture(std::string_view path, const TBitmap& bitmap,
                  const TVectorPicture& drawing, std::string& reason);
bool WritePicture(const QString& path, const TBitmap& bitmap,
                  const TVectorPicture& drawing, std::string& reason);
