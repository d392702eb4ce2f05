#pragma once
// What the profile and log tests share: a private temporary folder per test, with the settings
// store and the XDG folders pointed into it so nothing outside is read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantrel::testing_support {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "vantrel-profile-XXXXXX";
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        setenv("VANTREL_USER_REGISTRY", (path_ + "/user-registry.ini").c_str(), 1);
        setenv("VANTREL_SYSTEM_REGISTRY", (path_ + "/system-registry.ini").c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            setenv(name, (path_ + "/xdg").c_str(), 1);
        }
        // Log times are local times; the golden files are written for UTC.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline std::string SourcePath(const std::string& relative) { return std::string(VANTREL_SOURCE_DIR) + "/" + relative; }

// 2026-12-18 22:00:00 UTC, a Friday.
inline constexpr std::time_t kFriday2200 = 1797631200;

}  // namespace vantrel::testing_support
