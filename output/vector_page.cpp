/*
 * Replays a picture's vector drawing as one EPS page through cairo functions looked up at run
 * time. EncodeEps gets the function table from Cairo, checks the resolution, opens a PostScript
 * surface whose bytes flow through Append into the caller's sink, lets Draw issue the page, and
 * collects the status at the end. The table is filled once under a lock and then shared; Loaded
 * repeats that fact for readers who do not take the lock.
 */
#include "output/vector_page.hpp"

#include <cairo-ps.h>
#include <cairo.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "output/library.hpp"

namespace {

// One list serves twice, for the members of TCairo and for their lookup in Cairo, so a further
// cairo call needs its name added here alone.
#define CAIRO_FUNCTIONS(X)                                                                                          \
    X(cairo_ps_surface_create_for_stream) X(cairo_ps_surface_set_eps)                                              \
    X(cairo_surface_status) X(cairo_surface_finish) X(cairo_surface_destroy) X(cairo_create) X(cairo_destroy)      \
    X(cairo_status) X(cairo_status_to_string) X(cairo_scale) X(cairo_translate) X(cairo_set_source_rgb)            \
    X(cairo_rectangle) X(cairo_move_to) X(cairo_line_to) X(cairo_close_path) X(cairo_fill) X(cairo_fill_preserve) \
    X(cairo_stroke) X(cairo_set_line_width) X(cairo_set_line_join) X(cairo_set_line_cap)                          \
    X(cairo_select_font_face) X(cairo_set_font_size) X(cairo_text_extents) X(cairo_show_text) X(cairo_save)      \
    X(cairo_restore) X(cairo_new_path)

struct TCairo {
    CAIRO_FUNCTIONS(VESKORAD_MEMBER)
};

std::atomic<bool> Loaded{false};

// Null with the reason when the library or one of its functions is missing.
const TCairo* Cairo(std::string& reason) {
    static std::mutex lock;
    static TCairo library;
    // Set after the whole list is found, so a partly filled table is never handed out; after a
    // failure it stays false and the next call tries again.
    static bool ready = false;
    const std::lock_guard<std::mutex> guard(lock);
    if (ready) return &library;
    void* handle = OpenLibrary("libcairo.so.2", reason);
    if (!handle) return nullptr;
    if (!(true CAIRO_FUNCTIONS(VESKORAD_LOOKUP))) {
        reason = "libcairo.so.2 lacks the PostScript surface";
        return nullptr;
    }
    ready = true;
    Loaded = true;
    return &library;
}

// A refused write becomes a cairo status, which EncodeEps finds on the surface once it is
// finished.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<TByteSink*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void SetColour(const TCairo& c, cairo_t* cr, const TRgb& colour) {
    c.cairo_set_source_rgb(cr, colour.R / 255.0, colour.G / 255.0, colour.B / 255.0);
}

// The same order, widths and joins as the SVG, so that both show one picture.
void Draw(const TCairo& c, cairo_t* cr, const TPictureData& picture) {
    const TVectorPicture& drawing = picture.Drawing;
    // After this scale all coordinates are pixels: at 144 dpi it is 0.5, and 600 pixels take 300
    // points.
    const double scale = 72 / picture.Dpi;
    c.cairo_scale(cr, scale, scale);
    SetColour(c, cr, drawing.Background);
    // Filled before the half-unit shift, so the background reaches the page's edges exactly.
    c.cairo_rectangle(cr, 0, 0, picture.Bitmap.Width, picture.Bitmap.Height);
    c.cairo_fill(cr);
    c.cairo_save(cr);
    // A pixel's centre lies half a unit in from its corner.
    c.cairo_translate(cr, 0.5, 0.5);
    c.cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (!drawing.Faces.empty()) {
        const TPaintOrder order = FacesBackToFront(drawing);
        // Each face's outline in its own colour closes the hairline gaps that anti-aliasing leaves between faces.
        c.cairo_set_line_width(cr, 0.5);
        // Far faces come first and nearer ones paint over them, as the page has no depth buffer.
        for (const TVectorFace& face : order.Faces) {
            SetColour(c, cr, face.Fill);
            c.cairo_move_to(cr, face.Corners[0].x, face.Corners[0].y);
            for (std::size_t i = 1; i < face.Corners.size(); ++i)
                c.cairo_line_to(cr, face.Corners[i].x, face.Corners[i].y);
            c.cairo_close_path(cr);
            c.cairo_fill_preserve(cr);
            c.cairo_stroke(cr);
        }
    }
    // Lines of one colour and width go into one path, stroked once: far fewer drawing operations.
    const TVectorPolyline* pathStyle = nullptr;
    for (const TVectorPolyline& line : drawing.Lines) {
        if (line.Points.empty()) continue;
        // Stroking uses the settings in force at that moment, so the collected path is stroked
        // before the new colour and width are set. Only neighbours in the list are merged, which
        // keeps the drawing order.
        if (!pathStyle || line.Red != pathStyle->Red || line.Green != pathStyle->Green || line.Blue != pathStyle->Blue ||
            line.Width != pathStyle->Width) {
            if (pathStyle) c.cairo_stroke(cr);
            pathStyle = &line;
            c.cairo_set_source_rgb(cr, line.Red / 255.0, line.Green / 255.0, line.Blue / 255.0);
            c.cairo_set_line_width(cr, line.Width);
            c.cairo_set_line_cap(cr, line.Width == 1 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
        }
        c.cairo_move_to(cr, line.Points[0].x, line.Points[0].y);
        for (std::size_t i = 1; i < line.Points.size(); ++i) c.cairo_line_to(cr, line.Points[i].x, line.Points[i].y);
    }
    // The last group has no successor to trigger its stroke.
    if (pathStyle) c.cairo_stroke(cr);
    // Ends the half-unit shift, which the texts below do without.
    c.cairo_restore(cr);
    // The font is looked up only for a picture with text: a plain page needs no font configuration.
    if (!drawing.Texts.empty()) c.cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const TVectorText& text : drawing.Texts) {
        c.cairo_set_font_size(cr, text.Size);
        cairo_text_extents_t extents{};
        c.cairo_text_extents(cr, text.Text.c_str(), &extents);
        SetColour(c, cr, text.Colour);
        // At.x is the text's middle, so half the advance is taken off to find its left end.
        c.cairo_move_to(cr, text.At.x - extents.x_advance / 2, text.At.y);
        c.cairo_show_text(cr, text.Text.c_str());
        // Showing a text leaves a current point behind, which is dropped here.
        c.cairo_new_path(cr);
    }
}

}  // namespace

bool EncodeEps(const TPictureData& picture, TByteSink& out, std::string& reason) {
    const TCairo* c = Cairo(reason);
    if (!c) return false;
    // Written as a negated range so that a NaN resolution is refused too.
    if (!(picture.Dpi >= MinDpi && picture.Dpi <= MaxDpi)) {
        reason = "the resolution is out of range";
        return false;
    }
    const double scale = 72 / picture.Dpi;
    const double width = picture.Bitmap.Width * scale, height = picture.Bitmap.Height * scale;
    cairo_surface_t* surface = c->cairo_ps_surface_create_for_stream(Append, &out, width, height);
    c->cairo_ps_surface_set_eps(surface, 1);
    cairo_t* cr = c->cairo_create(surface);
    Draw(*c, cr, picture);
    cairo_status_t status = c->cairo_status(cr);
    c->cairo_destroy(cr);
    // Finishing sends the remaining output through Append, so a write error may appear only now;
    // hence the surface's status is asked after the context's.
    c->cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = c->cairo_surface_status(surface);
    c->cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    if (status != CAIRO_STATUS_SUCCESS) {
        // The sink knows why a write failed, while cairo would only report a write error.
        reason = out.Failed() ? out.Reason() : std::string("cairo: ") + c->cairo_status_to_string(status);
        return false;
    }
    return true;
}


void PrepareVectorPages() {
    std::string reason;
    // The reason is dropped: a failure is not remembered, so EncodeEps tries again and reports it.
    Cairo(reason);
}

bool VectorLibraryLoaded() { return Loaded; }
