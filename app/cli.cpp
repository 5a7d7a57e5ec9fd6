#include "app/cli.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <utility>

#include "app/application.hpp"
#include "app/bitmap_image.hpp"
#include "plot/driver.hpp"
#include "view/canvas.hpp"

namespace {

constexpr int RenderWidth = 600;
constexpr int RenderHeight = 400;

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& commandLine, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            commandLine.Help = true;
            continue;
        }
        if (arg == "--version") {
            commandLine.Version = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        TTextField field = nullptr;
        std::size_t index = 0;
        for (std::size_t k = 0; k < PanelFields.size(); ++k)
            if (name.size() > 2 && name.starts_with("--") && name.substr(2) == PanelFields[k].Name) {
                field = PanelFields[k].Field;
                index = k;
            }
        if (!field && name != "--render") {
            error = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "option '" + name + "' needs a value";
            return false;
        }
        if (!field) {
            if (value.empty()) {
                error = "option '--render' needs a file name";
                return false;
            }
            commandLine.RenderPath = value;
        } else if (field == &TPanelTexts::EditY2 && value == "auto") {
            commandLine.AutoY2 = true;
            commandLine.Given[index] = true;
        } else {
            commandLine.Texts.*field = value;
            commandLine.Given[index] = true;
            if (field == &TPanelTexts::EditY2) commandLine.AutoY2 = false;
        }
    }
    return true;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]...\n"
           "Draws the wireframe of the parametric surface x(r,s), y(r,s), z(r,s) in central projection.\n"
           "Each option sets the text of one field of the control panel, read as the panel reads it;\n"
           "a field left out keeps its initial text.\n"
           "\n"
           "  --x1 T, --x2 T      left and right edge of the drawing window (-8, 8)\n"
           "  --y1 T              lower edge of the drawing window (-7)\n"
           "  --y2 T|auto         upper edge (3.7); auto keeps the proportions of a 600 x 400 view\n"
           "  --r1 T, --r2 T      limits of the parameter r (0, 6.29)\n"
           "  --s1 T, --s2 T      limits of the parameter s (3.15, 6.29)\n"
           "  --x T, --y T, --z T the formulas x(r,s), y(r,s), z(r,s)\n"
           "  --alpha T           horizontal angle in degrees (30)\n"
           "  --beta T            vertical angle in degrees (35)\n"
           "  --d T               centre distance (15)\n"
           "  --render FILE.png   draw without a window into a 600 x 400 PNG file\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Exit status with --render: 0 when the plot ran to its end, 1 when an error ended it\n"
           "(the message goes to standard error), 2 for bad usage or a file that cannot be written.\n";
}

int RenderToFile(const TCommandLine& commandLine, const std::string& program, std::ostream& err) {
    QFile file(QString::fromStdString(commandLine.RenderPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        err << program << ": cannot write '" << commandLine.RenderPath
            << "': " << file.errorString().toStdString() << '\n';
        return 2;
    }

    TPlotState plot;
    SetImageSize(plot.View.Canvas, RenderWidth, RenderHeight);
    FillImage(plot.View.Canvas, 255, 255, 255);
    TPanelTexts texts = commandLine.Texts;
    std::string message;
    const std::string fault = CatchFpFault([&] {
        if (commandLine.AutoY2)
            texts.EditY2 =
                ComputeY2(plot.View.Mapping, texts.EditX1, texts.EditX2, texts.EditY1, RenderWidth, RenderHeight);
        TPlotHooks hooks;
        hooks.ShowError = [&message](const std::string& text) { message = text; };
        RunPlot(plot, texts, hooks);
    });
    if (!fault.empty()) message = fault;

    // Encoded in memory first, so that a write error is the file's to report; a full disk shows
    // only when the buffered bytes reach the file, at the flush or the close.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const bool encoded = ImageOf(plot.View.Canvas.Bitmap).save(&buffer, "PNG");
    bool written = encoded && file.write(png) == png.size() && file.flush();
    QString reason = file.errorString();
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        written = false;
        reason = file.errorString();
    }
    if (!written) {
        err << program << ": cannot write '" << commandLine.RenderPath << "': " << reason.toStdString() << '\n';
        return 2;
    }
    if (!message.empty()) {
        err << message << '\n';
        return 1;
    }
    return 0;
}
