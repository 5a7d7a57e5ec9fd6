#pragma once
// The plot driver: one press of Start, from the fourteen field texts to the finished
// picture. The window and the command line both run plots through it.

#include <functional>
#include <string>

#include "view/state.hpp"

struct TPanelTexts {
    std::string EditX1 = "-8", EditX2 = "8", EditY1 = "-7", EditY2 = "3.7";
    std::string EditR1 = "0", EditR2 = "6.29", EditS1 = "3.15", EditS2 = "6.29";
    std::string EditRovX = "sin(r)*(4+2*cos(s))", EditRovY = "cos(r)*(4+2*cos(s))", EditRovZ = "2*sin(s)";
    std::string EditD = "15", EditAlfa = "30", EditBeta = "35";
};

struct TPlotHooks {
    std::function<void()> ShowView;                      // after the fields are read
    std::function<void(int samples)> AfterCurve;         // repaint the image, run pending messages
    std::function<void(const std::string&)> ShowError;   // the error box; returns when it is closed
};

enum class TPlotEnd { Finished, ErrorShown };

// Reads a numeric field as the panel does: the converted value, whether or not it converted.
double ReadNumber(const std::string& text);

// Draws the surface into view.Image. FloatingPointError passes through to the caller.
TPlotEnd RunPlot(TViewState& view, const TPanelTexts& texts, const TPlotHooks& hooks);

// The upper edge that keeps the drawing window in the proportions of a client area of
// width x height; writes X1, X2, Y1 and Y2 of the view and returns the text for EditY2.
std::string ComputeY2(TViewState& view, const std::string& x1, const std::string& x2, const std::string& y1,
                      int width, int height);
