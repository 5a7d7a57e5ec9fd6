#include "plot/vector.hpp"

#include <algorithm>
#include <string_view>
#include <cstdio>

#include "formula/fpenv.hpp"
#include "plot/field_text.hpp"
#include "view/canvas.hpp"

namespace {

// Where the raster puts a plane point before it rounds: the same products, unrounded.
TPoint2D PixelUnits(const TWindowMapping& m, const TPoint2D& f) {
    return {static_cast<double>(static_cast<Extended>(m.Kx) * f.x + m.Qx),
            static_cast<double>(m.Qy - static_cast<Extended>(m.Ky) * f.y)};
}

void AppendNumber(std::string& out, double value) {
    char buffer[32];
    out.append(buffer, ShortestChars(buffer, buffer + sizeof buffer, value));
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

std::vector<const TVectorFace*> FacesFarToNear(const std::vector<TVectorFace>& faces) {
    std::vector<const TVectorFace*> order;
    order.reserve(faces.size());
    for (const TVectorFace& face : faces) order.push_back(&face);
    std::stable_sort(order.begin(), order.end(),
                     [](const TVectorFace* a, const TVectorFace* b) { return a->Depth > b->Depth; });
    return order;
}

std::string SvgText(const std::vector<TVectorPolyline>& polylines, int width, int height) {
    return SvgText(TVectorPicture{{255, 255, 255}, {}, polylines, {}, {}, {}}, width, height);
}

namespace {

void AppendPoint(std::string& out, const TPoint2D& p) {
    AppendNumber(out, p.x);
    out += ',';
    AppendNumber(out, p.y);
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::string SvgText(const TVectorPicture& picture, int width, int height) {
    std::string out;
    char line[512];
    const TRgb& back = picture.Background;
    std::snprintf(line, sizeof line,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                  "<rect width=\"%d\" height=\"%d\" fill=\"#%02x%02x%02x\"/>\n",
                  width, height, width, height, width, height, back.R, back.G, back.B);
    out += line;
    if (!picture.Faces.empty()) {
        const std::vector<const TVectorFace*> order = FacesFarToNear(picture.Faces);
        // Each face's outline in its own colour closes the hairline gaps that anti-aliasing leaves between faces.
        out += "<g stroke-width=\"0.5\" stroke-linejoin=\"round\" transform=\"translate(0.5 0.5)\">\n";
        for (const TVectorFace* face : order) {
            std::snprintf(line, sizeof line, "<polygon fill=\"#%02x%02x%02x\" stroke=\"#%02x%02x%02x\" points=\"",
                          face->Fill.R, face->Fill.G, face->Fill.B, face->Fill.R, face->Fill.G, face->Fill.B);
            out += line;
            for (std::size_t i = 0; i < face->Corners.size(); ++i) {
                if (i) out += ' ';
                AppendPoint(out, face->Corners[i]);
            }
            out += "\"/>\n";
        }
        out += "</g>\n";
    }
    // A pixel's centre lies half a unit in from its corner.
    out += "<g fill=\"none\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke-linecap=\"square\" "
           "transform=\"translate(0.5 0.5)\">\n";
    for (const auto& p : picture.Lines) {
        std::snprintf(line, sizeof line, "<polyline stroke=\"#%02x%02x%02x\" ", p.Red, p.Green, p.Blue);
        out += line;
        if (p.Width != 1) {
            out += "stroke-width=\"";
            AppendNumber(out, p.Width);
            out += "\" stroke-linecap=\"round\" ";
        }
        out += "points=\"";
        for (std::size_t i = 0; i < p.Points.size(); ++i) {
            if (i) out += ' ';
            AppendPoint(out, p.Points[i]);
        }
        out += "\"/>\n";
    }
    out += "</g>\n";
    for (const TVectorText& text : picture.Texts) {
        out += "<text text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" x=\"";
        AppendNumber(out, text.At.x);
        out += "\" y=\"";
        AppendNumber(out, text.At.y);
        std::snprintf(line, sizeof line, "\" font-size=\"%g\" fill=\"#%02x%02x%02x\">", text.Size, text.Colour.R,
                      text.Colour.G, text.Colour.B);
        out += line;
        AppendEscaped(out, text.Text);
        out += "</text>\n";
    }
    out += "</svg>\n";
    return out;
}
