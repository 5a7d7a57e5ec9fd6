/*
 * Starts threads through a replaceable function held in an atomic, and turns a std::system_error
 * into an empty thread.
 */
#include "app/work_thread.hpp"

#include <atomic>
#include <system_error>

namespace {

std::jthread StartStandardThread(std::function<void()> work) { return std::jthread(std::move(work)); }

std::atomic<TWorkThreadStarter> Starter{StartStandardThread};

}  // namespace

std::jthread TryStartThread(std::function<void()> work) {
    try {
        return Starter.load()(std::move(work));
    } catch (const std::system_error&) {
        // `work` was moved into the starter, so a caller that falls back needs its own copy.
        return {};
    }
}

void SetWorkThreadStarter(TWorkThreadStarter starter) { Starter = starter ? starter : StartStandardThread; }
