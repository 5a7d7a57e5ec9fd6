#pragma once
// Pictures drawn for the command line, and turntables written as one animated file.

#include <ostream>
#include <cstddef>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/formula_fault.hpp"
#include "app/progress.hpp"
#include "output/picture_file.hpp"
#include "plot/driver.hpp"

// The horizontal angle's text in picture k of an n-picture turntable: the given angle's value
// plus k times 360/n, in doubles, as the shortest text that reads back as that double, and 360
// for a multiple of 360, which draws the same picture without the division by zero of 0; picture
// 0 keeps the given text, and so does every picture when the given text does not read as a number.
std::string TurntableAngleText(const std::string& alpha, int k, int n);

// Which pictures of a turntable a line speaks for: "frame 17 (alpha 200): ", or "frames 3 to 7
// (alpha 30 to 70): " for a run of them; nothing for a single picture.
std::string FramesPrefix(const std::vector<std::string>& angles, std::size_t first, std::size_t last);

// The name of picture k of an n-picture turntable: "-" and k with at least three digits before the
// suffix (from the last dot of the file's name; at the end when it has none).
std::string TurntableFileName(const std::string& path, int k, int n);

struct TDrawnPicture {
    TPlotState Plot;         // its bitmap holds the picture
    TVectorPicture Drawing;  // the same picture as a drawing, when asked for
    TMessage Message = TMessage::None;  // None when the plot ran to its end
    TFormulaFault Place;     // the formula and part that gave the message, where one did
    std::string Detail;      // the English line under the message
    TPlotEnd End = TPlotEnd::ErrorShown;
};

// One press of Start for the texts at the command line's size and style, in memory: no window
// is involved. The texts are taken as they are (a window to fit, or an upper edge to compute,
// is the caller's). Each curve drawn counts one in `progress`. Throws std::bad_alloc when the
// memory runs out.
void PlotOffScreen(const TCommandLine& commandLine, const TPanelTexts& texts, bool vector, TDrawnPicture& picture,
                   TProgress* progress = nullptr);

// The turntable of --turntable N as the frames of one animated file: frame k is the picture that
// --render draws with the horizontal angle of picture k, drawn on up to three threads beside this
// one (as many as the memory holds and the system starts; none: this thread draws) and encoded
// in order by this one, into the file as they come where the format allows. The frames share the
// window of the command line's texts, which the caller has fitted for all of them where --fit
// asks, so that the scale holds while the surface turns. The exit status as RenderToFile's; std::bad_alloc when the
// memory runs out, with the temporary file removed.
int RenderAnimation(const TCommandLine& commandLine, const TOutputFormat& format, const std::string& program,
                    std::ostream& err);
