#pragma once
// The note of a plot that leaves out undefined points. The messages themselves, with their English
// lines, are the table of formula/messages.hpp.

#include <string>

struct TSkippedPoints;

// What a plot that leaves out undefined points says after it: how many of the samples it left
// out and the first of them, with its message ("312 of 2601 grid points left out; first at r = 3.15,
// s = 0: Nepřípustný argument logaritmu"), and under it the message's English line.
struct TSkippedNote {
    std::string Line, Meaning;
};
TSkippedNote SkippedPointsNote(const TSkippedPoints& skipped);
