#pragma once
// One English line for each message a plot can end with: the formula messages as the engine
// writes them and the floating-point faults as their box shows them, with the full stop.

#include <span>
#include <string_view>

struct TMessageExplanation {
    std::string_view Message;
    std::string_view Meaning;
    bool FromFormula;  // a formula's message, as opposed to a floating-point fault
};

std::span<const TMessageExplanation> MessageExplanations();

// The meaning of `message`; empty for a text that is not one of the messages.
std::string_view ExplainMessage(std::string_view message);
