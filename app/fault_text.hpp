#pragma once
// Texts of the program's title and of floating-point faults, without the toolkit, for the
// command line and the windows alike.

#include <string>
#include <string_view>

#include "formula/fpenv.hpp"

// The title of the program: the executable's name without its folder and without everything
// from its first "." on, the first character kept and the rest in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// Runs `action`; a floating-point fault that ends it comes back as its message, with the flags
// cleared for the next computation. None when the action ran to its end.
template <typename F>
TMessage CatchFpFault(F&& action) {
    try {
        action();
    } catch (const FloatingPointError& fault) {
        FpClear();
        return fault.Message();
    }
    return TMessage::None;
}
