#pragma once
// Asks the compositor to draw a top-level window's title bar or to leave it off, where the window
// system lets a program ask: Wayland compositors with the xdg-decoration protocol. Qt 6.4 asks only
// for a window first shown with a caption, and drops the request once the caption goes off, so the
// compositor goes on drawing its title and a second caption, Qt's own, comes on top when it returns.
// Asked by the program itself, for as long as the window is shown, the compositor follows each change.
#include <functional>
#include <memory>

class QWindow;

namespace vantrel::app {

class CompositorDecoration {
public:
    // Called with the compositor's answer: true when it draws the title bar itself, false when it
    // leaves the window to draw its own (or none).
    using Answered = std::function<void(bool compositorDraws)>;

    virtual ~CompositorDecoration() = default;

    // Whether a window shown from now on can ask: the platform is Wayland, the compositor offers
    // the protocol, and the program was built with it. False under X11 (nothing Wayland is loaded).
    static bool Offered();
    // For a window just shown, before it first draws, that Qt asked nothing for (shown without a
    // caption: Qt asks only for a window shown with one). Null where not offered. Destroy it before
    // the window is hidden: the compositor's side belongs to the shown window.
    static std::unique_ptr<CompositorDecoration> Create(QWindow* window, Answered answered);

    // Asks for the compositor's title bar, or for none from it. The compositor may refuse.
    virtual void Request(bool compositorDraws) = 0;
};

}  // namespace vantrel::app
