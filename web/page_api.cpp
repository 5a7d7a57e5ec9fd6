// The page's interface to the engines: plain C functions that the page's script calls, with
// texts in and out as UTF-8. One scene and one picture live here; a call that draws leaves its
// RGBA bytes, its message and the message's English line for the script to take.

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "app/formula_fault.hpp"
#include "formula/compile.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/vector.hpp"
#include "plot/parameters.hpp"
#include "plot/scene.hpp"
#include "plot/window_texts.hpp"
#include "view/canvas.hpp"
#include "web/browser_text.hpp"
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
    if (page.Scene.AutoY2) {
        TWindowMapping mapping;
        TPanelTexts& fields = page.Scene.Texts;
        // A fault here is met again, and reported, by the plot that reads the same fields.
        CatchFpFault([&] { fields.EditY2 = ComputeY2(mapping, fields.EditX1, fields.EditX2, fields.EditY1, page.Width, page.Height); });
    }
    const TPanelTexts& texts = page.Scene.Texts;
    page.Message = TMessage::None;
    page.Detail.clear();
    const int width = static_cast<int>(std::lround(page.Width * page.Scale));
    const int height = static_cast<int>(std::lround(page.Height * page.Scale));
    const bool sameSize = plot.View.Canvas.Bitmap.Width == width && plot.View.Canvas.Bitmap.Height == height &&
                          plot.View.Scale == page.Scale;
    bool redrawn = false;
    ClearBrowserTexts();
    if (!vector && sameSize && plot.Style == page.Scene.Style && SameSamples(texts, plot.Record.Texts))
        CatchFpFault([&] { redrawn = Redraw(plot, texts); });
    if (!redrawn) {
        ClearBrowserTexts();
        plot.Style = page.Scene.Style;
        plot.View.Scale = page.Scale;
        SetImageSize(plot.View.Canvas, width, height);
        FillImage(plot.View.Canvas, 255, 255, 255);
        TPlotHooks hooks;
        hooks.ShowError = [&page](TMessage message) { page.Message = message; };
        const TMessage fault = CatchFpFault([&] { RunPlot(plot, texts, hooks); });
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

// The letters the formulas read of k, t and n, in that order: the fields' and those of the
// further objects drawn. A rejected formula plots nothing and reads none.
std::string ParametersRead(const TLinkScene& scene) {
    std::string read;
    const auto add = [&read](const std::string& formula) {
        TPostfixCode code;
        if (FormulaProblem(formula) == TMessage::None && CompileFormula(formula, code) == TCompileStatus::Compiled)
            read += VariablesRead(code);
    };
    for (const TTextField field : FormulaFields) add(scene.Texts.*field);
    for (const TSceneObject& object : scene.Style.Objects)
        if (object.Visible)
            for (const TObjectText& text : ObjectTexts)
                if (text.Formula >= 0 && KindReads(object.Kind, text)) add(object.*text.Text);
    std::string letters;
    for (const TParameterName& name : ParameterNames)
        if (read.find(static_cast<char>(name.Letter - 'a' + 'A')) != std::string::npos) letters += name.Letter;
    return letters;
}

const TParameterName* ParameterAt(int letter) { return FindParameter(static_cast<char>(letter)); }

TSceneObject* ObjectAt(int i) {
    std::vector<TSceneObject>& objects = Page().Scene.Style.Objects;
    return i >= 0 && i < static_cast<int>(objects.size()) ? &objects[static_cast<std::size_t>(i)] : nullptr;
}

// An option of one object (the style table's Object column), by its name.
const TStyleOption* ObjectOption(const char* name) {
    const TStyleOption* option = FindStyleOption(name);
    return option && option->Object ? option : nullptr;
}

void AppendJson(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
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
    TLinkScene& scene = Page().Scene;
    if (!FieldAt(i)) return;
    std::string& field = scene.Texts.*FieldAt(i)->Field;
    // A y2 typed over the one worked out is the user's from then on.
    if (FieldAt(i)->Field == &TPanelTexts::EditY2 && field != text) scene.AutoY2 = false;
    field = text;
}
// Whether y2 follows the picture's proportions (a link's y2=auto).
EMSCRIPTEN_KEEPALIVE int vsk_auto_y2() { return Page().Scene.AutoY2; }
EMSCRIPTEN_KEEPALIVE void vsk_set_auto_y2(int on) { Page().Scene.AutoY2 = on != 0; }

// The further objects: kind, name, visible, texts by the command line's names (x, y, z, r1, r2,
// s1, s2) and options by the style table's (r-steps, shade, line-color...).
EMSCRIPTEN_KEEPALIVE int vsk_object_count() { return static_cast<int>(Page().Scene.Style.Objects.size()); }
EMSCRIPTEN_KEEPALIVE const char* vsk_object_kind(int i) { return ObjectAt(i) ? Hand(std::string(KindRow(ObjectAt(i)->Kind).Name)) : ""; }
EMSCRIPTEN_KEEPALIVE const char* vsk_object_name(int i) { return ObjectAt(i) ? Hand(ObjectAt(i)->Name) : ""; }
EMSCRIPTEN_KEEPALIVE int vsk_object_visible(int i) { return ObjectAt(i) && ObjectAt(i)->Visible; }
// The colour its lines are drawn in, chosen or its place's, as #rrggbb.
EMSCRIPTEN_KEEPALIVE const char* vsk_object_colour(int i) {
    return ObjectAt(i) ? Hand(ColourText(ObjectLineColour(Page().Scene.Style.Objects, static_cast<std::size_t>(i)))) : "";
}
EMSCRIPTEN_KEEPALIVE void vsk_set_object_visible(int i, int on) {
    if (ObjectAt(i)) ObjectAt(i)->Visible = on != 0;
}
// Whether an object of the kind reads the text, "" for a name that is none.
EMSCRIPTEN_KEEPALIVE int vsk_kind_reads(const char* kind, const char* text) {
    const TObjectKindRow* row = FindObjectKind(kind);
    const TObjectText* found = FindObjectText(text);
    return row && found && KindReads(row->Kind, *found);
}
EMSCRIPTEN_KEEPALIVE const char* vsk_object_text(int i, const char* name) {
    const TObjectText* text = FindObjectText(name);
    return ObjectAt(i) && text ? Hand(ObjectAt(i)->*text->Text) : "";
}
EMSCRIPTEN_KEEPALIVE void vsk_set_object_text(int i, const char* name, const char* value) {
    if (const TObjectText* text = FindObjectText(name); ObjectAt(i) && text) ObjectAt(i)->*text->Text = value;
}
EMSCRIPTEN_KEEPALIVE const char* vsk_object_option(int i, const char* name) {
    const TStyleOption* option = ObjectOption(name);
    if (!ObjectAt(i) || !option) return "";
    return Hand(option->Get(WithObjectStyle(Page().Scene.Style, ObjectAt(i)->Style)));
}
// "" when set, else why the value is refused (the object then unchanged).
EMSCRIPTEN_KEEPALIVE const char* vsk_set_object_option(int i, const char* name, const char* value) {
    const TStyleOption* option = ObjectOption(name);
    if (!ObjectAt(i) || !option) return "";
    TPictureStyle own = WithObjectStyle(Page().Scene.Style, ObjectAt(i)->Style);
    std::string why;
    if (!option->Set(own, value, why)) return Hand("option '--" + std::string(name) + "' " + why);
    ObjectAt(i)->Style = ObjectStyleOf(own);
    return "";
}
// The remembered options of an object, by name, separated by spaces.
EMSCRIPTEN_KEEPALIVE const char* vsk_object_option_names() {
    std::string names;
    for (const TStyleOption& option : StyleOptions())
        if (option.Object && option.Remembered) names += (names.empty() ? "" : " ") + std::string(option.Name);
    return Hand(names);
}
// A further object as the desktop's Objects list adds it, with its name and colour; its index,
// -1 when the picture holds the most.
EMSCRIPTEN_KEEPALIVE int vsk_add_object(const char* kind) {
    std::vector<TSceneObject>& objects = Page().Scene.Style.Objects;
    const TObjectKindRow* row = FindObjectKind(kind);
    if (!row || objects.size() >= static_cast<std::size_t>(MaxObjects)) return -1;
    objects.push_back(AddedObject(row->Kind, objects));
    return static_cast<int>(objects.size()) - 1;
}
// An object of that kind and name from its kind's defaults, as the page's scene holds it; false
// for a name that another object has.
EMSCRIPTEN_KEEPALIVE int vsk_put_object(const char* kind, const char* name) {
    std::vector<TSceneObject>& objects = Page().Scene.Style.Objects;
    const TObjectKindRow* row = FindObjectKind(kind);
    std::string why;
    if (!row || objects.size() >= static_cast<std::size_t>(MaxObjects) || !CheckObjectName(name, objects, why)) return 0;
    objects.push_back(NewObject(row->Kind, name));
    return 1;
}
EMSCRIPTEN_KEEPALIVE void vsk_remove_object(int i) {
    if (ObjectAt(i)) Page().Scene.Style.Objects.erase(Page().Scene.Style.Objects.begin() + i);
}
EMSCRIPTEN_KEEPALIVE void vsk_clear_objects() { Page().Scene.Style.Objects.clear(); }

// The parameters, by their letters: which ones the formulas read, each one's value, range and
// slider positions (0 to the last, by PositionValue, as the desktop's sliders).
EMSCRIPTEN_KEEPALIVE const char* vsk_parameters_read() { return Hand(ParametersRead(Page().Scene)); }
EMSCRIPTEN_KEEPALIVE const char* vsk_parameter(int letter) {
    const TParameterName* name = ParameterAt(letter);
    return name ? Hand(ShortestFieldText((Page().Scene.Style.Parameters.*name->Member).Value)) : "";
}
// The value and the range as the style table writes them ("1.5", "-5:5:0.1"), set from them; ""
// when set, else why they are refused.
EMSCRIPTEN_KEEPALIVE const char* vsk_parameter_range(int letter) {
    const TParameterName* name = ParameterAt(letter);
    const TStyleOption* row = name ? FindStyleOption(std::string(1, name->Letter) + "-range") : nullptr;
    return row ? Hand(row->Get(Page().Scene.Style)) : "";
}
EMSCRIPTEN_KEEPALIVE const char* vsk_set_parameter(int letter, const char* value, const char* range) {
    const TParameterName* name = ParameterAt(letter);
    if (!name) return "";
    TPictureStyle style = Page().Scene.Style;
    std::string why;
    if (!FindStyleOption(std::string(1, name->Letter) + "-range")->Set(style, range, why) ||
        !FindStyleOption(std::string(1, name->Letter))->Set(style, value, why))
        return Hand(why);
    Page().Scene.Style = style;
    return "";
}
EMSCRIPTEN_KEEPALIVE int vsk_parameter_last(int letter) {
    const TParameterName* name = ParameterAt(letter);
    return name ? static_cast<int>(LastParameterPosition(Page().Scene.Style.Parameters.*name->Member)) : 0;
}
EMSCRIPTEN_KEEPALIVE int vsk_parameter_position(int letter) {
    const TParameterName* name = ParameterAt(letter);
    if (!name) return 0;
    const TParameter& p = Page().Scene.Style.Parameters.*name->Member;
    return static_cast<int>(NearestParameterPosition(p, p.Value));
}
// The value at a slider's position, given to the parameter; its text.
EMSCRIPTEN_KEEPALIVE const char* vsk_set_parameter_position(int letter, int position) {
    const TParameterName* name = ParameterAt(letter);
    if (!name) return "";
    TParameter& p = Page().Scene.Style.Parameters.*name->Member;
    p.Value = PositionValue(p, position);
    return Hand(ShortestFieldText(p.Value));
}

// The letters of the last picture, for the page to draw over its pixels: one line each,
// {"x":..,"y":..,"text":..,"font":..,"colour":"#rrggbb","box":[left,top,right,bottom]}.
EMSCRIPTEN_KEEPALIVE const char* vsk_texts() {
    std::string out = "[";
    for (const TBrowserText& t : BrowserTexts()) {
        if (out.size() > 1) out += ',';
        out += "{\"x\":" + std::to_string(t.X) + ",\"y\":" + std::to_string(t.Y) + ",\"text\":";
        AppendJson(out, t.Text);
        out += ",\"font\":";
        AppendJson(out, BrowserFont(t.Size));
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", t.Colour.R, t.Colour.G, t.Colour.B);
        out += ",\"colour\":\"" + std::string(colour) + "\",\"box\":[" + std::to_string(t.Box.Left) + "," +
               std::to_string(t.Box.Top) + "," + std::to_string(t.Box.Right) + "," + std::to_string(t.Box.Bottom) + "]}";
    }
    return Hand(out + "]");
}

EMSCRIPTEN_KEEPALIVE int vsk_example_count() { return static_cast<int>(Examples().size()); }
EMSCRIPTEN_KEEPALIVE const char* vsk_example_name(int i) { return Hand(Examples()[static_cast<std::size_t>(i)].Name); }
EMSCRIPTEN_KEEPALIVE const char* vsk_example_title(int i) { return Hand(Examples()[static_cast<std::size_t>(i)].Title); }
EMSCRIPTEN_KEEPALIVE void vsk_show_example(int i) {
    const TExample& example = Examples()[static_cast<std::size_t>(i)];
    TLinkScene& scene = Page().Scene;
    scene.Texts = example.Texts;
    scene.Style = ExampleStyle(example, scene.Style);
    scene.AutoY2 = false;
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
    const TMessage fault = CatchFpFault([&] {
        SetWindowTexts(zoomed, ZoomedWindowTexts(WindowOf(zoomed), width, height, px, py, notches));
    });
    if (fault != TMessage::None) return 0;
    texts = zoomed;
    Page().Scene.AutoY2 = false;
    return 1;
}

// The window fitted to the surface in a width x height picture; the reason when none was found.
EMSCRIPTEN_KEEPALIVE const char* vsk_fit(int width, int height) {
    TLinkScene& scene = Page().Scene;
    std::string failure;
    bool fitted = false;
    const TMessage fault =
        CatchFpFault([&] { fitted = FitTexts(scene.Texts, width, height, scene.Style, false, &failure); });
    if (fault != TMessage::None) return Hand(MessageText(fault));
    if (fitted) scene.AutoY2 = false;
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
    CatchFpFault([&] { RunPlot(plot, page.Scene.Texts, {}); });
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
