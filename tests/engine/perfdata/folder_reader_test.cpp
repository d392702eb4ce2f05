// The folder listing of the counter source against real folders: names of every length, more
// entries than one read returns, folders that change or vanish while they are read.
#include "engine/perfdata/linux/folder_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/row_name.h"
#include "tests/support/temp_folder.h"

namespace vantrel::perf::procfs {
namespace {

using test_support::TempFolder;
using test_support::WriteFile;

// What a listing handed on: each name with its type, and how often it came.
struct Listed {
    bool ok = false;
    std::map<std::string, int> times;
    std::map<std::string, unsigned char> types;
};

Listed ListAll(FolderReader& reader, const std::string& path) {
    Listed listed;
    listed.ok = reader.List(path, [&](const FolderEntry& entry) {
        ++listed.times[entry.name];
        listed.types[entry.name] = entry.type;
    });
    return listed;
}

std::vector<std::string> Numbered(int count, const std::string& prefix) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

struct ContentRow {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

class FolderContents : public ::testing::TestWithParam<ContentRow> {};

// Every file and folder once, with its type, and never "." or "..".
TEST_P(FolderContents, ListsEachEntryOnceWithItsType) {
    const ContentRow& row = GetParam();
    TempFolder folder("folder-reader");
    for (const std::string& name : row.files) WriteFile(folder / name, "x");
    for (const std::string& name : row.folders) ASSERT_EQ(::mkdir((folder / name).c_str(), 0755), 0) << name;
    FolderReader reader;
    // Twice through the same reader: what one listing leaves must not show in the next.
    for (int round = 0; round < 2; ++round) {
        const Listed listed = ListAll(reader, folder.Path());
        ASSERT_TRUE(listed.ok);
        EXPECT_EQ(listed.times.size(), row.files.size() + row.folders.size());
        for (const std::string& name : row.files) {
            EXPECT_EQ(listed.times.count(name) ? listed.times.at(name) : 0, 1) << name.size() << " " << name;
            if (listed.types.count(name)) {
                EXPECT_EQ(listed.types.at(name), DT_REG) << name;
            }
        }
        for (const std::string& name : row.folders) {
            EXPECT_EQ(listed.times.count(name) ? listed.times.at(name) : 0, 1) << name;
            if (listed.types.count(name)) {
                EXPECT_EQ(listed.types.at(name), DT_DIR) << name;
            }
        }
    }
}

std::vector<std::string> NamesOfEveryLength() {
    std::vector<std::string> names;
    for (std::size_t length = 1; length <= NAME_MAX; ++length) names.push_back(std::string(length, 'a' + length % 26));
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FolderContents,
    ::testing::Values(ContentRow{"Empty", {}, {}}, ContentRow{"FilesAndFolders", {"a", "b.txt"}, {"sub", "..."}},
                      ContentRow{"DotNamesThatAreEntries", {".hidden", "..x"}, {".d"}},
                      ContentRow{"NamesOfEveryLength", NamesOfEveryLength(), {}},
                      ContentRow{"ManyMoreThanOneReadHolds", Numbered(5000, "entry-with-a-longer-name-"), Numbered(50, "d")}),
    test_support::RowName());

TEST(FolderReader, FailsForWhatIsNoFolder) {
    TempFolder folder("folder-reader");
    WriteFile(folder / "file", "x");
    FolderReader reader;
    for (const std::string& path : {folder / "missing", folder / "file", std::string()}) {
        bool called = false;
        EXPECT_FALSE(reader.List(path, [&](const FolderEntry&) { called = true; })) << path;
        EXPECT_FALSE(called) << path;
    }
}

// Entries made or removed during a listing may or may not show; every other one shows exactly once.
TEST(FolderReader, AFolderThatChangesDuringTheListing) {
    TempFolder folder("folder-reader");
    const std::vector<std::string> kept = Numbered(3000, "kept-");
    const std::vector<std::string> removed = Numbered(3000, "removed-");
    for (const std::string& name : kept) WriteFile(folder / name, "x");
    for (const std::string& name : removed) WriteFile(folder / name, "x");
    FolderReader reader;
    int added = 0;
    std::map<std::string, int> times;
    const bool ok = reader.List(folder.Path(), [&](const FolderEntry& entry) {
        ++times[entry.name];
        if (times.size() == 100) {
            for (const std::string& name : removed) ::unlink((folder / name).c_str());
        }
        if (times.size() % 10 == 0 && added < 2000) WriteFile(folder / ("added-" + std::to_string(added++)), "x");
    });
    ASSERT_TRUE(ok);
    for (const std::string& name : kept) EXPECT_EQ(times.count(name) ? times.at(name) : 0, 1) << name;
    for (const auto& [name, count] : times) EXPECT_EQ(count, 1) << name;
}

// A child holding many descriptors, so that /proc/PID/fd takes more than one read to list.
class ChildWithManyFiles {
public:
    explicit ChildWithManyFiles(int files) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(files) + 64);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            int opened = 0;
            while (opened < files && ::open("/dev/null", O_RDONLY) >= 0) ++opened;
            const char byte = opened == files ? 'y' : 'n';
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        opened_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
        ::close(ready[0]);
    }
    ~ChildWithManyFiles() { End(); }
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    bool Ready() const { return opened_; }
    std::string FilesFolder() const { return "/proc/" + std::to_string(pid_) + "/fd"; }

private:
    pid_t pid_ = 0;
    bool opened_ = false;
};

// A process that ends while its descriptors are listed: what was read is no count of them, and the
// listing says so rather than succeed with a part.
TEST(FolderReader, AFolderThatVanishesDuringTheListingFails) {
    ChildWithManyFiles child(3000);
    if (!child.Ready()) GTEST_SKIP() << "cannot open 3000 files in a child";
    FolderReader reader;
    int entries = 0;
    const bool ok = reader.List(child.FilesFolder(), [&](const FolderEntry&) {
        if (++entries == 1) child.End();
    });
    EXPECT_FALSE(ok) << entries << " entries";
    EXPECT_LT(entries, 3000);
}

}  // namespace
}  // namespace vantrel::perf::procfs
