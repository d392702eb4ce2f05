#include "platform/control_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace vantrel::platform {

namespace {

std::atomic<int> writeEnd{-1};
int readEnd = -1;
struct sigaction previous[NSIG];

constexpr unsigned char kQuit = 0;

void OnSignal(int signal) {
    int saved = errno;
    int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        unsigned char byte = static_cast<unsigned char>(signal);
        ssize_t ignored = ::write(fd, &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

}  // namespace

ControlSignals::~ControlSignals() { Stop(); }

int ControlSignals::Start(std::initializer_list<int> signals, std::function<void(int)> onSignal) {
    if (thread_.joinable() || signals.size() > sizeof signals_ / sizeof signals_[0]) return EBUSY;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    readEnd = fds[0];
    writeEnd.store(fds[1]);
    thread_ = std::thread([callback = std::move(onSignal), fd = fds[0]] {
        for (;;) {
            unsigned char byte = 0;
            ssize_t n = ::read(fd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == kQuit) return;
            callback(byte);
        }
    });
    signalCount_ = 0;
    for (int s : signals) {
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(s, &action, &previous[s]);
        signals_[signalCount_++] = s;
    }
    return 0;
}

void ControlSignals::Stop() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < signalCount_; ++i) ::sigaction(signals_[i], &previous[signals_[i]], nullptr);
    signalCount_ = 0;
    int fd = writeEnd.exchange(-1);
    unsigned char quit = kQuit;
    ssize_t ignored = ::write(fd, &quit, 1);
    (void)ignored;
    thread_.join();
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

}  // namespace vantrel::platform
