#pragma once
// A private settings store for one test: both roots and the XDG folders point into a fresh
// temporary folder, so tests never touch the real user's store or /etc and can run in parallel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/settings_store.h"
#include "tests/support/environment.h"

namespace vantrel::test_support {

class TempStore {
public:
    TempStore() : folder_("lumidra") {}

    const std::string& Folder() const { return folder_.Path(); }
    std::string UserFile() const { return folder_.UserRegistry(); }
    std::string SystemFile() const { return folder_.SystemRegistry(); }

    void Set(platform::Root root, const std::string& key, const std::string& name, const std::string& value) {
        platform::SettingsKey k;
        ASSERT_EQ(platform::SettingsKey::Create(root, key, &k), platform::kStoreOk);
        ASSERT_EQ(k.SetValue(name, value), platform::kStoreOk);
    }
    // The value, or "<missing>" when the key or the value is not there.
    static std::string Get(platform::Root root, const std::string& key, const std::string& name) {
        platform::SettingsKey k;
        std::string value;
        if (platform::SettingsKey::Open(root, key, &k) != platform::kStoreOk) return "<missing>";
        if (k.QueryValue(name, &value) != platform::kStoreOk) return "<missing>";
        return value;
    }
    // An empty file that a test can offer as an existing profile.
    std::string MakeFile(const std::string& name, const std::string& content = std::string()) const {
        const std::string path = folder_ / name;
        std::ofstream(path) << content;
        return path;
    }

private:
    test_support::PrivateSettingsFolder folder_;
};

}  // namespace vantrel::test_support
