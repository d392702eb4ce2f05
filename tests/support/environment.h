#pragma once
// Environment overrides for tests: the settings store and the XDG folders pointed into a private
// folder, and single variables set or removed for the life of an object.
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace vantrel::test_support {

// Points VANTREL_USER_REGISTRY and VANTREL_SYSTEM_REGISTRY at user-registry.ini and
// system-registry.ini in folder, and XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and
// XDG_CACHE_HOME at its config, data, state and cache subfolders (which are not made: the
// programs make what they need). Nothing outside folder is read or written after this.
void PointSettingsInto(const std::string& folder);
std::string UserRegistryFile(const std::string& folder);
std::string SystemRegistryFile(const std::string& folder);

// A temporary folder with the settings store and the XDG folders pointed into it.
class PrivateSettingsFolder : public TempFolder {
public:
    explicit PrivateSettingsFolder(const std::string& prefix = "vantrel") : TempFolder(prefix) {
        PointSettingsInto(Path());
    }
    std::string UserRegistry() const { return UserRegistryFile(Path()); }
    std::string SystemRegistry() const { return SystemRegistryFile(Path()); }
};

// Sets (or, with nullopt, removes) one variable, and puts back what was there before at the end,
// also when the test stops early on a failed assertion.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace vantrel::test_support
