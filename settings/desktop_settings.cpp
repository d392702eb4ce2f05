#include "settings/desktop_settings.h"

#include <string>

#include "platform/c_format.h"
#include "platform/settings_store.h"

namespace vantrel::settings {

using platform::kStoreOk;
using platform::Root;
using platform::SettingsKey;

int TakeNewProfileNumber() {
    int n = 0;
    SettingsKey key;
    if (SettingsKey::Open(Root::CurrentUser, kSettingsKey, &key) == kStoreOk) {
        std::string text;
        if (key.QueryValue(kNewFileNumValue, &text, 32) == kStoreOk) n = platform::ParseInt(text);
    }
    if (n < 0) n = 0;  // a damaged counter must not give "MyProfile-4"
    // The counter is written back even when the key was missing.
    if (SettingsKey::Create(Root::CurrentUser, kSettingsKey, &key) == kStoreOk) {
        key.SetValue(kNewFileNumValue, platform::FormatInt(static_cast<long long>(n) + 1));
    }
    return n;
}

}  // namespace vantrel::settings
