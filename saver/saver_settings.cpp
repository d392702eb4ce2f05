#include "saver/saver_settings.h"

#include <cerrno>
#include <vector>

#include "platform/c_format.h"

namespace vantrel::saver {

using platform::kStoreOk;
using platform::Root;
using platform::SettingsKey;
using platform::StoreStatus;

namespace {

// Room for the text and its terminator, as the stored forms are limited. The numbers are digits; a path
// is limited in characters, each up to four bytes of UTF-8.
constexpr std::size_t kNumberBuffer = kMaxNumberText + 1;
constexpr std::size_t kPathBuffer = kMaxProfilePath * 4 + 1;

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A path value as the profile path takes it: one that does not fit counts as unreadable.
StoreStatus QueryPath(const SettingsKey& key, std::string_view name, std::string* out) {
    std::string path;
    const StoreStatus status = key.QueryValue(name, &path, kPathBuffer);
    if (status != kStoreOk) return status;
    if (CharacterCount(path) > static_cast<std::size_t>(kMaxProfilePath)) return ERANGE;
    *out = std::move(path);
    return kStoreOk;
}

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
        if (key.QueryValue("AreaSize", &settings.areaSizeText, kNumberBuffer) == kStoreOk) {
            settings.areaSize = platform::ParseInt(settings.areaSizeText);
        }
        if (key.QueryValue("Timeout", &settings.timeoutText, kNumberBuffer) == kStoreOk) {
            settings.timeout = platform::ParseInt(settings.timeoutText);
        }
        last = QueryPath(key, "Profile", &settings.profilePath);
        haveProfile = last == kStoreOk;
    }
    if (!haveProfile) {
        SettingsKey recent;
        last = SettingsKey::Open(Root::CurrentUser, kRecentFileListKey, &recent);
        if (last == kStoreOk) last = QueryPath(recent, "File1", &settings.profilePath);
    }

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
    key.SetValue("Profile", settings.profilePath);
    key.SetValue("AreaSize", settings.areaSizeText);
    return key.SetValue("Timeout", settings.timeoutText);
}

StoreStatus WriteDesktopSaver(SettingsKey& desktopKey, std::string_view fileName) {
    return desktopKey.SetValue(kDesktopSaverValue, fileName);
}

StoreStatus SetLogonSaver() {
    // The registry always has this key; a fresh store file does not, so it is created when missing.
    SettingsKey key;
    if (SettingsKey::Open(Root::Users, kLogonDesktopKey, &key) != kStoreOk) {
        if (const StoreStatus status = SettingsKey::Create(Root::Users, kLogonDesktopKey, &key)) return status;
    }
    const StoreStatus first = WriteDesktopSaver(key, kSaverFileName);
    const StoreStatus second = key.SetValue("ScreenSaveActive", "1");
    return second != kStoreOk ? second : first;
}

}  // namespace vantrel::saver
