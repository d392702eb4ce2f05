#pragma once
// Windows of other programs that the saver draws into (a preview pane, XScreenSaver's window).
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel::saver {

// The size of another program's window; nullopt when no such window exists or the display is not X11.
std::optional<QSize> ForeignWindowSize(std::uint64_t id);

// Calls gone, on the GUI thread, when another program's window is destroyed: the X server says so,
// so nothing has to ask it every so often. Watching ends with the object.
class ForeignWindowWatch {
public:
    ForeignWindowWatch(std::uint64_t id, std::function<void()> gone);
    ~ForeignWindowWatch();
    ForeignWindowWatch(const ForeignWindowWatch&) = delete;
    ForeignWindowWatch& operator=(const ForeignWindowWatch&) = delete;
    // False when the window cannot be watched (gone already, or not on X11).
    bool Watching() const { return filter_ != nullptr; }

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

}  // namespace vantrel::saver
