#include "app/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/cli_system.hpp"
#include "app/fault_text.hpp"
#include "app/formula_fault.hpp"
#include "app/picture_memory.hpp"
#include "app/progress.hpp"
#include "app/scene_cli.hpp"
#include "app/turntable_file.hpp"
#include "app/work_thread.hpp"
#include "formula/eval.hpp"
#include "formula/number.hpp"
#include "formula/plain_text.hpp"
#include "output/picture_file.hpp"
#include "output/scene.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/mesh.hpp"
#include "plot/option_text.hpp"
#include "plot/messages_explained.hpp"
#include "plot/range_text.hpp"
#include "plot/vector.hpp"
#include "plot/window_texts.hpp"
#include "view/canvas.hpp"

namespace {

constexpr int MinTurntable = 2, MaxTurntable = 3600;
constexpr auto SideRange = RangeText<MinPictureSide, MaxPictureSide>;
constexpr auto FpsRange = RangeText<MinFps, MaxFps>;
// Counts the calling thread as well: at most three helpers are started beside it.
constexpr int TurntableThreads = 4;
const std::string WindowsProgram = "veskorad-windows";
// The way from this program's folder to the windows program's folder, set by the build;
// StartWindows puts it between the two with a slash after it.
const std::string WindowsFromHere = VESKORAD_WINDOWS_FROM_BIN;
constexpr long long TurntablePixelsInFlight = 64LL << 20;  // keeps large pictures from filling the memory

using TApply = bool (*)(TCommandLine&, const std::string& value, std::string& error);

// The options besides the fields, whose rows come from PanelFields, and the style's.
struct TOption {
    std::string_view Name;     // without the dashes
    std::string_view Value;    // what the option takes, for the help; empty for a switch
    std::string_view Default;  // for the help
    std::string_view Help;
    // Runs as soon as the option is read, so a later option sees and may overwrite what an earlier
    // one set. False means that the error text is set and parsing stops.
    TApply Apply;
};

// Accepts a number only when it fills the whole text: "600px" stops the conversion before the end
// and fails, as do an empty text, a leading space or a plus sign. A number outside low to high has
// already been stored in value when false comes back, so callers use value only after true.
bool ParseInt(const std::string& text, int low, int high, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= low && value <= high;
}

bool SetSize(TCommandLine& cl, const std::string& value, std::string& error) {
    const std::size_t x = value.find_first_of("xX");
    int width = 0, height = 0;
    if (x == std::string::npos || !ParseInt(value.substr(0, x), MinPictureSide, MaxPictureSide, width) ||
        !ParseInt(value.substr(x + 1), MinPictureSide, MaxPictureSide, height)) {
        error = std::string(Joined<"option '--size' needs WIDTHxHEIGHT, each from ", SideRange, ", not '">) + value + "'";
        return false;
    }
    cl.Width = width;
    cl.Height = height;
    cl.SizeGiven = true;
    return true;
}

bool SetExample(TCommandLine& cl, const std::string& value, std::string& error) {
    const TExample* example = FindExample(value);
    if (!example) {
        error = "no example named '" + value + "' (--list-examples shows the names)";
        return false;
    }
    cl.Texts = example->Texts;
    cl.Given.fill(true);
    cl.AutoY2 = false;
    // An example is a whole scene: its objects, parameters and switches come with it.
    const TPictureStyle before = cl.Style;
    cl.Style = ExampleStyle(*example, cl.Style);
    cl.ObjectsGiven = true;
    for (const TStyleOption& option : StyleOptions())
        if (option.Remembered && (option.Get(before) != option.Get(cl.Style) || (option.Parameter && example->HasParameters)))
            cl.StyleGiven.emplace_back(option.Name);
    return true;
}

// The counterpart of ParseInt for decimals, with a point whatever the locale. The conversion also
// reads "nan" and "inf"; the range test turns both away, since a comparison with a NaN is false
// and infinity lies above high.
bool SetReal(const std::string& text, double low, double high, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= low && value <= high;
}

// An option that takes a number within its bounds into a field of the command line; the message
// names the range between `needs` and `unit`.
template <auto Field, auto Low, auto High, TFixedText Needs, TFixedText Unit = "">
bool SetInRange(TCommandLine& cl, const std::string& value, std::string& error) {
    bool read = false;
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(cl.*Field)>, int>)
        read = ParseInt(value, Low, High, cl.*Field);
    else
        read = SetReal(value, Low, High, cl.*Field);
    if (!read) error = std::string(Joined<Needs, RangeText<Low, High>, Unit, ", not '">) + value + "'";
    return read;
}

// Only notes the path. RunWithoutWindows writes the scene after the whole line is parsed, so
// options that follow --save-scene are in the file too.
bool SetSaveScene(TCommandLine& cl, const std::string& value, std::string& error) {
    if (!IsSceneName(value)) {
        error = "option '--save-scene' needs a file name that ends in .vsk, not '" + value + "'";
        return false;
    }
    cl.SaveScenePath = value;
    return true;
}

// The suffix is not looked at here: RenderToFile finds the format from it and reports an unknown
// one.
bool SetRender(TCommandLine& cl, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = "option '--render' needs a file name";
        return false;
    }
    cl.RenderPath = value;
    return true;
}

// --set NAME=VALUE: one of the parameters, its value read as a field's number.
bool SetParameter(TCommandLine& cl, const std::string& value, std::string& error) {
    const TStyleOption* row = SetParameterOption(cl.Style, value, error);
    if (!row) return false;
    cl.StyleGiven.emplace_back(row->Name);
    return true;
}

// --animate NAME=FROM:TO:FRAMES: FROM and TO as --set reads a value.
bool SetAnimate(TCommandLine& cl, const std::string& value, std::string& error) {
    const std::size_t equals = value.find('=');
    const TParameterName* parameter = equals == 1 ? FindParameter(value[0]) : nullptr;
    const std::string range = parameter ? value.substr(2) : std::string();
    const std::size_t first = range.find(':');
    const std::size_t second = first == std::string::npos ? first : range.find(':', first + 1);
    TAnimatedParameter animate{parameter ? parameter->Letter : '\0'};
    if (!parameter || second == std::string::npos || !ReadParameterValue(range.substr(0, first), animate.From) ||
        !ReadParameterValue(range.substr(first + 1, second - first - 1), animate.To) ||
        !ParseInt(range.substr(second + 1), MinTurntable, MaxTurntable, animate.Frames)) {
        error = std::string(Joined<"option '--animate' needs NAME=FROM:TO:FRAMES with NAME one of k, t and n, FROM and "
                                   "TO numbers and FRAMES from ",
                                   RangeText<MinTurntable, MaxTurntable>, ", not '">) +
                value + "'";
        return false;
    }
    cl.Animate = animate;
    return true;
}

// Makes one plain function per switch. The member is a template argument because TApply is a bare
// function pointer and has no room for a captured one.
template <bool TCommandLine::*Flag>
bool SetFlag(TCommandLine& cl, const std::string&, std::string&) {
    cl.*Flag = true;
    return true;
}

// ---- Further objects: --surface, --curve and --graph NAME start one; the options after it
// that belong to an object are its own.

template <TObjectKind Kind>
bool StartObject(TCommandLine& cl, const std::string& value, std::string& error) {
    if (!StartObjectOption(cl.Style, Kind, value, error)) return false;
    cl.ObjectsGiven = true;
    return true;
}

// Reached only before any object: after one, the parser hides that object instead.
bool HideObject(TCommandLine&, const std::string&, std::string& error) {
    error = "option '--hide' leaves out a further object: give it after --surface, --curve or --graph NAME";
    return false;
}

// ---- end of the further objects' options

constexpr TOption Options[] = {
    {"example", "NAME", "none", "an example's fields and objects; later options change some", SetExample},
    {"scene", "FILE", "", "fields and style from a scene file (.vsk; FILE.vsk alone too)", SetScene},
    {"save-scene", "FILE", "", "write fields and style as a scene file (.vsk), no window", SetSaveScene},
    {"set", "NAME=V", "0", "give k, t or n the value V in every formula; repeatable", SetParameter},
    {"surface", "NAME", "", "start a further surface x(r,s), y(r,s), z(r,s) from its defaults",
     StartObject<TObjectKind::Surface>},
    {"curve", "NAME", "", "start a further curve x(r), y(r), z(r), r from --r1 to --r2", StartObject<TObjectKind::Curve>},
    {"graph", "NAME", "", "start a further graph z(x,y), x from --r1 to --r2, y from --s1 to --s2",
     StartObject<TObjectKind::Graph>},
    {"hide", "", "", "leave the further object out of the picture, keeping it in the scene", HideObject},
    {"list-examples", "", "", "list the examples' names and exit", SetFlag<&TCommandLine::ListExamples>},
    {"skip-undefined", "", "off", "leave out points where a formula fails and draw the rest",
     SetFlag<&TCommandLine::SkipUndefined>},
    {"render", "FILE", "none: windows", "draw into FILE, no window; its suffix: the format", SetRender},
    {"size", "WxH", "600x400", Joined<"picture size in pixels, ", SideRange, " each (also the view's)">, SetSize},
    {"fit", "", "off", "fit the drawing window (x1, x2, y1, y2) to the surface", SetFlag<&TCommandLine::Fit>},
    {"turntable", "N", "off", "N pictures 360/N degrees apart: one .gif/.webp, or FILE-000...",
     SetInRange<&TCommandLine::Turntable, MinTurntable, MaxTurntable, "option '--turntable' needs a number of pictures from ">},
    {"animate", "P=A:B:N", "off", "P (k, t or n) from A to B in N frames: .gif/.webp or FILE-000...", SetAnimate},
    {"fps", "F", "24", Joined<"frames a second of an animated turntable or animation, ", FpsRange>,
     SetInRange<&TCommandLine::Fps, MinFps, MaxFps, "option '--fps' needs a number of frames a second from ">},
    {"dpi", "D", "72", "resolution of a .pdf or .eps page: a pixel is 72/D points",
     SetInRange<&TCommandLine::Dpi, MinDpi, MaxDpi, "option '--dpi' needs a resolution from ", " pixels an inch">},
    {"thickness", "T", "0", "a mesh's open surfaces made solid, T thick (mm with --scale)",
     SetInRange<&TCommandLine::Thickness, MinThickness, MaxThickness, "option '--thickness' needs a thickness from ">},
    {"scale", "MM", "none", "a mesh scaled so that its largest side is MM millimetres",
     SetInRange<&TCommandLine::MeshSize, MinMeshSize, MaxMeshSize, "option '--scale' needs a size from ", " millimetres">},
    {"print-command", "", "", "print the command that draws these fields and style, and exit",
     SetFlag<&TCommandLine::PrintCommand>},
    {"quiet", "", "off", "no progress line (shown on a terminal after a second)", SetFlag<&TCommandLine::Quiet>},
    {"help", "", "", "show this help and exit", SetFlag<&TCommandLine::Help>},
    {"version", "", "", "show the version and exit", SetFlag<&TCommandLine::Version>},
};

// The pointer leads into the constant table, so it stays valid while the program runs; null means
// no such option.
const TOption* FindOption(std::string_view name) {
    for (const TOption& option : Options)
        if (option.Name == name) return &option;
    return nullptr;
}

// An unknown name gives PanelFields.size(), one past the last field; callers compare with that
// before using the index, which also numbers the entries of Given.
std::size_t FieldIndex(std::string_view name) {
    for (std::size_t k = 0; k < PanelFields.size(); ++k)
        if (PanelFields[k].Name == name) return k;
    return PanelFields.size();
}

// A style option by the name the command line gives it: a switch by its switch ("no-lines"),
// any other by its name.
const TStyleOption* FindStyleSwitch(std::string_view name) {
    for (const TStyleOption& option : StyleOptions())
        if (!option.Parameter && (option.Value.empty() ? option.Switch : option.Name) == name) return &option;
    return nullptr;
}

// What a switch sets: on, or off for a switch that leaves something out.
std::string_view SwitchValue(const TStyleOption& option) { return option.Switch.starts_with("no-") ? "off" : "on"; }

// Options that only a picture drawn without the windows uses.
bool NeedsPicture(std::string_view name) {
    return name == "fit" || name == "turntable" || name == "animate" || name == "fps" || name == "dpi";
}

// What to type instead of a text that is not a number, where a common slip explains it.
std::string HelpLine(std::string left, std::string_view help, const std::string& defaultText) {
    left += std::string(left.size() < 22 ? 22 - left.size() : 1, ' ');
    std::string line = left + std::string(help);
    if (!defaultText.empty()) line += " (default " + defaultText + ")";
    return line + '\n';
}

// The message alone on the first line, so that a script can read it as the box's text; the
// line under it says what it means, as the box does, and a rejected formula follows with its
// failing part marked.
void ReportMessage(std::ostream& err, const std::string& prefix, const std::string& message, const std::string& detail,
                   const std::string& pointer, const std::string& hint) {
    PrintLine(err, prefix + message);
    if (!detail.empty()) PrintLines(err, detail);
    // The formula on a line of its own and the marks under it: each line shown by the rule.
    if (!pointer.empty()) PrintLines(err, pointer);
    if (!hint.empty()) PrintLine(err, hint);
}

// What one picture leaves behind for the report. A worker thread fills the entry of its own
// picture, and RenderPictures reads it after the helpers have been joined.
struct TPictureResult {
    TMessage Message = TMessage::None;  // None when the plot ran to its end
    std::string Detail;   // the English line under the message
    std::string Pointer;  // a rejected formula with its failing part marked
    std::string Hint;     // what to type instead of it, where its spaces alone are the fault
    std::string Note;     // what a plot that leaves out undefined points left out, two lines
    // 0 or 1, from the plot alone. A file that could not be written shows in Written instead and
    // makes the whole run end with 2.
    int Status = 0;
    // Starts false, so a picture whose drawing ran out of memory counts as failed without further
    // work.
    bool Written = false;
    std::string Reason;   // why the file was not written
    // Carries a std::bad_alloc out of a worker thread; RenderPictures throws it again on its own
    // thread.
    bool OutOfMemory = false;
};

// The fields with y2 worked out where --y2 auto asks for it.
TPanelTexts PictureTexts(const TCommandLine& cl) {
    TPanelTexts texts = cl.Texts;
    // Worked out after parsing and not when the option is read, because a --size further along the
    // line still changes the proportions.
    if (cl.AutoY2) {
        TWindowMapping mapping;
        // A fault here is met again, and reported, by the plot that reads the same fields.
        CatchFpFault([&] {
            texts.EditY2 = ComputeY2(mapping, texts.EditX1, texts.EditX2, texts.EditY1, cl.Width, cl.Height);
        });
    }
    return texts;
}

// The horizontal angles of the pictures: one, or a turntable's.
std::vector<std::string> PictureAngles(const TCommandLine& cl) {
    const int pictures = PictureCount(cl);
    std::vector<std::string> angles;
    for (int k = 0; k < pictures; ++k)
        angles.push_back(cl.Turntable > 0 ? TurntableAngleText(cl.Texts.EditAlfa, k, pictures) : cl.Texts.EditAlfa);
    return angles;
}

// Fits the window to the projected points of every picture, so that a turntable keeps one scale:
// the samples are taken once and seen from each angle. False with the reason when nothing could
// be fitted.
bool FitPictures(const TCommandLine& cl, TPanelTexts& texts, std::string& reason) {
    TPlaneBounds bounds;
    TPlotState sampled;
    TMessage ending = TMessage::None;
    bool first = true;
    // An animation's frames sample the surface anew, each with its value: one window holds them all.
    for (int k = 0; k < cl.Animate.Frames; ++k) {
        const TMessage end = AddPlaneBounds(bounds, texts, FrameCommandLine(cl, k).Style, cl.SkipUndefined);
        if (ending == TMessage::None) ending = end;
    }
    for (const std::string& angle : cl.Animate.Frames > 0 ? std::vector<std::string>{} : PictureAngles(cl)) {
        TPanelTexts frame = texts;
        frame.EditAlfa = angle;
        if (first) {
            ending = AddPlaneBounds(bounds, frame, cl.Style, cl.SkipUndefined, sampled);
            first = false;
            continue;
        }
        bool added = false;
        // A camera that faults adds nothing; that picture reports the fault when it is drawn.
        const TMessage fault = CatchFpFault([&] { added = AddRecordBounds(bounds, sampled, frame, &cl.Style); });
        if (!added && fault == TMessage::None) AddPlaneBounds(bounds, frame, cl.Style, cl.SkipUndefined);
    }
    if (FitBoundsTexts(bounds, cl.Width, cl.Height, texts)) return true;
    reason = FitFailure(bounds, ending);
    return false;
}

// The fields as the pictures are drawn with them: y2 worked out, and the window fitted where
// --fit asks. False, with the message, when it cannot be fitted.
bool FittedTexts(const TCommandLine& cl, TPanelTexts& texts, const std::string& program, std::ostream& err) {
    texts = PictureTexts(cl);
    std::string reason;
    if (!cl.Fit || FitPictures(cl, texts, reason)) return true;
    PrintLine(err, program + ": --fit cannot fit the drawing window: " + reason);
    return false;
}

TPictureResult RenderPicture(const TCommandLine& cl, const TPanelTexts& texts, const std::string& path,
                             const TOutputFormat& format, TProgress* progress) {
    TDrawnPicture picture;
    if (format.Mesh)
        PlotMeshOffScreen(cl, texts, picture, progress);
    else
        PlotOffScreen(cl, texts, format.Vector, picture, progress);
    TPictureResult result;
    result.Message = picture.Message;
    if (result.Message != TMessage::None) {
        const TFormulaFault& place = picture.Place;
        result.Detail = picture.Detail;
        if (place.Formula >= 0 && FormulaProblem(picture.PlaceFormula) != TMessage::None) {
            result.Pointer = PointAtPart(picture.PlaceFormula, place.Part);
            result.Hint = SpaceHint(picture.PlaceFormula);
        }
        result.Status = 1;
    } else if (cl.SkipUndefined && picture.End == TPlotEnd::Finished) {
        const TSkippedPoints& skipped = picture.Plot.Record.Skipped;
        if (skipped.Points > 0) {
            const TSkippedNote note = SkippedPointsNote(skipped);
            result.Note = note.Meaning.empty() ? note.Line : note.Line + '\n' + note.Meaning;
        }
        result.Status = SkippedPlotStatus(skipped);
        if (result.Status != 0 && result.Note.empty()) result.Note = "No segment of the surface was drawn.";
    }
    result.Written =
        format.Mesh ? WriteMesh(path, MeshOfPlot(cl, picture.Plot), result.Reason)
                    : WritePicture(path, TPictureData{picture.Plot.View.Canvas.Bitmap, picture.Drawing, cl.Dpi}, result.Reason);
    return result;
}


// True for a word the shell takes as it is. The letters are compared as ASCII ranges so that the
// locale has no say. "2*pi" is not such a word because of its star, and neither is an empty one,
// which would vanish from the command without quotes.
bool IsQuietWord(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    });
}

// A word with a control character or bytes that are no UTF-8 in the shell's $'...' form, each such
// byte as \xNN: pasted into a terminal, the command carries no raw escape sequence.
std::string AnsiCQuoted(const std::string& word) {
    std::string quoted = "$'";
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t length = Utf8Length(word, i);
        // A length of 0 marks a byte that starts no valid sequence. It is taken as a piece of one
        // byte, which also keeps the loop moving.
        const std::string_view piece = std::string_view(word).substr(i, std::max<std::size_t>(length, 1));
        // Inside $'...' these two characters have a meaning of their own and need a backslash,
        // unlike in the plain quotes of ShellWord, where a backslash stands for itself.
        if (piece == "'" || piece == "\\")
            quoted += "\\" + std::string(piece);
        else if (length == 0 || !IsPrintableText(piece))
            quoted += TerminalText(piece);
        else
            quoted += piece;
        i += piece.size();
    }
    return quoted + "'";
}

// Tries the most readable form first: bare, then $'...' if something in the word cannot be
// printed, then plain single quotes.
std::string ShellWord(const std::string& word) {
    if (IsQuietWord(word)) return word;
    if (!IsPrintableText(word)) return AnsiCQuoted(word);
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A number option's text as the fields hold it: a number as a whole, or a formula of no
// variable ("2*pi" for a limit), which stands for its value. False when it is neither.
// ---- Further objects: the options given after an object's start.

// Whether the option may follow an object's start: the object's texts and style options, the
// next object's start, and what draws nothing (exits at once, prints the command, keeps quiet).
bool FollowsObject(std::string_view bare, const TOption* option, const TStyleOption* styleOption) {
    if (styleOption) return styleOption->Object;
    if (option) {
        constexpr std::string_view drawNothing[] = {"hide", "help", "version", "print-command", "quiet"};
        return FindObjectKind(option->Name) ||
               std::find(std::begin(drawNothing), std::end(drawNothing), option->Name) != std::end(drawNothing);
    }
    return FindObjectText(bare) != nullptr;
}


// The help's paragraph on the options that may follow an object's start, from the tables.
std::string ObjectOptionsHelp() {
    std::string words = "After --surface, --curve or --graph NAME these options are that object's:";
    for (const TObjectText& text : ObjectTexts) words += " --" + std::string(text.Name);
    for (const TStyleOption& option : StyleOptions())
        if (option.Object) words += " --" + std::string(option.Value.empty() ? option.Switch : option.Name);
    words += " --hide. The picture's other options (all but --help, --version, --print-command and --quiet) "
             "come before the first object.";
    std::string text = "\n", line;
    for (std::size_t start = 0; start < words.size();) {
        const std::size_t end = std::min(words.find(' ', start), words.size());
        const std::string word = words.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > 96) {
            text += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return text + line + '\n';
}

// ---- end of the further objects' options

}  // namespace

bool ReadsWhollyAsNumber(const std::string& text) { return IsNumberText(text); }

bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& commandLine, std::string& error) {
    std::string_view pictureOption;
    bool optionsEnded = false;
    bool inObject = false;  // a further object has started: the options that follow it are its own
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A scene file may be named alone, also after "--" (a name that starts with a dash).
        if ((optionsEnded || !arg.starts_with("-")) && IsSceneName(arg)) {
            if (inObject) {
                error = "a scene file '" + arg + "' sets the whole picture: name it before the first --surface, --curve or --graph";
                return false;
            }
            if (!SetScene(commandLine, arg, error)) return false;
            continue;
        }
        if (optionsEnded || !arg.starts_with("-")) {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg == "-h" ? "--help" : arg.substr(0, equals);
        const std::string_view bare = name.starts_with("--") ? std::string_view(name).substr(2) : std::string_view();
        const std::size_t field = FieldIndex(bare);
        const TOption* option = field < PanelFields.size() ? nullptr : FindOption(bare);
        const TStyleOption* styleOption = field < PanelFields.size() || option ? nullptr : FindStyleSwitch(bare);
        if (bare.empty() || (field == PanelFields.size() && !option && !styleOption)) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        const bool takesValue = field < PanelFields.size() || (option && !option->Value.empty()) ||
                                (styleOption && !styleOption->Value.empty());
        std::string value;
        if (!takesValue) {
            if (equals != std::string::npos) {
                error = "option '" + name + "' takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "option '" + name + "' needs a value";
            return false;
        }
        if (styleOption && !takesValue) value = SwitchValue(*styleOption);
        if (inObject) {
            if (!FollowsObject(bare, option, styleOption)) {
                error = WholePictureError(name);
                return false;
            }
            if (option && option->Name == "hide") {
                commandLine.Style.Objects.back().Visible = false;
                continue;
            }
            if (!option) {
                if (!SetObjectOption(commandLine.Style, name, bare, styleOption, value, error)) return false;
                continue;
            }
        }
        if (styleOption) {
            std::string why;
            if (!styleOption->Set(commandLine.Style, value, why)) {
                error = "option '" + name + "' " + why;
                return false;
            }
            commandLine.StyleGiven.emplace_back(styleOption->Name);
            continue;
        }
        if (option) {
            if (NeedsPicture(option->Name) && pictureOption.empty()) pictureOption = option->Name;
            if (!option->Apply(commandLine, value, error)) return false;
            if (FindObjectKind(option->Name)) inObject = true;
            continue;
        }
        const TPanelField& row = PanelFields[field];
        const bool autoY2 = row.Field == &TPanelTexts::EditY2 && value == "auto";
        if (row.Role != TFieldRole::Formula && !autoY2 && !ReadNumberOption(value)) {
            error = name + ": '" + value + "' is not a number" + NotNumberHint(value);
            return false;
        }
        commandLine.Given[field] = true;
        if (row.Field == &TPanelTexts::EditY2) commandLine.AutoY2 = autoY2;
        if (!autoY2) commandLine.Texts.*row.Field = value;
    }
    const bool exits = commandLine.Help || commandLine.Version || commandLine.ListExamples;
    const bool picture = !commandLine.RenderPath.empty() || (commandLine.PrintCommand && pictureOption == "fit");
    if (!pictureOption.empty() && !picture && !exits) {
        error = "option '--" + std::string(pictureOption) + "' needs --render FILE";
        return false;
    }
    if (const std::string mesh = MeshOptionsError(commandLine, pictureOption); !mesh.empty() && !exits) {
        error = mesh;
        return false;
    }
    if (commandLine.Style.ColorBar && !commandLine.Style.Shade && !exits) {
        error = ColourBarNeedsShade;
        return false;
    }
    if (commandLine.PrintCommand && commandLine.Turntable > 0 && !exits) {
        error = "option '--turntable' draws many pictures; --print-command prints the command of one";
        return false;
    }
    if (commandLine.PrintCommand && commandLine.Animate.Frames > 0 && !exits) {
        error = "option '--animate' draws many pictures; --print-command prints the command of one";
        return false;
    }
    if (commandLine.Turntable > 0 && commandLine.Animate.Frames > 0 && !exits) {
        error = "option '--animate' steps a parameter and --turntable the angle: one of them at a time";
        return false;
    }
    return true;
}

std::string UsageText(const std::string& program) {
    std::string text = "Usage: " + program +
                       " [OPTION]... [--]\n"
                       "Draws the wireframe of the parametric surface x(r,s), y(r,s), z(r,s) in central projection.\n"
                       "Without --render the windows open with the fields that the options set; with --render\n"
                       "no window opens and one press of Start is drawn into the file. In the windows a plot\n"
                       "computes while they go on answering, and Escape (or Stop plotting in the menu) stops it,\n"
                       "keeping the curves drawn; on the command line, Ctrl+C ends the render. Options apply in order;\n"
                       "-- ends them. T is the text you would type into that field of the control panel: a\n"
                       "formula as the panel reads it, a number as a whole (a decimal point, no unit) or a\n"
                       "formula of no variable such as 2*pi, read as its value.\n"
                       "--name=VALUE works as well.\n\n";
    const TPanelTexts initial;
    for (const TPanelField& field : PanelFields) {
        const bool y2 = field.Field == &TPanelTexts::EditY2;
        text += HelpLine("  --" + std::string(field.Name) + (y2 ? " T|auto" : " T"),
                         y2 ? "upper edge, in plane units; auto: in the picture's proportions" : field.Help,
                         initial.*field.Field);
    }
    for (const TOption& option : Options) {
        std::string left = "  --" + std::string(option.Name);
        if (!option.Value.empty()) left += " " + std::string(option.Value);
        text += HelpLine(left, option.Help, std::string(option.Default));
    }
    text += "\nThe picture's style (with or without --render; the windows remember it):\n";
    const TPictureStyle defaults;
    for (const TStyleOption& option : StyleOptions()) {
        if (option.Parameter) continue;
        std::string left = "  --" + std::string(option.Value.empty() ? option.Switch : option.Name);
        if (!option.Value.empty()) left += " " + std::string(option.Value);
        text += HelpLine(left, option.Help, option.Value.empty() ? std::string() : option.Get(defaults));
    }
    text += ObjectOptionsHelp();
    text += "\nFormats, by the suffix of FILE in any case:\n";
    for (const TOutputFormat& format : OutputFormats()) {
        std::string line = "  " + std::string(format.Suffix);
        line += std::string(8 - line.size(), ' ') + std::string(format.Description) + ": ";
        line += format.Mesh ? "the surfaces' triangles" : format.Vector ? "the drawing, at any scale" : "the pixels";
        if (format.Animated()) line += "; with --turntable, one animated file that loops";
        text += line + '\n';
    }
    text +=
        "\n"
        "The formulas: numbers such as 2, 0.5 or 2,5 (no exponent part); the parameters r and s;\n"
        "x, y and z, which read 0; the parameters k, t and n, 0 unless --set gives them a value\n"
        "(scenes keep them); pi; the operators + - * / ^, all left-associative\n"
        "(2^3^2 = 64), and a unary minus at the start or after \"(\" that binds like + and -\n"
        "(-r^2 = -(r^2)); the functions sin cos tan arctan arcsin arccos exp ln sqr (square)\n"
        "sqrt abs fa (factorial), the argument always in parentheses. Case does not matter. No spaces\n"
        "and no implicit multiplication: write 2*pi, not 2pi. Numeric fields take a decimal point only.\n"
        "\n"
        "Exit status: 0 when every plot ran to its end; 1 when an error message ended a plot (the\n"
        "message goes to standard error, a line on what it means under it, and the picture holds the\n"
        "curves drawn before it), or --skip-undefined drew no segment; 2 for bad usage, no display,\n"
        "a window that --fit cannot fit, a picture too large for the memory, or a file that cannot be\n"
        "written (the previous file stays).\n"
        "\n"
        "On a terminal, a picture that takes more than a second shows one progress line on standard\n"
        "error (curves, or a turntable's frames, done of the total), erased at the end; --quiet leaves\n"
        "it out. A picture too large for the available memory is refused with exit status 2.\n"
        "\n"
        "FILE is replaced only once the whole picture is written: into a hidden .FILE.PID.XXXXXX.part\n"
        "beside it, locked while it is written (the next write removes those of killed runs), then\n"
        "renamed over FILE, keeping FILE's owner and group where allowed and its permissions without\n"
        "setuid, setgid or sticky bits. A file with several hard links is rewritten in place, a\n"
        "symbolic link keeps pointing to the replaced file, and a device or pipe is written straight.\n"
        "\n"
        "Examples:\n"
        "  veskorad --render FILE.png           the default surface into a 600 x 400 PNG file\n"
        "  veskorad --example torus --alpha 60 --fit --size 1200x800 --render torus.svg\n"
        "  veskorad --turntable 36 --render spin.png   spin-000.png ... spin-035.png, 10 degrees apart\n"
        "  veskorad --example torus --fit --turntable 120 --fps 30 --render spin.gif   a 4-second loop\n"
        "  veskorad --example seashell --hidden --render shell.pdf   a page for a paper or a slide\n"
        "  veskorad --example klein --save-scene klein.vsk   a scene file; veskorad klein.vsk opens it\n"
        "  veskorad --z 't*sin(s)' --set k=2 --animate t=-2:2:48 --render wave.gif   t from -2 to 2\n"
        "  veskorad --example klein --hidden --shade --axes --steps 80 --render klein.png\n"
        "  veskorad --example sphere --shade --box --colorbar --fit --title Sphere --render sphere.pdf\n"
        "                                       a box with ticks and a colour bar, framed to hold them\n"
        "  veskorad --x 'ln(r-1)' --skip-undefined --render part.png   draws where ln is defined\n";
    return text;
}

std::string TryHelpText(const std::string& program) {
    return "Try '" + program + " --help' for more information.";
}

// Takes two passes: the first finds the longest name, the second pads to it plus two. With a
// longest name of 8, "torus" gets 5 spaces.
std::string ExamplesText() {
    std::string text;
    std::size_t width = 0;
    for (const TExample& e : Examples()) width = std::max(width, e.Name.size());
    for (const TExample& e : Examples()) text += e.Name + std::string(width - e.Name.size() + 2, ' ') + e.Description + '\n';
    return text;
}

std::string CommandText(const TPanelTexts& texts, const TPictureStyle& style, bool skipUndefined, int width,
                        int height) {
    std::string command = "veskorad";
    const auto option = [&](std::string_view name) { command += " --" + std::string(name); };
    const auto valued = [&](std::string_view name, const std::string& value) {
        option(name);
        command += " " + (value.empty() ? std::string("''") : ShellWord(value));
    };
    for (const TPanelField& field : PanelFields) {
        const std::string& text = texts.*field.Field;
        valued(field.Name, field.Role == TFieldRole::Formula ? text : StoredNumberText(text));
    }
    valued("size", std::to_string(width) + "x" + std::to_string(height));
    const TPictureStyle defaults;
    for (const TStyleOption& row : StyleOptions()) {
        if (!row.Remembered || row.Get(style) == row.Get(defaults)) continue;
        if (row.Parameter) {
            // A range and step have no option of their own; scenes and the settings keep them.
            if (row.Name.size() == 1) valued("set", std::string(row.Name) + "=" + row.Get(style));
        } else if (row.Value.empty())
            option(row.Switch);
        else
            valued(row.Name, row.Get(style));
    }
    if (skipUndefined) option("skip-undefined");
    // ---- Further objects: each one's start, then what differs from its kind's defaults.
    for (const TSceneObject& object : style.Objects) {
        const TSceneObject fresh = NewObject(object.Kind, object.Name);
        valued(KindRow(object.Kind).Name, object.Name);
        for (const TObjectText& text : ObjectTexts) {
            const std::string& value = object.*text.Text;
            if (KindReads(object.Kind, text) && value != fresh.*text.Text)
                valued(text.Name, text.Formula >= 0 ? value : StoredNumberText(value));
        }
        const TPictureStyle own = WithObjectStyle(style, object.Style), kind = WithObjectStyle(style, fresh.Style);
        for (const TStyleOption& row : StyleOptions()) {
            if (!row.Object || !row.Remembered || row.Get(own) == row.Get(kind)) continue;
            if (row.Value.empty())
                option(row.Switch);
            else
                valued(row.Name, row.Get(own));
        }
        if (!object.Visible) option("hide");
    }
    return command;
}

// Skipped points alone are no failure; only a plot without one drawn segment is.
int SkippedPlotStatus(const TSkippedPoints& skipped) { return skipped.Segments > 0 ? 0 : 1; }

namespace {

// What is left of a numbered turntable that stops at frame `failed`.
std::string WrittenFramesText(int failed) {
    // The frame that failed is not counted: a failure at frame 3 gives "frames 0 to 2 are
    // written".
    if (failed == 0) return "no frame is written";
    if (failed == 1) return "frame 0 is written";
    return "frames 0 to " + std::to_string(failed - 1) + " are written";
}

int RenderPictures(const TCommandLine& commandLine, const TOutputFormat& format, std::int64_t need,
                   std::int64_t available, const std::string& program, std::ostream& err) {
    const std::string& path = commandLine.RenderPath;
    // The encoder's library loads on the other core while the pictures are drawn.
    std::jthread preparing;
    if (format.Prepare) preparing = TryStartThread(format.Prepare);
    TPanelTexts texts;
    if (!FittedTexts(commandLine, texts, program, err)) return 2;
    if (PictureCount(commandLine) > 1 && format.Animated()) {
        // One animated file, its frames in the window fitted above for all of them.
        TCommandLine frames = commandLine;
        frames.Texts = texts;
        frames.Fit = false;
        frames.AutoY2 = false;
        return RenderAnimation(frames, format, program, err);
    }
    const std::vector<std::string> angles = PictureAngles(commandLine);
    const std::vector<std::string> labels = FrameLabels(commandLine, angles);
    const int pictures = static_cast<int>(angles.size());
    std::vector<std::string> files(pictures, path);
    std::vector<TPictureResult> results(pictures);
    std::atomic<int> next = 0;
    // The first picture that could not be written: the pictures before it are all drawn, and the
    // set of files ends at the one before it.
    std::atomic<int> firstFailed = pictures;
    TProgress progress(!commandLine.Quiet, program, pictures > 1 ? "picture" : "curve",
                       pictures > 1 ? pictures : PlotCurves(commandLine.Style));
    const auto work = [&] {
        for (int k = next++; k < pictures && k < firstFailed; k = next++) {
            TPanelTexts frame = texts;
            frame.EditAlfa = angles[k];
            if (pictures > 1) files[k] = TurntableFileName(path, k, pictures);
            try {
                results[k] = RenderPicture(commandLine.Animate.Frames > 0 ? FrameCommandLine(commandLine, k) : commandLine,
                                           frame, files[k], format, pictures > 1 ? nullptr : &progress);
            } catch (const std::bad_alloc&) {
                results[k].OutOfMemory = true;
            }
            if (!results[k].Written)
                for (int seen = firstFailed; k < seen && !firstFailed.compare_exchange_weak(seen, k);) {
                }
            if (pictures > 1) progress.Add();
        }
    };
    {
        // The pictures are independent; the threads mostly overlap one picture's wait for the
        // disk with the drawing of the next. As many as the memory holds and the system starts.
        const long long pixels = static_cast<long long>(commandLine.Width) * commandLine.Height;
        const long long threads =
            std::min<long long>(std::clamp<long long>(TurntablePixelsInFlight / pixels, 1, TurntableThreads),
                                PicturesThatFit(need, 0, available, TurntableThreads));
        std::vector<std::jthread> helpers;
        for (int i = 1; i < std::min<long long>(pictures, threads); ++i)
            if (std::jthread helper = TryStartThread(work); helper.joinable()) helpers.push_back(std::move(helper));
        work();
    }
    progress.Finish();
    const int failedAt = firstFailed;
    // Pictures after the failed one that other threads drew meanwhile would leave a gap in the set.
    for (int k = failedAt + 1; k < pictures; ++k)
        if (results[k].Written) ::unlink(files[k].c_str());
    if (failedAt < pictures && results[failedAt].OutOfMemory) throw std::bad_alloc();
    int status = 0;
    const int reported = std::min(failedAt + 1, pictures);
    for (int k = 0; k < reported; ++k) {
        const TPictureResult& result = results[k];
        // A run of pictures that end alike says it once, naming the frames.
        const bool sameAsBefore = k > 0 && result.Message == results[k - 1].Message &&
                                  result.Note == results[k - 1].Note;
        if (!sameAsBefore && (result.Message != TMessage::None || !result.Note.empty())) {
            int last = k;
            while (last + 1 < reported && results[last + 1].Message == result.Message &&
                   results[last + 1].Note == result.Note)
                ++last;
            const std::string prefix = FramesPrefix(labels, k, last, FrameLabelName(commandLine));
            if (result.Message != TMessage::None)
                ReportMessage(err, prefix, MessageText(result.Message), result.Detail, result.Pointer, result.Hint);
            else
                PrintLines(err, prefix + result.Note);
        }
        status = std::max(status, result.Status);
    }
    if (failedAt < pictures) {
        PrintLine(err, program + ": cannot write '" + files[failedAt] + "': " + results[failedAt].Reason);
        if (pictures > 1)
            PrintLine(err, program + (commandLine.Animate.Frames > 0 ? ": the animation" : ": the turntable") +
                               " stops at frame " + std::to_string(failedAt) + " (" + FrameLabelName(commandLine) + " " +
                               labels[failedAt] + "): " + WrittenFramesText(failedAt));
        return 2;
    }
    return status;
}

}  // namespace

int RenderToFile(const TCommandLine& commandLine, const std::string& program, std::ostream& err) {
    const std::string& path = commandLine.RenderPath;
    const TOutputFormat* format = OutputFormatOf(path);
    if (!format) {
        PrintLine(err, program + ": cannot write '" + path + "': the name must end in " + OutputSuffixes());
        return 2;
    }
    // A size the format cannot hold is refused before the plot, not after it.
    if (std::string reason; !FormatHoldsSize(*format, commandLine.Width, commandLine.Height, reason)) {
        PrintLine(err, program + ": cannot write '" + path + "': " + reason);
        return 2;
    }
    // A letter that reads 0 draws a picture all the same, often not the one meant: said before it.
    // A parameter given a value, also 0 by --set, reads the user's value.
    std::string valued = ValuedParameters(commandLine.Style.Parameters);
    for (const std::string& name : commandLine.StyleGiven)
        if (name.size() == 1 && FindParameter(name[0])) valued += name;
    if (commandLine.Animate.Frames > 0) valued += commandLine.Animate.Letter;
    for (const std::string& note : UnsetLetterNotes(PictureTexts(commandLine), valued)) PrintLine(err, "note: " + note);
    const bool animated = PictureCount(commandLine) > 1 && format->Animated();
    const std::int64_t need = PictureMemory(commandLine, *format) + (animated ? AnimationMemory(commandLine, *format) : 0);
    const std::int64_t available = AvailableMemory();
    try {
        if (MemoryFits(need, available)) return RenderPictures(commandLine, *format, need, available, program, err);
    } catch (const std::bad_alloc&) {
    }
    PrintLine(err, program + ": " + NotEnoughMemoryText(commandLine, *format, need));
    return 2;
}

int PrintCommand(const TCommandLine& commandLine, const std::string& program, std::ostream& err) {
    TPanelTexts texts;
    if (!FittedTexts(commandLine, texts, program, err)) return 2;
    return WriteStandardOutput(
        CommandText(texts, commandLine.Style, commandLine.SkipUndefined, commandLine.Width, commandLine.Height) + '\n',
        program, err);
}

// Returns an exit status, or OpenWindows when it is up to the caller to show the windows with the
// parsed command line. The first request that applies wins: help, version, example list, command,
// scene, picture.
int RunWithoutWindows(int argc, char** argv, TCommandLine& commandLine) {
    // A closed pipe or a file-size limit then fails the write, which reports it, instead of killing the program.
    IgnoreWriteSignals();
    // The program's name comes from argv[0], which the caller chooses: shown by the same rule in
    // the help and the version on standard output too.
    const std::string program = TerminalText(ApplicationTitle(argc > 0 ? argv[0] : "veskorad"));
    std::string error;
    // Skips argv[0] only if there is one; with argc 0 the list is empty.
    if (!ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc), commandLine, error)) {
        PrintLine(std::cerr, program + ": " + error);
        PrintLine(std::cerr, TryHelpText(program));
        return 2;
    }
    if (commandLine.Help) {
        return WriteStandardOutput(UsageText(program), program, std::cerr);
    }
    if (commandLine.Version) {
        return WriteStandardOutput(program + ' ' + VESKORAD_VERSION + '\n', program, std::cerr);
    }
    if (commandLine.ListExamples) {
        return WriteStandardOutput(ExamplesText(), program, std::cerr);
    }
    if (commandLine.PrintCommand) return PrintCommand(commandLine, program, std::cerr);
    // Set up before the first file is written; the branches above only print and have nothing to
    // clean up.
    CleanUpOnInterrupt();
    if (!commandLine.SaveScenePath.empty()) {
        // The scene is written before the picture, and a failure here leaves the picture undrawn.
        if (!SaveCommandLineScene(commandLine, program, std::cerr)) return 2;
        if (commandLine.RenderPath.empty()) return 0;
    }
    if (!commandLine.RenderPath.empty()) return RenderToFile(commandLine, program, std::cerr);
    // Checked here so that a missing display ends with a hint about --render.
    if (!DisplayNamed()) {
        PrintLine(std::cerr, NoDisplayText(program));
        return 2;
    }
    return OpenWindows;
}

// Returns only if the windows program could not be started: a successful execv replaces this
// process. The arguments are passed on unchanged, so that program gets the same command line.
int StartWindows(char** argv) {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    // readlink writes no terminating zero, so its length cuts the buffer. A failure leaves an
    // empty path.
    self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    // Keeps the slash: "/usr/bin/veskorad" gives "/usr/bin/". Without a slash rfind returns npos,
    // which wraps to 0 when 1 is added, and the folder is empty.
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    std::string tried;
    // Beside this program in a build, in its own folder when installed.
    for (const std::string& candidate : {folder + WindowsProgram, folder + WindowsFromHere + "/" + WindowsProgram}) {
        ::execv(candidate.c_str(), argv);
        // Reached only when execv failed. The message further down names the last candidate that
        // was tried.
        tried = candidate + ": " + std::strerror(errno);
    }
    PrintLine(std::cerr, ApplicationTitle(argv[0] ? argv[0] : "veskorad") + ": cannot start the windows: " + tried);
    return 2;
}

// Looks at the environment alone and opens no connection. A variable that is set but empty counts
// as missing. QT_QPA_PLATFORM is accepted because it can choose a Qt platform that needs no
// display server.
bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

std::string NoDisplayText(const std::string& program) {
    return program + ": no display to open the windows on; use --render FILE to draw the picture into a file";
}

