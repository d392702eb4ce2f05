#pragma once
// A private settings store for one test: both roots point at files in a fresh temporary folder, so
// tests never touch the real user's store or /etc and can run in parallel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings_store.h"

namespace vantrel::saver::testing_support {

class TempStore {
public:
    TempStore() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "lumidra-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        EXPECT_FALSE(folder_.empty());
        userFile_ = folder_ + "/user.ini";
        systemFile_ = folder_ + "/system.ini";
        ::setenv("VANTREL_USER_REGISTRY", userFile_.c_str(), 1);
        ::setenv("VANTREL_SYSTEM_REGISTRY", systemFile_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    }
    ~TempStore() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& Folder() const { return folder_; }
    const std::string& UserFile() const { return userFile_; }
    const std::string& SystemFile() const { return systemFile_; }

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
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << content;
        return path;
    }

private:
    std::string folder_;
    std::string userFile_;
    std::string systemFile_;
};

}  // namespace vantrel::saver::testing_support
