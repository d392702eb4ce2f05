#include "settings/profile_path.h"

#include <cerrno>

namespace vantrel::settings {

namespace {

// Room for the text and its terminator: each character takes up to four bytes of UTF-8.
constexpr std::size_t kPathBuffer = kMaxProfilePath * 4 + 1;

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

platform::StoreStatus QueryProfilePath(const platform::SettingsKey& key, std::string_view name, std::string* out) {
    std::string path;
    const platform::StoreStatus status = key.QueryValue(name, &path, kPathBuffer);
    if (status != platform::kStoreOk) return status;
    if (CharacterCount(path) > static_cast<std::size_t>(kMaxProfilePath)) return ERANGE;
    *out = std::move(path);
    return platform::kStoreOk;
}

}  // namespace vantrel::settings
