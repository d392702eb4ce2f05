/*
 * Keeps a capped list of distinct paths, newest first, and copies it to and from the settings
 * store. Add and Remove change the list in memory alone, so a change lasts only once Store has
 * run.
 */
#include "app/recent_file_list.h"

#include <algorithm>
#include <cerrno>

#include "platform/settings_store.h"

namespace vantrel::app {

namespace {
std::string ValueName(int index) { return "File" + std::to_string(index + 1); }
// The buffer the list reads each entry into, as the store's other readers do.
constexpr std::size_t kPathBufferSize = 260;
}  // namespace

RecentFileList::RecentFileList(int capacity) : capacity_(std::max(1, capacity)) {}

void RecentFileList::Load() {
    entries_.clear();
    platform::SettingsKey key;
    if (platform::SettingsKey::Open(platform::Root::CurrentUser, kRecentFileKey, &key) != platform::kStoreOk) {
        return;
    }
    for (int i = 0; i < capacity_; ++i) {
        std::string path;
        // Empty or unreadable slots are skipped: with only File1 and File3 set, the list closes up
        // to two entries.
        if (key.QueryValue(ValueName(i), &path, kPathBufferSize) != platform::kStoreOk || path.empty()) continue;
        if (std::find(entries_.begin(), entries_.end(), path) == entries_.end()) entries_.push_back(path);
    }
}

bool RecentFileList::Store() const {
    platform::SettingsKey key;
    if (platform::SettingsKey::Create(platform::Root::CurrentUser, kRecentFileKey, &key) != platform::kStoreOk) {
        return false;
    }
    bool ok = true;
    for (int i = 0; i < capacity_; ++i) {
        if (i < static_cast<int>(entries_.size())) {
            // The write stands before "&& ok", so one failure does not stop the later writes.
            ok = key.SetValue(ValueName(i), entries_[i]) == platform::kStoreOk && ok;
        } else {
            // Slots past the end are cleared, or removed entries would return at the next Load;
            // ENOENT means there was nothing to clear.
            const platform::StoreStatus status = key.DeleteValue(ValueName(i));
            ok = (status == platform::kStoreOk || status == ENOENT) && ok;
        }
    }
    return ok;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    // A path already listed moves to the front instead of appearing twice.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (static_cast<int>(entries_.size()) > capacity_) entries_.resize(capacity_);
}

void RecentFileList::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    entries_.erase(entries_.begin() + index);
}

}  // namespace vantrel::app
