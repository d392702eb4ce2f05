#include "app/help_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/command_ids.h"
#include "app/interaction.h"
#include "app/profile_names.h"
#include "engine/messages.h"
#include "platform/paths.h"

namespace vantrel::app {

HelpTopic HelpTopicFor(unsigned context) {
    // Contexts at or below 0x30000 count from the dialog base, the others from the message base;
    // unsigned arithmetic sends everything below 0x20000 to the default row.
    const unsigned n = (context >= kHelpDialogBase && context <= kHelpMessageBase) ? context - kHelpDialogBase
                                                                                   : context - kHelpMessageBase;
    switch (n) {
        case 106: return {"useit.html", "#new"};
        case 130: return {"useit.html", "#modify"};
        case 132: return {"useit.html", "#remote"};
        case 133: return {"useit.html", "#options"};
        case 146: return {"log.html", "#config"};
        case 200: return {"troubles.html", "#confail"};
        default: return {"help.html", ""};
    }
}

QString HelpFolder() {
    const QString programFolder = QString::fromStdString(GetProgramDirectory());
    if (programFolder.isEmpty()) return QStringLiteral(VANTREL_HELP_INSTALL_DIR "/");
#ifdef VANTREL_BUILD_APP_DIR
    if (QDir(programFolder) == QDir(QStringLiteral(VANTREL_BUILD_APP_DIR))) return QStringLiteral(VANTREL_HELP_SOURCE_DIR "/");
#endif
    return QString::fromStdString(platform::InstalledHelpFolder()) + QLatin1Char('/');
}

HelpLauncher::HelpLauncher(Interaction& interaction, QString folder)
    : interaction_(interaction), folder_(std::move(folder)) {
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

bool HelpLauncher::WinHelp(unsigned context) {
    const HelpTopic topic = HelpTopicFor(context);
    const QString path = folder_ + QLatin1String(topic.file);
    const QString cannotRead = QString::fromStdString(MessageText(kMsgCannotRead));
    if (!QFileInfo(path).isFile()) {
        interaction_.ShowMessage(cannotRead + path);
        return false;
    }
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (topic.anchor[0] == '#') url.setFragment(QString::fromLatin1(topic.anchor + 1));
    if (!interaction_.OpenUrl(url)) {
        // What the launch was given, quoted as it went to the viewer: the file exists, the viewer failed.
        interaction_.ShowMessage(cannotRead + QLatin1Char('"') + url.toString() + QLatin1Char('"'));
        return false;
    }
    return true;
}

}  // namespace vantrel::app
