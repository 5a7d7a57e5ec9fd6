#pragma once
// Stopping long work from another thread: a request that the evaluator's long loops and the plot
// read, and the exception that ends the work when they find it.

#include <atomic>
#include <exception>

// Thrown where a long loop finds a stop requested; the work ends there, keeping what it made.
class TStopped : public std::exception {
public:
    const char* what() const noexcept override { return "Stopped"; }
};

// How many stops have been requested; work notes the count when it starts and ends when the
// count moves, so that a stop ends the work that runs at that moment and none that starts later.
inline std::atomic<unsigned> StopRequests{0};

inline void RequestStop() noexcept { StopRequests.fetch_add(1, std::memory_order_relaxed); }

// The count as work starts.
inline unsigned StopMark() noexcept { return StopRequests.load(std::memory_order_relaxed); }

// Throws TStopped when a stop was requested since `mark`.
inline void ThrowIfStopped(unsigned mark) {
    if (StopRequests.load(std::memory_order_relaxed) != mark) [[unlikely]]
        throw TStopped();
}

// What the stoppable work on this thread watches: the stop count from its start, and where set,
// a flag that its owner raises when it no longer wants the work (a plot that ended before a
// helper's curve ahead was needed); none outside such work, where nothing stops.
struct TStopWatch {
    unsigned Mark = 0;
    const std::atomic<bool>* Abandoned = nullptr;
};
inline thread_local const TStopWatch* StopWatch = nullptr;

// Makes the work of its lifetime on this thread stoppable from `mark` on, and by `abandoned`
// where given; nests.
class TStopScope {
public:
    explicit TStopScope(unsigned mark, const std::atomic<bool>* abandoned = nullptr) noexcept
        : watch_{mark, abandoned}, previous_(StopWatch) {
        StopWatch = &watch_;
    }
    ~TStopScope() { StopWatch = previous_; }
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;

private:
    TStopWatch watch_;
    const TStopWatch* previous_;
};

// How many more checkpoints of long loops (65,536 steps of a power each) the work on this thread
// may pass; negative: no limit. The fuzzer sets it, so that a formula slow by design (a chain of
// powers stepped exactly) ends early and any other slowness still stands out.
inline thread_local long long CheckpointAllowance = -1;

// A checkpoint of a long loop: throws TStopped when the work running on this thread was asked
// to stop or abandoned, or has used up its allowance.
inline void CheckStop() {
    if (const TStopWatch* watch = StopWatch) {
        ThrowIfStopped(watch->Mark);
        if (watch->Abandoned && watch->Abandoned->load(std::memory_order_relaxed)) [[unlikely]]
            throw TStopped();
    }
    if (CheckpointAllowance >= 0 && CheckpointAllowance-- == 0) throw TStopped();
}
