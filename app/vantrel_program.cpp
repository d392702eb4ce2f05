/*
 * Carries the program from its raw arguments to the event loop's exit code. Requests for help or
 * version, and starts refused for want of a display, are settled before a QApplication exists.
 * After that the profile path is either handed to an instance already running, which ends this
 * process, or opened here by CVantrelApp. The channel listens before start-up begins, and paths
 * that arrive too early are queued.
 */
#include "app/vantrel_program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <string_view>

#include "app/about_dlg.h"
#include "app/help_launcher.h"
#include "app/interaction.h"
#include "app/single_instance.h"
#include "app/vantrel_app.h"
#include "platform/display.h"
#include "platform/product_info.h"

namespace vantrel::app {

namespace {

void DescribeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("System monitor with a windrose diagram"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("profile"), QStringLiteral("The profile (.vtrl) to open, or a log (-log.html, -log.csv) to replay."),
                                 QStringLiteral("[profile]"));
}

void NameTheApplication() {
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppName));
    QCoreApplication::setOrganizationName(QStringLiteral("Haldorn"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(platform::ProductVersion()));
}

// Reads argv directly because no application object exists yet. The scan ends at a bare --, after
// which everything is positional: "-- -h" names a profile called -h.
bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}

// Only the option's presence counts, not its value: with "-platform offscreen", for instance, Qt
// needs no display server, so the display check must let it through.
bool HasPlatformOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg == "-display" || arg == "--display") return true;
    }
    return false;
}

}  // namespace

int RunVantrel(int argc, char** argv) {
    // Help and version need no display: answer them before QApplication looks for one (it aborts
    // when there is none).
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        NameTheApplication();
        QCommandLineParser parser;
        DescribeCommandLine(parser);
        parser.process(core);  // prints and exits
        return 0;
    }
    if (!platform::DisplayNamed() && !HasPlatformOption(argc, argv)) {
        std::fputs("Vantrel: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "kestovar -run monitors without one\n",
                   stderr);
        return 1;
    }

    QApplication application(argc, argv);
    NameTheApplication();
    QApplication::setDesktopFileName(QStringLiteral("vantrel"));
    QApplication::setWindowIcon(AppIcon());

    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // QApplication has already taken its own options, such as -platform, out of the arguments; an
    // option still unknown here ends the process with an error.
    parser.process(application);
    const QStringList positional = parser.positionalArguments();
    // Made absolute since the instance that receives it may run in another folder; an empty path
    // only raises its window.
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
    // Set before the loop: a request arriving while one is handled then goes straight to the app
    // instead of growing pending during the iteration.
    ready = true;
    for (const QString& path : pending) app.HandleOpenRequest(path);
    return QApplication::exec();
}

}  // namespace vantrel::app
