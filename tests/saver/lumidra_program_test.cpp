// The lumidra program itself, run as a separate process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_store.h"
#include "tests/support/temp_folder.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace vantrel::saver {
namespace {

using test_support::ReadFile;
using test_support::TempStore;

// The folder is set by the build, and posix_spawn takes the path as it stands without searching
// PATH, so an installed program is not run by mistake.
const std::string kProgram = std::string(VANTREL_BINARY_DIR) + "/saver/lumidra";

struct ProgramRun {
    // Stays -1 when nothing was started; WIFEXITED is false for that value, so the tests fail
    // there.
    int status = -1;  // as waitpid gives it
    std::string out;
    std::string err;
};

// Starts the program without waiting for it and gives its pid, or -1 on failure. The caller has to
// wait for the pid. Output goes to files because a child writing to a pipe that nobody reads could
// block.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // argv must hold char*, but posix_spawn does not change the strings. The pointers stay good
    // because kProgram and args outlive the call.
    argv.push_back(const_cast<char*>(kProgram.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << kProgram;
    return rc == 0 ? pid : -1;
}

class LumidraProgramTest : public testing::Test {
protected:
    // Spawn hands on this process's environ, so what is unset here is unset for the program too.
    LumidraProgramTest() {
        // No display at all: the modes that need none must not look for one.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("XSCREENSAVER_WINDOW");
        ::unsetenv("QT_QPA_PLATFORM");
    }

    // Reads the files only after the program has ended, when its output is complete. There is no
    // time limit, so it suits only command lines that end by themselves.
    ProgramRun RunToEnd(const std::vector<std::string>& args) {
        const std::string out = store_.Folder() + "/out";
        const std::string err = store_.Folder() + "/err";
        ProgramRun run;
        const pid_t pid = Spawn(args, out, err);
        // waitpid would take -1 as "any child", so a failed start must not reach it.
        if (pid > 0) waitpid(pid, &run.status, 0);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    TempStore store_;
};

TEST_F(LumidraProgramTest, PasswordModeSendsTheUserToTheScreenLocker) {
    const ProgramRun run = RunToEnd({"/a"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.out.find("screen locker"), std::string::npos) << run.out;
}

TEST_F(LumidraProgramTest, HelpPrintsTheUsage) {
    const ProgramRun run = RunToEnd({"--help"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.out.find("usage: lumidra"), std::string::npos) << run.out;
}

TEST_F(LumidraProgramTest, UnusableArgumentIsAnErrorWithoutADisplay) {
    const ProgramRun run = RunToEnd({"/q"});
    ASSERT_TRUE(WIFEXITED(run.status)) << "must not abort looking for a display";
    // Status 2 is for arguments that cannot be used; the preview test below expects 1 for good
    // arguments whose window is missing.
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_NE(run.err.find("unknown argument \"/q\""), std::string::npos) << run.err;
}

TEST_F(LumidraProgramTest, PreviewWithoutSuchWindowEnds) {
    const ProgramRun run = RunToEnd({"-platform", "offscreen", "/p", "12345"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    // The message gives the id in hexadecimal: 12345 is 0x3039.
    EXPECT_NE(run.err.find("no X11 window 0x3039"), std::string::npos) << run.err;
}

// SIGTERM is handled once the process catches it, as /proc/PID/status shows.
bool CatchesTerm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        // The mask is hexadecimal, with signal n in bit n - 1: SIGTERM is 15, so a mask of 0x4000
        // answers true. stoull skips the tab left after "SigCgt:".
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (SIGTERM - 1)) & 1;
    }
    return false;
}

TEST_F(LumidraProgramTest, FullScreenEndsCleanlyOnTerm) {
    const pid_t pid = Spawn({"-platform", "offscreen", "-s"}, store_.Folder() + "/out", store_.Folder() + "/err");
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A SIGTERM sent before the handler is in place would kill the program, so the test waits for
    // the handler first.
    while (!CatchesTerm(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked once more because the loop also ends at the deadline.
    ASSERT_TRUE(CatchesTerm(pid));
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of the event loop";
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(store_.Folder() + "/err");
}

}  // namespace
}  // namespace vantrel::saver
