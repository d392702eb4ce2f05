/*
 * Blocks the chosen signals, reads them from a signalfd on a separate thread and ends that thread
 * through an eventfd. Start saves the caller's mask and Stop can restore it; since a mask belongs
 * to one thread, both should run on the same one. Stop joins the thread, so the callback must not
 * call it. After Stop, Start can be used again.
 */
#include "platform/control_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::platform {

namespace {

void Drain(int signalFd) {
    signalfd_siginfo info;
    while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
}

}  // namespace

ControlSignals::~ControlSignals() { Stop(); }

int ControlSignals::Start(std::initializer_list<int> signals, std::function<void(int)> onSignal) {
    if (thread_.joinable()) return EBUSY;
    sigemptyset(&signals_);
    for (int s : signals) sigaddset(&signals_, s);
    if (int rc = ::pthread_sigmask(SIG_BLOCK, &signals_, &callerMask_)) return rc;
    signalFd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK);
    quitFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || quitFd_ < 0) {
        // Taken before the closes below, which may overwrite errno.
        int rc = errno;
        if (signalFd_ >= 0) ::close(signalFd_);
        if (quitFd_ >= 0) ::close(quitFd_);
        signalFd_ = quitFd_ = -1;
        ::pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
        return rc;
    }
    // The descriptors are captured by value, so the thread never reads the members that Stop
    // resets.
    thread_ = std::thread([callback = std::move(onSignal), signalFd = signalFd_, quitFd = quitFd_] {
        for (;;) {
            pollfd fds[2] = {{signalFd, POLLIN, 0}, {quitFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Quit is tested first, so signals found pending along with it are left for Stop to
            // drain.
            if (fds[1].revents != 0) return;
            signalfd_siginfo info;
            while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                callback(static_cast<int>(info.ssi_signo));
        }
    });
    return 0;
}

void ControlSignals::Stop(AfterStop after) {
    if (!thread_.joinable()) return;
    std::uint64_t one = 1;
    ssize_t ignored = ::write(quitFd_, &one, sizeof one);
    (void)ignored;
    thread_.join();
    // A request that comes now has nobody left to act on it; with the old mask back it would take
    // the default action, which is to end the process on its way out.
    Drain(signalFd_);
    ::close(signalFd_);
    ::close(quitFd_);
    signalFd_ = quitFd_ = -1;
    if (after == AfterStop::RestoreMask) ::pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
}

}  // namespace vantrel::platform
