/*
 * Starts real programs to check two launchers: one waits and returns output, exit status, signal
 * or spawn error in a result, the other hands a target to xdg-open and returns without waiting.
 * The second is tested with a stub script placed first in PATH, which records its arguments in a
 * file that the test polls for.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vantrel::platform {
namespace {

using vantrel::test_support::TempFolder;

TEST(RunProgramTest, ArgumentsReachTheProgramUnchanged) {
    TempFolder temp;
    std::string marker = temp / "marker";
    // Shell syntax in an argument is just text: no shell ever sees it.
    std::string tricky = "$(touch " + marker + "); `touch " + marker + "` | > *";
    ProgramResult result = RunProgram({"printf", "%s|%s", tricky, "two words"}, true);
    EXPECT_EQ(result.spawnError, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, tricky + "|two words");
    EXPECT_FALSE(vantrel::test_support::Exists(marker));
}

TEST(RunProgramTest, ReportsExitStatusSignalAndMissingProgram) {
    ProgramResult failed = RunProgram({"sh", "-c", "exit 3"});
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_FALSE(failed.Succeeded());

    ProgramResult killed = RunProgram({"sh", "-c", "kill -TERM $$"});
    // The shell signals itself and so never exits normally, which leaves the exit status at -1.
    EXPECT_EQ(killed.terminatingSignal, SIGTERM);
    EXPECT_EQ(killed.exitStatus, -1);

    ProgramResult missing = RunProgram({"/nonexistent/program"});
    EXPECT_EQ(missing.spawnError, ENOENT);
    EXPECT_FALSE(missing.Succeeded());
    EXPECT_EQ(RunProgram({}).spawnError, EINVAL);
}

TEST(OpenWithDesktopTest, HandsTheTargetToXdgOpen) {
    TempFolder temp;
    std::string record = temp / "record";
    std::string stub = temp / "xdg-open";
    // The stub writes a .part file and then renames it, because the loop below checks only that
    // the record exists and could otherwise read it half written.
    vantrel::test_support::WriteFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record + ".part\"\nmv \"" + record +
                                          ".part\" \"" + record + "\"\n");
    ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
    {
        const char* oldPath = std::getenv("PATH");
        // The old PATH stays behind the stub's folder, since the stub itself needs mv.
        vantrel::test_support::ScopedEnv path("PATH", temp.Path() + ":" + (oldPath ? oldPath : ""));
        ASSERT_EQ(OpenWithDesktop("-help.html"), 0);
        // It does not wait for the program; the stub's record appears once it has run.
        for (int i = 0; i < 1000 && !vantrel::test_support::Exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A leading dash would read as an option, so the relative name arrives with "./" before
        // it.
        EXPECT_EQ(vantrel::test_support::ReadFile(record), "./-help.html\n");
    }
    EXPECT_EQ(OpenWithDesktop(""), EINVAL);
}

}  // namespace
}  // namespace vantrel::platform
