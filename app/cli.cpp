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
#include <utility>

#include "app/cli_system.hpp"
#include "app/fault_text.hpp"
#include "app/formula_fault.hpp"
#include "app/picture_memory.hpp"
#include "app/progress.hpp"
#include "app/scene_cli.hpp"
#include "app/turntable_file.hpp"
#include "output/picture_file.hpp"
#include "output/scene.hpp"
#include "plot/driver.hpp"
#include "plot/examples.hpp"
#include "plot/field_text.hpp"
#include "plot/fit.hpp"
#include "plot/vector.hpp"
#include "view/canvas.hpp"

namespace {

constexpr int MinPictureSide = 16, MaxPictureSide = 16384;
constexpr int MinTurntable = 2, MaxTurntable = 3600;
constexpr int TurntableThreads = 4;
const std::string WindowsProgram = "veskorad-windows";
const std::string WindowsFromHere = VESKORAD_WINDOWS_FROM_BIN;
constexpr long long TurntablePixelsInFlight = 64LL << 20;  // keeps large pictures from filling the memory

using TApply = bool (*)(TCommandLine&, const std::string& value, std::string& error);

struct TOption {
    std::string_view Name;     // without the dashes; a name of PanelFields sets that field's text
    std::string_view Value;    // what the option takes, for the help; empty for a switch
    std::string_view Default;  // for the help; a field's is its initial text
    std::string_view Help;
    TApply Apply;              // nullptr for a field
};

bool ParseInt(const std::string& text, int low, int high, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= low && value <= high;
}

bool SetSize(TCommandLine& cl, const std::string& value, std::string& error) {
    const std::size_t x = value.find_first_of("xX");
    int width = 0, height = 0;
    if (x == std::string::npos || !ParseInt(value.substr(0, x), MinPictureSide, MaxPictureSide, width) ||
        !ParseInt(value.substr(x + 1), MinPictureSide, MaxPictureSide, height)) {
        error = "option '--size' needs WIDTHxHEIGHT, each from 16 to 16384, not '" + value + "'";
        return false;
    }
    cl.Width = width;
    cl.Height = height;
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
    return true;
}

bool SetTurntable(TCommandLine& cl, const std::string& value, std::string& error) {
    if (!ParseInt(value, MinTurntable, MaxTurntable, cl.Turntable)) {
        error = "option '--turntable' needs a number of pictures from 2 to 3600, not '" + value + "'";
        return false;
    }
    return true;
}

bool SetReal(const std::string& text, double low, double high, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= low && value <= high;
}

bool SetFps(TCommandLine& cl, const std::string& value, std::string& error) {
    if (!SetReal(value, MinFps, MaxFps, cl.Fps)) {
        error = "option '--fps' needs a number of frames a second from 1 to 50, not '" + value + "'";
        return false;
    }
    return true;
}

bool SetDpi(TCommandLine& cl, const std::string& value, std::string& error) {
    if (!SetReal(value, MinDpi, MaxDpi, cl.Dpi)) {
        error = "option '--dpi' needs a resolution from 1 to 9600 pixels an inch, not '" + value + "'";
        return false;
    }
    return true;
}

bool SetSaveScene(TCommandLine& cl, const std::string& value, std::string& error) {
    if (!IsSceneName(value)) {
        error = "option '--save-scene' needs a file name that ends in .vsk, not '" + value + "'";
        return false;
    }
    cl.SaveScenePath = value;
    return true;
}

bool SetRender(TCommandLine& cl, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = "option '--render' needs a file name";
        return false;
    }
    cl.RenderPath = value;
    return true;
}

// The one table of options: the parser and the help read it.
constexpr TOption Options[] = {
    {"x1", "T", "", "left edge of the drawing window", nullptr},
    {"x2", "T", "", "right edge of the drawing window", nullptr},
    {"y1", "T", "", "lower edge of the drawing window", nullptr},
    {"y2", "T|auto", "", "upper edge; auto: in the proportions of the picture", nullptr},
    {"r1", "T", "", "lower limit of the parameter r", nullptr},
    {"r2", "T", "", "upper limit of the parameter r", nullptr},
    {"s1", "T", "", "lower limit of the parameter s", nullptr},
    {"s2", "T", "", "upper limit of the parameter s", nullptr},
    {"x", "T", "", "the formula x(r,s)", nullptr},
    {"y", "T", "", "the formula y(r,s)", nullptr},
    {"z", "T", "", "the formula z(r,s)", nullptr},
    {"alpha", "T", "", "horizontal angle of the camera in degrees", nullptr},
    {"beta", "T", "", "vertical angle of the camera in degrees", nullptr},
    {"d", "T", "", "distance of the centre of projection", nullptr},
    {"example", "NAME", "none", "all fourteen fields from an example; later options change some",
     SetExample},
    {"scene", "FILE", "", "fields and style from a scene file (.vsk; FILE.vsk alone too)", SetScene},
    {"save-scene", "FILE", "", "write fields and style as a scene file (.vsk), no window", SetSaveScene},
    {"list-examples", "", "", "list the examples' names and exit",
     [](TCommandLine& cl, const std::string&, std::string&) { return cl.ListExamples = true; }},
    {"render", "FILE", "none: windows", "draw into FILE, no window; its suffix: the format", SetRender},
    {"size", "WxH", "600x400", "picture width and height in pixels, each 16 to 16384", SetSize},
    {"fit", "", "off", "fit the drawing window (x1, x2, y1, y2) to the surface",
     [](TCommandLine& cl, const std::string&, std::string&) { return cl.Fit = true; }},
    {"turntable", "N", "off", "N pictures 360/N degrees apart: one .gif/.webp, or FILE-000...", SetTurntable},
    {"fps", "F", "24", "frames a second of an animated turntable, 1 to 50", SetFps},
    {"dpi", "D", "72", "resolution of a .pdf or .eps page: a pixel is 72/D points", SetDpi},
    {"quiet", "", "off", "no progress line (shown on a terminal after a second)",
     [](TCommandLine& cl, const std::string&, std::string&) { return cl.Quiet = true; }},
    {"help", "", "", "show this help and exit",
     [](TCommandLine& cl, const std::string&, std::string&) { return cl.Help = true; }},
    {"version", "", "", "show the version and exit",
     [](TCommandLine& cl, const std::string&, std::string&) { return cl.Version = true; }},
};

const TOption* FindOption(std::string_view name) {
    for (const TOption& option : Options)
        if (option.Name == name) return &option;
    return nullptr;
}

std::size_t FieldIndex(std::string_view name) {
    for (std::size_t k = 0; k < PanelFields.size(); ++k)
        if (PanelFields[k].Name == name) return k;
    return PanelFields.size();
}

// A style option by the name the command line gives it: a switch by its switch ("no-lines"),
// any other by its name.
const TStyleOption* FindStyleSwitch(std::string_view name) {
    for (const TStyleOption& option : StyleOptions())
        if ((option.Value.empty() ? option.Switch : option.Name) == name) return &option;
    return nullptr;
}

// What a switch sets: on, or off for a switch that leaves something out.
std::string_view SwitchValue(const TStyleOption& option) { return option.Switch.starts_with("no-") ? "off" : "on"; }

bool IsPictureOption(std::string_view name) {
    return name == "size" || name == "fit" || name == "turntable" || name == "fps" || name == "dpi";
}

// The message alone on the first line, so that a script can read it as the box's text; the
// line under it says what it means, as the box does.
void ReportMessage(std::ostream& err, const std::string& message, const std::string& detail) {
    err << message << '\n';
    if (!detail.empty()) err << detail << '\n';
}

struct TPictureResult {
    std::string Message;  // empty when the plot ran to its end
    std::string Detail;   // the English line under the message
    bool Written = false;
    std::string Reason;   // why the file was not written
    bool OutOfMemory = false;
};

TPictureResult RenderPicture(const TCommandLine& cl, TPanelTexts texts, const std::string& path,
                             const TOutputFormat& format, TProgress* progress) {
    TDrawnPicture picture;
    DrawPicture(cl, std::move(texts), format.Vector, picture, progress);
    TPictureResult result;
    result.Message = picture.Message;
    result.Detail = picture.Detail;
    result.Written = WritePicture(path, TPictureData{picture.Plot.View.Canvas.Bitmap, picture.Drawing, cl.Dpi}, result.Reason);
    return result;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& commandLine, std::string& error) {
    std::string_view pictureOption;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const TOption* option = name.starts_with("--") ? FindOption(std::string_view(name).substr(2)) : nullptr;
        if (arg == "-h") option = FindOption("help");
        const TStyleOption* styleOption = option || !name.starts_with("--") ? nullptr : FindStyleSwitch(name.substr(2));
        if (styleOption) {
            std::string value = styleOption->Value.empty() ? std::string(SwitchValue(*styleOption)) : std::string();
            if (styleOption->Value.empty() && equals != std::string::npos) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            if (!styleOption->Value.empty()) {
                if (equals != std::string::npos) {
                    value = arg.substr(equals + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    error = "option '" + name + "' needs a value";
                    return false;
                }
            }
            std::string why;
            if (!styleOption->Set(commandLine.Style, value, why)) {
                error = "option '" + name + "' " + why;
                return false;
            }
            commandLine.StyleGiven.emplace_back(styleOption->Name);
            continue;
        }
        if (!option && !arg.starts_with("-") && IsSceneName(arg)) {
            if (!SetScene(commandLine, arg, error)) return false;
            continue;
        }
        if (!option) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        if (option->Value.empty()) {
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
        if (IsPictureOption(option->Name) && pictureOption.empty()) pictureOption = option->Name;
        if (option->Apply) {
            if (!option->Apply(commandLine, value, error)) return false;
            continue;
        }
        const std::size_t index = FieldIndex(option->Name);
        const TTextField field = PanelFields[index].Field;
        commandLine.Given[index] = true;
        if (field == &TPanelTexts::EditY2) commandLine.AutoY2 = value == "auto";
        if (field != &TPanelTexts::EditY2 || value != "auto") commandLine.Texts.*field = value;
    }
    const bool exits = commandLine.Help || commandLine.Version || commandLine.ListExamples;
    if (!pictureOption.empty() && commandLine.RenderPath.empty() && !exits) {
        error = "option '--" + std::string(pictureOption) + "' needs --render FILE";
        return false;
    }
    return true;
}

std::string UsageText(const std::string& program) {
    std::string text = "Usage: " + program +
                       " [OPTION]...\n"
                       "Draws the wireframe of the parametric surface x(r,s), y(r,s), z(r,s) in central projection.\n"
                       "Without --render the windows open with the fields that the options set; with --render\n"
                       "no window opens and one press of Start is drawn into the file. Options apply in order.\n"
                       "T is the text you would type into that field of the control panel, read as the panel\n"
                       "reads it; --name=VALUE works as well.\n\n";
    const TPanelTexts initial;
    for (const TOption& option : Options) {
        std::string left = "  --" + std::string(option.Name);
        if (!option.Value.empty()) left += " " + std::string(option.Value);
        std::string line = left + std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') + std::string(option.Help);
        const std::size_t field = FieldIndex(option.Name);
        const std::string initialText = field < PanelFields.size() ? initial.*PanelFields[field].Field
                                                                   : std::string(option.Default);
        if (!initialText.empty()) line += " (default " + initialText + ")";
        text += line + '\n';
    }
    text += "\nThe picture's style (with or without --render; the windows remember it):\n";
    const TPictureStyle defaults;
    for (const TStyleOption& option : StyleOptions()) {
        std::string left = "  --" + std::string(option.Value.empty() ? option.Switch : option.Name);
        if (!option.Value.empty()) left += " " + std::string(option.Value);
        std::string line = left + std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') + std::string(option.Help);
        if (!option.Value.empty() && !option.Get(defaults).empty()) line += " (default " + option.Get(defaults) + ")";
        text += line + '\n';
    }
    text += "\nFormats, by the suffix of FILE in any case:\n";
    for (const TOutputFormat& format : OutputFormats()) {
        std::string line = "  " + std::string(format.Suffix);
        line += std::string(8 - line.size(), ' ') + std::string(format.Description) + ": ";
        line += format.Vector ? "the drawing, at any scale" : "the pixels";
        if (format.Animated()) line += "; with --turntable, one animated file that loops";
        text += line + '\n';
    }
    text +=
        "\n"
        "The formulas: numbers such as 2, 0.5 or 2,5 (no exponent part); the parameters r and s;\n"
        "x, y, z, k, t and n, which read 0; pi; the operators + - * / ^, all left-associative\n"
        "(2^3^2 = 64), and a unary minus at the start or after \"(\" that binds like + and -\n"
        "(-r^2 = -(r^2)); the functions sin cos tan arctan arcsin arccos exp ln sqr (square)\n"
        "sqrt abs fa (factorial), the argument always in parentheses. Case does not matter. No spaces\n"
        "and no implicit multiplication: write 2*pi, not 2pi. Numeric fields take a decimal point only.\n"
        "\n"
        "Exit status: 0 when every plot ran to its end; 1 when an error message ended a plot (the\n"
        "message goes to standard error, a line on what it means under it, and the picture holds the\n"
        "curves drawn before it); 2 for bad usage, no display, or a file that cannot be written (the\n"
        "previous file stays as it was).\n"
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
        "  veskorad --example klein --hidden --shade --axes --steps 80 --render klein.png\n";
    return text;
}

std::string ExamplesText() {
    std::string text;
    std::size_t width = 0;
    for (const TExample& e : Examples()) width = std::max(width, e.Name.size());
    for (const TExample& e : Examples()) text += e.Name + std::string(width - e.Name.size() + 2, ' ') + e.Description + '\n';
    return text;
}

std::string TurntableAngleText(const std::string& alpha, int k, int n) {
    if (k == 0) return alpha;
    double base = 0;
    const std::string fault = CatchFpFault([&] { base = ReadNumber(alpha); });
    const double angle = base + k * (360.0 / n);
    if (!fault.empty() || !std::isfinite(angle)) return alpha;
    return ShortestFieldText(angle);
}

std::string TurntableFileName(const std::string& path, int k, int n) {
    std::string number = std::to_string(k);
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(n - 1).size());
    number.insert(0, digits - number.size(), '0');
    const std::size_t suffix = path.size() - SuffixOf(path).size();
    return path.substr(0, suffix) + '-' + number + path.substr(suffix);
}

namespace {

// The pictures of --render, one or a turntable's, as RenderToFile describes; std::bad_alloc when
// the memory runs out. `need` is a picture's memory, of `available`.
int RenderPictures(const TCommandLine& commandLine, const TOutputFormat& format, std::int64_t need,
                   std::int64_t available, const std::string& program, std::ostream& err) {
    // The encoder's library loads on the other core while the pictures are drawn.
    std::jthread preparing;
    if (format.Prepare) preparing = TryStartThread(format.Prepare);
    if (commandLine.Turntable > 0 && format.Animated()) return RenderAnimation(commandLine, format, program, err);
    const std::string& path = commandLine.RenderPath;
    const int pictures = commandLine.Turntable > 0 ? commandLine.Turntable : 1;
    std::vector<std::string> files(pictures, path);
    std::vector<TPictureResult> results(pictures);
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    TProgress progress(!commandLine.Quiet, program, pictures > 1 ? "picture" : "curve",
                       pictures > 1 ? pictures : PlotCurves(commandLine.Style));
    const auto work = [&] {
        for (int k = next++; k < pictures && !failed; k = next++) {
            TPanelTexts texts = commandLine.Texts;
            if (commandLine.Turntable > 0) {
                texts.EditAlfa = TurntableAngleText(commandLine.Texts.EditAlfa, k, pictures);
                files[k] = TurntableFileName(path, k, pictures);
            }
            try {
                results[k] = RenderPicture(commandLine, texts, files[k], format, pictures > 1 ? nullptr : &progress);
            } catch (const std::bad_alloc&) {
                results[k].OutOfMemory = true;
            }
            if (!results[k].Written) failed = true;
            if (pictures > 1) progress.Add();
        }
    };
    {
        // The pictures are independent; the threads mostly overlap one picture's wait for the
        // disk with the drawing of the next. As many as the memory holds and the system starts.
        const long long pixels = static_cast<long long>(commandLine.Width) * commandLine.Height;
        const long long threads = std::min<long long>(std::clamp<long long>(TurntablePixelsInFlight / pixels, 1, TurntableThreads),
                                                      PicturesThatFit(need, 0, available, TurntableThreads));
        std::vector<std::jthread> helpers;
        for (int i = 1; i < std::min<long long>(pictures, threads); ++i)
            if (std::jthread helper = TryStartThread(work); helper.joinable()) helpers.push_back(std::move(helper));
        work();
    }
    progress.Finish();
    for (const TPictureResult& result : results)
        if (result.OutOfMemory) throw std::bad_alloc();
    int status = 0;
    for (int k = 0; k < pictures; ++k) {
        const TPictureResult& result = results[k];
        if (!result.Message.empty()) {
            // A turntable whose pictures all end alike says it once.
            if (k == 0 || result.Message != results[k - 1].Message) ReportMessage(err, result.Message, result.Detail);
            status = std::max(status, 1);
        }
        if (!result.Written) {
            err << program << ": cannot write '" << files[k] << "': "
                << (result.Reason.empty() ? "an earlier picture could not be written" : result.Reason) << '\n';
            return 2;
        }
    }
    return status;
}

}  // namespace

int RenderToFile(const TCommandLine& commandLine, const std::string& program, std::ostream& err) {
    const std::string& path = commandLine.RenderPath;
    const TOutputFormat* format = OutputFormatOf(path);
    if (!format) {
        err << program << ": cannot write '" << path << "': the name must end in " << OutputSuffixes() << '\n';
        return 2;
    }
    const bool animated = commandLine.Turntable > 0 && format->Animated();
    const std::int64_t need = PictureMemory(commandLine, *format) + (animated ? AnimationMemory(commandLine, *format) : 0);
    const std::int64_t available = AvailableMemory();
    try {
        if (MemoryFits(need, available)) return RenderPictures(commandLine, *format, need, available, program, err);
    } catch (const std::bad_alloc&) {
    }
    err << program << ": " << NotEnoughMemoryText(commandLine.Width, commandLine.Height, need) << '\n';
    return 2;
}

int RunWithoutWindows(int argc, char** argv, TCommandLine& commandLine) {
    // A closed pipe or a file-size limit then fails the write, which reports it, instead of killing the program.
    IgnoreWriteSignals();
    const std::string program = ApplicationTitle(argc > 0 ? argv[0] : "veskorad");
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc), commandLine, error)) {
        std::cerr << program << ": " << error << '\n';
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
    CleanUpOnInterrupt();
    if (!commandLine.SaveScenePath.empty()) {
        if (!SaveCommandLineScene(commandLine, program, std::cerr)) return 2;
        if (commandLine.RenderPath.empty()) return 0;
    }
    if (!commandLine.RenderPath.empty()) return RenderToFile(commandLine, program, std::cerr);
    if (!DisplayNamed()) {
        std::cerr << NoDisplayText(program) << '\n';
        return 2;
    }
    return OpenWindows;
}

int StartWindows(char** argv) {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    std::string tried;
    // Beside this program in a build, in its own folder when installed.
    for (const std::string& candidate : {folder + WindowsProgram, folder + WindowsFromHere + "/" + WindowsProgram}) {
        ::execv(candidate.c_str(), argv);
        tried = candidate + ": " + std::strerror(errno);
    }
    std::cerr << ApplicationTitle(argv[0] ? argv[0] : "veskorad") << ": cannot start the windows: " << tried << '\n';
    return 2;
}

bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

std::string NoDisplayText(const std::string& program) {
    return program + ": no display to open the windows on; use --render FILE to draw the picture into a file";
}

