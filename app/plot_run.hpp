#pragma once
// One plot on a thread of its own, so that the windows answer while it computes. Whatever the
// plot hands to the windows (a curve to repaint, a box, the view to show) runs on the GUI thread
// while the plot's thread waits, so the plot's state is touched by one thread at a time.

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
