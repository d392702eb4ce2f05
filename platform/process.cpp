/*
 * Starts other programs by name or path, with PATH searched for a bare name and no shell command
 * line built. RunProgram waits for the program and reports its exit status or signal, with its
 * standard output when asked; OpenWithDesktop returns once xdg-open is started and leaves the wait
 * to a detached thread. Both build the argument array with ArgumentPointers and wait through
 * WaitFor, which goes on after an interruption.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vantrel::platform {

namespace {

// The pointers borrow from argv, which must outlive them unchanged; the null at the end tells
// posix_spawnp where the arguments stop.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int WaitFor(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, bool captureOutput) {
    ProgramResult result;
    if (argv.empty() || argv[0].empty()) {
        result.spawnError = EINVAL;
        return result;
    }
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            result.spawnError = errno;
            posix_spawn_file_actions_destroy(&actions);
            return result;
        }
        // The duplicate does not inherit close-on-exec, so the child keeps its standard output
        // while the original pipe descriptors close at exec.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    std::vector<char*> args = ArgumentPointers(argv);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy still open, the read loop below would never see the end of the output.
    if (captureOutput) ::close(pipeFds[1]);
    if (rc != 0) {
        if (captureOutput) ::close(pipeFds[0]);
        result.spawnError = rc;
        return result;
    }
    if (captureOutput) {
        char buffer[4096];
        // Output is read to its end before the wait, since a child blocked on a full pipe would
        // never exit.
        for (;;) {
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    if (int waitError = WaitFor(pid, &status)) {
        result.spawnError = waitError;
        return result;
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.terminatingSignal = WTERMSIG(status);
    return result;
}

int OpenWithDesktop(const std::string& target) {
    if (target.empty()) return EINVAL;
    // xdg-open takes no "--": a relative name that looks like an option gets a "./" in front.
    std::string argument = target[0] == '-' ? "./" + target : target;
    std::vector<std::string> argv{"xdg-open", argument};
    std::vector<char*> args = ArgumentPointers(argv);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) return rc;
    // Reap it in the background so no zombie is left, whatever the caller does.
    std::thread([pid] {
        int status = 0;
        WaitFor(pid, &status);
    }).detach();
    return 0;
}

}  // namespace vantrel::platform
