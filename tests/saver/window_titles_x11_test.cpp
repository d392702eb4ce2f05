// The titles the window system shows for lumidra's dialogs, read back from a real X server: the
// platform adds the application's display name to a title when one is set, which no test on the
// offscreen platform can see. The test starts its own Xvfb and ends it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "saver/saver_app.h"
#include "saver/saver_config_dialog.h"
#include "saver/saver_prompter.h"
#include "tests/saver/temp_store.h"

extern char** environ;

namespace {

// A private X server on a display number it chooses itself; ended when the object goes.
class PrivateXServer {
public:
    bool Start() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24", nullptr};
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return false;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&readable, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~PrivateXServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// _NET_WM_NAME of a window as the window system has it.
QString WindowSystemTitle(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return QStringLiteral("<not on X11>");
    xcb_connection_t* connection = x11->connection();
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->winId()), atom("_NET_WM_NAME"),
                         atom("UTF8_STRING"), 0, 1024),
        nullptr);
    QString title;
    if (reply) {
        title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return title;
}

// Reads the title of the modal dialog that opens next, then closes it.
class ModalTitle {
public:
    ModalTitle() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                return;
            QCoreApplication::processEvents();
            title = WindowSystemTitle(modal);
            timer_.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
        timer_.start();
    }
    QString title;

private:
    QTimer timer_;
};

}  // namespace

class WindowTitlesX11Test : public QObject {
    Q_OBJECT

private slots:
    void optionsDialogKeepsItsTitle();
    void browseKeepsItsTitle();

private:
    vantrel::saver::testing_support::TempStore store_;
};

void WindowTitlesX11Test::optionsDialogKeepsItsTitle() {
    ModalTitle shown;
    vantrel::saver::RunSaverConfigDialog(vantrel::saver::DesktopPrompter(), 0);
    QCOMPARE(shown.title, QStringLiteral("Screensaver Options for Vantrel"));
}

void WindowTitlesX11Test::browseKeepsItsTitle() {
    ModalTitle shown;
    (void)vantrel::saver::DesktopPrompter().ChooseProfile(nullptr, QString());
    QCOMPARE(shown.title, QStringLiteral("Browse Vantrel Profiles"));
}

int main(int argc, char** argv) {
    PrivateXServer server;
    if (!server.Start()) {
        std::fputs("window_titles_x11_test: cannot start Xvfb (scripts/install-deps installs it)\n", stderr);
        return 1;
    }
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    vantrel::saver::NameSaverApplication();
    WindowTitlesX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_titles_x11_test.moc"
