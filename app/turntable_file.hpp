#pragma once
// Pictures drawn for the command line, and turntables written as one animated file.

#include <ostream>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/formula_fault.hpp"
#include "app/progress.hpp"
#include "output/picture_file.hpp"
#include "plot/driver.hpp"
#include "plot/mesh.hpp"

// The horizontal angle's text in picture k of an n-picture turntable: the given angle's value
// plus k times 360/n, in doubles, as the shortest text that reads back as that double, and 360
// for a multiple of 360, which draws the same picture without the division by zero of 0; picture
// 0 keeps the given text, and so does every picture when the given text does not read as a number.
std::string TurntableAngleText(const std::string& alpha, int k, int n);

// Which pictures of a turntable a line speaks for: "frame 17 (alpha 200): ", or "frames 3 to 7
// (alpha 30 to 70): " for a run of them; nothing for a single picture. An animation names its
// parameter instead of alpha, with the values of the frames.
std::string FramesPrefix(const std::vector<std::string>& angles, std::size_t first, std::size_t last,
                         std::string_view name = "alpha");

// The number of pictures that the command line draws: a turntable's, an animation's, or one.
int PictureCount(const TCommandLine& commandLine);

// The animated parameter's value in frame k: FROM + k q, with q = (TO - FROM) / (FRAMES - 1) in
// extended precision, rounded once to a double.
double AnimatedValue(const TAnimatedParameter& animate, int k);

// The command line of picture k: for an animation, --set with the parameter's value of that frame.
TCommandLine FrameCommandLine(const TCommandLine& commandLine, int k);

// The label of each picture in the lines that speak for frames: the angle, or the parameter's value.
std::vector<std::string> FrameLabels(const TCommandLine& commandLine, const std::vector<std::string>& angles);
std::string FrameLabelName(const TCommandLine& commandLine);

// The name of picture k of an n-picture turntable: "-" and k with at least three digits before the
// suffix (from the last dot of the file's name; at the end when it has none).
std::string TurntableFileName(const std::string& path, int k, int n);

struct TDrawnPicture {
    TPlotState Plot;         // its bitmap holds the picture
    TVectorPicture Drawing;  // the same picture as a drawing, when asked for
    TMessage Message = TMessage::None;  // None when the plot ran to its end
    TFormulaFault Place;     // the formula and part that gave the message, where one did
    std::string PlaceFormula;  // that formula's text: the panel's or a further object's
    std::string Detail;      // the English line under the message
    TPlotEnd End = TPlotEnd::ErrorShown;
};

// One press of Start for the texts at the command line's size and style, in memory: no window
// is involved. The texts are taken as they are (a window to fit, or an upper edge to compute,
// is the caller's). Each curve drawn counts one in `progress`. Throws std::bad_alloc when the
// memory runs out.
void PlotOffScreen(const TCommandLine& commandLine, const TPanelTexts& texts, bool vector, TDrawnPicture& picture,
                   TProgress* progress = nullptr);

// The plot of a mesh for the command line's fields and style: the closed grid of every object,
// sampled without pixels, with the messages and faults of PlotOffScreen.
void PlotMeshOffScreen(const TCommandLine& commandLine, const TPanelTexts& texts, TDrawnPicture& picture,
                       TProgress* progress = nullptr);
// The mesh of such a plot, with the command line's thickness and scale.
TMesh MeshOfPlot(const TCommandLine& commandLine, const TPlotState& plot);
// Why the options do not go together with the file: a mesh's options for a picture, or a
// picture's (`pictureOption`, the first one given) for a mesh; empty when they do.
std::string MeshOptionsError(const TCommandLine& commandLine, std::string_view pictureOption);

// The turntable of --turntable N (or the animation of --animate) as the frames of one animated
// file: frame k is the picture that --render draws with the horizontal angle of picture k (or
// with --set and the parameter's value of frame k), drawn on up to three threads beside this one
// (as many as the memory holds and the system starts; none: this thread draws) and encoded in
// order by this one, into the file as they come where the format allows. The frames share the
// window of the command line's texts, which the caller has fitted for all of them where --fit
// asks, so that the scale holds while the surface turns or the value moves. The exit status as
// RenderToFile's; std::bad_alloc when the memory runs out, with the temporary file removed.
int RenderAnimation(const TCommandLine& commandLine, const TOutputFormat& format, const std::string& program,
                    std::ostream& err);
