#include "settings/saver_settings.h"

#include <vector>

#include "platform/c_format.h"
#include "settings/recent_file_list.h"

namespace vantrel::settings {

using platform::kStoreOk;
using platform::Root;
using platform::SettingsKey;
using platform::StoreStatus;

namespace {

// Room for the text and its terminator: the numbers are digits.
constexpr std::size_t kNumberBuffer = kMaxNumberText + 1;

std::vector<std::string_view> SplitKeyPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto cut = path.find('\\');
        parts.push_back(path.substr(0, cut));
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return parts;
}

}  // namespace

bool ReadSaverSettings(SaverSettings* out) {
    SaverSettings settings;
    settings.areaSizeText.clear();
    settings.timeoutText.clear();
    settings.areaSize = 0;
    settings.timeout = 0;

    StoreStatus last = kStoreOk;
    bool haveProfile = false;
    SettingsKey key;
    last = SettingsKey::Open(Root::CurrentUser, kSaverKey, &key);
    if (last == kStoreOk) {
        if (key.QueryValue(kSaverAreaSizeValue, &settings.areaSizeText, kNumberBuffer) == kStoreOk) {
            settings.areaSize = platform::ParseInt(settings.areaSizeText);
        }
        if (key.QueryValue(kSaverTimeoutValue, &settings.timeoutText, kNumberBuffer) == kStoreOk) {
            settings.timeout = platform::ParseInt(settings.timeoutText);
        }
        last = QueryProfilePath(key, kSaverProfileValue, &settings.profilePath);
        haveProfile = last == kStoreOk;
    }
    if (!haveProfile) last = ReadMostRecentProfile(&settings.profilePath);

    if (settings.areaSize == 0) {
        settings.areaSize = kDefaultAreaSize;
        settings.areaSizeText = "40";
    }
    if (settings.timeout == 0) {
        settings.timeout = kDefaultTimeout;
        settings.timeoutText = "20";
    }
    *out = std::move(settings);
    return last == kStoreOk;
}

StoreStatus WriteSaverSettings(Root root, std::string_view keyPath, const SaverSettings& settings) {
    SettingsKey key;
    StoreStatus status = SettingsKey::Open(root, keyPath, &key);
    if (status != kStoreOk) {
        // Build the key one part at a time. The registry always has the first part ("Software",
        // ".DEFAULT"); a fresh store file does not, so it is created like the others.
        std::string reached;
        for (const std::string_view part : SplitKeyPath(keyPath)) {
            if (!reached.empty()) reached += '\\';
            reached += part;
            status = SettingsKey::Create(root, reached, &key);
            if (status != kStoreOk) return status;
        }
    }
    // A failed value does not stop the next; the result is that of the last write.
    key.SetValue(kSaverProfileValue, settings.profilePath);
    key.SetValue(kSaverAreaSizeValue, settings.areaSizeText);
    return key.SetValue(kSaverTimeoutValue, settings.timeoutText);
}

StoreStatus SetLogonSaver() {
    // The registry always has this key; a fresh store file does not, so it is created when missing.
    SettingsKey key;
    if (SettingsKey::Open(Root::Users, kLogonDesktopKey, &key) != kStoreOk) {
        if (const StoreStatus status = SettingsKey::Create(Root::Users, kLogonDesktopKey, &key)) return status;
    }
    const StoreStatus first = key.SetValue(kDesktopSaverValue, kSaverFileName);
    const StoreStatus second = key.SetValue(kDesktopSaverActiveValue, "1");
    return second != kStoreOk ? second : first;
}

}  // namespace vantrel::settings
