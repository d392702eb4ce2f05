/*
 * Turns the argument list and the value of $XSCREENSAVER_WINDOW into one SaverCommand, printing
 * nothing. The first argument picks the mode; a second one is looked at only where a window id may
 * follow, and later ones are ignored. Whole-word options are tried before the single letters,
 * since the letter stage would judge a word such as "-root" by its second character. An id,
 * whichever way it arrives, goes through ParseWindowId, and a failure there becomes an Invalid
 * command that quotes the text.
 */
#include "saver/command_line.h"

#include <cctype>
#include <charconv>

namespace vantrel::saver {

namespace {

SaverCommand Invalid(std::string why) { return {SaverMode::Invalid, 0, std::move(why)}; }

// XScreenSaver hands the window to draw into through the environment; an unusable value is an error
// rather than a silent full-screen window on top of the locker.
SaverCommand FromEnvironment(const char* value) {
    if (const auto id = ParseWindowId(value)) return {SaverMode::Preview, *id, {}};
    return Invalid("XSCREENSAVER_WINDOW is not a window id: \"" + std::string(value) + "\"");
}

// Takes one dash or two, is case-sensitive and knows no "/": "-root" and "--root" match, "/root"
// and "-ROOT" do not.
bool IsLongOption(std::string_view arg, std::string_view name) {
    if (arg.starts_with("--")) arg.remove_prefix(2);
    else if (arg.starts_with("-")) arg.remove_prefix(1);
    else return false;
    return arg == name;
}

}  // namespace

std::optional<std::uint64_t> ParseWindowId(std::string_view text) {
    int base = 10;
    // "0x" alone is too short to count as hexadecimal; it is read as decimal, stops at the x and
    // is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // from_chars stops at the first foreign character, so ptr != end refuses "12ab", while ec
    // refuses a value beyond 64 bits. "0x1A" yields 26.
    if (text.empty() || ec != std::errc{} || ptr != end || value == 0) return std::nullopt;
    return value;
}

SaverCommand ParseSaverCommandLine(std::span<const std::string> args, const char* xscreensaverWindow) {
    // A variable set to nothing counts as not set.
    const bool haveEnvironment = xscreensaverWindow != nullptr && *xscreensaverWindow != '\0';
    if (args.empty()) {
        // Started by XScreenSaver without arguments, or by hand: the latter configures, as the desktop
        // screen-saver protocol does for a bare start.
        if (haveEnvironment) return FromEnvironment(xscreensaverWindow);
        return {SaverMode::Configure, 0, {}};
    }

    const std::string_view first = args[0];
    if (IsLongOption(first, "root")) {
        if (haveEnvironment) return FromEnvironment(xscreensaverWindow);
        return {SaverMode::FullScreen, 0, {}};
    }
    if (IsLongOption(first, "window-id")) {
        if (args.size() < 2) return Invalid("-window-id needs a window id");
        if (const auto id = ParseWindowId(args[1])) return {SaverMode::Preview, *id, {}};
        return Invalid("not a window id: \"" + args[1] + "\"");
    }
    if (IsLongOption(first, "help") || IsLongOption(first, "h")) return {SaverMode::Help, 0, {}};
    if (IsLongOption(first, "version")) return {SaverMode::Version, 0, {}};

    // The length test also guards first[1] and substr(2) below.
    if (first.size() < 2 || (first[0] != '-' && first[0] != '/')) {
        return Invalid("unknown argument \"" + args[0] + "\"");
    }
    // tolower is undefined for a negative char, hence the cast.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
    std::string_view rest = first.substr(2);
    // The id may follow in the same argument ("/p:1234", "/c:1234") or as the next one ("/p 1234").
    const bool idInline = !rest.empty();
    // idInline was settled before the colon goes, so "-c:" is refused for its empty id instead of
    // opening the dialog without a parent.
    if (rest.starts_with(":")) rest.remove_prefix(1);
    const std::string_view next = args.size() > 1 ? std::string_view(args[1]) : std::string_view();

    switch (letter) {
    case 's':
        // Trailing text makes it some other word: "-sync" ends as an unknown argument, not as full
        // screen.
        if (idInline) break;
        return {SaverMode::FullScreen, 0, {}};
    case 'a':
        // The id that follows names the dialog's parent; there is no dialog to parent.
        return {SaverMode::ChangePassword, 0, {}};
    case 'p':
    case 'l': {
        const std::string_view text = idInline ? rest : next;
        if (text.empty()) return Invalid("preview needs a window id");
        if (const auto id = ParseWindowId(text)) return {SaverMode::Preview, *id, {}};
        return Invalid("not a window id: \"" + std::string(text) + "\"");
    }
    case 'c': {
        // With "-c" alone, a non-empty second argument has to be an id.
        if (!idInline && next.empty()) return {SaverMode::Configure, 0, {}};
        const std::string_view text = idInline ? rest : next;
        if (const auto id = ParseWindowId(text)) return {SaverMode::Configure, *id, {}};
        return Invalid("not a window id: \"" + std::string(text) + "\"");
    }
    default:
        break;
    }
    return Invalid("unknown argument \"" + args[0] + "\"");
}

std::string SaverUsage() {
    return "usage: lumidra [-s | -p ID | -c[:ID] | -a | -root | -window-id ID | --help | --version]\n"
           "  -s            full screen until a key, a mouse button or a mouse move\n"
           "  -p ID, -l ID  draw inside the X11 window ID (decimal or 0x hexadecimal)\n"
           "  -c[:ID]       the options dialog (also with no argument at all)\n"
           "  -a            passwords: handled by the desktop's screen locker\n"
           "  -root         as an XScreenSaver hack: into $XSCREENSAVER_WINDOW, else full screen\n"
           "  -window-id ID as an XScreenSaver hack: inside the window ID\n"
           "  --help        this text\n"
           "  --version     the version\n";
}

}  // namespace vantrel::saver
