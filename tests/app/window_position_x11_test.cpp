// Where the main window stands and what a profile stores of it, read back from a real X server with
// a window manager: the frame the manager draws around a captioned window, and the moment it reports
// that frame, are what the offscreen platform cannot show. The test starts its own Xvfb and openbox
// and ends them.
#include <xcb/xcb.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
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
#include "app/window_placement.h"
#include "app_fakes.h"
#include "engine/monitor.h"
#include "profile/profile_file.h"
#include "tests/support/x_server.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::testing;
using vantrel::testing::ChildProcess;
using vantrel::testing::PrivateXServer;
using vantrel::testing::XMonitor;

namespace {

// The desk: the primary monitor and a larger one on its right, so part of the screen's area (below
// the primary) lies on neither.
const std::vector<XMonitor> kMonitors = {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}};

// How long a step may wait for the X server and the window manager. Generous: under a loaded make test
// a window can take several seconds to be mapped, and a wait ends as soon as its condition holds.
constexpr int kServerWaitMs = 30000;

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

// Whether the outer corner comes to `corner` and is still there a moment later. Caption changes given
// at once are framed by the window manager one after the other, and a read between two of them can
// meet the right corner before the next one moves it away and back.
bool CornerSettlesAt(CMainFrame* window, QPoint corner) {
    QDeadlineTimer deadline(kServerWaitMs);
    while (!deadline.hasExpired()) {
        const auto left = static_cast<int>(deadline.remainingTime());
        if (!QTest::qWaitFor([&] { return ServerOuterCorner(window) == corner; }, left)) return false;
        QTest::qWait(150);
        if (ServerOuterCorner(window) == corner) return true;
    }
    return false;
}

QString CornerText(CMainFrame* window) {
    const QPoint corner = ServerOuterCorner(window);
    return QStringLiteral("the outer corner is at %1, %2").arg(corner.x()).arg(corner.y());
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
    void placedOnEitherMonitor_data();
    void placedOnEitherMonitor();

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
    QTRY_VERIFY_WITH_TIMEOUT(Exposed(&p.Frame()), kServerWaitMs);
    QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(300, 300)), qPrintable(CornerText(&p.Frame())));
    for (int round = 0; round < 2; ++round) {
        p.app.HandleOpenRequest(captioned);
        QCoreApplication::processEvents();
        p.app.HandleOpenRequest(plain);
        QCoreApplication::processEvents();
    }
    QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(0, 0)), qPrintable(CornerText(&p.Frame())));
    p.app.HandleOpenRequest(captioned);
    QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(200, 150)), qPrintable(CornerText(&p.Frame())));
    QCOMPARE(StoredCorner(plain), QPoint(0, 0));
    QCOMPARE(StoredCorner(first), QPoint(300, 300));
    p.app.HandleOpenRequest(plain);
    QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(0, 0)), qPrintable(CornerText(&p.Frame())));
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
    QTRY_VERIFY_WITH_TIMEOUT(Exposed(&p.Frame()), kServerWaitMs);
    if (afterOpen) p.app.HandleOpenRequest(toggled);
    QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(120, 90)), qPrintable(CornerText(&p.Frame())));
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < atOnce; ++k) {
            p.Frame().Action(Command::Caption)->trigger();
            QCOMPARE(p.Frame().WindowRect().topLeft(), QPoint(120, 90));
        }
        QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(120, 90)), qPrintable(CornerText(&p.Frame())));
        QCOMPARE(p.Frame().WindowRect().topLeft(), QPoint(120, 90));
    }
}

void WindowPositionX11Test::placedOnEitherMonitor_data() {
    QTest::addColumn<QPoint>("stored");  // the outer corner of a 400 x 300 window in the profile
    QTest::addColumn<bool>("usable");    // on some monitor, so the window goes there
    QTest::addColumn<QString>("screenshot");  // the picture of the documentation that shows it
    QTest::newRow("on the second monitor") << QPoint(1300, 200) << true << QString();
    QTest::newRow("across the edge between them")
        << QPoint(900, 100) << true << QStringLiteral("vantrel-x11-two-monitors.png");
    QTest::newRow("on the second monitor, lower than the first reaches") << QPoint(1100, 800) << true << QString();
    QTest::newRow("below the first monitor, on neither") << QPoint(100, 850) << false << QString();
}

// The window goes where the profile has it on whichever monitor that is, and the profile keeps it.
void WindowPositionX11Test::placedOnEitherMonitor() {
    QFETCH(QPoint, stored);
    QFETCH(bool, usable);
    QFETCH(QString, screenshot);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    const QString placed = WriteProfile(home_->Path("Placed.vtrl"), stored, 1);
    const QString other = WriteProfile(home_->Path("Other.vtrl"), QPoint(40, 40), 1);
    const QPoint expected = usable ? stored : DefaultWindowRect(CMainFrame::PrimaryScreenArea()).topLeft();
    Program p;
    QVERIFY(p.app.InitInstance(placed));
    QTRY_VERIFY_WITH_TIMEOUT(Exposed(&p.Frame()), kServerWaitMs);
    QVERIFY2(CornerSettlesAt(&p.Frame(), expected), qPrintable(CornerText(&p.Frame())));
    if (!screenshot.isEmpty()) {
        QTest::qWait(300);  // drawn
        vantrel::testing::SaveScreenshot(vantrel::testing::GrabScreen(Connection()), qPrintable(screenshot), kMonitors);
    }
    p.app.HandleOpenRequest(other);
    QVERIFY2(CornerSettlesAt(&p.Frame(), QPoint(40, 40)), qPrintable(CornerText(&p.Frame())));
    QCOMPARE(StoredCorner(placed), expected);
}

int main(int argc, char** argv) {
    PrivateXServer server;
    if (!server.Start(kMonitors)) {
        std::fputs("window_position_x11_test: no X server\n", stderr);
        return 1;
    }
    const std::string display = server.Display();
    QTemporaryDir managerHome;
    ChildProcess manager;
    // The window manager runs its start-up command once it manages new windows; a window mapped while
    // it is still starting can be left unmanaged and never exposed.
    const std::string ready = managerHome.path().toStdString() + "/ready";
    if (!manager.Spawn({"openbox", "--sm-disable", "--startup", "touch " + ready},
                       {"DISPLAY=" + display, "HOME=" + managerHome.path().toStdString(),
                        "XDG_CONFIG_HOME=" + managerHome.path().toStdString() + "/config",
                        "XDG_CACHE_HOME=" + managerHome.path().toStdString() + "/cache"})) {
        std::fputs("window_position_x11_test: cannot start openbox (scripts/install-deps installs it)\n", stderr);
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    const auto managing = [&] { return QFileInfo::exists(QString::fromStdString(ready)) && WindowManagerRuns(); };
    if (!QTest::qWaitFor(managing, kServerWaitMs)) {
        std::fputs("window_position_x11_test: openbox did not start\n", stderr);
        return 1;
    }
    WindowPositionX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_position_x11_test.moc"
