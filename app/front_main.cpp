// The program as it is started: the command line and the pictures without the toolkit, which
// only the windows load, so that a picture costs no more than its drawing.

#include "app/cli.hpp"

int main(int argc, char** argv) {
    TCommandLine commandLine;
    if (const int status = RunWithoutWindows(argc, argv, commandLine); status != OpenWindows) return status;
    return StartWindows(argv);
}
