#pragma once
// The toolkit's start without a display that it can reach.

#include <string>

// Between these two calls, a display that cannot be reached ends the program with
// NoDisplayText and status 2 instead of the toolkit's abort; the toolkit's other messages of
// that time are held and passed on at the end.
void BeginDisplayCheck(const std::string& program);
void EndDisplayCheck();
