/*
 * Looks up the product's web address in the current user's settings, with the installed help as
 * the fallback, and formats the version compiled in as VANTREL_VERSION.
 */
#include "platform/product_info.h"

#include "platform/paths.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace vantrel::platform {

std::string ProductWebAddress() {
    SettingsKey key;
    std::string address;
    // A missing key, an unreadable store and an empty value all end in the default address.
    if (SettingsKey::Open(Root::CurrentUser, kSettingsKey, &key) == kStoreOk &&
        key.QueryValue(kHomePageValue, &address) == kStoreOk && !address.empty())
        return address;
    return DefaultWebAddress();
}

std::string DefaultWebAddress() { return "file://" + InstalledHelpFolder(); }

std::string ProductVersion() { return VANTREL_VERSION; }

std::string VersionLine(const char* program) { return std::string(program) + " (Vantrel) " + VANTREL_VERSION + "\n"; }

}  // namespace vantrel::platform
