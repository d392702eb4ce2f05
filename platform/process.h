#pragma once
// Starting other programs without a shell: an argument vector goes to posix_spawnp as it is, so no
// text from outside can change what runs.
#include <string>
#include <vector>

namespace vantrel::platform {

struct ProgramResult {
    int spawnError = 0;      // errno value when the program could not be started, else 0
    int exitStatus = -1;     // the exit status when it ended normally, else -1
    int terminatingSignal = 0;
    std::string output;      // its standard output, when asked for
    bool Succeeded() const { return spawnError == 0 && exitStatus == 0; }
};

// Runs argv[0] (searched in PATH when it holds no "/") with the given arguments, waits for it, and
// collects its standard output when captureOutput is set. Its standard error stays the caller's.
ProgramResult RunProgram(const std::vector<std::string>& argv, bool captureOutput = false);

// Opens a file or URL with the desktop's preferred program (xdg-open), without waiting for it. Returns
// 0 or the errno value of a failed start.
int OpenWithDesktop(const std::string& target);

}  // namespace vantrel::platform
