/*
 * Drives a ServiceHost through its states and checks what leaves it on three channels: datagrams
 * to the notify socket, entries to the system log socket and text in the output file. The fixture
 * points the environment at sockets and settings in a temporary folder before a test makes its
 * host. Tests then report states, send controls or call RunMonitoring, and read back the messages,
 * the last error and the folders made on disk. A run waits for a stop unless its collector fails,
 * so the tests that expect no such failure signal the stop first.
 */
#include "service/service_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/monitor.h"
#include "tests/support/datagram_listener.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vantrel::service {
namespace {

using vantrel::test_support::DatagramListener;
using vantrel::test_support::TempFolder;

// Everything a ServiceHost prints goes into a temporary file the test reads back.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {}
    ~CapturedOutput() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    std::string Text() { return vantrel::test_support::ReadStream(file_); }

private:
    std::FILE* file_;
};

class ServiceHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sockets are bound by the members below before SetUp runs, so both paths exist by the
        // time a host looks them up.
        setenv("NOTIFY_SOCKET", manager_.Path().c_str(), 1);
        setenv("VANTREL_SYSLOG_SOCKET", syslog_.Path().c_str(), 1);
        // Runs find their state folder below this one, as state/vantrel in the temporary folder.
        vantrel::test_support::PointSettingsInto(temp_.Path());
        // systemd sets these two for the units it starts; a test run started from a unit would
        // otherwise inherit them.
        unsetenv("STATE_DIRECTORY");
        unsetenv("INVOCATION_ID");
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
    }
    // The fallback profile makes its state folder the current directory.
    void TearDown() override { ASSERT_EQ(::chdir(cwd_.c_str()), 0); }

    // Takes one datagram from the notify socket. EXPECT is used because ASSERT cannot return from
    // a function with a result, so the caller goes on after a missing message.
    std::string Next() {
        std::string message;
        EXPECT_TRUE(manager_.Receive(&message)) << "no notification";
        return message;
    }

    // Declared ahead of the listeners because their initialisers build socket paths from it;
    // members are made in this order and destroyed in reverse.
    TempFolder temp_;
    DatagramListener manager_{temp_ / "notify"};
    DatagramListener syslog_{temp_ / "syslog"};
    CapturedOutput out_;
    std::string cwd_;
};

TEST_F(ServiceHostTest, StatusReportsFollowTheServiceLifecycle) {
    ServiceHost host(out_.File());
    // The 3000 is a wait hint in milliseconds and goes out in microseconds: 3000 * 1000 = 3000000.
    ASSERT_TRUE(host.ReportServiceStatus(ServiceState::StartPending, 0, 3000));
    EXPECT_EQ(Next(), "STATUS=Starting (check point 1)\nEXTEND_TIMEOUT_USEC=3000000");
    EXPECT_FALSE(host.CurrentStatus().acceptsStop);
    ASSERT_TRUE(host.ReportServiceStatus(ServiceState::StartPending, 0, 3000));
    EXPECT_EQ(Next(), "STATUS=Starting (check point 2)\nEXTEND_TIMEOUT_USEC=3000000");

    ASSERT_TRUE(host.ReportServiceStatus(ServiceState::Running, 0, 0));
    EXPECT_EQ(Next(), "READY=1\nSTATUS=Running");
    // Running shows check point 0, yet the counter behind it is not reset: after 1 and 2 the stop
    // below reports 3.
    EXPECT_EQ(host.CurrentStatus().checkPoint, 0);
    EXPECT_TRUE(host.CurrentStatus().acceptsStop);

    // Interrogate changes nothing and sends the current state once more.
    host.ServiceControlHandler(ServiceControl::Interrogate);
    EXPECT_EQ(Next(), "READY=1\nSTATUS=Running");

    host.ServiceControlHandler(ServiceControl::Stop);
    EXPECT_EQ(Next(), "STOPPING=1\nSTATUS=Stopping (check point 3)");

    // Once stopping has been announced, a late "running" must not undo it.
    ASSERT_TRUE(host.ReportServiceStatus(ServiceState::Running, 0, 0));
    // The ignored report still returned true, so a caller cannot take it for a failed one.
    EXPECT_FALSE(manager_.HasPending());

    // Stopped is the one report made here that still goes out after stopping was announced; it
    // carries the exit code as ERRNO.
    ASSERT_TRUE(host.ReportServiceStatus(ServiceState::Stopped, 5, 0));
    EXPECT_EQ(Next(), "STATUS=Stopped\nERRNO=5");
    EXPECT_EQ(host.CurrentStatus().exitCode, 5);
}

TEST_F(ServiceHostTest, ConsoleModeReportsNothing) {
    ServiceHost host(out_.File());
    host.SetConsole(true);
    EXPECT_TRUE(host.ReportServiceStatus(ServiceState::StartPending, 0, 3000));
    host.ReportServiceError("failed to start", ENOTCONN);
    EXPECT_FALSE(manager_.HasPending());
    EXPECT_FALSE(syslog_.HasPending());
    // In console mode the ENOTCONN passed above is neither logged nor kept as the last error.
    EXPECT_EQ(host.LastError(), 0);
}

TEST_F(ServiceHostTest, AFailedReportGoesToTheSystemLogAndIsRecorded) {
    // Nothing is bound at this path, so sending the report fails with ENOENT, which is the 2 in
    // the log entry below.
    setenv("NOTIFY_SOCKET", (temp_ / "gone").c_str(), 1);
    ServiceHost host(out_.File());
    EXPECT_FALSE(host.ReportServiceStatus(ServiceState::StartPending, 0, 3000));
    EXPECT_EQ(host.LastError(), ENOENT);
    std::string entry;
    ASSERT_TRUE(syslog_.Receive(&entry));
    EXPECT_NE(entry.find("Vantrel[" + std::to_string(::getpid()) + "]: Vantrel error: 2: failed to report status"),
              std::string::npos)
        << entry;
    EXPECT_EQ(ExitCodeForError(host.LastError()), ENOENT);
}

TEST_F(ServiceHostTest, OutsideSystemdTheHandOverFails) {
    unsetenv("NOTIFY_SOCKET");
    ServiceHost host(out_.File());
    EXPECT_EQ(host.Dispatch({"kestovar", "-start"}), ENOTCONN);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the usage text.
    EXPECT_EQ(out_.Text().rfind("Usage:\n", 0), 0u) << out_.Text();
    std::string entry;
    ASSERT_TRUE(syslog_.Receive(&entry));
    EXPECT_NE(entry.find("Vantrel error: " + std::to_string(ENOTCONN) + ": failed to start"), std::string::npos)
        << entry;
    // A syslog priority is facility * 8 + severity: daemon 3 * 8 + error 3 = 27.
    EXPECT_EQ(entry.rfind("<27>", 0), 0u) << entry;
}

struct ConsoleEventRow {
    const char* rowName;
    ConsoleEvent event;
    bool handled;
};

class ConsoleControlTest : public ServiceHostTest, public ::testing::WithParamInterface<ConsoleEventRow> {};

TEST_P(ConsoleControlTest, ControlCAndBreakStopTheRun) {
    const ConsoleEventRow& row = GetParam();
    ServiceHost host(out_.File());
    host.SetConsole(true);
    EXPECT_EQ(host.ConsoleControlHandler(row.event), row.handled);
    // An event that is not handled must also print nothing, so the Close row expects empty output.
    EXPECT_EQ(out_.Text(), row.handled ? "Stopping service Vantrel.\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleControlTest,
                         ::testing::Values(ConsoleEventRow{"ControlC", ConsoleEvent::ControlC, true},
                                           ConsoleEventRow{"ControlBreak", ConsoleEvent::ControlBreak, true},
                                           ConsoleEventRow{"Close", ConsoleEvent::Close, false}),
                         [](const ::testing::TestParamInfo<ConsoleEventRow>& p) { return p.param.rowName; });

// A stop that comes before the run has made its stop event still ends the run, before it samples.
TEST_F(ServiceHostTest, AStopBeforeTheRunStartsEndsIt) {
    ServiceHost host(out_.File());
    host.SetConsole(true);
    // The stop must be signalled before RunMonitoring, which runs on this same thread and would
    // otherwise wait with nobody left to stop it.
    host.SignalStop();
    host.RunMonitoring({"kestovar", "-run", temp_ / "missing.vtrl"});
    // The profile named on the command line does not exist. The empty name shows none was loaded,
    // while the log folder is made even for a run that ends at once.
    EXPECT_EQ(host.LoadedProfile(), "");
    EXPECT_TRUE(vantrel::test_support::Exists(temp_ / "state/vantrel/Logs"));
}

TEST_F(ServiceHostTest, TheDefaultLogFolderIsOwnedAndNotWritableByOthers) {
    std::string folder = temp_ / "state/vantrel";
    ASSERT_EQ(::mkdir((temp_ / "state").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // The mode given to mkdir is cut by the umask, so chmod is needed to make the folder really
    // writable by everyone.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ServiceHost host(out_.File());
    host.SetConsole(true);
    host.SignalStop();
    host.RunMonitoring({"kestovar", "-run"});
    for (const std::string& path : {folder, folder + "/Logs"}) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_uid, ::geteuid()) << path;
        // 022 holds the write bits of group and others: 0777 & 022 leaves 022, while 0755 & 022
        // leaves 0. The folder that existed beforehand must have been tightened, not just the new
        // Logs.
        EXPECT_EQ(st.st_mode & 022, 0u) << path;
    }
}

TEST_F(ServiceHostTest, ALinkInPlaceOfTheLogFolderIsNotFollowed) {
    std::string elsewhere = temp_ / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((temp_ / "state").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((temp_ / "state/vantrel").c_str(), 0755), 0);
    // The link sits exactly where the run expects its Logs folder and leads to a folder the test
    // can inspect.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (temp_ / "state/vantrel/Logs").c_str()), 0);
    ServiceHost host(out_.File());
    host.SetConsole(true);
    host.SignalStop();
    host.RunMonitoring({"kestovar", "-run"});
    EXPECT_TRUE(vantrel::test_support::FolderEntries(elsewhere).empty());
}

// Monitors whose collector thread can never be made.
const MonitorOptions kNoCollectorThread{.launchThread = [](std::function<void()>, std::thread*) { return false; }};

// A run whose collector thread cannot be made samples nothing: the service must not announce that it
// is running, and it ends with the error recorded for its exit code (without waiting for a stop).
TEST_F(ServiceHostTest, ACollectorThatCannotStartIsNotReportedAsRunning) {
    ServiceHost host(out_.File(), kNoCollectorThread);
    // No stop is signalled here, so the run returns only if the failed collector ends it.
    host.RunMonitoring({"kestovar", "-run"});

    EXPECT_EQ(host.LastError(), EAGAIN);
    EXPECT_NE(host.CurrentStatus().state, ServiceState::Running);
    std::string message;
    // Start and stop messages are allowed, so all that is waiting gets read and only READY=1 is
    // ruled out. HasPending is asked first so that the loop ends once the socket is empty.
    while (manager_.HasPending() && manager_.Receive(&message)) {
        EXPECT_EQ(message.find("READY=1"), std::string::npos) << message;
    }
    std::string entry;
    ASSERT_TRUE(syslog_.Receive(&entry));
    // 11 is the value of EAGAIN on Linux.
    EXPECT_NE(entry.find("Vantrel error: 11: failed to start the counter collecting thread"), std::string::npos)
        << entry;
}

TEST_F(ServiceHostTest, AConsoleRunWhoseCollectorCannotStartEndsWithTheError) {
    ServiceHost host(out_.File(), kNoCollectorThread);
    host.SetConsole(true);
    host.RunMonitoring({"kestovar", "-run"});
    // Unlike an error merely reported in console mode, this one is recorded, because the exit code
    // is taken from it, though nothing goes to either socket.
    EXPECT_EQ(host.LastError(), EAGAIN);
    EXPECT_EQ(ExitCodeForError(host.LastError()), EAGAIN);
    EXPECT_FALSE(manager_.HasPending());
    EXPECT_FALSE(syslog_.HasPending());
}

}  // namespace
}  // namespace vantrel::service
