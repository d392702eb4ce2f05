#pragma once
// A machine made of captured /proc and /sys files: a temporary root that a fixture snapshot is copied
// into, a clock the test moves, and file-system statistics the test chooses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/perfdata/linux/linux_counter_source.h"

namespace vantrel::perf::testing {

inline std::filesystem::path FixturePath(const std::string& fixture, const std::string& snapshot) {
    return std::filesystem::path(VANTREL_SOURCE_DIR) / "tests/engine/perfdata/fixtures" / fixture / snapshot;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "vantrel-perf-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FixtureMachine {
public:
    static constexpr std::string_view kFirstPidNamespace = "pid:[4026531836]";
    static constexpr std::uint64_t kStepNs = 2'000'000'000;  // between the fixtures' two snapshots

    explicit FixtureMachine(std::string fixture) : fixture_(std::move(fixture)) {
        root_ = folder_.path() / "root";
        std::filesystem::create_directories(root_);
        LinuxSourceOptions options;
        options.root = root_.string();
        options.utmpPath = (folder_.path() / "utmp").string();
        options.clockNs = [this] { return nowNs; };
        options.clockTicksPerSecond = 100;
        options.fileSystemSpace = [this](const std::string& mountPoint, FileSystemSpace* space) {
            const auto found = spaces.find(mountPoint);
            if (found == spaces.end()) return false;
            *space = found->second;
            return true;
        };
        options.onRead = [this](std::string_view path, InputKind) { reads.emplace_back(path); };
        source = std::make_unique<LinuxCounterSource>(options);
    }

    // Makes the root hold exactly the files of one snapshot ("t0", "t1"), and the link that names the
    // PID namespace /proc belongs to.
    void Load(const std::string& snapshot) {
        std::filesystem::remove_all(root_);
        std::filesystem::copy(FixturePath(fixture_, snapshot), root_,
                              std::filesystem::copy_options::recursive);
        if (!pidNamespace.empty()) {
            std::filesystem::create_directories(root_ / "proc/self/ns");
            std::filesystem::create_symlink(pidNamespace, root_ / "proc/self/ns/pid");
        }
    }

    // Loads a snapshot, collects the query and moves the clock on.
    Status CollectAt(QueryHandle query, const std::string& snapshot) {
        Load(snapshot);
        const Status status = source->CollectQuery(query);
        nowNs += kStepNs;
        return status;
    }

    std::filesystem::path UtmpPath() const { return folder_.path() / "utmp"; }
    std::string RootPath(const std::string& relative) const { return (root_ / relative).string(); }

    std::uint64_t nowNs = 1'000'000'000;
    // The first PID namespace, as on a host; empty: no link at all. The source asks once, at the first
    // collection that counts threads.
    std::string pidNamespace = std::string(kFirstPidNamespace);
    std::map<std::string, FileSystemSpace> spaces;
    std::vector<std::string> reads;
    std::unique_ptr<LinuxCounterSource> source;

private:
    std::string fixture_;
    TempFolder folder_;
    std::filesystem::path root_;
};

}  // namespace vantrel::perf::testing
