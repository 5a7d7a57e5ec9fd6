#include "app/cli_system.hpp"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "app/progress.hpp"
#include "output/file_write.hpp"

namespace {

std::jthread StartStandardThread(std::function<void()> work) { return std::jthread(std::move(work)); }

std::atomic<TWorkThreadStarter> Starter{StartStandardThread};

void CleanUpAndEnd(int signal) {
    RemoveTemporaryFiles();
    EraseProgressLine();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

std::jthread TryStartThread(std::function<void()> work) {
    try {
        return Starter.load()(std::move(work));
    } catch (const std::system_error&) {
        return {};
    }
}

void SetWorkThreadStarter(TWorkThreadStarter starter) { Starter = starter ? starter : StartStandardThread; }

void IgnoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void CleanUpOnInterrupt() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction cleanUp {};
        cleanUp.sa_handler = CleanUpAndEnd;
        sigemptyset(&cleanUp.sa_mask);
        ::sigaction(signal, &cleanUp, nullptr);
    }
}

int StandardOutputStatus(const std::string& program, std::ostream& err) {
    errno = 0;
    std::cout.flush();
    if (std::cout) return 0;
    const int error = errno;
    err << program << ": cannot write to standard output: "
        << (error ? std::generic_category().message(error) : std::string("the write failed")) << '\n';
    return 2;
}
