/*
 * Builds default paths for new profiles and finds the folder the program runs from.
 */
#include "app/profile_names.h"

#include <QDir>

#include "platform/c_format.h"
#include "platform/paths.h"
#include "settings/desktop_settings.h"

namespace vantrel::app {

std::string NewProfileFolder() {
    std::string folder = platform::UserDataFolder();
    QDir().mkpath(QString::fromStdString(folder));
    // NewProfileName appends the file name directly, so the slash must be there.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string NewProfileName(const std::string& folder) {
    const int n = settings::TakeNewProfileNumber();
    std::string path = folder + "MyProfile";
    // Number 0 gives MyProfile.vtrl, 1 gives MyProfile2.vtrl; widening first keeps the addition
    // from overflowing int.
    if (n != 0) path += platform::FormatInt(static_cast<long long>(n) + 1);
    return path + ".vtrl";
}

std::string GetProgramDirectory() {
    const std::string program = platform::ProgramPath();
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    return program.substr(0, slash + 1);
}

}  // namespace vantrel::app
