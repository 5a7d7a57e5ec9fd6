#pragma once
// Threads of the program's own work (pictures, frames, saves, the progress line, a plot of the
// windows), which the system may refuse.

#include <functional>
#include <thread>

// `work` on a thread of its own, or an empty (not joinable) thread when the system refuses one:
// the caller then does the work on fewer threads, or itself.
std::jthread TryStartThread(std::function<void()> work);

// Tests put in a starter that throws std::system_error, as a system out of threads does;
// nullptr puts back the standard one.
using TWorkThreadStarter = std::jthread (*)(std::function<void()> work);
void SetWorkThreadStarter(TWorkThreadStarter starter);
