#pragma once
// The program's modal boxes go through this one interface, so that window tests can
// record them instead of waiting for a user.

#include <optional>
#include <string>

#include "view/colormap.hpp"

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A formula error that ends a plot: caption "Error", error icon, one button "OK"; `detail`
    // is the English line under the text.
    virtual void PlotError(const std::string& text, const std::string& detail) = 0;
    // A floating-point fault: caption the application title, stop icon, one button OK.
    virtual void FpError(const std::string& title, const std::string& text, const std::string& detail) = 0;
    // The About box: the program's name, version and purpose.
    virtual void About(const std::string& title, const std::string& text) = 0;
    // Something the user should know that ends nothing: caption `title`, warning icon, OK.
    virtual void Warning(const std::string& title, const std::string& text) = 0;
    // A colour chosen, starting from `initial`; none where the choice is cancelled.
    virtual std::optional<TRgb> ChooseColour(const std::string& title, const TRgb& initial) = 0;
};

// The boxes shown to the user; tests swap in a recorder with SetDialogs.
TDialogs& Dialogs();
void SetDialogs(TDialogs* dialogs);  // nullptr restores the real boxes
