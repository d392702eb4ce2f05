/*
 * Installs a desktop entry, a MIME type description and an icon in the user's data folder, then
 * refreshes the desktop's caches. RegisterWithDesktop finds the program and the folder, and
 * RegisterProfileType does the work with texts taken from the built-in resources. Each file goes
 * through WriteIfChanged, whose changed flag decides whether a refresh tool is started.
 * Registering again with the same program path and intact files therefore writes nothing and
 * starts no tool.
 */
#include "app/desktop_registration.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/process.h"

// Resources of a static library must be registered by hand, outside any namespace.
static void InitDesktopResources() { Q_INIT_RESOURCE(app_resources); }

namespace vantrel::app {

namespace {

QByteArray ResourceText(const char* name) {
    // The static makes the registration run once, before the first open; until then the :/data/
    // paths do not exist.
    static const bool initialised = (InitDesktopResources(), true);
    (void)initialised;
    QFile file(QStringLiteral(":/data/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Writes contents to path unless it already holds them; atomically, so a desktop never reads half.
bool WriteIfChanged(const QString& path, const QByteArray& contents, bool* changed) {
    QFile existing(path);
    // Here changed is left untouched, so the caller must have set it to false beforehand.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents) return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit() renames it over the path, so a failure at
    // any of these steps leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) return false;
    *changed = true;
    return true;
}

// A relative or empty XDG_DATA_HOME is ignored, as the base directory rules ask, and the default
// below the home folder is used.
std::string DataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    return platform::HomeFolder() + "/.local/share";
}

}  // namespace

// Works in two passes, first quoting for the command line, then escaping for the entry file. The
// path /opt/my app/v$1 becomes "/opt/my app/v\$1" after the first and "/opt/my app/v\\$1" after
// the second.
std::string QuoteExecArgument(const std::string& argument) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument needs quotes too, or it would vanish from the line.
    const bool needsQuotes = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    for (char c : argument) {
        // A percent sign starts a field code in an Exec line, so it is doubled to stand for
        // itself: 50% becomes 50%%. It does not call for quotes on its own.
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (needsQuotes) quoted = '"' + quoted + '"';
    // The entry's own string escaping doubles every backslash once more.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string DesktopEntryText(const std::string& programPath) {
    const QByteArray templateText = ResourceText("vantrel.desktop");
    std::string out;
    for (const QByteArray& line : templateText.split('\n')) {
        if (line.startsWith("Exec=")) {
            // The %f stays outside the quoting, since the desktop must recognise it and put the
            // opened file's path there.
            out += "Exec=" + QuoteExecArgument(programPath) + " %f\n";
        } else if (!line.isEmpty()) {
            out += line.toStdString() + '\n';
        }
    }
    return out;
}

bool FindInPath(const std::string& program, std::string* fullPath) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry count. With "/bin:" the second round starts at 5, the
    // string's length, finds an empty folder name and looks in the current folder, as an empty
    // PATH entry means.
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            if (fullPath) *fullPath = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

RegistrationResult RegisterProfileType(const std::string& dataHome, const std::string& programPath) {
    RegistrationResult result;
    const QString home = QString::fromStdString(dataHome);
    const QString applications = home + QStringLiteral("/applications");
    const QString mime = home + QStringLiteral("/mime");
    bool desktopChanged = false;
    bool mimeChanged = false;
    bool iconChanged = false;
    result.ok = WriteIfChanged(applications + QStringLiteral("/vantrel.desktop"),
                               QByteArray::fromStdString(DesktopEntryText(programPath)), &desktopChanged);
    // The call stands before && result.ok on purpose. The other way round, an earlier failure
    // would skip this write; now every file is tried and ok still ends up false if one failed.
    result.ok = WriteIfChanged(mime + QStringLiteral("/packages/vantrel-profile.xml"),
                               ResourceText("vantrel-profile.xml"), &mimeChanged) &&
                result.ok;
    result.ok = WriteIfChanged(home + QStringLiteral("/icons/hicolor/scalable/apps/vantrel.svg"),
                               ResourceText("vantrel.svg"), &iconChanged) &&
                result.ok;
    result.changed = desktopChanged || mimeChanged || iconChanged;
    // The tool gets the mime folder, not packages below it, because it reads packages itself and
    // writes its results beside it. A changed icon alone starts neither tool.
    if (mimeChanged && FindInPath("update-mime-database")) {
        platform::RunProgram({"update-mime-database", mime.toStdString()}, true);
        result.toolsRun.push_back("update-mime-database");
    }
    if (desktopChanged && FindInPath("update-desktop-database")) {
        platform::RunProgram({"update-desktop-database", applications.toStdString()}, true);
        result.toolsRun.push_back("update-desktop-database");
    }
    return result;
}

RegistrationResult RegisterWithDesktop() {
    const std::string program = platform::ProgramPath();
    // Without a program path there is nothing to put in the Exec line, so nothing is written and
    // the default result, with ok false, is returned.
    if (program.empty()) return {};
    return RegisterProfileType(DataHome(), program);
}

}  // namespace vantrel::app
