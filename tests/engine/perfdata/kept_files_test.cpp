// Files kept open between collections, against this machine's /proc: what a kept descriptor reads
// must be what the kernel says now, and one that names an ended process must not stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/perfdata/linux/kept_files.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace vantrel::perf::procfs {
namespace {

// A child that sleeps until it is ended, reaped at the end of the test whatever happened.
class SleepingChild {
public:
    SleepingChild() {
        char program[] = "sleep", seconds[] = "30";
        char* argv[] = {program, seconds, nullptr};
        if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~SleepingChild() { End(); }
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    pid_t Pid() const { return pid_; }
    std::string StatPath() const { return "/proc/" + std::to_string(pid_) + "/stat"; }

private:
    pid_t pid_ = 0;
};

// The state letter of /proc/PID/stat: after the command name in parentheses.
char State(const std::string& stat) {
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

TEST(KeptFiles, AKeptProcessFileShowsItsStateNow) {
    SleepingChild child;
    ASSERT_GT(child.Pid(), 0);
    KeptFiles files(8);
    std::string stat;
    ASSERT_TRUE(files.Read(child.StatPath(), &stat));
    EXPECT_EQ(files.size(), 1u);
    ASSERT_EQ(::kill(child.Pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.Pid(), &status, WUNTRACED), child.Pid());
    ASSERT_TRUE(files.Read(child.StatPath(), &stat));
    EXPECT_EQ(State(stat), 'T') << stat;
    EXPECT_EQ(files.size(), 1u);
}

TEST(KeptFiles, AnEndedProcessFailsAndIsLetGo) {
    SleepingChild child;
    ASSERT_GT(child.Pid(), 0);
    const std::string path = child.StatPath();
    KeptFiles files(8);
    std::string stat;
    ASSERT_TRUE(files.Read(path, &stat));
    ASSERT_EQ(files.size(), 1u);
    child.End();
    errno = 0;
    EXPECT_FALSE(files.Read(path, &stat));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(files.size(), 0u);
}

// A copy of /proc in a folder (as the fixtures are) may be replaced by a rename: it is read anew.
TEST(KeptFiles, AFileOutsideProcAndSysIsOpenedEachTime) {
    test_support::TempFolder folder("vantrel-kept");
    const std::string path = folder / "loadavg";
    test_support::WriteFile(folder / "first", "0.10 0.20 0.30 1/100 42\n");
    test_support::WriteFile(folder / "second", "0.50 0.60 0.70 2/200 43\n");
    ASSERT_EQ(::rename((folder / "first").c_str(), path.c_str()), 0);
    KeptFiles files(8);
    std::string text;
    ASSERT_TRUE(files.Read(path, &text));
    EXPECT_EQ(files.size(), 0u);
    ASSERT_EQ(::rename((folder / "second").c_str(), path.c_str()), 0);
    ASSERT_TRUE(files.Read(path, &text));
    EXPECT_EQ(text, "0.50 0.60 0.70 2/200 43\n");
}

TEST(KeptFiles, BeyondItsRoomFilesAreReadButNotKept) {
    KeptFiles files(1);
    std::string text;
    ASSERT_TRUE(files.Read("/proc/uptime", &text));
    ASSERT_TRUE(files.Read("/proc/loadavg", &text));
    EXPECT_NE(text.find('/'), std::string::npos) << text;
    EXPECT_EQ(files.size(), 1u);
    ASSERT_TRUE(files.Read("/proc/loadavg", &text));
    EXPECT_NE(text.find('/'), std::string::npos) << text;
}

TEST(KeptFiles, WhatNoCollectionReadsForLongIsLetGo) {
    KeptFiles files(8);
    std::string text;
    ASSERT_TRUE(files.Read("/proc/uptime", &text));
    ASSERT_TRUE(files.Read("/proc/loadavg", &text));
    ASSERT_EQ(files.size(), 2u);
    for (unsigned round = 0; round <= KeptFiles::kIdleRounds; ++round) {
        files.NextRound();
        ASSERT_TRUE(files.Read("/proc/loadavg", &text));
    }
    EXPECT_EQ(files.size(), 1u);
    ASSERT_TRUE(files.Read("/proc/uptime", &text));
    EXPECT_EQ(files.size(), 2u);
}

}  // namespace
}  // namespace vantrel::perf::procfs
