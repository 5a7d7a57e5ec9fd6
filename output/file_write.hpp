#pragma once
// Files replaced whole: a write that fails or is cut short leaves the previous file as it was.

#include <string>

// Writes the bytes to a temporary name in the target's folder and renames it over the target
// only after the write, the flush to disk and the close succeeded; a new file gets the usual
// mode, a replaced one keeps its own. A symbolic link stays and the file it names is replaced; a
// device or pipe is written straight. False, with the reason in one line, on any failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& reason);
