// lumidra's windows as a real X server has them, which no test on the offscreen platform can see: the
// titles of its dialogs (the platform adds the application's display name to a title when one is
// set), and its full-screen windows on a desk of two monitors. The test starts its own Xvfb and ends it.
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/settings_keys.h"
#include "saver/saver_app.h"
#include "saver/saver_config_dialog.h"
#include "saver/saver_prompter.h"
#include "tests/support/temp_store.h"
#include "tests/support/x_server.h"

namespace {

// The desk: the primary monitor and a larger one on its right.
const std::vector<vantrel::testing::XMonitor> kMonitors = {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}};
const QRect kPrimary(0, 0, 1024, 768);
const QRect kSecond(1024, 0, 1280, 1024);

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The smallest rectangle holding the area's pixels that are not black.
QRect LitArea(const QImage& picture, const QRect& area) {
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((row[x] & 0xffffff) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool Covers(const std::vector<QRect>& windows, const QRect& monitor) {
    return std::find(windows.begin(), windows.end(), monitor) != windows.end();
}

// _NET_WM_NAME of a window as the window system has it.
QString WindowSystemTitle(QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (!connection) return QStringLiteral("<not on X11>");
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
    void fullScreenDiagramStaysOnPrimaryMonitor();
    void previewEndsWithTheWindowItLivesIn();

private:
    vantrel::test_support::TempStore store_;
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

// lumidra -s on a desk of two monitors: each is covered by a window of its own, and the diagram, at
// its largest and moving every second, lies on the primary monitor; the other stays black.
void WindowTitlesX11Test::fullScreenDiagramStaysOnPrimaryMonitor() {
    QCOMPARE(QGuiApplication::screens().size(), 2);
    store_.Set(vantrel::platform::Root::CurrentUser, vantrel::platform::kSaverKey, "AreaSize", "100");
    store_.Set(vantrel::platform::Root::CurrentUser, vantrel::platform::kSaverKey, "Timeout", "1");
    vantrel::testing::ChildProcess lumidra;
    QVERIFY(lumidra.Spawn({std::string(VANTREL_BINARY_DIR) + "/saver/lumidra", "-s"}));
    // Generous waits: under a loaded make test the windows can take seconds to come, and each wait ends
    // as soon as its condition holds.
    constexpr int kWaitMs = 30000;
    QTRY_VERIFY_WITH_TIMEOUT(Covers(vantrel::testing::MappedTopLevels(Connection()), kPrimary) &&
                                 Covers(vantrel::testing::MappedTopLevels(Connection()), kSecond),
                             kWaitMs);
    // The diagram shows for a second at each place, after a second of black. The second monitor stays
    // black through three pictures of it that differ (in place, or at least in the values drawn).
    std::vector<QRect> places;
    QDeadlineTimer deadline(kWaitMs);
    while (places.size() < 3 && !deadline.hasExpired()) {
        const QImage screen = vantrel::testing::GrabScreen(Connection());
        QVERIFY(!screen.isNull());
        QVERIFY(LitArea(screen, kSecond).isEmpty());
        const QRect lit = LitArea(screen, kPrimary);
        if (!lit.isEmpty() && std::find(places.begin(), places.end(), lit) == places.end()) {
            if (places.empty()) vantrel::testing::SaveScreenshot(screen, "lumidra-x11-two-monitors.png", kMonitors);
            places.push_back(lit);
        }
        QTest::qWait(250);
    }
    QVERIFY2(places.size() == 3, "the diagram was not drawn three times over");
    QVERIFY(::kill(lumidra.Pid(), 0) == 0);  // still running: nothing ended it early
}

// A preview draws inside another program's window (a settings page's pane) and ends, without being
// told, when that window goes.
void WindowTitlesX11Test::previewEndsWithTheWindowItLivesIn() {
    xcb_connection_t* connection = Connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t pane = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, pane, screen->root, 100, 100, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, pane);
    xcb_flush(connection);
    vantrel::testing::ChildProcess lumidra;
    QVERIFY(lumidra.Spawn({std::string(VANTREL_BINARY_DIR) + "/saver/lumidra", "-window-id", std::to_string(pane)}));
    const auto children = [connection, pane] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, pane), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        std::free(tree);
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(children() > 0, 10000);

    xcb_destroy_window(connection, pane);
    xcb_flush(connection);
    // Looked at without reaping it, so that the process object still waits for its own child.
    const auto ended = [&lumidra] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(lumidra.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == lumidra.Pid();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ended(), "the preview did not end within 5 seconds of its window", 5000);
    const int status = lumidra.Wait();
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

int main(int argc, char** argv) {
    vantrel::testing::PrivateXServer server;
    if (!server.Start(kMonitors)) {
        std::fputs("window_titles_x11_test: no X server\n", stderr);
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
