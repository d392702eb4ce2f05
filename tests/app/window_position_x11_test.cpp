// Where the main window stands and what a profile stores of it, read back from a real X server with
// a window manager: the frame the manager draws around a captioned window, and the moment it reports
// that frame, are what the offscreen platform cannot show. The test starts its own Xvfb and openbox
// and ends them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/vantrel_app.h"
#include "app/vantrel_doc.h"
#include "app_fakes.h"
#include "engine/monitor.h"
#include "profile/profile_file.h"

extern char** environ;

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::testing;

namespace {

// A child process ended with the object that started it.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               posix_spawn_file_actions_t* actions = nullptr) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        return pid_ > 0;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A private X server on a display number it chooses itself.
bool StartServer(Child& server, std::string* display) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const bool spawned =
        server.Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    while (spawned && ::poll(&readable, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    *display = ":" + number;
    return true;
}

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> Cardinals(xcb_window_t window, const char* property) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection(), xcb_get_property(Connection(), 0, window, Atom(property), XCB_ATOM_ANY, 0, 16), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool WindowManagerRuns() {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    return !Cardinals(root, "_NET_SUPPORTING_WM_CHECK").empty();
}

// The outer corner as the X server has it, once the window manager has framed the window for its
// caption state: the client's place on the root less the frame the manager says it drew. Before that
// the manager has not finished, and a point on no screen is given.
QPoint ServerOuterCorner(CMainFrame* window) {
    const QPoint unfinished(-99999, -99999);
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(Connection(), xcb_translate_coordinates(Connection(), id, root, 0, 0), nullptr);
    QPoint corner = unfinished;
    if (at) corner = QPoint(at->dst_x, at->dst_y);
    std::free(at);
    const std::vector<std::uint32_t> extents = Cardinals(id, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    if (extents.size() != 4) return unfinished;
    const bool framed = extents[0] + extents[1] + extents[2] + extents[3] != 0;
    if (framed != window->HasCaption()) return unfinished;
    return corner - QPoint(static_cast<int>(extents[0]), static_cast<int>(extents[2]));
}

struct Program {
    Program() : dialogs(interaction.events), app(interaction, dialogs, {help, false}) {}
    CMainFrame& Frame() { return *app.Frame(); }
    QString help;
    FakeInteraction interaction;
    FakeDialogs dialogs;
    CVantrelApp app;
};

QString WriteProfile(const QString& path, QPoint corner, int caption) {
    Monitor monitor(false);
    monitor.InitDiagram();
    MonitorSettings s = monitor.GetMonitorSettings();
    s.WndLeft = corner.x();
    s.WndTop = corner.y();
    s.WndRight = corner.x() + 400;
    s.WndBottom = corner.y() + 300;
    s.Caption = caption;
    monitor.SetMonitorSettings(s);
    if (!SaveProfile(monitor, path.toStdString())) qWarning("cannot write %s", qPrintable(path));
    return path;
}

QPoint StoredCorner(const QString& path) {
    Monitor monitor(false);
    monitor.InitDiagram();
    monitor.ResetSettings();
    if (!LoadProfile(monitor, path.toStdString())) qWarning("cannot read %s", qPrintable(path));
    const MonitorSettings s = monitor.GetMonitorSettings();
    return QPoint(s.WndLeft, s.WndTop);
}

bool Exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

}  // namespace

class WindowPositionX11Test : public QObject {
    Q_OBJECT
private slots:
    void init() { home_ = std::make_unique<TemporaryHome>(); }
    void cleanup() { home_.reset(); }
    void switchingProfilesKeepsEachCorner_data();
    void switchingProfilesKeepsEachCorner();
    void captionToggleKeepsOuterCorner_data();
    void captionToggleKeepsOuterCorner();

private:
    std::unique_ptr<TemporaryHome> home_;
};

void WindowPositionX11Test::switchingProfilesKeepsEachCorner_data() {
    QTest::addColumn<int>("startCaption");  // the caption of the profile the program starts with
    QTest::newRow("started without caption") << 0;
    QTest::newRow("started with caption") << 1;
}

// The hand-overs come one after the other, as fast as a script sends them: no waiting for the window
// manager between them.
void WindowPositionX11Test::switchingProfilesKeepsEachCorner() {
    QFETCH(int, startCaption);
    const QString plain = WriteProfile(home_->Path("Plain.vtrl"), QPoint(0, 0), 0);
    const QString captioned = WriteProfile(home_->Path("Captioned.vtrl"), QPoint(200, 150), 1);
    const QString first = WriteProfile(home_->Path("First.vtrl"), QPoint(300, 300), startCaption);
    Program p;
    QVERIFY(p.app.InitInstance(first));
    QTRY_VERIFY(Exposed(&p.Frame()));
    QTRY_COMPARE(ServerOuterCorner(&p.Frame()), QPoint(300, 300));
    for (int round = 0; round < 2; ++round) {
        p.app.HandleOpenRequest(captioned);
        QCoreApplication::processEvents();
        p.app.HandleOpenRequest(plain);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(ServerOuterCorner(&p.Frame()), QPoint(0, 0));
    p.app.HandleOpenRequest(captioned);
    QTRY_COMPARE(ServerOuterCorner(&p.Frame()), QPoint(200, 150));
    QCOMPARE(StoredCorner(plain), QPoint(0, 0));
    QCOMPARE(StoredCorner(first), QPoint(300, 300));
    p.app.HandleOpenRequest(plain);
    QTRY_COMPARE(ServerOuterCorner(&p.Frame()), QPoint(0, 0));
    QCOMPARE(StoredCorner(captioned), QPoint(200, 150));
}

void WindowPositionX11Test::captionToggleKeepsOuterCorner_data() {
    QTest::addColumn<int>("caption");     // the profile's caption before the toggles
    QTest::addColumn<bool>("afterOpen");  // toggled on a profile handed over, or on the one started with
    QTest::addColumn<int>("atOnce");      // toggles given before the window manager has answered
    QTest::newRow("without caption, at start") << 0 << false << 1;
    QTest::newRow("with caption, at start") << 1 << false << 1;
    QTest::newRow("without caption, after an open") << 0 << true << 1;
    QTest::newRow("with caption, after an open") << 1 << true << 1;
    QTest::newRow("without caption, double-clicked") << 0 << true << 2;
    QTest::newRow("with caption, double-clicked") << 1 << true << 2;
}

void WindowPositionX11Test::captionToggleKeepsOuterCorner() {
    QFETCH(int, caption);
    QFETCH(bool, afterOpen);
    QFETCH(int, atOnce);
    const QString other = WriteProfile(home_->Path("Other.vtrl"), QPoint(500, 400), caption == 0 ? 1 : 0);
    const QString toggled = WriteProfile(home_->Path("Toggled.vtrl"), QPoint(120, 90), caption);
    Program p;
    QVERIFY(p.app.InitInstance(afterOpen ? other : toggled));
    QTRY_VERIFY(Exposed(&p.Frame()));
    if (afterOpen) p.app.HandleOpenRequest(toggled);
    QTRY_COMPARE(ServerOuterCorner(&p.Frame()), QPoint(120, 90));
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < atOnce; ++k) {
            p.Frame().Action(Command::Caption)->trigger();
            QCOMPARE(p.Frame().WindowRect().topLeft(), QPoint(120, 90));
        }
        QTRY_COMPARE(ServerOuterCorner(&p.Frame()), QPoint(120, 90));
        QCOMPARE(p.Frame().WindowRect().topLeft(), QPoint(120, 90));
    }
}

int main(int argc, char** argv) {
    Child server;
    std::string display;
    if (!StartServer(server, &display)) {
        std::fputs("window_position_x11_test: cannot start Xvfb (scripts/install-deps installs it)\n", stderr);
        return 1;
    }
    QTemporaryDir managerHome;
    Child manager;
    if (!manager.Spawn({"openbox", "--sm-disable"},
                       {"DISPLAY=" + display, "HOME=" + managerHome.path().toStdString(),
                        "XDG_CONFIG_HOME=" + managerHome.path().toStdString() + "/config",
                        "XDG_CACHE_HOME=" + managerHome.path().toStdString() + "/cache"})) {
        std::fputs("window_position_x11_test: cannot start openbox (scripts/install-deps installs it)\n", stderr);
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    for (int i = 0; i < 100 && !WindowManagerRuns(); ++i) QTest::qWait(50);
    if (!WindowManagerRuns()) {
        std::fputs("window_position_x11_test: openbox did not start\n", stderr);
        return 1;
    }
    WindowPositionX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_position_x11_test.moc"
