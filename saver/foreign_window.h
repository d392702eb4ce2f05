#pragma once
// Windows of other programs that the saver draws into (a preview pane, XScreenSaver's window).
#include <QSize>
#include <cstdint>
#include <optional>

namespace vantrel::saver {

// The size of another program's window; nullopt when no such window exists or the display is not X11.
std::optional<QSize> ForeignWindowSize(std::uint64_t id);

}  // namespace vantrel::saver
