#pragma once
// File permissions that bind this thread even when the tests run as root (as CI does).
#include <cstdint>
#include <string>

namespace vantrel::test_support {

// Drops, for the calling thread only, the capabilities that let root read and write past a file's
// mode bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), and raises them again at the end. Without
// them, a file of mode 0200 is writable but not readable here for root too. The code under test
// must open its files on this thread.
//
//   PermissionsBind permissions;
//   if (!permissions.Active()) GTEST_SKIP() << permissions.Reason();
class PermissionsBind {
public:
    PermissionsBind();
    ~PermissionsBind();
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

    bool Active() const { return reason_.empty(); }
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
    bool dropped_ = false;
    std::uint32_t effective_[2] = {};  // as it was before, to put back
};

}  // namespace vantrel::test_support
