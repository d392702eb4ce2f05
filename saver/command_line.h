#pragma once
// The saver's command line, as a pure function of the arguments: the desktop screen-saver letters
// ("s", "p"/"l" with a window id, "c" with an optional ":" and id, "a"), after "-" or "/" and in any
// case, and XScreenSaver's "-root", "-window-id ID" and $XSCREENSAVER_WINDOW.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::saver {

enum class SaverMode {
    FullScreen,      // our own black full-screen window that ends on user input
    Preview,         // drawn inside a foreign window given by its id
    Configure,       // the options dialog, optionally over a parent window
    ChangePassword,  // passwords belong to the desktop's screen locker: say so and end
    Help,            // print the usage and end
    Version,         // print the version and end
    Invalid,         // unusable arguments: `error` says why
};

struct SaverCommand {
    SaverMode mode = SaverMode::Configure;
    std::uint64_t windowId = 0;  // Preview: the window to draw into; Configure: the parent, 0 for none
    std::string error;
    bool operator==(const SaverCommand&) const = default;
};

// A window id as X11 tools print it: "0x" hexadecimal or decimal. Nothing else, no zero.
std::optional<std::uint64_t> ParseWindowId(std::string_view text);

// args excludes the program name. xscreensaverWindow is the value of $XSCREENSAVER_WINDOW, or null when
// it is not set.
SaverCommand ParseSaverCommandLine(std::span<const std::string> args, const char* xscreensaverWindow);

// One line for --help and for a command line that cannot be used.
std::string SaverUsage();

}  // namespace vantrel::saver
