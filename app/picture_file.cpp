/*
 * Encodes a picture as PNG, SVG, BMP or PPM and puts the bytes at a path. WritePicture picks the
 * format by suffix and builds the whole file in memory before it touches the disk, so a failed
 * encoding leaves an existing file as it was. WriteFileBytes then decides by what the path is: a
 * new or regular file is written under a temporary name and renamed into place, a device or pipe
 * takes the bytes directly, and a link is resolved first. A step that fails returns false with its
 * cause in `reason`.
 */
#include "app/picture_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Safe on the turntable's threads, unlike strerror.
std::string SystemReason(int error) { return std::generic_category().message(error); }

// Fast settings that keep the default picture small: its rows are long runs of white.
bool EncodePng(const TBitmap& bitmap, std::string& out, std::string& reason) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) {
        reason = "out of memory";
        return false;
    }
    // The encoder hands over the file piece by piece; `user` is the string given to
    // spng_set_png_stream, and 0 tells the encoder to go on.
    auto append = [](spng_ctx*, void* user, void* data, std::size_t length) {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), length);
        return 0;
    };
    spng_set_png_stream(ctx, append, &out);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    // Z_RLE looks only for runs of one repeated byte, and without a filter a white stretch is such
    // a run.
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(bitmap.Width);
    ihdr.height = static_cast<std::uint32_t>(bitmap.Height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int status = spng_set_ihdr(ctx, &ihdr);
    // No pixels are passed yet: progressive mode takes them row by row below, and the finalize
    // flag ends the file after the last row.
    if (!status) status = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // One row is converted at a time, which spares a second copy of the whole bitmap.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(bitmap.Width) * 3);
    for (std::int32_t y = 0; !status && y < bitmap.Height; ++y) {
        const unsigned char* row = bitmap.Row(y);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            // The bitmap holds blue, green, red and PNG wants red first: 10, 20, 30 becomes 30,
            // 20, 10.
            rgb[i] = row[i + 2];
            rgb[i + 1] = row[i + 1];
            rgb[i + 2] = row[i];
        }
        status = spng_encode_row(ctx, rgb.data(), rgb.size());
        // The encoder answers the last row with SPNG_EOI, which is success there; on an earlier
        // row it stays an error and stops the loop.
        if (status == SPNG_EOI && y == bitmap.Height - 1) status = 0;
    }
    spng_ctx_free(ctx);
    if (status) reason = std::string("PNG encoder: ") + spng_strerror(status);
    return status == 0;
}

// Lowest byte first, whatever the machine's own order: 310 (0x136) in four bytes is 36 01 00 00.
void PutLittle(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Bottom-up rows of blue, green, red padded to four bytes: the bitmap's own rows, reversed.
std::string EncodeBmp(const TBitmap& bitmap) {
    // Rounds up to a multiple of four: a width of 5 has 15 bytes of colour, and (15 + 3) & ~3 =
    // 16, so one byte of padding.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(bitmap.Width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(bitmap.Height);
    std::string out;
    // The headers take 54 bytes, 14 for the file and 40 for the picture.
    out.reserve(54 + pixelBytes);
    out += "BM";
    PutLittle(out, 54 + pixelBytes, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 54, 4);
    PutLittle(out, 40, 4);
    PutLittle(out, static_cast<std::uint32_t>(bitmap.Width), 4);
    // A positive height means that the bottom row comes first, which the loop below relies on.
    PutLittle(out, static_cast<std::uint32_t>(bitmap.Height), 4);
    PutLittle(out, 1, 2);
    PutLittle(out, 24, 2);
    PutLittle(out, 0, 4);  // no compression
    PutLittle(out, pixelBytes, 4);
    PutLittle(out, 2835, 4);  // 72 dots per inch
    PutLittle(out, 2835, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    const std::string padding(rowBytes - static_cast<std::uint32_t>(bitmap.Width) * 3, '\0');
    for (std::int32_t y = bitmap.Height - 1; y >= 0; --y) {
        out.append(reinterpret_cast<const char*>(bitmap.Row(y)), static_cast<std::size_t>(bitmap.Width) * 3);
        out += padding;
    }
    return out;
}

// A short text header, then rows from the top, red first and unpadded. For 640 by 480 the header
// has 15 bytes and 921600 bytes of pixels follow.
std::string EncodePpm(const TBitmap& bitmap) {
    std::string out = "P6\n" + std::to_string(bitmap.Width) + ' ' + std::to_string(bitmap.Height) + "\n255\n";
    const std::size_t header = out.size();
    out.resize(header + static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 3);
    char* p = out.data() + header;
    for (std::int32_t y = 0; y < bitmap.Height; ++y) {
        const unsigned char* row = bitmap.Row(y);
        for (std::int32_t x = 0; x < bitmap.Width; ++x, p += 3) {
            p[0] = static_cast<char>(row[3 * x + 2]);
            p[1] = static_cast<char>(row[3 * x + 1]);
            p[2] = static_cast<char>(row[3 * x]);
        }
    }
    return out;
}

// One write may take only part of the bytes, so the loop goes on from `done`. A call interrupted
// by a signal is repeated; a result of 0 sets no errno and is reported as a full disk.
bool WriteAll(int fd, const std::string& bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = SystemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Devices and pipes cannot be replaced by a rename: they take the bytes as they come.
bool WriteStraight(const std::string& path, const std::string& bytes, std::string& reason) {
    // No O_CREAT: the path must exist already.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes, reason);
    // Closing can report a late write error. It counts only if writing went well, so that the
    // first cause stays in `reason`.
    if (::close(fd) != 0 && ok) {
        reason = SystemReason(errno);
        ok = false;
    }
    return ok;
}

mode_t NewFileMode() {
    // Read once: reading the mask sets it, which must not race with another thread's write.
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}

// Other programs see the old file or the complete new one. The temporary file lies in the target's
// folder because rename cannot cross file systems.
bool WriteReplacing(const std::string& target, mode_t mode, const std::string& bytes, std::string& reason) {
    const std::size_t slash = target.rfind('/');
    // "out/a.png" gives the folder "out/" and a name like "out/.a.png.XXXXXX.part". The cut at 200
    // bytes keeps the name within the usual limit of 255.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A hidden name with a suffix of no picture format, so that a leftover is not taken for one.
    std::string temp = folder + '.' + target.substr(folder.size(), 200) + ".XXXXXX.part";
    // mkstemps replaces the X's in `temp` itself; 5 is the length of ".part".
    const int fd = ::mkstemps(temp.data(), 5);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes, reason);
    // mkstemps creates the file for its owner alone, so the mode is set here. fsync comes before
    // the rename, lest a crash leave the new name on incomplete data.
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        reason = SystemReason(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The link stays; the file it points to is replaced.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            // realpath resolves the whole chain of links, so the call below normally meets no
            // further link. Its buffer comes from malloc and is freed once copied.
            const std::string target = resolved;
            std::free(resolved);
            return WriteFileBytes(target, bytes, reason);
        }
        // Some links open although they have no path to resolve, such as /dev/stdout on Linux when
        // it leads to a pipe. A link to nothing fails in open.
        return WriteStraight(path, bytes, reason);
    }
    if (::stat(path.c_str(), &info) != 0) {
        // Only a missing file may be created; other errors, such as a folder that may not be
        // searched, are reported.
        if (errno != ENOENT) {
            reason = SystemReason(errno);
            return false;
        }
        return WriteReplacing(path, NewFileMode(), bytes, reason);
    }
    if (S_ISDIR(info.st_mode)) {
        reason = SystemReason(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) return WriteStraight(path, bytes, reason);
    // A rename needs write permission on the folder only, so without this test a write-protected
    // file would be replaced.
    if (::access(path.c_str(), W_OK) != 0) {
        reason = SystemReason(errno);
        return false;
    }
    // The mask drops the file type and keeps the old file's permissions.
    return WriteReplacing(path, info.st_mode & 07777, bytes, reason);
}

}  // namespace

// Compares the last four bytes, with A to Z lowered, so "A.PNG" is Png. `format` is unchanged when
// the result is false.
bool PictureFormatOf(std::string_view path, TPictureFormat& format) {
    static constexpr std::pair<std::string_view, TPictureFormat> suffixes[] = {
        {".png", TPictureFormat::Png},
        {".svg", TPictureFormat::Svg},
        {".bmp", TPictureFormat::Bmp},
        {".ppm", TPictureFormat::Ppm},
    };
    if (path.size() < 4) return false;
    std::string suffix(path.substr(path.size() - 4));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [text, kind] : suffixes)
        if (suffix == text) {
            format = kind;
            return true;
        }
    return false;
}

bool WritePicture(std::string_view path, const TBitmap& bitmap,
                  const TVectorPicture& drawing, std::string& reason) {
    TPictureFormat format{};
    if (!PictureFormatOf(path, format)) {
        reason = "the name must end in " + std::string(PictureSuffixes);
        return false;
    }
    // A zero byte would cut the name short at the system calls, and the bytes would go to another
    // file.
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        reason = "no such file name";
        return false;
    }
    std::string bytes;
    switch (format) {
    case TPictureFormat::Png:
        if (!EncodePng(bitmap, bytes, reason)) return false;
        break;
    case TPictureFormat::Svg:
        // The vector format takes only its size from the bitmap.
        bytes = SvgText(drawing, bitmap.Width, bitmap.Height);
        break;
    case TPictureFormat::Bmp:
        bytes = EncodeBmp(bitmap);
        break;
    case TPictureFormat::Ppm:
        bytes = EncodePpm(bitmap);
        break;
    }
    return WriteFileBytes(std::string(path), bytes, reason);
}
