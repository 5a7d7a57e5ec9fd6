#pragma once
// One plot on a thread of its own, so that the windows answer while it computes. Whatever the
// plot hands to the windows (a curve to repaint, a box, the view to show) runs on the GUI thread
// while the plot's thread waits, so the plot's state is touched by one thread at a time.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TPlotRun {
public:
    // Queues a call on the GUI thread; it must run even while that thread waits in a nested loop.
    using TPost = std::function<void(std::function<void()>)>;

    explicit TPlotRun(TPost post);
    ~TPlotRun();
    TPlotRun(const TPlotRun&) = delete;
    TPlotRun& operator=(const TPlotRun&) = delete;

    // Runs `work` on a new thread, or on this one when the system refuses a thread; the GUI
    // thread is the one that calls Start.
    void Start(std::function<void()> work);
    // From the work: runs `call` on the GUI thread and returns once it has; an exception it
    // throws comes back here.
    void OnGui(const std::function<void()>& call);
    bool Finished() const;
    // Waits for the thread and rethrows the exception that ended the work, if any.
    void Join();

private:
    void Run(const std::function<void()>& work);

    TPost post_;
    std::thread::id gui_;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    bool finished_ = false;
    std::exception_ptr error_;
    std::jthread thread_;
};

// When a plot's thread hands its curves to the screen: once a frame, so that a plot of a thousand
// short curves does not wait a thousand times for the GUI thread, or at the next curve's end
// when the windows want the state (a press waits for it, input is to be merged). The picture on
// screen is then at most a frame and a curve behind the bitmap.
class TFramePacer {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Frame{16};

    // `wanted` is set by the GUI thread for a hand-over at the next curve's end.
    explicit TFramePacer(std::atomic<bool>& wanted, TClock::duration frame = Frame, TClock::time_point start = TClock::now())
        : wanted_(wanted), frame_(frame), last_(start) {}
    // At a curve's end, on the plot's thread: whether to hand over now. Takes the wish.
    bool Due(TClock::time_point now) {
        // The wish is taken also by a hand-over that the frame made due: it serves both.
        const bool wanted = wanted_.load(std::memory_order_relaxed) && wanted_.exchange(false);
        return wanted || now - last_ >= frame_;
    }
    // After a hand-over: the next frame's time runs from here, so that the plot computes for a
    // whole frame between two, however long the repaint took.
    void HandedOver(TClock::time_point now) { last_ = now; }

private:
    std::atomic<bool>& wanted_;
    TClock::duration frame_;
    TClock::time_point last_;
};
