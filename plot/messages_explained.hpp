#pragma once
// One English line for each message a plot can end with: the formula messages as the engine
// writes them and the floating-point faults as their box shows them, with the full stop.

#include <span>
#include <string>
#include <string_view>

struct TSkippedPoints;

struct TMessageExplanation {
    const char* Key;  // the constant of formula/messages.hpp
    std::string_view Meaning;
    bool FromFormula;  // a formula's message, as opposed to a floating-point fault
};

std::span<const TMessageExplanation> MessageExplanations();

// The message as the user sees it: a fault's text with its full stop.
std::string MessageText(const TMessageExplanation& explanation);

// The meaning of `message`; empty for a text that is not one of the messages.
std::string_view ExplainMessage(std::string_view message);

// What a plot that leaves out undefined points says after it: how many of the samples it left
// out and the first of them, with its message ("312 of 2601 grid points left out; first at r = 3.15,
// s = 0: Nepřípustný argument logaritmu"), and under it the message's English line.
struct TSkippedNote {
    std::string Line, Meaning;
};
TSkippedNote SkippedPointsNote(const TSkippedPoints& skipped);
