#pragma once
// The progress line of long work on the command line: on a terminal, once the work has run for a
// second, one line on standard error that says how much of it is done, erased at the end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "plot/style.hpp"

// The curves a plot of the style draws, about: both families, each of its steps plus one.
int PlotCurves(const TPictureStyle& style);

class TProgress {
public:
    // Shows nothing unless `wanted` and standard error is a terminal. `unit` names what is
    // counted ("curve"), of `total`.
    TProgress(bool wanted, std::string program, std::string unit, int total);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // One more done; safe on any thread.
    void Add();
    // Erases the line; the progress shows nothing more.
    void Finish();

private:
    void Tick();
    void DrawLocked();

    const bool on_;
    const std::string program_, unit_;
    const int total_;
    const std::chrono::steady_clock::time_point start_;
    std::atomic<int> done_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false, shown_ = false;
    int drawn_ = -1;
    std::chrono::steady_clock::time_point drawnAt_;
    std::jthread ticker_;
    bool ticking_ = false;  // a thread redraws the line; without it, Add does
};

// Erases the progress line if one is shown. Safe in a signal handler.
void EraseProgressLine() noexcept;
