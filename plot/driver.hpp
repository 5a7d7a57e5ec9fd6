#pragma once
// The plot driver: one press of Start, from the fourteen field texts to the finished picture.
// The window, the command line, the tests and the benchmarks all run plots through it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/eval.hpp"
#include "formula/messages.hpp"
#include "plot/field_text.hpp"
#include "plot/style.hpp"
#include "plot/texts.hpp"
#include "plot/vector.hpp"
#include "view/render.hpp"

class TCurvePrefetch;

// One parameter's range: from Low in steps of Step while the value stays within High.
struct TSweep {
    double Low = 0, High = 0, Step = 0;
};

// The sweep of both parameters; Vars.R and Vars.S hold the current values.
struct TSweepState {
    TSweep R, S;
    TFormulaVariables Vars;
};

// What a plot that leaves out undefined points left out: the samples at which a formula gave a
// message or a fault, and the first of them in sweep order.
struct TSkippedPoints {
    std::size_t Points = 0;    // grid points left out
    std::size_t Total = 0;     // grid points sampled
    std::size_t Segments = 0;  // segments handed to the raster
    double R = 0, S = 0;       // the first one left out
    TMessage Message = TMessage::None;  // its message, or the fault's
};

// The samples of the last plot, curve by curve, to draw it again for another camera or window.
struct TPlotRecord {
    std::vector<TPoint3D> Points;
    std::vector<std::uint16_t> Counts;
    std::size_t FirstFamilyCurves = 0;  // the curves of constant r come first in Counts
    TPanelTexts Texts;
    TPictureStyle Style;
    bool SkipUndefined = false;
    TSkippedPoints Skipped;
    // The further objects' grids, one for each of the style's Objects (empty for a hidden one),
    // and where the message or fault that ended the plot arose when it was a further object's.
    std::vector<TObjectSamples> Objects;
    TObjectFault ObjectFault;
    bool Complete = false;  // the plot ran to its end, and no nested plot ran inside it
    // Whether the second family is the first one's grid read across, point for point, as Redraw
    // found it for the plot of that generation (0: not looked at yet).
    unsigned AcrossGeneration = 0;
    bool Across = false;
};

// All that a plot reads and writes. A plot started at another plot's curve end (a Start that
// waited for it) works on the same state as the plot it interrupts, which then goes on from where
// the nested one left it.
struct TPlotState {
    TView View;
    TPictureStyle Style;  // read by every plot and redraw at its start, like the fields
    TVectorPicture* Vector = nullptr;  // not owned; where set, a styled picture is also drawn into it
    // Samples at which a formula gives a message or a fault are left out, with the segments at
    // them, instead of ending the plot; read at the plot's start.
    bool SkipUndefined = false;
    TSweepState Sweep;
    std::vector<TPoint3D> Curve = std::vector<TPoint3D>(CurveCapacity);  // grows with the density
    TPlotRecord Record;
    unsigned Generation = 0;  // counts the plots started on this state
    // Not owned; where set, threads read the record's first family for the running plot: a plot
    // started on this state abandons them before it writes the record.
    TCurvePrefetch* ThreadsReadingRecord = nullptr;
    // The grid samples each upper limit whatever the style: a pass without pixels that stands for
    // a styled picture (a fit, a mesh) samples the points that picture draws.
    bool ClosedGrid = false;
};

// What a front end does at the plot's three moments; the defaults do nothing.
struct TPlotHooks {
    std::function<void()> ShowView = [] {};                           // after the fields are read
    std::function<void(int samples)> AfterCurve = [](int) {};         // repaint, run what waited for the state
    std::function<void(TMessage)> ShowError = [](TMessage) {};        // returns once closed
};

enum class TPlotEnd { Finished, ErrorShown };


// Draws the surface into the state's bitmap in the state's style. FloatingPointError passes
// through to the caller; a styled picture is completed from the curves sampled before it. A
// stop requested while the plot runs (RequestStop, formula/cancel.hpp) ends it with TStopped,
// within one curve or one long power, keeping the curves drawn.
TPlotEnd RunPlot(TPlotState& plot, const TPanelTexts& texts, const TPlotHooks& hooks = {});

// Draws the recorded last plot again for texts that differ from its own only in the drawing
// window and the camera, in the state's style: the pixels, faults and end state of RunPlot for
// those texts, without evaluating a formula or calling a hook. False, with nothing done, when the
// record cannot stand for the plot (no complete record, or other samples: other formulas, limits
// or density).
bool Redraw(TPlotState& plot, const TPanelTexts& texts);

// The upper edge that keeps the drawing window in the proportions of a client area of
// width x height; writes X1, X2, Y1 and Y2 of the mapping and returns the text for EditY2.
std::string ComputeY2(TWindowMapping& mapping, const std::string& x1, const std::string& x2, const std::string& y1,
                      int width, int height);
