/*
 * Tests the datagrams sent to the service manager and to the system log, and the object that hands
 * process signals to a callback. The socket tests listen on a local socket, name it in an
 * environment variable, send, and compare what arrives. The signal tests send real signals to the
 * test process, so they check or put back the signal state that later tests inherit.
 */
#include "platform/service_notify.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    // NOTIFY_SOCKET is set here; the next test shows that INVOCATION_ID alone gives the same
    // answer.
    EXPECT_TRUE(StartedByServiceManager());
}

TEST(ServiceNotifyTest, WithoutASocketNothingIsSent) {
    unsetenv("NOTIFY_SOCKET");
    unsetenv("INVOCATION_ID");
    // Having no socket is not an error, so a program started by hand can make the same call and
    // get 0.
    EXPECT_EQ(NotifyServiceManager("READY=1"), 0);
    EXPECT_FALSE(StartedByServiceManager());
    setenv("INVOCATION_ID", "0123456789abcdef", 1);
    EXPECT_TRUE(StartedByServiceManager());
    unsetenv("INVOCATION_ID");
}

TEST(ServiceNotifyTest, ABadSocketIsAnError) {
    TempFolder temp;
    setenv("NOTIFY_SOCKET", (temp / "nobody-listens").c_str(), 1);
    // The path is well formed but does not exist, which gives ENOENT; a relative name is refused
    // as an address of an unsupported kind.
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
    // The shape lets a blank pad the day, as in "Jan  5", and captures the digits in the brackets,
    // which must be this process's id.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(entry, match, shape)) << entry;
    EXPECT_EQ(std::stoi(match[1]), ::getpid());
    unsetenv("VANTREL_SYSLOG_SOCKET");
}

TEST(ControlSignalsTest, DeliversTheSignalOnItsOwnThreadAndRestoresTheMask) {
    // The callback writes these from another thread, so the mutex guards them. They stand outside
    // the block so that they outlive the object whose callback refers to them.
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
        // By default SIGUSR1 ends the process, so Start has to have succeeded before this line
        // runs.
        ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a signal delivered before the wait begins; the 20 seconds only
        // limit how long a failure takes.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return received != 0; }));
        EXPECT_EQ(received, SIGUSR1);
        EXPECT_NE(deliveredOn, std::this_thread::get_id());
    }
    // The null new action here and the null new mask below make both calls read the state without
    // changing it.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    EXPECT_FALSE(sigismember(&mask, SIGUSR1));
}

// A program on its way out keeps its stop signals blocked, so a late one cannot end it by default.
TEST(ControlSignalsTest, KeptBlockedALateSignalStaysPending) {
    // Saved before Start, because KeepBlocked leaves SIGUSR2 blocked in this thread even after the
    // object is gone.
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    {
        ControlSignals signals;
        ASSERT_EQ(signals.Start({SIGUSR2}, [](int) {}), 0);
        signals.Stop(ControlSignals::AfterStop::KeepBlocked);
    }
    // To this thread: another thread of the suite may not block it.
    ASSERT_EQ(::raise(SIGUSR2), 0);
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_TRUE(sigismember(&pending, SIGUSR2));

    // Taken back by hand, so the rest of the suite runs with the mask it had.
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    timespec none{};
    // The zero timeout takes a pending signal or fails at once. The signal must be consumed before
    // the old mask returns, or its default action would end the test program.
    EXPECT_EQ(::sigtimedwait(&usr2, nullptr, &none), SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
}

// The manager may name its socket in the abstract namespace ("@name"), and the system log socket
// may be given the same way.
TEST(LocalDatagramTest, ReachesAnAbstractSocketAndRefusesAPathTooLong) {
    // Abstract names belong to no folder, so the process id keeps two runs of the suite apart.
    const std::string name = "vantrel-test-" + std::to_string(::getpid());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The first byte of sun_path stays zero, which marks an abstract name. The length given to
    // bind counts that byte and the name only, since any further zeros would become part of the
    // name.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    setenv("NOTIFY_SOCKET", ("@" + name).c_str(), 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"), 0);
    setenv("VANTREL_SYSLOG_SOCKET", ("@" + name).c_str(), 1);
    EXPECT_EQ(WriteSystemLogError("Vantrel", "entry"), 0);
    char buffer[256];
    // Both datagrams are already queued, so a non-blocking receive suffices and a lost one fails
    // the test instead of hanging it.
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "READY=1");
    n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(std::string(buffer, static_cast<std::size_t>(n)).ends_with("]: entry"));
    ::close(fd);

    // The slash and the x's together are one byte longer than sun_path, so the path cannot fit
    // even without a terminator.
    setenv("NOTIFY_SOCKET", ("/" + std::string(sizeof address.sun_path, 'x')).c_str(), 1);
    EXPECT_EQ(NotifyServiceManager("READY=1"), ENAMETOOLONG);
    unsetenv("NOTIFY_SOCKET");
    unsetenv("VANTREL_SYSLOG_SOCKET");
}

}  // namespace
}  // namespace vantrel::platform
