// The recent-file list over the real settings store of a private folder.
#include "settings/recent_file_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/settings_keys.h"
#include "tests/support/environment.h"

namespace vantrel::settings {
namespace {

using platform::kRecentFileListKey;
using platform::Root;
using platform::SettingsKey;

// GoogleTest builds a new fixture for each test, so folder_ points the store at a folder of its
// own before the test body runs, and a test sees only the values it wrote itself.
class RecentFileListTest : public testing::Test {
protected:
    // Writes the value straight into the key, past RecentFileList, so a test can plant values such
    // as an empty or overlong path. A failed ASSERT leaves only this helper; the test that called
    // it goes on, with the failure recorded.
    static void Store(const char* name, const std::string& value) {
        SettingsKey key;
        ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, kRecentFileListKey, &key), platform::kStoreOk);
        ASSERT_EQ(key.SetValue(name, value), platform::kStoreOk);
    }
    // The value, or "<no key>" / "<no value>".
    static std::string Stored(const char* name) {
        SettingsKey key;
        if (SettingsKey::Open(Root::CurrentUser, kRecentFileListKey, &key) != platform::kStoreOk) return "<no key>";
        std::string value;
        if (key.QueryValue(name, &value) != platform::kStoreOk) return "<no value>";
        return value;
    }

    test_support::PrivateSettingsFolder folder_{"vantrel-recent"};
};

// A path of the longest length the stored forms hold, in characters; most of them take two bytes.
std::string LongTwoBytePath() {
    // One slash and 258 times é make 259 characters in 517 bytes, so a limit counted in bytes
    // would show up.
    std::string path = "/";
    for (int i = 1; i < 259; ++i) path += "\xC3\xA9";  // é
    return path;
}

// The fifth Add pushes out the oldest entry, /p/1.vtrl.
TEST_F(RecentFileListTest, KeepsFourMostRecentFirst) {
    RecentFileList list;
    for (const char* path : {"/p/1.vtrl", "/p/2.vtrl", "/p/3.vtrl", "/p/4.vtrl", "/p/5.vtrl"}) list.Add(path);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/5.vtrl", "/p/4.vtrl", "/p/3.vtrl", "/p/2.vtrl"}));
}

// Adding a again must move it, not list it twice: c, b, a becomes a, c, b. Adding A then makes
// four entries, where a comparison without case would leave three.
TEST_F(RecentFileListTest, MovesReopenedEntryToTop) {
    RecentFileList list;
    list.Add("/p/a.vtrl");
    list.Add("/p/b.vtrl");
    list.Add("/p/c.vtrl");
    list.Add("/p/a.vtrl");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/a.vtrl", "/p/c.vtrl", "/p/b.vtrl"}));
    // Paths differing only in case are different files here.
    list.Add("/p/A.vtrl");
    EXPECT_EQ(list.Entries().size(), 4u);
}

TEST_F(RecentFileListTest, StoresAndDeletesUnusedSlots) {
    RecentFileList list;
    list.Add("/p/x.vtrl");
    list.Add("/p/y.vtrl");
    list.Add("/p/z.vtrl");
    ASSERT_TRUE(list.Store());
    EXPECT_EQ(Stored("File1"), "/p/z.vtrl");
    EXPECT_EQ(Stored("File3"), "/p/x.vtrl");
    // Each Remove shifts the rest up, so removing index 0 twice drops z and then y. The next Store
    // has to move x from File3 to File1 and delete the other two values, or y would come back from
    // File2 on the next Load.
    list.Remove(0);
    list.Remove(0);
    ASSERT_TRUE(list.Store());
    EXPECT_EQ(Stored("File1"), "/p/x.vtrl");
    EXPECT_EQ(Stored("File2"), "<no value>");
    EXPECT_EQ(Stored("File3"), "<no value>");
    RecentFileList reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.Entries(), std::vector<std::string>{"/p/x.vtrl"});
}

// An empty or repeated value leaves no gap and does not end the loading: File4 becomes the second
// entry.
TEST_F(RecentFileListTest, SkipsEmptyAndDuplicateValues) {
    Store("File1", "/p/one.vtrl");
    Store("File2", "");
    Store("File3", "/p/one.vtrl");
    Store("File4", "/p/four.vtrl");
    RecentFileList list;
    list.Load();
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/one.vtrl", "/p/four.vtrl"}));
}

// The list writes any path it is given; what it writes must read back, here and in the saver, which
// falls back to "File1".
TEST_F(RecentFileListTest, ReadsBackTheLongestPathOfTwoByteCharacters) {
    const std::string path = LongTwoBytePath();
    RecentFileList list;
    list.Add("/p/short.vtrl");
    // Added last so that it lands in File1, the value ReadMostRecentProfile reads.
    list.Add(path);
    ASSERT_TRUE(list.Store());
    RecentFileList reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.Entries(), (std::vector<std::string>{path, "/p/short.vtrl"}));
    std::string recent;
    EXPECT_EQ(ReadMostRecentProfile(&recent), platform::kStoreOk);
    EXPECT_EQ(recent, path);
}

TEST_F(RecentFileListTest, SkipsAPathLongerThanTheStoredFormsHold) {
    // The slash and 259 letters make 260 characters, one more than LongTwoBytePath has.
    Store("File1", "/" + std::string(259, 'a'));
    Store("File2", "/p/two.vtrl");
    RecentFileList list;
    list.Load();
    EXPECT_EQ(list.Entries(), std::vector<std::string>{"/p/two.vtrl"});
    // The preset text shows that a failed read leaves the output string untouched.
    std::string recent = "kept";
    EXPECT_EQ(ReadMostRecentProfile(&recent), ERANGE);
    EXPECT_EQ(recent, "kept");
}

TEST_F(RecentFileListTest, MostRecentProfileTellsMissingFromEmpty) {
    std::string recent;
    EXPECT_EQ(ReadMostRecentProfile(&recent), ENOENT) << "no key";
    // File1 is the only slot that counts: a path in File2 is not taken in its place.
    Store("File2", "/p/second.vtrl");
    EXPECT_EQ(ReadMostRecentProfile(&recent), ENOENT) << "no File1";
    Store("File1", "");
    EXPECT_EQ(ReadMostRecentProfile(&recent), platform::kStoreOk);
    EXPECT_EQ(recent, "");
    Store("File1", "/p/first.vtrl");
    EXPECT_EQ(ReadMostRecentProfile(&recent), platform::kStoreOk);
    EXPECT_EQ(recent, "/p/first.vtrl");
}

}  // namespace
}  // namespace vantrel::settings
