#pragma once
// The memory a picture of the command line takes, the memory the system can give, and the
// message that refuses a picture too large for it.

#include <cstdint>
#include <string>

#include "app/command_line.hpp"
#include "output/picture_file.hpp"

// The most that drawing and writing one picture at the command line's size and style in `format`
// takes: the bitmap, the depth buffer and coverage that the style uses, the record of the
// samples, the drawing of a vector format and the encoder's own room.
std::int64_t PictureMemory(const TCommandLine& commandLine, const TOutputFormat& format);
// The most that sampling, welding and writing the mesh of the command line's objects takes: the
// record of the samples, the grids, the welded surface (and its shell) and the mesh. A mesh format
// is counted so by PictureMemory too.
std::int64_t MeshMemory(const TCommandLine& commandLine);
// What an animated file's encoder keeps besides the frames it is given.
std::int64_t AnimationMemory(const TCommandLine& commandLine, const TOutputFormat& format);

// What this process can still take: the memory the system has available (MemAvailable) and the
// room below the address-space limit (RLIMIT_AS) where one is set; -1 when neither is known.
std::int64_t AvailableMemory();
// Whether `bytes` fit into `available` (as AvailableMemory gives it) with room to spare for
// what the estimates leave out: the program, the threads' stacks, the libraries.
bool MemoryFits(std::int64_t bytes, std::int64_t available);
// How many pictures of `bytes` each fit into `available` besides `shared`, from 0 up to `most`.
int PicturesThatFit(std::int64_t bytes, std::int64_t shared, std::int64_t available, int most);

// "not enough memory for a W × H picture (about N MB)", N in millions of bytes.
std::string NotEnoughMemoryText(int width, int height, std::int64_t bytes);
// The same for the command line's file: its picture, or "a 201 × 201 mesh" of the panel's
// surface's grid, with the further objects counted after it.
std::string NotEnoughMemoryText(const TCommandLine& commandLine, const TOutputFormat& format, std::int64_t bytes);
