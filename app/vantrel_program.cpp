#include "app/vantrel_program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include "app/about_dlg.h"
#include "app/help_launcher.h"
#include "app/interaction.h"
#include "app/single_instance.h"
#include "app/vantrel_app.h"
#include "platform/product_info.h"

namespace vantrel::app {

int RunVantrel(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kAppName));
    QApplication::setOrganizationName(QStringLiteral("Haldorn"));
    QApplication::setApplicationVersion(QString::fromStdString(platform::ProductVersion()));
    QApplication::setDesktopFileName(QStringLiteral("vantrel"));
    QApplication::setWindowIcon(AppIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("System monitor with a windrose diagram"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("profile"), QStringLiteral("The profile (.vtrl) to open."),
                                 QStringLiteral("[profile]"));
    parser.process(application);
    const QStringList positional = parser.positionalArguments();
    const QString profile = positional.isEmpty() ? QString() : QFileInfo(positional.first()).absoluteFilePath();

    const QString socket = DefaultInstanceSocket();
    if (InstanceChannel::HandOver(socket, profile)) return 0;
    InstanceChannel channel(socket);
    channel.Listen();

    QtInteraction interaction;
    StandardDialogs dialogs;
    CVantrelApp app(interaction, dialogs, {HelpFolder(), true});

    // Requests that arrive while the About box is up wait until the window exists.
    bool ready = false;
    QStringList pending;
    QObject::connect(&channel, &InstanceChannel::OpenRequested, &application, [&](const QString& path) {
        if (ready) {
            app.HandleOpenRequest(path);
        } else {
            pending << path;
        }
    });

    // The About box closes before any other window exists; that must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!app.InitInstance(profile)) return 1;
    QApplication::setQuitOnLastWindowClosed(true);
    ready = true;
    for (const QString& path : pending) app.HandleOpenRequest(path);
    return QApplication::exec();
}

}  // namespace vantrel::app
