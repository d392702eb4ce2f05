#pragma once
// What the engine needs from the program that hosts a Monitor: a window to repaint, a place to show
// messages (interactive programs only), and the primary screen's size for default window rectangles.
#include <memory>
#include <string>

namespace vantrel {

// Safe to call from the collector thread; does nothing once the window is gone.
class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual void RequestRepaint() = 0;
};
using HostWindowPtr = std::shared_ptr<HostWindow>;

// Shows a numbered message to the user (the desktop program: a message box captioned "Vantrel").
// May be called from the collector thread; the implementation moves it to its GUI thread.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void ShowMessage(int messageId, const std::string& text) = 0;
};

struct ScreenSize {
    int width = 1024;
    int height = 768;
};

// The GUI programs set this from their primary screen; without a display it stays 1024 x 768.
void SetPrimaryScreenSize(ScreenSize size);
ScreenSize PrimaryScreenSize();

}  // namespace vantrel
