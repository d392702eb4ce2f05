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
    // Ends the thread (waiting for a callback in progress), discards requests that came too late
    // and gives the calling thread its signal mask back.
    void Stop();

private:
    std::thread thread_;
    int signalFd_ = -1;
    int quitFd_ = -1;
    sigset_t signals_{};
    sigset_t callerMask_{};
};

}  // namespace vantrel::platform
