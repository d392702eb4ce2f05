#pragma once
// What the suites that read windows back from an X server share: child processes (the server, a
// window manager, the program under test) ended with the objects that started them, and a private
// Xvfb on a display number it chooses itself, ended with the object. Its one screen spans
// the monitors asked for; with more than one, RandR monitors divide it the way a desk with several
// monitors side by side does, the first being the primary. Programs ask RandR for the monitors (Qt
// does), so they see these as they would see real ones.
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QRect>

namespace vantrel::testing {

// A child process, sent SIGTERM and waited for when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }
    // args[0] is looked up in PATH; extraEnv comes before the inherited environment, so it wins.
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
               const posix_spawn_file_actions_t* actions = nullptr);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Waits for the process to end; returns its wait status, -1 when none ran.
    int Wait();
    // Ends the process (SIGTERM) and waits for it; returns its wait status, -1 when none ran.
    int Stop();

private:
    pid_t pid_ = -1;
};

struct XMonitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // False when Xvfb cannot be started or the monitors cannot be set; says why on stderr.
    bool Start(const std::vector<XMonitor>& monitors = {{0, 0, 1024, 768}});
    // ":N", for DISPLAY.
    const std::string& Display() const { return display_; }

private:
    ChildProcess server_;
    std::string display_;
};

// The root window's picture, what the monitors show; a null image when it cannot be read.
QImage GrabScreen(xcb_connection_t* connection);
// The places of the root's mapped children: the top-level windows as the server has them.
std::vector<QRect> MappedTopLevels(xcb_connection_t* connection);
// Saves a picture for the documentation when VANTREL_SCREENSHOTS names a folder; nothing otherwise.
// The monitors' edges are drawn in, as the screen alone does not show where one monitor ends.
void SaveScreenshot(const QImage& picture, const char* fileName, const std::vector<XMonitor>& monitors);

}  // namespace vantrel::testing
