#pragma once
// The command line: the panel's fields as options, and drawing pictures into files without a window.

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "plot/style.hpp"
#include "plot/texts.hpp"

struct TSkippedPoints;

// False on bad usage, with `error` saying what is wrong in one line. Options apply in order,
// so an option after --example changes that one field of the example; "--" ends the options.
bool ParseCommandLine(const std::vector<std::string>& args, TCommandLine& commandLine, std::string& error);

std::string UsageText(const std::string& program);

// The line after a usage error's message.
std::string TryHelpText(const std::string& program);

// One line a name: the example's name and what it shows.
std::string ExamplesText();

// Whether a numeric field's text is a number as a whole, as the command line and scene files
// require (IsNumberText): all of it converts, with no space before or after it (a value beyond
// the doubles counts; the plot reports its overflow).
bool ReadsWhollyAsNumber(const std::string& text);

// The command that draws these fields in this style at this size: every field, the size, each
// style option that differs from the default and --skip-undefined when on, each word quoted for
// a POSIX shell where it needs it (a word with a control character or bytes that are no UTF-8 as
// $'...' with \xNN escapes). A numeric field's text that is not a number as a whole is written as
// the number Start reads from it (StoredNumberText, as a scene stores it). Each further object comes
// last: its --surface, --curve or --graph NAME, then what differs from its kind's defaults, and
// --hide for one not drawn. With --render FILE added, it draws the same pixels.
std::string CommandText(const TPanelTexts& texts, const TPictureStyle& style, bool skipUndefined, int width,
                        int height);

// The exit status of a plot that leaves out undefined points and ran to its end: 0 when at least
// one segment was drawn, 1 when none was.
int SkippedPlotStatus(const TSkippedPoints& skipped);

// Runs one press of Start per picture and writes it. Returns the exit status: 0 when every
// plot ran to its end, 1 when an error ended one (its text goes to `err`; the picture holds
// the curves drawn before) or a plot that leaves out undefined points drew nothing, 2 when the
// window cannot be fitted, a file cannot be written (the previous file stays as it was) or the
// memory does not hold the picture ("not enough memory for a W × H picture (about N MB)", before
// plotting where the estimate tells, else when an allocation fails). On a terminal and without
// --quiet, a progress line shows on standard error while the work takes long.
int RenderToFile(const TCommandLine& commandLine, const std::string& program, std::ostream& err);

// --print-command: the command for the fields after the options, with --fit and --y2 auto
// worked out for the size, on standard output. The exit status: 0, or 2 when the window cannot be
// fitted or the command cannot be written ("cannot write to standard output: REASON").
int PrintCommand(const TCommandLine& commandLine, const std::string& program, std::ostream& err);

// RunWithoutWindows's answer when the windows are to open.
inline constexpr int OpenWindows = -1;

// Everything that needs no window: bad usage, --help, --version, --list-examples, --save-scene,
// --render, --print-command and a missing display, each with its output. The exit status, or
// OpenWindows with the command line parsed.
int RunWithoutWindows(int argc, char** argv, TCommandLine& commandLine);

// Replaces this process by the program of the windows, installed beside this one, with the same
// arguments. Returns only when it cannot, with the exit status.
int StartWindows(char** argv);

// Whether the windows have a display to open on, as far as the environment tells.
bool DisplayNamed();
std::string NoDisplayText(const std::string& program);
