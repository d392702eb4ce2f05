#pragma once
// Profile paths as the stored forms hold them: at most 259 characters of UTF-8. The desktop program's
// recent list and the screen saver read them with the same limit.
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace vantrel::settings {

inline constexpr int kMaxProfilePath = 259;

// Reads a path value; one longer than kMaxProfilePath characters counts as unreadable (ERANGE) and
// leaves *out untouched.
platform::StoreStatus QueryProfilePath(const platform::SettingsKey& key, std::string_view name, std::string* out);

}  // namespace vantrel::settings
