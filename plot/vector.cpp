#include "plot/vector.hpp"

#include <charconv>
#include <cstdio>

#include "formula/fpenv.hpp"
#include "view/canvas.hpp"

namespace {

// Where the raster puts a plane point before it rounds: the same products, unrounded.
TPoint2D PixelUnits(const TWindowMapping& m, const TPoint2D& f) {
    return {static_cast<double>(static_cast<Extended>(m.Kx) * f.x + m.Qx),
            static_cast<double>(m.Qy - static_cast<Extended>(m.Ky) * f.y)};
}

void AppendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void TVectorRecorder::Segment(const TPoint2D& a, const TPoint2D& b) {
    const TWindowMapping& m = view_.Mapping;
    const TBitmap& bitmap = view_.Canvas.Bitmap;
    // The same roundings, and so the same faults, as the raster meets right after.
    const TPixelPoint pa{ScreenX(m, a.x), ScreenY(m, a.y)}, pb{ScreenX(m, b.x), ScreenY(m, b.y)};
    if (!InsideBitmap(bitmap, pa) || !InsideBitmap(bitmap, pb)) {
        open_ = false;
        return;
    }
    const TCanvas& c = view_.Canvas;
    if (!open_) {
        polylines_.push_back({{PixelUnits(m, a)}, c.Red, c.Green, c.Blue});
        open_ = true;
    }
    polylines_.back().Points.push_back(PixelUnits(m, b));
}

std::string SvgText(const std::vector<TVectorRecorder::TPolyline>& polylines, int width, int height) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                  "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n"
                  // A pixel's centre lies half a unit in from its corner.
                  "<g fill=\"none\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke-linecap=\"square\" "
                  "transform=\"translate(0.5 0.5)\">\n",
                  width, height, width, height, width, height);
    out += line;
    for (const auto& p : polylines) {
        std::snprintf(line, sizeof line, "<polyline stroke=\"#%02x%02x%02x\" points=\"", p.Red, p.Green, p.Blue);
        out += line;
        for (std::size_t i = 0; i < p.Points.size(); ++i) {
            if (i) out += ' ';
            AppendNumber(out, p.Points[i].x);
            out += ',';
            AppendNumber(out, p.Points[i].y);
        }
        out += "\"/>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}
