#pragma once
// A bound unix datagram socket, the stand-in for $NOTIFY_SOCKET or /dev/log.
#include <string>

namespace vantrel::test_support {

class DatagramListener {
public:
    explicit DatagramListener(const std::string& path);
    ~DatagramListener();
    DatagramListener(const DatagramListener&) = delete;
    DatagramListener& operator=(const DatagramListener&) = delete;

    const std::string& Path() const { return path_; }

    // The next datagram, waiting up to timeoutMs; false when none came. The time-out only keeps a
    // broken program from hanging the test.
    bool Receive(std::string* message, int timeoutMs = 20000);
    // True when a datagram is waiting now.
    bool HasPending();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace vantrel::test_support
