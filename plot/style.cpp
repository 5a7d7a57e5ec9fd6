/*
 * Turns the options of a picture's style into text and back through one table, Rows. A row pairs a
 * setter, which reads a text and on refusal says in `error` what is accepted, with a getter that
 * writes the current value. Callers reach the rows through StyleOptions or FindStyleOption. The
 * setters lean on a few strict readers, ParseWhole, ReadParameterValue and ParseColour, which take
 * a text whole or refuse it. Beside the table, helpers move an object's share of the style in and
 * out of a picture's style and keep the colour bar and the shading in step.
 */
#include "plot/style.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/number.hpp"
#include "formula/plain_text.hpp"
#include "plot/field_text.hpp"
#include "formula/letter_case.hpp"

TRgb TPictureStyle::WireColour() const {
    // A chosen colour wins whether or not the faces are shaded; Shade only decides the automatic
    // one.
    if (LineColour) return *LineColour;
    return Shade ? DarkLineColour : TRgb{255, 0, 0};
}

// The picture comes by value, so the caller's own stays as it was. What is not copied here, such
// as the axes, the background and the parameters, remains the picture's.
TPictureStyle WithObjectStyle(TPictureStyle picture, const TObjectStyle& object) {
    picture.RSteps = object.RSteps;
    picture.SSteps = object.SSteps;
    picture.RMesh = object.RMesh;
    picture.SMesh = object.SMesh;
    picture.Lines = object.Lines;
    picture.Shade = object.Shade;
    picture.LineWidth = object.LineWidth;
    picture.Colormap = object.Colormap;
    picture.LineColour = object.LineColour;
    return picture;
}

TObjectStyle ObjectStyleOf(const TPictureStyle& style) {
    // The values are matched by position, so their order must be that of the fields in
    // TObjectStyle. The four counts are all int and the two switches both bool: a swap among them
    // would compile without a word.
    return {style.RSteps, style.SSteps, style.RMesh, style.SMesh, style.Lines,
            style.Shade,  style.LineWidth, style.Colormap, style.LineColour};
}

// Works on changes, not on states: a bar switched on brings the shading with it, and shading
// switched off takes the bar away. If neither changed, the style comes back as it was.
TPictureStyle WithColourBarRule(TPictureStyle edited, const TPictureStyle& before) {
    // Must come before the next rule. If one edit switches the bar on and the shading off, this
    // line sets Shade again, the next condition no longer holds, and the bar wins.
    if (edited.ColorBar && !before.ColorBar) edited.Shade = true;
    if (!edited.Shade && before.Shade) edited.ColorBar = false;
    return edited;
}

// Takes a plain number or, failing that, a formula that needs no variable. `value` is written only
// on success, so callers may pass the field itself.
bool ReadParameterValue(std::string_view text, double& value) {
    double read = 0;
    // The test decides the path for good: a text that looks like a number but fails to parse is
    // refused, not tried as a formula.
    if (IsNumberText(text)) {
        try {
            std::int32_t errorPos = 0;
            FpClear();
            read = StoreDouble(ParseReal(text, errorPos));
        } catch (const FloatingPointError&) {
            // A floating-point fault becomes an ordinary refusal, so callers need no handler of
            // their own; the state is cleared again before leaving.
            FpClear();
            return false;
        }
    } else if (!ConstantFormulaValue(std::string(text), read)) {
        return false;
    }
    // Holds for both paths: a formula may also come out as infinity or NaN, which no parameter may
    // hold.
    if (!std::isfinite(read)) return false;
    value = read;
    return true;
}

// The width of one step when the range is cut into `steps` equal parts, so `steps` must not be 0.
// From 0 to 6 in 4 steps it is 6 * (1/4) = 1.5.
double ParameterStep(double low, double high, int steps) {
    FpClear();
    // Works in Extended and rounds to double once, at the end. Multiplying by the reciprocal can
    // differ from a plain division in the last bits, so rewriting it may shift sample points
    // slightly.
    return StoreDouble((static_cast<Extended>(high) - low) * (Extended(1) / steps));
}

namespace {

struct TNamedColour {
    std::string_view Name;
    TRgb Colour;
};

// Names are compared case aside. They are only read, never written back: ColourText gives "navy"
// as "#000080".
constexpr std::array<TNamedColour, 16> NamedColours = {{
    {"black", {0, 0, 0}},         {"white", {255, 255, 255}},  {"red", {255, 0, 0}},
    {"green", {0, 128, 0}},       {"blue", {0, 0, 255}},       {"gray", {128, 128, 128}},
    {"grey", {128, 128, 128}},    {"darkgray", {64, 64, 64}},  {"lightgray", {211, 211, 211}},
    {"navy", {0, 0, 128}},        {"orange", {255, 165, 0}},   {"purple", {128, 0, 128}},
    {"brown", {139, 69, 19}},     {"yellow", {255, 255, 0}},   {"cyan", {0, 255, 255}},
    {"magenta", {255, 0, 255}},
}};

// from_chars stops at the first character it cannot use, so the end must be checked as well:
// "12px" reads 12 but stops at the p and is refused. A number too large for int comes back as an
// error in ec.
bool ParseWhole(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

#ifdef __EMSCRIPTEN__
// Emscripten's libc++ has no std::from_chars of a double: strtod, on the texts that from_chars
// takes whole (a sign only in front of the exponent or as a leading minus, no spaces, no hex).
bool ParseWhole(std::string_view text, double& value) {
    // `digits` counts those on both sides of the point, so "5." and ".5" pass while "." and "-" do
    // not.
    std::size_t i = text.starts_with('-') ? 1 : 0, digits = 0;
    const auto skipDigits = [&] {
        std::size_t n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++n;
        return n;
    };
    digits += skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs a digit of its own: "1e" and "1e+" are refused.
        if (skipDigits() == 0) return false;
    }
    if (i != text.size()) return false;
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    // `value` is written before the check that it is finite, so after a refusal it must not be
    // used.
    value = std::strtod(std::string(text).c_str(), nullptr);
    return std::isfinite(value);
}
#else
bool ParseWhole(std::string_view text, double& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan" as numbers; isfinite keeps them out.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}
#endif

bool SetSteps(int& steps, std::string_view text, std::string& error) {
    int value = 0;
    // The order matters: the bounds are looked at only once the text has been read whole.
    if (!ParseWhole(text, value) || value < MinSteps || value > MaxSteps) {
        error = std::string(Joined<"needs a whole number of steps from ", StepsRange, ", not '">) + std::string(text) + "'";
        return false;
    }
    steps = value;
    return true;
}

bool SetMesh(int& mesh, std::string_view text, std::string& error) {
    if (EqualNoCase(text, "auto")) {
        // 0 is how the field holds "auto"; MeshText turns it back into that word.
        mesh = 0;
        return true;
    }
    int value = 0;
    if (!ParseWhole(text, value) || value < MinSteps || value > MaxSteps) {
        error = std::string(Joined<"needs auto or a whole number of intervals from ", StepsRange, ", not '">) +
                std::string(text) + "'";
        return false;
    }
    mesh = value;
    return true;
}

std::string MeshText(int mesh) { return mesh > 0 ? std::to_string(mesh) : std::string("auto"); }

// Unlike "auto" and the colour names, these words are compared exactly, so "On" is refused.
bool SetSwitch(bool& flag, std::string_view text, std::string& error) {
    if (text == "on" || text == "true" || text == "1") {
        flag = true;
        return true;
    }
    if (text == "off" || text == "false" || text == "0") {
        flag = false;
        return true;
    }
    error = "needs on or off, not '" + std::string(text) + "'";
    return false;
}

std::string SwitchText(bool flag) { return flag ? "on" : "off"; }

// The flag's member pointer is a template argument, so each switch gets a setter of its own
// without a captured state, and the table can name it directly.
template <bool TPictureStyle::*Flag>
bool SetFlag(TPictureStyle& style, std::string_view text, std::string& error) {
    return SetSwitch(style.*Flag, text, error);
}

template <bool TPictureStyle::*Flag>
std::string GetFlag(const TPictureStyle& style) {
    return SwitchText(style.*Flag);
}

// Both bounds are themselves allowed. The help text and the refusal take their wording from
// LineWidthRange, so they follow the bounds.
constexpr double MinLineWidth = 0.5, MaxLineWidth = 20;
#ifdef __EMSCRIPTEN__
// Emscripten's clang takes no double as a template argument: the same text, held to the bounds.
static_assert(MinLineWidth == 0.5 && MaxLineWidth == 20);
constexpr auto LineWidthRange = TFixedText("0.5 to 20");
#else
constexpr auto LineWidthRange = RangeText<MinLineWidth, MaxLineWidth>;
#endif

// A colour option whose keyword ("auto", "none") leaves the colour to the picture.
bool SetKeywordOrColour(std::optional<TRgb>& colour, std::string_view keyword, std::string_view text,
                        std::string& error) {
    TRgb parsed;
    // The keyword is tried before the colours. It empties the optional, which is what "left to the
    // picture" means elsewhere; WireColour, for one, then chooses by the shading.
    if (EqualNoCase(text, keyword)) {
        colour.reset();
        return true;
    }
    if (!ParseColour(text, parsed)) {
        error = "needs " + std::string(keyword) + ", #rrggbb or a colour name, not '" + std::string(text) + "'";
        return false;
    }
    colour = parsed;
    return true;
}

std::string KeywordOrColourText(const std::optional<TRgb>& colour, std::string_view keyword) {
    return colour ? ColourText(*colour) : std::string(keyword);
}

// From this scene version on a scene holds k, t and n.
constexpr int ParametersSince = 4;
constexpr std::string_view NumberNeeded = "a number as a whole (a decimal point, no spaces, no unit) or a formula of no variable";

template <TParameter TParameters::*Member>
bool SetParameter(TPictureStyle& s, std::string_view text, std::string& error) {
    // Reads straight into the field, which a refused text leaves untouched. The value is not held
    // to the parameter's Low and High.
    if (!ReadParameterValue(text, (s.Parameters.*Member).Value)) {
        error = "needs " + std::string(NumberNeeded) + ", not '" + std::string(text) + "'";
        return false;
    }
    return true;
}

template <TParameter TParameters::*Member>
std::string GetParameter(const TPictureStyle& s) {
    return ShortestFieldText((s.Parameters.*Member).Value);
}

// The range and step as LOW:HIGH:STEP, LOW below HIGH and STEP above 0.
template <TParameter TParameters::*Member>
bool SetParameterRange(TPictureStyle& s, std::string_view text, std::string& error) {
    double parts[3] = {};
    std::string_view rest = text;
    bool read = true;
    // Cuts one part off the front each time round. "0:10:0.5" gives "0" and leaves "10:0.5", then
    // gives "10" and leaves "0.5", which the third round takes whole. A missing colon or an
    // unreadable part ends the loop.
    for (int k = 0; k < 3 && read; ++k) {
        const std::size_t colon = k < 2 ? rest.find(':') : std::string_view::npos;
        if (k < 2 && colon == std::string_view::npos) read = false;
        // For the last part `colon` is npos, so substr takes all that is left. Testing `read`
        // first keeps a failed search from passing the remaining text on as a part.
        read = read && ReadParameterValue(rest.substr(0, colon), parts[k]);
        if (k < 2 && read) rest.remove_prefix(colon + 1);
    }
    // Equal ends are refused too, as LOW must be truly below HIGH; a step of 0 would never move
    // the parameter.
    if (!read || !(parts[0] < parts[1]) || !(parts[2] > 0)) {
        error = "needs LOW:HIGH:STEP, each " + std::string(NumberNeeded) + ", LOW below HIGH and STEP above 0, not '" +
                std::string(text) + "'";
        return false;
    }
    // Assigned only after all three parts have passed, so a refusal never leaves half a range. The
    // parameter's Value stays as it is, even outside the new range.
    TParameter& parameter = s.Parameters.*Member;
    parameter.Low = parts[0];
    parameter.High = parts[1];
    parameter.Step = parts[2];
    return true;
}

template <TParameter TParameters::*Member>
std::string GetParameterRange(const TPictureStyle& s) {
    const TParameter& parameter = s.Parameters.*Member;
    return ShortestFieldText(parameter.Low) + ":" + ShortestFieldText(parameter.High) + ":" +
           ShortestFieldText(parameter.Step);
}

// The rows: density first, then what is drawn, then how; the parameters last.
const std::array<TStyleOption, 25> Rows = {{
    {"steps", "N", "", "", "", Joined<"steps of both parameters over their ranges, ", StepsRange>, nullptr, false,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         // Leaves before s is touched, so a refused text changes neither count. The getter reports
         // r alone; where the two differ, r-steps and s-steps give them separately.
         if (!SetSteps(s.RSteps, text, error)) return false;
         s.SSteps = s.RSteps;
         return true;
     },
     [](const TPictureStyle& s) { return std::to_string(s.RSteps); }, 1, false, true},
    {"r-steps", "N", "", "r steps", "", Joined<"steps of r over its range, ", StepsRange>, nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) { return SetSteps(s.RSteps, text, error); },
     [](const TPictureStyle& s) { return std::to_string(s.RSteps); }, 1, false, true},
    {"s-steps", "N", "", "s steps", "", Joined<"steps of s over its range, ", StepsRange>, nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) { return SetSteps(s.SSteps, text, error); },
     [](const TPictureStyle& s) { return std::to_string(s.SSteps); }, 1, false, true},
    {"mesh", "N", "", "", "", Joined<"the wireframe as a mesh of N intervals each way, ", StepsRange>, nullptr,
     false,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         // Same pattern as steps: "auto" sets both directions to 0, and a refusal changes neither.
         if (!SetMesh(s.RMesh, text, error)) return false;
         s.SMesh = s.RMesh;
         return true;
     },
     [](const TPictureStyle& s) { return MeshText(s.RMesh); }, 1, false, true},
    {"r-mesh", "N", "", "", "", "mesh intervals over r; auto: at most 50 over faces",
     nullptr, true, [](TPictureStyle& s, std::string_view text, std::string& error) { return SetMesh(s.RMesh, text, error); },
     [](const TPictureStyle& s) { return MeshText(s.RMesh); }, 2, false, true},
    {"s-mesh", "N", "", "", "", "mesh intervals over s; auto: at most 50 over faces",
     nullptr, true, [](TPictureStyle& s, std::string_view text, std::string& error) { return SetMesh(s.SMesh, text, error); },
     [](const TPictureStyle& s) { return MeshText(s.SMesh); }, 2, false, true},
    {"hidden", "", "hidden", "&Hidden lines", "H", "leave out the line pixels that the surface hides",
     &TPictureStyle::Hidden, true, SetFlag<&TPictureStyle::Hidden>, GetFlag<&TPictureStyle::Hidden>},
    {"shade", "", "shade", "&Shaded surface", "L", "fill the faces from the colour map of z, lit from the camera",
     &TPictureStyle::Shade, true, SetFlag<&TPictureStyle::Shade>, GetFlag<&TPictureStyle::Shade>, 1, false, true},
    {"lines", "", "no-lines", "&Wireframe", "W", "leave out the wireframe (with --shade: a bare surface)",
     &TPictureStyle::Lines, true, SetFlag<&TPictureStyle::Lines>, GetFlag<&TPictureStyle::Lines>, 1, false, true},
    {"axes", "", "axes", "&Axes", "A", "draw the x, y and z axes from the origin", &TPictureStyle::Axes, true,
     SetFlag<&TPictureStyle::Axes>, GetFlag<&TPictureStyle::Axes>},
    {"box", "", "box", "&Box with ticks", "B",
     "draw the surface's bounding box, numbered on three edges, back edges dashed",
     &TPictureStyle::Box, true, SetFlag<&TPictureStyle::Box>, GetFlag<&TPictureStyle::Box>, 3},
    {"colorbar", "", "colorbar", "&Colour bar", "C", "draw the colour map's scale of z at the right (with --shade)",
     &TPictureStyle::ColorBar, true, SetFlag<&TPictureStyle::ColorBar>, GetFlag<&TPictureStyle::ColorBar>, 3},
    {"smooth", "", "smooth", "S&mooth lines", "M", "anti-aliased lines of --line-width pixels",
     &TPictureStyle::Smooth, true, SetFlag<&TPictureStyle::Smooth>, GetFlag<&TPictureStyle::Smooth>},
    {"line-width", "W", "", "", "", Joined<"width of smooth lines in pixels, ", LineWidthRange>, nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         // The type of `value` selects the ParseWhole for double. The local copy keeps a width
         // outside the bounds from reaching the style.
         double value = 0;
         if (!ParseWhole(text, value) || value < MinLineWidth || value > MaxLineWidth) {
             error = std::string(Joined<"needs a width from ", LineWidthRange, " pixels, not '">) + std::string(text) + "'";
             return false;
         }
         s.LineWidth = value;
         return true;
     },
     [](const TPictureStyle& s) { return ShortestFieldText(s.LineWidth); }, 1, false, true},
    {"colormap", "NAME", "", "", "", "faces' colours: viridis magma inferno plasma cividis gray",
     nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         if (FindColormap(text, s.Colormap)) return true;
         error = "needs one of viridis, magma, inferno, plasma, cividis or gray, not '" + std::string(text) + "'";
         return false;
     },
     [](const TPictureStyle& s) { return std::string(ColormapName(s.Colormap)); }, 1, false, true},
    {"line-color", "COLOUR", "", "", "",
     "#rrggbb or a name (black, navy...); auto: red, dark on --shade", nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         return SetKeywordOrColour(s.LineColour, "auto", text, error);
     },
     [](const TPictureStyle& s) { return KeywordOrColourText(s.LineColour, "auto"); }, 1, false, true},
    {"background", "COLOUR", "", "", "", "the background's colour: #rrggbb or a name", nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         // No keyword here, unlike the two other colours: the background always has a colour of
         // its own.
         if (ParseColour(text, s.Background)) return true;
         error = "needs #rrggbb or a colour name, not '" + std::string(text) + "'";
         return false;
     },
     [](const TPictureStyle& s) { return ColourText(s.Background); }},
    {"back-color", "COLOUR", "", "", "",
     "a tone mixed into the faces' backs: #rrggbb, a name or none", nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         return SetKeywordOrColour(s.BackColour, "none", text, error);
     },
     [](const TPictureStyle& s) { return KeywordOrColourText(s.BackColour, "none"); },
     2},
    {"title", "TEXT", "", "", "", "a caption at the top of the picture", nullptr, true,
     [](TPictureStyle& s, std::string_view text, std::string& error) {
         // Counts bytes, not characters: a title of two-byte letters may have 100 of them.
         if (text.size() > 200) {
             error = "needs one line of at most 200 bytes";
             return false;
         }
         // A control byte or a stray byte would make the SVG unreadable and reach a terminal.
         if (!IsPrintableText(text)) {
             error = std::string(TitleNotPrintable) + ", not '" + std::string(text) + "'";
             return false;
         }
         s.Title = text;
         return true;
     },
     [](const TPictureStyle& s) { return s.Title; }},
    {"k", "V", "", "", "", "the value that k reads in the formulas", nullptr, true, SetParameter<&TParameters::K>,
     GetParameter<&TParameters::K>, ParametersSince, true},
    {"t", "V", "", "", "", "the value that t reads in the formulas", nullptr, true, SetParameter<&TParameters::T>,
     GetParameter<&TParameters::T>, ParametersSince, true},
    {"n", "V", "", "", "", "the value that n reads in the formulas", nullptr, true, SetParameter<&TParameters::N>,
     GetParameter<&TParameters::N>, ParametersSince, true},
    {"k-range", "LOW:HIGH:STEP", "", "", "", "the range of k and its step", nullptr, true,
     SetParameterRange<&TParameters::K>, GetParameterRange<&TParameters::K>, ParametersSince, true},
    {"t-range", "LOW:HIGH:STEP", "", "", "", "the range of t and its step", nullptr, true,
     SetParameterRange<&TParameters::T>, GetParameterRange<&TParameters::T>, ParametersSince, true},
    {"n-range", "LOW:HIGH:STEP", "", "", "", "the range of n and its step", nullptr, true,
     SetParameterRange<&TParameters::N>, GetParameterRange<&TParameters::N>, ParametersSince, true},
}};

}  // namespace

// The table lives as long as the program, so the span, and the pointers that FindStyleOption
// returns, stay valid.
std::span<const TStyleOption> StyleOptions() { return Rows; }

// The name must match exactly, case included; null means that there is no such option.
const TStyleOption* FindStyleOption(std::string_view name) {
    for (const TStyleOption& option : Rows)
        if (option.Name == name) return &option;
    return nullptr;
}

// Reads a colour name, "#rgb" or "#rrggbb", hex digits in either case. `colour` is written only
// once the whole text has been accepted.
bool ParseColour(std::string_view text, TRgb& colour) {
    for (const TNamedColour& named : NamedColours)
        if (EqualNoCase(text, named.Name)) {
            colour = named.Colour;
            return true;
        }
    // These two lengths leave 3 or 6 digits, so the loop below cannot run past value[5]; they also
    // rule out the empty text, on which front() would be undefined.
    if (text.size() != 4 && text.size() != 7) return false;
    if (text.front() != '#') return false;
    const std::string_view digits = text.substr(1);
    unsigned value[6];
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // tolower is undefined for negative values, which a plain char holding a byte above 127
        // may be, hence the cast to unsigned char.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])));
        if (c >= '0' && c <= '9')
            value[i] = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value[i] = static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
    }
    // A short form doubles each digit, and 17 * d equals 16 * d + d: "#f80" gives 15 * 17 = 255, 8
    // * 17 = 136 and 0, the same as "#ff8800". In the long form the pair "1a" gives 1 * 16 + 10 =
    // 26.
    const auto channel = [&](int k) {
        return static_cast<unsigned char>(digits.size() == 3 ? value[k] * 17 : value[2 * k] * 16 + value[2 * k + 1]);
    };
    colour = {channel(0), channel(1), channel(2)};
    return true;
}

std::string ColourText(const TRgb& colour) {
    // Room for exactly "#", six digits and the closing zero. Orange, 255, 165, 0, becomes
    // "#ffa500", a form that ParseColour reads back to the same colour.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.R, colour.G, colour.B);
    return text;
}
