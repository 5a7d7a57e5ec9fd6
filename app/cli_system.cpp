/*
 * Turns interrupts and failed writes into an orderly end: with the write signals ignored, the
 * write itself fails and can be reported, and the interrupt handler cleans up before the signal
 * takes effect. Messages go line by line through TerminalText to an error stream.
 */
#include "app/cli_system.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/progress.hpp"
#include "formula/plain_text.hpp"
#include "output/file_write.hpp"

namespace {

// The default action is set before raising. The raised signal stays blocked while this handler
// runs for it and ends the program once the handler returns, so a parent sees a death by that
// signal.
void CleanUpAndEnd(int signal) {
    RemoveTemporaryFiles();
    EraseProgressLine();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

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

int WriteStandardOutput(const std::string& text, const std::string& program, std::ostream& err) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO is reported for it.
        if (n <= 0) {
            PrintLine(err, program + ": cannot write to standard output: " +
                               std::generic_category().message(n < 0 ? errno : EIO));
            return 2;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void PrintLine(std::ostream& err, std::string_view line) { err << TerminalText(line) << '\n'; }

void PrintLines(std::ostream& err, std::string_view lines) {
    for (std::size_t start = 0;;) {
        const std::size_t end = lines.find('\n', start);
        PrintLine(err, lines.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}
