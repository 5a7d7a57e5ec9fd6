/*
 * Estimates in bytes what drawing and writing a picture or mesh takes, and weighs that against
 * what the process can still get. The estimates add up sample counts, pixel counts and sizes per
 * item, widened to 64 bits before they are multiplied. AvailableMemory gives -1 when it knows no
 * limit, and both MemoryFits and PicturesThatFit take a negative value as no limit. The refusal
 * texts are built from the same byte counts.
 */
#include "app/picture_memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/vector.hpp"
#include "view/geometry.hpp"
#include "view/render.hpp"

namespace {

// 16 MiB that MemoryFits and PicturesThatFit both hold back from the available memory.
constexpr std::int64_t Reserve = 16 << 20;
constexpr std::int64_t FileBuffer = 1 << 20;
// The curves that the plot and its helpers hold at once, each with its projection.
constexpr std::int64_t CurvesInFlight = 12;
constexpr std::int64_t MeshBytesPerPoint = 400, MeshShellBytesPerPoint = 700;

// With a key, tries each line against it from the line's start and stops at the first that yields
// a number; without one, takes the first line that begins with a number. The key must hold exactly
// one %lld, as `value` is the only argument. An unopened file or no match gives -1.
std::int64_t ReadFirstNumber(const char* path, const char* key) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    long long value = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file))
        if (key ? std::sscanf(line, key, &value) == 1 : std::sscanf(line, "%lld", &value) == 1) break;
    std::fclose(file);
    return value;
}

}  // namespace

std::int64_t MeshMemory(const TCommandLine& cl) {
    // A grid point's share: both families' record, the grid and its scaled copy, the welding's
    // classes, the welded surface with its triangles, the mesh; a shell doubles the last two.
    const std::int64_t perPoint = cl.Thickness > 0 ? MeshShellBytesPerPoint : MeshBytesPerPoint;
    // A family of n steps has n + 1 grid points: 200 by 200 steps give 201 * 201 = 40401 points,
    // so 16160400 bytes without a shell.
    const auto samples = [](int rSteps, int sSteps) { return (std::int64_t{rSteps} + 1) * (std::int64_t{sSteps} + 1); };
    const TPictureStyle& style = cl.Style;
    std::int64_t points = samples(style.RSteps, style.SSteps);
    // Counts the full grid of each object; Visible and Kind play no part here, unlike in
    // PictureMemory.
    for (const TSceneObject& object : style.Objects) points += samples(object.Style.RSteps, object.Style.SSteps);
    const std::int64_t curve = CurveSamplesFor(std::max(style.RSteps, style.SSteps));
    return points * perPoint +
           CurvesInFlight * curve * static_cast<std::int64_t>(sizeof(TPoint3D) + sizeof(TProjectedPoint)) + FileBuffer;
}

std::int64_t PictureMemory(const TCommandLine& cl, const TOutputFormat& format) {
    if (format.Mesh) return MeshMemory(cl);
    const TPictureStyle& style = cl.Style;
    const std::int64_t pixels = std::int64_t{cl.Width} * cl.Height;
    // The further objects' grids count as the panel surface's does.
    std::int64_t samples = (std::int64_t{style.RSteps} + 1) * (std::int64_t{style.SSteps} + 1);
    // A curve has a single parameter, so its second factor is 1: 100 steps add 101 samples.
    for (const TSceneObject& object : style.Objects)
        if (object.Visible)
            samples += (std::int64_t{object.Style.RSteps} + 1) *
                       (object.Kind == TObjectKind::Curve ? 1 : std::int64_t{object.Style.SSteps} + 1);
    const std::int64_t curve = CurveSamplesFor(std::max(style.RSteps, style.SSteps));
    // Rounds a row of three-byte pixels up to a multiple of four: width 5 gives 15 bytes, (15 + 3)
    // & ~3 = 16.
    std::int64_t bytes = ((3 * std::int64_t{cl.Width} + 3) & ~std::int64_t{3}) * cl.Height;
    bytes += 2 * samples * static_cast<std::int64_t>(sizeof(TPoint3D));
    bytes += CurvesInFlight * curve * static_cast<std::int64_t>(sizeof(TPoint3D) + sizeof(TProjectedPoint));
    if (style.Hidden || style.Shade)
        bytes += pixels * static_cast<std::int64_t>(sizeof(float)) +
                 samples * static_cast<std::int64_t>(sizeof(TPoint3D) + sizeof(TProjectedPoint));
    if (style.Smooth) bytes += pixels * static_cast<std::int64_t>(sizeof(float)) * (style.Axes ? 2 : 1);
    const TEncoderMemory& encoder = format.Memory;
    bytes += samples * (encoder.BytesPerSample + (style.Shade ? encoder.BytesPerShadedSample : 0));
    // The partition that orders a vector picture's faces holds at most PartitionPiecesPerFace
    // pieces a face before it gives up, and the pieces it hands on besides.
    if (format.Vector && style.Shade)
        bytes += samples * 2 * PartitionPiecesPerFace * static_cast<std::int64_t>(sizeof(TVectorFace));
    // BytesPerPixel may be a fraction, so the product is rounded up, not cut.
    bytes += static_cast<std::int64_t>(std::ceil(encoder.BytesPerPixel * static_cast<double>(pixels))) + encoder.Bytes;
    return bytes + FileBuffer;
}

std::int64_t AnimationMemory(const TCommandLine& cl, const TOutputFormat& format) {
    const std::int64_t pixels = std::int64_t{cl.Width} * cl.Height;
    // GIF keeps the last frame; libwebp its canvas, the last frame and the candidates of the next.
    return format.Format == TPictureFormat::Webp ? 4 * pixels * 4 : 3 * pixels;
}

std::int64_t AvailableMemory() {
    std::int64_t available = ReadFirstNumber("/proc/meminfo", "MemAvailable: %lld kB");
    // The kB of meminfo are units of 1024 bytes. The test keeps -1 as it is, for the unknown case
    // below.
    if (available >= 0) available *= 1024;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::int64_t pages = ReadFirstNumber("/proc/self/statm", nullptr);
        // The first number of statm is the process's whole address space in pages, which is what
        // RLIMIT_AS limits. If it can't be read, nothing counts as used.
        const std::int64_t used = pages > 0 ? pages * ::sysconf(_SC_PAGESIZE) : 0;
        // Use above the limit must give 0, since a negative room would read as unknown and so as
        // unlimited.
        const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(limit.rlim_cur) - used);
        available = available < 0 ? room : std::min(available, room);
    }
    return available;
}

bool MemoryFits(std::int64_t bytes, std::int64_t available) { return available < 0 || bytes + Reserve <= available; }

// With 100 MiB available, 4 MiB shared and 30 MiB a picture, the room is 80 MiB and two pictures
// fit. The test before the division also catches a negative room and a size of zero.
int PicturesThatFit(std::int64_t bytes, std::int64_t shared, std::int64_t available, int most) {
    if (available < 0) return most;
    const std::int64_t room = available - Reserve - shared;
    if (room < bytes || bytes <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(most, room / bytes));
}

namespace {

std::string NotEnoughMemoryFor(const std::string& what, std::int64_t bytes) {
    // Rounds to the nearest million, but shows at least 1: 1499999 gives 1, 1500000 gives 2 and
    // 300000 gives 1.
    const std::int64_t megabytes = std::max<std::int64_t>(1, (bytes + 500000) / 1000000);
    return "not enough memory for " + what + " (about " + std::to_string(megabytes) + " MB)";
}

}  // namespace

std::string NotEnoughMemoryText(int width, int height, std::int64_t bytes) {
    return NotEnoughMemoryFor("a " + std::to_string(width) + " × " + std::to_string(height) + " picture", bytes);
}

std::string NotEnoughMemoryText(const TCommandLine& cl, const TOutputFormat& format, std::int64_t bytes) {
    if (!format.Mesh) return NotEnoughMemoryText(cl.Width, cl.Height, bytes);
    const std::size_t further = cl.Style.Objects.size();
    return NotEnoughMemoryFor("a " + std::to_string(cl.Style.RSteps + 1) + " × " + std::to_string(cl.Style.SSteps + 1) +
                                  " mesh" + (further ? " and " + std::to_string(further) + " further objects" : std::string()),
                              bytes);
}
