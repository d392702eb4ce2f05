#include "app/profile_names.h"

#include <QDir>

#include "app/recent_file_list.h"
#include "platform/c_format.h"
#include "platform/paths.h"
#include "platform/settings_store.h"

namespace vantrel::app {

std::string NewProfileFolder() {
    std::string folder = platform::UserDataFolder();
    QDir().mkpath(QString::fromStdString(folder));
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string NewProfileName(const std::string& folder) {
    int n = 0;
    platform::SettingsKey key;
    if (platform::SettingsKey::Open(platform::Root::CurrentUser, kSettingsKey, &key) == platform::kStoreOk) {
        std::string text;
        if (key.QueryValue(kNewFileNumValue, &text, 32) == platform::kStoreOk) n = platform::ParseInt(text);
    }
    if (n < 0) n = 0;  // a damaged counter must not give "MyProfile-4"
    // The counter is written back even when the key was missing; failures only cost the numbering.
    if (platform::SettingsKey::Create(platform::Root::CurrentUser, kSettingsKey, &key) == platform::kStoreOk) {
        key.SetValue(kNewFileNumValue, platform::FormatInt(static_cast<long long>(n) + 1));
    }
    std::string path = folder + "MyProfile";
    if (n != 0) path += platform::FormatInt(static_cast<long long>(n) + 1);
    return path + ".vtrl";
}

std::optional<std::string> ReadRecentProfile() {
    platform::SettingsKey key;
    if (platform::SettingsKey::Open(platform::Root::CurrentUser, kRecentFileKey, &key) != platform::kStoreOk) {
        return std::nullopt;
    }
    std::string path;
    if (key.QueryValue("File1", &path, 260) != platform::kStoreOk) return std::nullopt;
    return path;
}

std::string GetProgramDirectory() {
    const std::string program = platform::ProgramPath();
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    return program.substr(0, slash + 1);
}

}  // namespace vantrel::app
