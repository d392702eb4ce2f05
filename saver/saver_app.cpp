#include "saver/saver_app.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "engine/host.h"
#include "engine/monitor.h"
#include "platform/display.h"
#include "platform/product_info.h"
#include "platform/settings_store.h"
#include "profile/log_writer.h"
#include "saver/command_line.h"
#include "saver/foreign_window.h"
#include "saver/saver_config_dialog.h"
#include "saver/saver_prompter.h"
#include "saver/saver_window.h"

namespace vantrel::saver {

namespace {

constexpr const char* kPasswordText =
    "lumidra keeps no password of its own: locking the screen and asking for the password belong to "
    "the desktop's screen locker.\n";

// Options that QApplication takes out of argv itself; before it has, they make the line look unusable.
bool HasQtOption(int argc, char** argv) {
    static const std::string_view kQtOptions[] = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
        "-qwindowtitle", "-reverse", "-session", "-display", "-geometry", "-style", "-stylesheet",
        "-widgetcount", "-nograb", "-dograb", "-sync", "-name", "-title", "-visual"};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--")) arg.remove_prefix(1);
        if (const auto eq = arg.find('='); eq != std::string_view::npos) arg = arg.substr(0, eq);
        for (const std::string_view option : kQtOptions)
            if (arg == option) return true;
    }
    return false;
}

void PrintUsageError(const SaverCommand& command) {
    std::fprintf(stderr, "lumidra: %s\n%s", command.error.c_str(), SaverUsage().c_str());
}

SaverCommand ParseArguments(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ParseSaverCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
}

// XScreenSaver and the desktop end a saver with SIGTERM; ending through the event loop lets the
// collector stop and the log close as on any other exit.
int signalPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void QuitOnEndSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        // exit rather than quit: quit asks the windows first, and an embedded one never agrees.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool OnWayland() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

// Covers one screen. X11: a window the window manager leaves alone, above panels and docks, at the
// screen's place. Wayland lets no client place itself or stay above others; a full-screen window on
// an output is what the compositor shows over its panels.
void CoverScreen(QWidget& window, QScreen* screen) {
    window.setWindowTitle(QStringLiteral("lumidra"));
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (!OnWayland()) flags |= Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;
    window.setWindowFlags(flags);
    window.setGeometry(screen->geometry());
    window.winId();
    window.windowHandle()->setScreen(screen);
    if (OnWayland()) {
        window.showFullScreen();
    } else {
        window.show();
    }
}

int RunFullScreen(QApplication& app) {
    Monitor monitor(false);
    AttachLogWriter(monitor);  // a profile that logs logs while it is shown, too
    // One window per screen. The diagram moves on the primary screen only, the one with the panel
    // and the menus, so it never straddles the edge between two monitors; the others stay black.
    QScreen* primary = QGuiApplication::primaryScreen();
    PointerRest rest;
    SaverWindow window(monitor, {.closeOnInput = true, .seed = std::nullopt, .pointerRest = &rest});
    std::vector<std::unique_ptr<BlankingWindow>> others;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        auto& other = others.emplace_back(std::make_unique<BlankingWindow>(true, &rest));
        QObject::connect(other.get(), &BlankingWindow::userInput, &app, [] { QCoreApplication::exit(0); });
        CoverScreen(*other, screen);
    }
    window.Start(primary->geometry().size());
    QObject::connect(&window, &SaverWindow::userInput, &app, [] { QCoreApplication::exit(0); });
    CoverScreen(window, primary);
    window.activateWindow();
    // The X11 windows are outside the window manager, so the saver takes the keyboard and the mouse
    // itself; on Wayland the full-screen window has the focus and grabs are for popups only.
    if (!OnWayland()) {
        window.grabKeyboard();
        window.grabMouse();
    }
    return app.exec();
}

// lumidra runs natively on Wayland when the full screen is asked for there (falling back to Xwayland
// when Qt's Wayland plugin is missing); the modes that draw into another program's window take an X11
// window id (a preview, or a settings dialog given its parent), which exists only on X11 and
// Xwayland. A platform the user chose is kept.
void ChoosePlatform(const SaverCommand& command) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const bool x11Window = command.mode == SaverMode::Preview ||
                           (command.mode == SaverMode::Configure && command.windowId != 0);
    if (x11Window) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    }
}

int RunPreview(QApplication& app, std::uint64_t id) {
    const auto size = ForeignWindowSize(id);
    if (!size) {
        std::fprintf(stderr, "lumidra: there is no X11 window 0x%llx to draw into\n",
                     static_cast<unsigned long long>(id));
        return 1;
    }
    QWindow* host = QWindow::fromWinId(static_cast<WId>(id));
    if (host == nullptr) {
        std::fprintf(stderr, "lumidra: cannot use the X11 window 0x%llx\n", static_cast<unsigned long long>(id));
        return 1;
    }
    // Linux settings dialogs give their preview panes more than the 400 pixels that make a diagram
    // small; a pane smaller than the screen is a preview all the same. XScreenSaver's own window
    // covers the screen and keeps the names and values.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const bool pane = size->width() < screen.width() && size->height() < screen.height();
    Monitor monitor(false);
    AttachLogWriter(monitor);
    SaverWindow window(monitor, {.closeOnInput = false, .seed = std::nullopt, .previewPane = pane});
    window.setAttribute(Qt::WA_NativeWindow);
    window.winId();
    window.windowHandle()->setParent(host);
    window.setGeometry(QRect(QPoint(0, 0), *size));
    window.Start(*size);
    window.show();

    // The preview ends with the window it lives in (its owner closed the settings page, say).
    const ForeignWindowWatch watch(id, [] { QCoreApplication::exit(0); });
    if (!watch.Watching()) return 0;
    const int status = app.exec();
    window.Stop();
    return status;
}

}  // namespace

void NameSaverApplication() { QApplication::setApplicationName(QStringLiteral("lumidra")); }

int RunSaver(int argc, char** argv) {
    // The modes that need no display are answered before Qt looks for one.
    const SaverCommand early = ParseArguments(argc, argv);
    if (early.mode == SaverMode::ChangePassword) {
        std::fputs(kPasswordText, stdout);
        return 0;
    }
    if (early.mode == SaverMode::Help) {
        std::fputs(SaverUsage().c_str(), stdout);
        return 0;
    }
    if (early.mode == SaverMode::Version) {
        std::fputs(platform::VersionLine("lumidra").c_str(), stdout);
        return 0;
    }
    if (early.mode == SaverMode::Invalid && !HasQtOption(argc, argv)) {
        PrintUsageError(early);
        return 2;
    }
    if (!platform::DisplayNamed() && !HasQtOption(argc, argv)) {
        std::fputs("lumidra: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }

    ChoosePlatform(early);
    QApplication app(argc, argv);
    NameSaverApplication();
    // Qt has taken its own options (-platform, -display, ...) out of argv by now.
    const SaverCommand command = ParseArguments(argc, argv);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        SetPrimaryScreenSize({screen->size().width(), screen->size().height()});
    QuitOnEndSignals(app);
    // A damaged store reads as defaults everywhere; say so once rather than silently.
    platform::ReportDamagedStores(stderr);

    switch (command.mode) {
    case SaverMode::FullScreen:
        return RunFullScreen(app);
    case SaverMode::Preview:
        return RunPreview(app, command.windowId);
    case SaverMode::Configure:
        RunSaverConfigDialog(DesktopPrompter(), command.windowId);
        return 0;
    case SaverMode::ChangePassword:
        std::fputs(kPasswordText, stdout);
        return 0;
    case SaverMode::Help:
        std::fputs(SaverUsage().c_str(), stdout);
        return 0;
    case SaverMode::Version:
        std::fputs(platform::VersionLine("lumidra").c_str(), stdout);
        return 0;
    case SaverMode::Invalid:
        break;
    }
    PrintUsageError(command);
    return 2;
}

}  // namespace vantrel::saver
