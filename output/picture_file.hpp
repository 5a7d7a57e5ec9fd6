#pragma once
// Pictures written to files: the one table of formats, the format by the name's suffix, and a
// write that replaces the file only once the whole picture is in the folder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/file_write.hpp"
#include "plot/mesh.hpp"
#include "plot/vector.hpp"
#include "view/canvas.hpp"

enum class TPictureFormat { Png, Svg, Bmp, Ppm, Pdf, Eps, Gif, Webp, Obj, Stl, Ply, Glb };

// What a picture is written from: its pixels, and the same picture as a drawing (faces, lines,
// texts in pixel units) for the vector formats.
struct TPictureData {
    const TBitmap& Bitmap;
    const TVectorPicture& Drawing;
    double Dpi = 72;  // a vector page's resolution: one pixel is 72 / Dpi points
};

inline constexpr double MinDpi = 1, MaxDpi = 9600;

struct TAnimationOptions {
    int Width = 0, Height = 0;
    double Fps = 24;
    std::vector<TRgb> Pinned;  // colours that a reduced palette keeps exactly: the background, the lines
    bool Single = false;       // one frame only: the encoder keeps no copy of the last frame
};

inline constexpr double MinFps = 1, MaxFps = 50;

// An animation that loops forever, its frames added in order, each shown for 1 / Fps seconds,
// written into the sink given to its maker, which must outlive it.
class TAnimationEncoder {
public:
    virtual ~TAnimationEncoder() = default;
    // The frame must be Width x Height. False, with the reason, when the encoder fails.
    virtual bool Add(const TBitmap& frame, std::string& reason) = 0;
    // The rest of the file's bytes.
    virtual bool Finish(std::string& reason) = 0;
};

// The picture's bytes into `out`, from the bitmap's rows as they are (no second copy of the
// picture). False with the reason, or with `out` failed, which then holds the reason.
using TPictureEncoder = bool (*)(const TPictureData& picture, TByteSink& out, std::string& reason);
// A mesh's bytes into `out`, with the same contract.
using TMeshEncoder = bool (*)(const TMesh& mesh, TByteSink& out, std::string& reason);
using TAnimationMaker = std::unique_ptr<TAnimationEncoder> (*)(const TAnimationOptions& options, TByteSink& out,
                                                               std::string& reason);

// What writing one picture takes besides the bitmap, the samples and the plot's own work: the
// encoder's own buffers and, for a vector format, the drawing and the library's copy of it. Each
// the most measured (peak resident size less that of a PPM of the same picture, at 1000 to 4000
// pixels a side and 50 to 600 steps, plain, hidden and shaded), rounded up.
struct TEncoderMemory {
    double BytesPerPixel = 0;
    std::int64_t BytesPerSample = 0;        // a vector format's lines
    std::int64_t BytesPerShadedSample = 0;  // and its faces, where the surface is shaded
    std::int64_t Bytes = 0;                 // besides, whatever the size
};

// One row a format: the command line, --help, the view's save dialog and the README read it.
struct TOutputFormat {
    std::string_view Suffix;       // lower case, with its dot
    TPictureFormat Format;
    std::string_view Description;  // for the save dialog's filter and --help
    bool Vector;                   // drawn from the drawing at any scale; else the bitmap's pixels
    TPictureEncoder Encode;        // one picture
    TAnimationMaker Animate;       // a turntable into one file; nullptr: one file a picture
    void (*Prepare)();             // loads the encoder's library ahead, while the picture is drawn; may be nullptr
    int MaxSide;                   // the most pixels a side that the format holds; 0: no limit of its own
    TEncoderMemory Memory;
    // A mesh of the surfaces' triangles, written from their samples instead of a picture; nullptr: a picture.
    TMeshEncoder Mesh = nullptr;
    bool Animated() const { return Animate != nullptr; }
};

// The largest WebP picture: 16383 pixels a side.
inline constexpr int WebpMaxSide = (1 << 14) - 1;

// Whether the format holds a picture of this size; false with the reason (as its encoder would
// give it) when not, so that the picture is refused before it is drawn.
bool FormatHoldsSize(const TOutputFormat& format, int width, int height, std::string& reason);

std::span<const TOutputFormat> OutputFormats();
// The format that the name's suffix asks for, compared without regard to case; nullptr for any
// other suffix. The name is bytes in the file system's encoding.
const TOutputFormat* OutputFormatOf(std::string_view path);
// ".png, .svg, ... or .webp", for messages.
std::string OutputSuffixes();
// ".obj, .stl, .ply or .glb": the formats of a mesh.
std::string MeshSuffixes();
// The name's suffix (from its last dot, when that dot is in the last part of the path); empty when none.
std::string_view SuffixOf(std::string_view path);

bool PictureFormatOf(std::string_view path, TPictureFormat& format);

// Writes the picture in the format of the name's suffix: PNG, BMP and PPM hold the bitmap's
// pixels exactly, a single GIF or WebP frame its pixels within the format's colours; SVG, PDF
// and EPS hold the drawing at the bitmap's size. The bytes stream into a TFileWrite: false,
// with the reason in one line and the previous file untouched, on any failure. `path` is used as
// the bytes given. Throws std::bad_alloc when an encoder's memory runs out. A `control` lets
// another thread cancel the write (TFileWrite::SetControl).
bool WritePicture(std::string_view path, const TPictureData& picture, std::string& reason,
                  TWriteControl* control = nullptr);
bool WritePicture(std::string_view path, const TBitmap& bitmap, const TVectorPicture& drawing, std::string& reason);
// Writes the mesh in the mesh format of the name's suffix, through a TFileWrite as WritePicture does.
bool WriteMesh(std::string_view path, const TMesh& mesh, std::string& reason, TWriteControl* control = nullptr);
// Starts the write of a file whose bytes an encoder streams in, with the same checks of the name.
bool OpenPictureFile(std::string_view path, TFileWrite& file, std::string& reason);
