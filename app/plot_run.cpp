#include "app/plot_run.hpp"

#include <utility>

#include "app/work_thread.hpp"

TPlotRun::TPlotRun(TPost post) : post_(std::move(post)), gui_(std::this_thread::get_id()) {}

TPlotRun::~TPlotRun() {
    if (thread_.joinable()) thread_.join();
}

void TPlotRun::Start(std::function<void()> work) {
    thread_ = TryStartThread([this, work] { Run(work); });
    if (!thread_.joinable()) Run(work);
}

void TPlotRun::Run(const std::function<void()>& work) {
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    {
        // Set before the post below, so that the loop it wakes already finds Finished true.
        const std::lock_guard lock(mutex_);
        finished_ = true;
        error_ = error;
    }
    // Wakes the GUI thread's loop that waits for the end.
    if (std::this_thread::get_id() != gui_) post_([] {});
}

void TPlotRun::OnGui(const std::function<void()>& call) {
    if (std::this_thread::get_id() == gui_) return call();
    bool done = false;
    std::exception_ptr error;
    // The event queue orders this thread's writes before the call's reads, but by locks that the
    // thread sanitizer cannot see inside the toolkit: the same order through this run's own mutex.
    { const std::lock_guard lock(mutex_); }
    post_([&] {
        { const std::lock_guard lock(mutex_); }
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        done = true;
        answered_.notify_all();
    });
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return done; });
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

bool TPlotRun::Finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

void TPlotRun::Join() {
    if (thread_.joinable()) thread_.join();
    std::exception_ptr error;
    {
        const std::lock_guard lock(mutex_);
        // Taken out, so that a second Join does not throw it again.
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}
