// The page's interface to the engines: plain C functions that the page's script calls, with
// texts in and out as UTF-8. One scene and one picture live here; a call that draws leaves its
// RGBA bytes, its message and the message's English line for the script to take.

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/formula_fault.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/vector.hpp"
#include "plot/window_texts.hpp"
#include "view/canvas.hpp"
#include "web/fragment.hpp"

namespace {

struct TPage {
    TLinkScene Scene;         // what the fields and switches show
    TPlotState Plot;          // the last picture, at Width x Height logical pixels
    int Width = 0, Height = 0;
    double Scale = 1;         // device pixels per logical one in the bitmap
    std::vector<unsigned char> Rgba;
    TMessage Message = TMessage::None;
    std::string Detail;
    std::string Text;         // the last text handed out; valid until the next call
};

TPage& Page() {
    static TPage page;
    return page;
}

const char* Hand(std::string text) {
    TPage& page = Page();
    page.Text = std::move(text);
    return page.Text.c_str();
}

// Runs `action`; a floating-point fault that ends it comes back as its message, the flags cleared.
template <typename F>
TMessage CatchFault(F&& action) {
    try {
        action();
    } catch (const FloatingPointError& fault) {
        FpClear();
        return fault.Message();
    }
    return TMessage::None;
}

void TakePixels(TPage& page) {
    const TBitmap& bitmap = page.Plot.View.Canvas.Bitmap;
    page.Rgba.resize(static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 4);
    unsigned char* to = page.Rgba.data();
    for (std::int32_t y = 0; y < bitmap.Height; ++y) {
        const unsigned char* from = bitmap.Row(y);
        for (std::int32_t x = 0; x < bitmap.Width; ++x, from += 3, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
}

// One press of Start in memory, as the command line's --render draws it; a camera or window
// change of the last picture is drawn again from its record, to the same pixels.
int Draw(TPage& page, bool vector) {
    TPlotState& plot = page.Plot;
    const TPanelTexts& texts = page.Scene.Texts;
    page.Message = TMessage::None;
    page.Detail.clear();
    const int width = static_cast<int>(std::lround(page.Width * page.Scale));
    const int height = static_cast<int>(std::lround(page.Height * page.Scale));
    const bool sameSize = plot.View.Canvas.Bitmap.Width == width && plot.View.Canvas.Bitmap.Height == height &&
                          plot.View.Scale == page.Scale;
    bool redrawn = false;
    if (!vector && sameSize && plot.Style == page.Scene.Style && SameSamples(texts, plot.Record.Texts))
        CatchFault([&] { redrawn = Redraw(plot, texts); });
    if (!redrawn) {
        plot.Style = page.Scene.Style;
        plot.View.Scale = page.Scale;
        SetImageSize(plot.View.Canvas, width, height);
        FillImage(plot.View.Canvas, 255, 255, 255);
        TPlotHooks hooks;
        hooks.ShowError = [&page](TMessage message) { page.Message = message; };
        const TMessage fault = CatchFault([&] { RunPlot(plot, texts, hooks); });
        if (fault != TMessage::None) page.Message = fault;
        if (page.Message != TMessage::None) {
            TFormulaFault place;
            if (fault == TMessage::None) place = LocateFormulaFault(texts, plot.Sweep.Vars, page.Message);
            page.Detail = plot.Record.ObjectFault.Object >= 0 &&
                                  plot.Record.ObjectFault.Object < static_cast<int>(plot.Style.Objects.size())
                              ? ObjectMessageDetail(page.Message,
                                                    plot.Style.Objects[static_cast<std::size_t>(plot.Record.ObjectFault.Object)],
                                                    plot.Record.ObjectFault)
                              : MessageDetail(page.Message, place, texts);
        }
    } else {
        // A redraw meets the faults of the plot it stands for; the record keeps its message.
        page.Message = TMessage::None;
    }
    TakePixels(page);
    return static_cast<int>(page.Message);
}

const TPanelField* FieldAt(int index) {
    return index >= 0 && index < static_cast<int>(PanelFields.size()) ? &PanelFields[static_cast<std::size_t>(index)]
                                                                     : nullptr;
}

// The style's on/off rows that the view's toolbar shows.
std::vector<const TStyleOption*> Switches() {
    std::vector<const TStyleOption*> rows;
    for (const TStyleOption& option : StyleOptions())
        if (option.Flag && !option.Menu.empty()) rows.push_back(&option);
    return rows;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int vsk_field_count() { return static_cast<int>(PanelFields.size()); }
EMSCRIPTEN_KEEPALIVE const char* vsk_field_name(int i) { return FieldAt(i) ? Hand(std::string(FieldAt(i)->Name)) : ""; }
EMSCRIPTEN_KEEPALIVE const char* vsk_field_help(int i) { return FieldAt(i) ? Hand(std::string(FieldAt(i)->Help)) : ""; }
EMSCRIPTEN_KEEPALIVE int vsk_field_is_formula(int i) { return FieldAt(i) && FieldAt(i)->Role == TFieldRole::Formula; }
EMSCRIPTEN_KEEPALIVE const char* vsk_field(int i) {
    return FieldAt(i) ? Hand(Page().Scene.Texts.*FieldAt(i)->Field) : "";
}
EMSCRIPTEN_KEEPALIVE void vsk_set_field(int i, const char* text) {
    if (FieldAt(i)) Page().Scene.Texts.*FieldAt(i)->Field = text;
}

EMSCRIPTEN_KEEPALIVE int vsk_example_count() { return static_cast<int>(Examples().size()); }
EMSCRIPTEN_KEEPALIVE const char* vsk_example_name(int i) { return Hand(Examples()[static_cast<std::size_t>(i)].Name); }
EMSCRIPTEN_KEEPALIVE const char* vsk_example_title(int i) { return Hand(Examples()[static_cast<std::size_t>(i)].Title); }
EMSCRIPTEN_KEEPALIVE void vsk_show_example(int i) {
    const TExample& example = Examples()[static_cast<std::size_t>(i)];
    TLinkScene& scene = Page().Scene;
    scene.Texts = example.Texts;
    scene.Style = ExampleStyle(example, scene.Style);
}

EMSCRIPTEN_KEEPALIVE int vsk_switch_count() { return static_cast<int>(Switches().size()); }
EMSCRIPTEN_KEEPALIVE const char* vsk_switch_name(int i) { return Hand(std::string(Switches()[static_cast<std::size_t>(i)]->Name)); }
EMSCRIPTEN_KEEPALIVE const char* vsk_switch_menu(int i) { return Hand(std::string(Switches()[static_cast<std::size_t>(i)]->Menu)); }
EMSCRIPTEN_KEEPALIVE const char* vsk_switch_help(int i) { return Hand(std::string(Switches()[static_cast<std::size_t>(i)]->Help)); }
EMSCRIPTEN_KEEPALIVE int vsk_switch(int i) { return Page().Scene.Style.*Switches()[static_cast<std::size_t>(i)]->Flag; }
EMSCRIPTEN_KEEPALIVE void vsk_set_switch(int i, int on) {
    const TStyleOption& option = *Switches()[static_cast<std::size_t>(i)];
    TPictureStyle& style = Page().Scene.Style;
    TPictureStyle edited = style;
    edited.*option.Flag = on != 0;
    style = WithColourBarRule(edited, style);
}
EMSCRIPTEN_KEEPALIVE int vsk_steps(int constantR) { return constantR ? Page().Scene.Style.RSteps : Page().Scene.Style.SSteps; }
// False for a count outside the density's range.
EMSCRIPTEN_KEEPALIVE int vsk_set_steps(int r, int s) {
    if (r < MinSteps || r > MaxSteps || s < MinSteps || s > MaxSteps) return 0;
    Page().Scene.Style.RSteps = r;
    Page().Scene.Style.SSteps = s;
    return 1;
}

// Draws a picture of width x height logical pixels on a screen of `ratio` device pixels to one;
// the message's number (0: none). As in the view window, smooth lines are drawn at the device
// pixels, so that they stay crisp, and the plain raster keeps a bitmap pixel a logical one.
EMSCRIPTEN_KEEPALIVE int vsk_plot(int width, int height, double ratio) {
    TPage& page = Page();
    page.Width = width;
    page.Height = height;
    page.Scale = page.Scene.Style.Smooth && ratio > 1 ? ratio : 1.0;
    return Draw(page, false);
}
EMSCRIPTEN_KEEPALIVE const unsigned char* vsk_pixels() { return Page().Rgba.data(); }
EMSCRIPTEN_KEEPALIVE int vsk_pixels_width() { return Page().Plot.View.Canvas.Bitmap.Width; }
EMSCRIPTEN_KEEPALIVE int vsk_pixels_height() { return Page().Plot.View.Canvas.Bitmap.Height; }
EMSCRIPTEN_KEEPALIVE const char* vsk_message() {
    return Page().Message == TMessage::None ? "" : Hand(MessageText(Page().Message));
}
EMSCRIPTEN_KEEPALIVE const char* vsk_message_detail() { return Hand(Page().Detail); }

// A drag by (dx, dy) logical pixels, right and down: the angles' texts as the view writes them.
EMSCRIPTEN_KEEPALIVE void vsk_turn(double dx, double dy) {
    TPanelTexts& texts = Page().Scene.Texts;
    if (dx != 0) texts.EditAlfa = TurnedHorizontalText(texts.EditAlfa, dx * DegreesPerPixel);
    if (dy != 0) texts.EditBeta = TurnedVerticalText(texts.EditBeta, -dy * DegreesPerPixel, DegreesPerPixel);
}

// Wheel notches (forward positive) at the logical pixel (px, py) of a width x height picture;
// false, with the texts as they were, for a window beyond the numbers' range.
EMSCRIPTEN_KEEPALIVE int vsk_zoom(int notches, double px, double py, int width, int height) {
    TPanelTexts& texts = Page().Scene.Texts;
    TPanelTexts zoomed = texts;
    const TMessage fault = CatchFault([&] {
        SetWindowTexts(zoomed, ZoomedWindowTexts(WindowOf(zoomed), width, height, px, py, notches));
    });
    if (fault != TMessage::None) return 0;
    texts = zoomed;
    return 1;
}

// The window fitted to the surface in a width x height picture; the reason when none was found.
EMSCRIPTEN_KEEPALIVE const char* vsk_fit(int width, int height) {
    TLinkScene& scene = Page().Scene;
    std::string failure;
    bool fitted = false;
    const TMessage fault =
        CatchFault([&] { fitted = FitTexts(scene.Texts, width, height, scene.Style, false, &failure); });
    if (fault != TMessage::None) return Hand(MessageText(fault));
    return Hand(fitted ? std::string() : failure);
}

// The picture of the last plot as an SVG document, drawn again as a drawing.
EMSCRIPTEN_KEEPALIVE const char* vsk_svg() {
    TPage& page = Page();
    TPlotState plot;
    plot.Style = page.Scene.Style;
    SetImageSize(plot.View.Canvas, page.Width, page.Height);
    FillImage(plot.View.Canvas, 255, 255, 255);
    TVectorPicture drawing;
    TVectorRecorder recorder(plot.View);
    if (plot.Style.Composed())
        plot.Vector = &drawing;
    else
        plot.View.Sink = &recorder;
    plot.View.Raster = plot.Style.Composed();
    CatchFault([&] { RunPlot(plot, page.Scene.Texts, {}); });
    if (!plot.Style.Composed()) drawing = recorder.Picture(plot.Style.Background);
    plot.Vector = nullptr;
    plot.View.Sink = nullptr;
    return Hand(SvgText(drawing, page.Width, page.Height));
}

// Reads a link's fragment into the scene; the command line's message when it refuses an item,
// the scene then unchanged.
EMSCRIPTEN_KEEPALIVE const char* vsk_read_fragment(const char* fragment) {
    std::string error;
    if (!ReadFragment(fragment, Page().Scene, error)) return Hand(error);
    return "";
}
EMSCRIPTEN_KEEPALIVE int vsk_picture_only() { return Page().Scene.PictureOnly; }
EMSCRIPTEN_KEEPALIVE int vsk_scene_width() { return Page().Scene.Width; }
EMSCRIPTEN_KEEPALIVE int vsk_scene_height() { return Page().Scene.Height; }
EMSCRIPTEN_KEEPALIVE const char* vsk_fragment() {
    TLinkScene scene = Page().Scene;
    scene.PictureOnly = false;
    return Hand(FragmentText(scene));
}

}  // extern "C"
