#pragma once
// Texts of the program's title and of floating-point faults, without the toolkit, for the
// command line and the windows alike.

#include <string>
#include <string_view>

#include "formula/fpenv.hpp"

// The title of the program: the executable's name without its folder and without everything
// from its first "." on, the first character kept and the rest in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// CatchFpFault, which the windows' boxes use, is formula/fpenv.hpp's.
