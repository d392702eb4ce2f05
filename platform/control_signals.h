#pragma once
// Control requests that arrive as signals (SIGTERM from the service manager, SIGINT for Control-C,
// SIGQUIT for Control-Break), handed to ordinary code on a thread of their own. No signal handler
// runs at all: the signals are blocked and read from a signalfd by the delivering thread, where
// locking and printing are safe.
#include <signal.h>

#include <functional>
#include <initializer_list>
#include <thread>

namespace vantrel::platform {

class ControlSignals {
public:
    ControlSignals() = default;
    ~ControlSignals();
    ControlSignals(const ControlSignals&) = delete;
    ControlSignals& operator=(const ControlSignals&) = delete;

    // Blocks the given signals in the calling thread (and so in every thread it starts afterwards)
    // and starts the thread that reads them and calls onSignal with each one. Call it before any
    // other thread exists, so no thread is left with the default action. Returns 0 or an errno value.
    int Start(std::initializer_list<int> signals, std::function<void(int)> onSignal);
    // Ends the thread (waiting for a callback in progress) and discards requests that came too late.
    // With RestoreMask the calling thread gets its signal mask back. A program on its way out keeps
    // the signals blocked instead: a request that comes later stays pending and dies with the
    // process, where the default action would end it by the signal and lose its exit code.
    enum class AfterStop { RestoreMask, KeepBlocked };
    void Stop(AfterStop after = AfterStop::RestoreMask);

private:
    std::thread thread_;
    int signalFd_ = -1;
    int quitFd_ = -1;
    sigset_t signals_{};
    sigset_t callerMask_{};
};

}  // namespace vantrel::platform
