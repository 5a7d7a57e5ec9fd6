#pragma once
// What the command line asks of the system: signals that must not end a write unreported, and a
// standard output whose reader may be gone. (Its threads, which the system may refuse, are
// work_thread's.)

#include <ostream>
#include <string>
#include <string_view>

// A closed pipe (SIGPIPE) or a file-size limit (SIGXFSZ) fails the write that meets it, which
// reports it, instead of ending the program.
void IgnoreWriteSignals();

// An interrupt, hang-up or termination first removes the temporary files of the writes under
// way and erases the progress line, then ends the program as the signal would. A signal that
// was ignored when the program started stays ignored.
void CleanUpOnInterrupt();

// Writes the text to standard output: 0, or 2 with the reason in `err` when it cannot (a reader
// that has gone).
int WriteStandardOutput(const std::string& text, const std::string& program, std::ostream& err);

// One line of a message on standard error, shown as TerminalText shows it (a title, formula, file
// name or scene value inside cannot move the cursor, change the terminal's title or clear it).
void PrintLine(std::ostream& err, std::string_view line);
// Lines apart at each line end, each as PrintLine shows it.
void PrintLines(std::ostream& err, std::string_view lines);
