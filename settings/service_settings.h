#pragma once
// What the users root tells the monitoring service: the profile it runs at start, which the desktop
// program's System command chooses.
#include <cstddef>
#include <string>

#include "platform/settings_keys.h"
#include "platform/settings_store.h"

namespace vantrel::settings {

using platform::kServiceKey;
using platform::kServiceProfileValue;
// The longest profile path the service reads, in bytes.
inline constexpr std::size_t kServicePathMax = 1023;

// The service's profile, or empty when none is named or the value does not fit.
std::string ReadServiceProfile(const platform::SettingsSnapshot& users);

}  // namespace vantrel::settings
