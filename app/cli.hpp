#pragma once
// The command line: the panel's fields as options, and rendering to a PNG file without a window.

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "plot/texts.hpp"

struct TCommandLine {
    TPanelTexts Texts;
    std::array<bool, PanelFields.size()> Given{};  // by the index of PanelFields: set on the command line
    bool AutoY2 = false;      // y2 as leaving EditX1 computes it for a 600 x 400 view
    std::string RenderPath;   // empty: open the windows
    bool Help = false;
    bool Version = false;
};

// False on bad usage, with `error` saying what is wrong in one line.
bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& commandLine, std::string& error);

std::string UsageText(const std::string& program);

// One press of Start on a 600 x 400 image, written as a 24-bit PNG. Returns the exit status:
// 0 when the plot ran to its end, 1 when an error box would have ended it (its text goes to
// `err`), 2 when the file cannot be written.
int RenderToFile(const TCommandLine& commandLine, const std::string& program, std::ostream& err);
