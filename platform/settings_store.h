#pragma once
// The settings store the three programs share: keys by backslash path
// ("Software\Haldorn\Vantrel\Settings") holding string values, in two roots. Key and value names
// compare case-insensitively. Each root is one INI-style file: the current user's at
// ${XDG_CONFIG_HOME:-~/.config}/vantrel/registry.ini, the users root (whose ".DEFAULT" branch serves
// the logon desktop and the service) at /etc/vantrel/registry.ini; VANTREL_USER_REGISTRY and
// VANTREL_SYSTEM_REGISTRY override the paths. Every write re-reads the file under an exclusive lock
// (a ".lock" file beside it) and replaces it atomically.
//
// File layout: "[Key\Path]" headers, "name=value" lines, ";" or "#" comment lines, "@" for the
// unnamed value. Names and values escape "\\", line breaks ("\n", "\r"), tab, NUL, "=" and "["
// with a backslash, and blanks at either end as "\s", so any text reads back as it was written.
// Names compare by ASCII case folding; other bytes (UTF-8) compare exactly. A file that is not a
// regular file (it is opened without blocking, so a FIFO cannot hold a program up) or that is larger
// than 1 MiB counts as damaged.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::platform {

enum class Root { CurrentUser, Users };

// errno-style results: 0 success.
using StoreStatus = int;
inline constexpr StoreStatus kStoreOk = 0;
// ENOENT: no such key or value; ERANGE: the value does not fit the caller's buffer; EINVAL: bad name
// or a damaged file; others: the error of the failed system call.

class SettingsKey {
public:
    SettingsKey() = default;

    // Opens an existing key; fails with ENOENT when it is not in the file.
    static StoreStatus Open(Root root, std::string_view path, SettingsKey* out);
    // Opens a key, creating every missing part of its path.
    static StoreStatus Create(Root root, std::string_view path, SettingsKey* out);

    // Reads a string value; a value that needs more than bufferSize bytes (with its terminator, as a
    // C buffer would) fails with ERANGE and leaves *out untouched.
    StoreStatus QueryValue(std::string_view name, std::string* out, std::size_t bufferSize = 4096) const;
    StoreStatus SetValue(std::string_view name, std::string_view value);
    StoreStatus DeleteValue(std::string_view name);

    bool IsOpen() const { return open_; }
    const std::string& GetPath() const { return path_; }

private:
    bool open_ = false;
    Root root_ = Root::CurrentUser;
    std::string path_;
};

// One reading of a root's file, for a program that looks up several values at start: the file is
// read and parsed once, and every lookup answers from that reading.
class SettingsSnapshot {
public:
    explicit SettingsSnapshot(Root root);

    // kStoreOk, or the error of the reading (EINVAL for a damaged file, with Damage() telling why).
    StoreStatus Status() const;
    // Empty unless the file is damaged; otherwise what is wrong with it and where.
    const std::string& Damage() const;
    // As SettingsKey::Open(root, keyPath) followed by QueryValue(name, out, bufferSize).
    StoreStatus QueryValue(std::string_view keyPath, std::string_view name, std::string* out,
                           std::size_t bufferSize = 4096) const;

private:
    struct Contents;
    std::shared_ptr<const Contents> contents_;
};

// The file that holds a root.
std::string StoreFilePath(Root root);

// A human-readable text for a StoreStatus (strerror, or the damaged file's description).
std::string StoreStatusText(StoreStatus status);
// The line a message about a failed write adds: the root's file and what went wrong, "path: text".
std::string StoreFailureDetail(Root root, StoreStatus status);

// Empty when the root's file is absent or well-formed; otherwise what is wrong with it and where. A
// damaged file makes every operation on its root fail with EINVAL and is never written.
std::string StoreDamage(Root root);
// For the command-line programs at start: writes "program: <damage>" to stream for each damaged root
// and returns whether there was one.
bool ReportDamagedStores(std::FILE* stream = stderr);
// The same for one reading already made.
bool ReportDamage(const SettingsSnapshot& snapshot, std::FILE* stream = stderr);

// Reads the text of a settings file as the store does and writes it back as the store would (values
// merged per key, comments dropped). False, with the reason, for a damaged text. The fuzzer and the
// tests check that what it writes reads back to the same text.
bool RewriteSettingsText(std::string_view text, std::string* rewritten, std::string* error);

}  // namespace vantrel::platform
