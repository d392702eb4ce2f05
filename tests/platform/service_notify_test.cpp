#include "platform/service_notify.h"

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <regex>

#include <gtest/gtest.h>

#include "platform/control_signals.h"
#include "platform/system_log.h"
#include "tests/support/datagram_listener.h"
#include "tests/support/temp_folder.h"

namespace vantrel::platform {
namespace {

using vantrel::test_support::DatagramListener;
using vantrel::test_support::TempFolder;

TEST(ServiceNotifyTest, SendsToTheNotifySocket) {
    TempFolder temp;
    DatagramListener manager(temp / "notify");
    setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
    ASSERT_EQ(NotifyServiceManager("READY=1\nSTATUS=Running"), 0);
    std::string message;
    ASSERT_TRUE(manager.Receive(&message));
    EXPECT_EQ(message, "READY=1\nSTATUS=Running");
    EXPECT_TRUE(StartedByServiceManager());
}

TEST(ServiceNotifyTest, WithoutASocketNothingIsSent) {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("INVOCATION_ID");
    EXPECT_EQ(NotifyServiceManager("READY=1"), 0);
    EXPECT_FALSE(StartedByServiceManager());
    setenv("INVOCATION_ID", "0123456789abcdef", 1);
    EXPECT_TRUE(StartedByServiceManager());
    unsetenv("INVOCATION_ID");
}

TEST(ServiceNotifyTest, ABadSocketIsAnError) {
    TempFolder temp;
    setenv("NOTIFY_SOCKET", (temp / "nobody-listens").c_str(), 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"), ENOENT);
    setenv("NOTIFY_SOCKET", "relative/path", 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"), EAFNOSUPPORT);
    unsetenv("NOTIFY_SOCKET");
}

TEST(SystemLogTest, WritesOneDaemonErrorEntry) {
    TempFolder temp;
    DatagramListener syslog(temp / "log");
    setenv("VANTREL_SYSLOG_SOCKET", syslog.Path().c_str(), 1);
    ASSERT_EQ(WriteSystemLogError("Vantrel", "Vantrel error: 5: failed"), 0);
    std::string entry;
    ASSERT_TRUE(syslog.Receive(&entry));
    // LOG_DAEMON | LOG_ERR is 27.
    std::regex shape(R"(<27>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d Vantrel\[(\d+)\]: Vantrel error: 5: failed)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(entry, match, shape)) << entry;
    EXPECT_EQ(std::stoi(match[1]), ::getpid());
    unsetenv("VANTREL_SYSLOG_SOCKET");
}

TEST(ControlSignalsTest, DeliversTheSignalOnItsOwnThreadAndRestoresTheMask) {
    std::mutex mutex;
    std::condition_variable arrived;
    int received = 0;
    std::thread::id deliveredOn;
    {
        ControlSignals signals;
        ASSERT_EQ(signals.Start({SIGUSR1}, [&](int signal) {
                      std::lock_guard<std::mutex> lock(mutex);
                      received = signal;
                      deliveredOn = std::this_thread::get_id();
                      arrived.notify_all();
                  }),
                  0);
        ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return received != 0; }));
        EXPECT_EQ(received, SIGUSR1);
        EXPECT_NE(deliveredOn, std::this_thread::get_id());
    }
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    EXPECT_FALSE(sigismember(&mask, SIGUSR1));
}

}  // namespace
}  // namespace vantrel::platform
