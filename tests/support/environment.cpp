/*
 * Changes environment variables for tests: PointSettingsInto redirects a fixed set for good, while
 * ScopedEnv changes one and restores it in its destructor. Nested ScopedEnv objects for one name
 * unwind correctly because the last made is destroyed first.
 */
#include "tests/support/environment.h"

#include <cstdlib>

namespace vantrel::test_support {
namespace {

void Set(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

}  // namespace

std::string UserRegistryFile(const std::string& folder) { return folder + "/user-registry.ini"; }
std::string SystemRegistryFile(const std::string& folder) { return folder + "/system-registry.ini"; }

void PointSettingsInto(const std::string& folder) {
    Set("VANTREL_USER_REGISTRY", UserRegistryFile(folder));
    Set("VANTREL_SYSTEM_REGISTRY", SystemRegistryFile(folder));
    Set("XDG_CONFIG_HOME", folder + "/config");
    Set("XDG_DATA_HOME", folder + "/data");
    Set("XDG_STATE_HOME", folder + "/state");
    Set("XDG_CACHE_HOME", folder + "/cache");
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied before Set runs, because the pointer from getenv may not outlive a change to the
    // variable.
    if (const char* old = std::getenv(name)) previous_ = old;
    Set(name, value);
}

ScopedEnv::~ScopedEnv() { Set(name_.c_str(), previous_); }

}  // namespace vantrel::test_support
