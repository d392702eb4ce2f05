#pragma once
// The recent-file list of the desktop program's File menu: at most four profile paths, the most recent
// first, kept in the current user's settings under "Software\Haldorn\Vantrel\Recent File List" as
// "File1" .. "File4". The screen saver shows "File1" when it names no profile of its own.
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace vantrel::settings {

class RecentFileList {
public:
    explicit RecentFileList(int capacity = 4);

    // Replaces the entries by those stored; missing, empty or unreadable values are skipped.
    void Load();
    // Writes the entries and deletes the values of unused slots. Returns false when the store failed.
    bool Store() const;

    // Puts path at the top; an entry equal to it moves up instead of appearing twice.
    void Add(const std::string& path);
    void Remove(int index);

    const std::vector<std::string>& Entries() const { return entries_; }

private:
    int capacity_;
    std::vector<std::string> entries_;
};

// "File1" of the list, as stored (an empty text among them). Fails as the store does, or with ERANGE
// for a path longer than the stored forms hold.
platform::StoreStatus ReadMostRecentProfile(std::string* out);

}  // namespace vantrel::settings
