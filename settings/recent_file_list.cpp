/*
 * Keeps the list in memory and reaches the settings store only in Load, Store and
 * ReadMostRecentProfile, so what Add and Remove change lasts only once Store has run. All three
 * name the values through ValueName, which turns index 0 into File1. Paths stay unique because
 * Load and Add both drop an equal one.
 */
#include "settings/recent_file_list.h"

#include <algorithm>
#include <cerrno>

#include "platform/settings_keys.h"
#include "settings/profile_path.h"

namespace vantrel::settings {

using platform::kRecentFileListKey;
using platform::kStoreOk;
using platform::Root;
using platform::SettingsKey;

namespace {
std::string ValueName(int index) { return "File" + std::to_string(index + 1); }
}  // namespace

RecentFileList::RecentFileList(int capacity) : capacity_(std::max(1, capacity)) {}

void RecentFileList::Load() {
    entries_.clear();
    SettingsKey key;
    if (SettingsKey::Open(Root::CurrentUser, kRecentFileListKey, &key) != kStoreOk) return;
    for (int i = 0; i < capacity_; ++i) {
        std::string path;
        // A skipped slot leaves no gap: with File1 empty and File2 readable, File2's path becomes
        // entry 0 and the next Store writes it as File1.
        if (QueryProfilePath(key, ValueName(i), &path) != kStoreOk || path.empty()) continue;
        if (std::find(entries_.begin(), entries_.end(), path) == entries_.end()) entries_.push_back(path);
    }
}

bool RecentFileList::Store() const {
    SettingsKey key;
    if (SettingsKey::Create(Root::CurrentUser, kRecentFileListKey, &key) != kStoreOk) return false;
    bool ok = true;
    for (int i = 0; i < capacity_; ++i) {
        if (i < static_cast<int>(entries_.size())) {
            // The write stands left of && ok, so it still runs after an earlier slot has failed.
            ok = key.SetValue(ValueName(i), entries_[i]) == kStoreOk && ok;
        } else {
            const platform::StoreStatus status = key.DeleteValue(ValueName(i));
            // ENOENT means the slot was already empty, which is what was wanted.
            ok = (status == kStoreOk || status == ENOENT) && ok;
        }
    }
    return ok;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (static_cast<int>(entries_.size()) > capacity_) entries_.resize(capacity_);
}

void RecentFileList::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    entries_.erase(entries_.begin() + index);
}

platform::StoreStatus ReadMostRecentProfile(std::string* out) {
    SettingsKey key;
    const platform::StoreStatus status = SettingsKey::Open(Root::CurrentUser, kRecentFileListKey, &key);
    if (status != kStoreOk) return status;
    return QueryProfilePath(key, ValueName(0), out);
}

}  // namespace vantrel::settings
