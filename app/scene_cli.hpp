#pragma once
// Scene files on the command line: --scene FILE (and FILE.vsk alone) and --save-scene FILE.

#include <ostream>
#include <string>

#include "app/command_line.hpp"

// The scene's fourteen fields and style into the command line, as if each had been typed there,
// so that options after it change them. False with a one-line message when the file is no scene.
bool SetScene(TCommandLine& commandLine, const std::string& path, std::string& error);
// Writes the fields and the style that the command line sets (an upper edge of "auto" as
// computed for the picture's size). False, with the reason printed, when it cannot.
bool SaveCommandLineScene(const TCommandLine& commandLine, const std::string& program, std::ostream& err);
