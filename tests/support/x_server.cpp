/*
 * Runs a private Xvfb for a test and reads back what it shows. PrivateXServer::Start sizes the
 * screen, spawns the server through ChildProcess, learns the display number over a pipe and, for
 * more than one monitor, has xrandr divide the screen. GrabScreen and MappedTopLevels then work on
 * a connection the caller opened to that display. SaveScreenshot needs no server, only a picture.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QDir>
#include <QPainter>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace vantrel::testing {
namespace {

// Replaces the server's one automatic monitor by the ones given: the first takes over the screen's
// output and is the primary, the others have no output of their own. (libxcb 1.15 fails an assertion
// on the request that sets a monitor, so xrandr sends it.)
bool SetMonitors(const std::string& display, const std::vector<XMonitor>& monitors) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        // 25.4 mm per inch over 96 dots is 254/960, kept in integers and rounded down. A 1024x768
        // monitor at the origin gives 1024/270x768/203+0+0.
        const XMonitor& m = monitors[i];
        // The size in millimetres at 96 dots per inch, as Xvfb has it.
        const std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width * 254 / 960) + "x" +
                                     std::to_string(m.height) + "/" + std::to_string(m.height * 254 / 960) + "+" +
                                     std::to_string(m.x) + "+" + std::to_string(m.y);
        // The leading star is how xrandr is told to make this monitor the primary.
        const std::string name = (i == 0 ? "*" : "") + std::string("monitor-") + std::to_string(i + 1);
        ChildProcess xrandr;
        if (!xrandr.Spawn({"xrandr", "--setmonitor", name, geometry, i == 0 ? "screen" : "none"},
                          {"DISPLAY=" + display})) {
            return false;
        }
        // Each xrandr run has to end before the next starts, so the monitors are added in list
        // order. A signal or a nonzero exit stops the whole setup.
        const int status = xrandr.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    }
    return true;
}

}  // namespace

// Starts a child and keeps its pid for Wait or Stop. The object holds one pid, so an earlier child
// must have been waited for or stopped before this is called again.
bool ChildProcess::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                         const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env(extraEnv);
    // The strings are all in place before any pointer to them is taken: a growing vector moves its
    // strings, which could leave earlier pointers dangling.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // posix_spawnp returns an error number instead of setting errno. On failure pid_ is reset, so
    // Running is false and Wait and Stop do nothing.
    if (posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    return pid_ > 0;
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The pid is forgotten once the child is reaped, because the system may give the number to
    // another process; the destructor's Stop must not signal that one.
    pid_ = -1;
    return status;
}

// Blocks until the child has really ended, however long it takes to act on SIGTERM. Calling it
// again, or after Wait, returns -1 and sends nothing.
int ChildProcess::Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// Call this before Display, which is empty until a display number has arrived. If it fails after
// the spawn, the server stays with server_ and ends with this object.
bool PrivateXServer::Start(const std::vector<XMonitor>& monitors) {
    int width = 0;
    int height = 0;
    for (const XMonitor& m : monitors) {
        // The screen reaches to the farthest right and bottom edges. Monitors of 1024x768 at 0,0
        // and 800x600 at 1024,0 give 1824x768. The depth of 24 is the one GrabScreen accepts.
        width = std::max(width, m.x + m.width);
        height = std::max(height, m.y + m.height);
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy on descriptor 3 does not, so the server inherits
    // just the end it writes its number to.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // Without -noreset the server forgets the monitors when the client that set them goes.
    const bool spawned =
        server_.Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", screen}, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!spawned) {
        ::close(fds[0]);
        std::fputs("cannot start Xvfb (scripts/install-deps installs it)\n", stderr);
        return false;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    // The parent has already closed its writing end, so a server that dies early ends the read at
    // once instead of using up the wait. The 10 seconds apply to each byte, not to the whole
    // number.
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&readable, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return false;
    }
    display_ = ":" + number;
    if (monitors.size() > 1 && !SetMonitors(display_, monitors)) {
        std::fputs("Xvfb did not take the RandR monitors\n", stderr);
        return false;
    }
    return true;
}

QImage GrabScreen(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // xcb replies are allocated with malloc and belong to the caller, hence free as the deleter.
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    // Depth 24 comes as 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < width * height * 4) return QImage();
    // The QImage built here only borrows the reply's memory, which is freed on return; copy gives
    // the result pixels of its own.
    return QImage(xcb_get_image_data(image.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

std::vector<QRect> MappedTopLevels(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::vector<QRect> places;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) return places;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        // A window can vanish between the tree query and this one, which gives no reply; it is
        // skipped like an unmapped window. The positions collected below are relative to the root,
        // so they are screen coordinates.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr), &std::free);
        if (geometry) places.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
    }
    return places;
}

void SaveScreenshot(const QImage& picture, const char* fileName, const std::vector<XMonitor>& monitors) {
    const char* folder = std::getenv("VANTREL_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    // The copy shares its pixels until painting starts, when Qt detaches it, so the caller's
    // picture keeps no lines.
    QImage shown = picture;
    QPainter painter(&shown);
    painter.setPen(QPen(QColor(255, 200, 0), 2, Qt::DashLine));
    // Moving the rectangle in by one pixel keeps the two pixel wide line within its own monitor,
    // so neighbouring frames do not cover each other.
    for (const XMonitor& m : monitors) painter.drawRect(QRect(m.x, m.y, m.width, m.height).adjusted(1, 1, -1, -1));
    painter.end();
    const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(fileName));
    if (!shown.save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

}  // namespace vantrel::testing
