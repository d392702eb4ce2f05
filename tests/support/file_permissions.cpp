#include "tests/support/file_permissions.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/temp_folder.h"

namespace vantrel::test_support {
namespace {

constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

// The raw system calls work on the calling thread, which is what is wanted here; the C library
// has no wrapper without libcap.
bool GetCaps(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Whether a file of mode 0200 is unreadable here, which is what the tests rely on.
bool WriteOnlyFileIsUnreadable(std::string* why) {
    TempFolder folder("vantrel-permissions");
    const std::string probe = folder / "write-only";
    WriteFile(probe, "x");
    ::chmod(probe.c_str(), 0200);
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    *why = "a file of mode 0200 stays readable for this user even without CAP_DAC_OVERRIDE";
    return false;
}

}  // namespace

PermissionsBind::PermissionsBind() {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (!GetCaps(data)) {
        reason_ = std::string("capget: ") + std::strerror(errno);
        return;
    }
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) effective_[i] = data[i].effective;
    bool held = false;
    for (unsigned cap : kOverrides) {
        held = held || (data[CAP_TO_INDEX(cap)].effective & CAP_TO_MASK(cap)) != 0;
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    if (held) {
        if (!SetCaps(data)) {
            reason_ = std::string("capset: ") + std::strerror(errno);
            return;
        }
        dropped_ = true;
    }
    WriteOnlyFileIsUnreadable(&reason_);
}

PermissionsBind::~PermissionsBind() {
    if (!dropped_) return;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (!GetCaps(data)) return;
    // Dropping from the effective set left the permitted set alone, so they can be raised again.
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) data[i].effective = effective_[i];
    SetCaps(data);
}

}  // namespace vantrel::test_support
