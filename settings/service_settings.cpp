/*
 * Looks up one value in a snapshot of the users root; every failed query gives an empty string.
 */
#include "settings/service_settings.h"

namespace vantrel::settings {

std::string ReadServiceProfile(const platform::SettingsSnapshot& users) {
    std::string profile;
    if (users.QueryValue(kServiceKey, kServiceProfileValue, &profile, kServicePathMax + 1) != platform::kStoreOk)
        return {};
    return profile;
}

}  // namespace vantrel::settings
