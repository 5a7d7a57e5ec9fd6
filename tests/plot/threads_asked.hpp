#pragma once
// Keeps VESKORAD_THREADS as a test found it: the test command runs some plot tests with threads
// asked for in the environment, and a test that sets its own must not change that for the next.

#include <cstdlib>
#include <optional>
#include <string>

class TKeepThreadsAsked {
public:
    TKeepThreadsAsked() {
        if (const char* text = std::getenv("VESKORAD_THREADS")) before_ = text;
    }
    ~TKeepThreadsAsked() {
        if (before_)
            setenv("VESKORAD_THREADS", before_->c_str(), 1);
        else
            unsetenv("VESKORAD_THREADS");
    }
    TKeepThreadsAsked(const TKeepThreadsAsked&) = delete;
    TKeepThreadsAsked& operator=(const TKeepThreadsAsked&) = delete;

private:
    std::optional<std::string> before_;
};
