#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"

namespace vantrel::platform {
namespace {

using vantrel::testing::TempFolder;

TEST(RunProgramTest, ArgumentsReachTheProgramUnchanged) {
    TempFolder temp;
    std::string marker = temp / "marker";
    // Shell syntax in an argument is just text: no shell ever sees it.
    std::string tricky = "$(touch " + marker + "); `touch " + marker + "` | > *";
    ProgramResult result = RunProgram({"printf", "%s|%s", tricky, "two words"}, true);
    EXPECT_EQ(result.spawnError, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, tricky + "|two words");
    EXPECT_FALSE(vantrel::testing::FileExists(marker));
}

TEST(RunProgramTest, ReportsExitStatusSignalAndMissingProgram) {
    ProgramResult failed = RunProgram({"sh", "-c", "exit 3"});
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_FALSE(failed.Succeeded());

    ProgramResult killed = RunProgram({"sh", "-c", "kill -TERM $$"});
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
    vantrel::testing::WriteFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record + ".part\"\nmv \"" + record +
                                          ".part\" \"" + record + "\"\n");
    ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (temp.Path() + ":" + oldPath).c_str(), 1);

    ASSERT_EQ(OpenWithDesktop("-help.html"), 0);
    // It does not wait for the program; the stub's record appears once it has run.
    for (int i = 0; i < 1000 && !vantrel::testing::FileExists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(vantrel::testing::ReadFile(record), "./-help.html\n");
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(OpenWithDesktop(""), EINVAL);
}

}  // namespace
}  // namespace vantrel::platform
