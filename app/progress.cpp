/*
 * Counts finished pieces of work and keeps one line on standard error up to date with the count. A
 * ticker thread redraws it on a timer while Add only counts; where no thread could be started, Add
 * draws the line itself. The drawing state is guarded by lock_, but the line's width is a global
 * atomic, so that EraseProgressLine needs no lock.
 */
#include "app/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/work_thread.hpp"
#include "formula/plain_text.hpp"

namespace {

constexpr auto FirstShown = std::chrono::seconds(1);
constexpr auto Redrawn = std::chrono::milliseconds(200);
// DrawLocked cuts the line to this, which keeps ShownWidth within the buffer of EraseProgressLine.
constexpr int MostWidth = 200;

// The width of the line on the terminal, for an erase from a signal handler; 0 when none shows.
std::atomic<int> ShownWidth{0};

void WriteError(const std::string& text) {
    // A write may take only part of the text; the loop sends the rest and gives up on an error.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int PlotCurves(const TPictureStyle& style) { return style.RSteps + 1 + style.SSteps + 1; }

TProgress::TProgress(bool wanted, std::string program, std::string unit, int total)
    : on_(wanted && ::isatty(STDERR_FILENO) == 1), program_(TerminalText(program)), unit_(std::move(unit)),
      total_(std::max(total, 1)), start_(std::chrono::steady_clock::now()) {
    if (!on_) return;
    ticker_ = TryStartThread([this] { Tick(); });
    ticking_ = ticker_.joinable();
}

TProgress::~TProgress() { Finish(); }

void TProgress::Tick() {
    std::unique_lock<std::mutex> guard(lock_);
    // Returns true once stop_ is set, so work that ends within the first second draws nothing.
    if (wake_.wait_for(guard, FirstShown, [this] { return stop_; })) return;
    while (!stop_) {
        DrawLocked();
        wake_.wait_for(guard, Redrawn, [this] { return stop_; });
    }
}

void TProgress::Add() {
    ++done_;
    if (!on_ || ticking_) return;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> guard(lock_);
    // Without the test of stop_, a late Add could draw the line again after Finish erased it.
    if (!stop_ && now - start_ >= FirstShown && (!shown_ || now - drawnAt_ >= Redrawn)) DrawLocked();
}

void TProgress::DrawLocked() {
    // The total may be an estimate, so a count beyond it shows as the total.
    const int done = std::min(done_.load(), total_);
    if (shown_ && done == drawn_) return;
    std::string line = program_ + ": " + unit_ + " " + std::to_string(done) + " of " + std::to_string(total_);
    line.resize(std::min<std::size_t>(line.size(), MostWidth));
    const int width = static_cast<int>(line.size());
    // Spaces over what a longer line before left.
    line.append(static_cast<std::size_t>(std::max(0, ShownWidth.load() - width)), ' ');
    WriteError('\r' + line);
    // Keeps the greatest width so far, so that an erase covers every column drawn.
    ShownWidth = std::max(ShownWidth.load(), width);
    shown_ = true;
    drawn_ = done;
    drawnAt_ = std::chrono::steady_clock::now();
}

void TProgress::Finish() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined without holding lock_, which the ticker needs to leave its wait. After the join it
    // can't redraw what is erased below. A second call finds nothing to join or erase.
    if (ticker_.joinable()) ticker_.join();
    const std::lock_guard<std::mutex> guard(lock_);
    if (shown_) EraseProgressLine();
    shown_ = false;
}

void EraseProgressLine() noexcept {
    // The exchange lets one caller alone do the erasing, even if a signal arrives during Finish.
    const int width = ShownWidth.exchange(0);
    if (width <= 0) return;
    // Two more bytes for the carriage returns around the blanks: a width of 200 fills 202.
    char blank[MostWidth + 2];
    blank[0] = '\r';
    std::memset(blank + 1, ' ', static_cast<std::size_t>(width));
    blank[width + 1] = '\r';
    (void)!::write(STDERR_FILENO, blank, static_cast<std::size_t>(width) + 2);
}
