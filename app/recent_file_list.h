#pragma once
// The recent-file list of the File menu: at most four profile paths, the most recent first, kept in
// the settings store under "Software\Haldorn\Vantrel\Recent File List" as "File1" .. "File4" (the
// screen saver reads "File1" too).
#include <string>
#include <vector>

#include "platform/settings_keys.h"

namespace vantrel::app {

inline constexpr const char* kRecentFileKey = platform::kRecentFileListKey;

class RecentFileList {
public:
    explicit RecentFileList(int capacity = 4);

    // Replaces the entries by those stored; missing or unreadable values are skipped.
    void Load();
    // Writes the entries and deletes the values of unused slots. Returns false when the store failed.
    bool Store() const;

    // Puts path at the top; an entry equal to it moves up instead of appearing twice.
    void Add(const std::string& path);
    void Remove(int index);

    const std::vector<std::string>& Entries() const { return entries_; }
    int Capacity() const { return capacity_; }

private:
    int capacity_;
    std::vector<std::string> entries_;
};

}  // namespace vantrel::app
