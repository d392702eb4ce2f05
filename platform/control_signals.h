#pragma once
// Control requests that arrive as signals (SIGTERM from the service manager, SIGINT for Control-C,
// SIGQUIT for Control-Break), handed to ordinary code on a thread of their own. The signal handler
// only writes the signal number into a pipe; the thread reads it and calls the callback, where
// locking and printing are safe.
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

    // Installs handlers for the given signals and starts the delivering thread. One instance per
    // process may be started at a time. Returns 0 or an errno value.
    int Start(std::initializer_list<int> signals, std::function<void(int)> onSignal);
    // Puts the previous handlers back and ends the thread (waiting for a callback in progress).
    void Stop();

private:
    std::thread thread_;
    int signals_[8] = {};
    int signalCount_ = 0;
};

}  // namespace vantrel::platform
