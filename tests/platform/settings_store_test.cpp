/*
 * Exercises a settings store of keys with backslash-separated paths and named values, held in one
 * INI-style text file per root. The fixture points both roots at files in a temporary folder
 * through environment variables; tests write through key objects, then check by opening the key
 * again or by reading the file's text. Some tests swap a file system call for a failing one, and
 * the fixture puts the real calls back afterwards. The remaining cases cover escaping, damaged
 * files, things that are not regular files, snapshots and several processes writing at once.
 */
#include "platform/settings_store.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/product_info.h"
#include "tests/support/temp_folder.h"

namespace vantrel::platform {
namespace {

using vantrel::test_support::FolderEntries;
using vantrel::test_support::ReadFile;
using vantrel::test_support::TempFolder;
using vantrel::test_support::WriteFile;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        userFile_ = temp_ / "user/registry.ini";
        systemFile_ = temp_ / "system/registry.ini";
        // Must be set before a test touches the store, or it would work on the real settings of
        // the user or the system.
        setenv("VANTREL_USER_REGISTRY", userFile_.c_str(), 1);
        setenv("VANTREL_SYSTEM_REGISTRY", systemFile_.c_str(), 1);
    }
    // A failed ASSERT leaves a test before its own reset; doing it here as well keeps a faked
    // rename, fsync or write out of the next test.
    void TearDown() override { ResetFileSystemCalls(); }

    // Opens a new key for each lookup, so the answer does not depend on a key the test still
    // holds. The status is dropped: a key that cannot be opened and a value that is absent both
    // give "<missing>".
    std::string Query(Root root, const std::string& path, const std::string& name) {
        SettingsKey key;
        std::string value = "<missing>";
        if (SettingsKey::Open(root, path, &key) == kStoreOk) key.QueryValue(name, &value);
        return value;
    }

    TempFolder temp_;
    std::string userFile_;
    std::string systemFile_;
};

TEST_F(SettingsStoreTest, OpenDoesNotCreateAMissingKey) {
    SettingsKey key;
    // A failed open must leave no trace: the key object stays closed and the store file is not
    // created.
    EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, "Software\\Haldorn", &key), ENOENT);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(vantrel::test_support::Exists(userFile_));
}

TEST_F(SettingsStoreTest, CreateMakesEveryPartOfThePath) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Settings", &key), kStoreOk);
    EXPECT_TRUE(key.IsOpen());
    // One Create call has to make all four levels, so each prefix of the path is opened by itself.
    for (const char* part : {"Software", "Software\\Haldorn", "Software\\Haldorn\\Vantrel",
                             "Software\\Haldorn\\Vantrel\\Settings"}) {
        SettingsKey opened;
        EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, part, &opened), kStoreOk) << part;
    }
    SettingsKey sibling;
    EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, "Software\\Haldorn\\Other", &sibling), ENOENT);
}

TEST_F(SettingsStoreTest, NamesCompareWithoutCaseAndKeepTheCaseFirstWritten) {
    SettingsKey first;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\Haldorn", &first), kStoreOk);
    SettingsKey second;
    // The first two parts already exist and match without regard to case, so their stored spelling
    // is kept; only "Vantrel" is new. That is why GetPath differs from the path passed in here.
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "SOFTWARE\\haldorn\\Vantrel", &second), kStoreOk);
    EXPECT_EQ(second.GetPath(), "Software\\Haldorn\\Vantrel");

    ASSERT_EQ(second.SetValue("HomePage", "one"), kStoreOk);
    // Matches the existing HomePage, so it replaces the value but not the name, and the file ends
    // up with the one line "HomePage=two".
    ASSERT_EQ(second.SetValue("HOMEPAGE", "two"), kStoreOk);
    EXPECT_EQ(Query(Root::CurrentUser, "software\\HALDORN\\vantrel", "homepage"), "two");

    std::string file = ReadFile(userFile_);
    EXPECT_NE(file.find("HomePage=two\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("HOMEPAGE"), std::string::npos) << file;
    EXPECT_EQ(file.find("SOFTWARE"), std::string::npos) << file;
}

TEST_F(SettingsStoreTest, TheTwoRootsAreSeparateFiles) {
    SettingsKey user;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Service", &user), kStoreOk);
    ASSERT_EQ(user.SetValue("Profile", "mine.vtrl"), kStoreOk);
    SettingsKey system;
    ASSERT_EQ(SettingsKey::Create(Root::Users, ".DEFAULT\\Software\\Haldorn\\Vantrel\\Service", &system), kStoreOk);
    ASSERT_EQ(system.SetValue("Profile", "service.vtrl"), kStoreOk);

    EXPECT_EQ(Query(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Service", "Profile"), "mine.vtrl");
    EXPECT_EQ(Query(Root::Users, ".DEFAULT\\Software\\Haldorn\\Vantrel\\Service", "Profile"), "service.vtrl");
    // Only the path written to the other root contains ".DEFAULT", so finding it here would mean
    // that the two roots share a file.
    EXPECT_EQ(ReadFile(userFile_).find(".DEFAULT"), std::string::npos);
    EXPECT_EQ(StoreFilePath(Root::Users), systemFile_);
}

TEST_F(SettingsStoreTest, QueryValueHonoursTheCallersBuffer) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "K", &key), kStoreOk);
    ASSERT_EQ(key.SetValue("Ten", "0123456789"), kStoreOk);

    std::string out = "untouched";
    // The limit counts a terminating null as a C buffer would: ten characters need 11, so a limit
    // of 10 gives ERANGE. The output string is not touched in that case.
    EXPECT_EQ(key.QueryValue("Ten", &out, 10), ERANGE);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(key.QueryValue("Ten", &out, 11), kStoreOk);
    EXPECT_EQ(out, "0123456789");
    EXPECT_EQ(key.QueryValue("Eleven", &out), ENOENT);
}

TEST_F(SettingsStoreTest, DeleteValueRemovesOnlyThatValue) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "K", &key), kStoreOk);
    ASSERT_EQ(key.SetValue("A", "1"), kStoreOk);
    ASSERT_EQ(key.SetValue("B", "2"), kStoreOk);
    // Deleting ignores case too, so "a" removes "A" and the second call finds nothing left.
    EXPECT_EQ(key.DeleteValue("a"), kStoreOk);
    EXPECT_EQ(key.DeleteValue("A"), ENOENT);
    EXPECT_EQ(Query(Root::CurrentUser, "K", "A"), "<missing>");
    EXPECT_EQ(Query(Root::CurrentUser, "K", "B"), "2");
}

TEST_F(SettingsStoreTest, ABadPathOrAClosedKeyIsRefused) {
    SettingsKey key;
    // Two separators in a row make an empty part, and a key path may not hold a line break,
    // although the name of a value may. Neither call opens the key, so the query and the write
    // below get EBADF.
    EXPECT_EQ(SettingsKey::Create(Root::CurrentUser, "A\\\\B", &key), EINVAL);
    EXPECT_EQ(SettingsKey::Create(Root::CurrentUser, "A\nB", &key), EINVAL);
    std::string out;
    EXPECT_EQ(key.QueryValue("X", &out), EBADF);
    EXPECT_EQ(key.SetValue("X", "1"), EBADF);
}

struct RoundTripRow {
    const char* rowName;
    // The name and the value are std::string, not C strings, so that a row can carry a null byte.
    std::string name;
    std::string value;
};

// Adds only the parameter interface, since the fixture already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class SettingsRoundTripTest : public SettingsStoreTest, public ::testing::WithParamInterface<RoundTripRow> {};

// Each value is followed in the file by a sentinel value and a key, which an unescaped line break or
// header would swallow or displace.
TEST_P(SettingsRoundTripTest, ValueAndNameSurviveTheFile) {
    const RoundTripRow& row = GetParam();
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\Test", &key), kStoreOk);
    ASSERT_EQ(key.SetValue(row.name, row.value), kStoreOk);
    ASSERT_EQ(key.SetValue("Sentinel", "kept"), kStoreOk);
    SettingsKey after;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\After", &after), kStoreOk);

    SettingsKey reopened;
    ASSERT_EQ(SettingsKey::Open(Root::CurrentUser, "Software\\Test", &reopened), kStoreOk);
    std::string out;
    ASSERT_EQ(reopened.QueryValue(row.name, &out), kStoreOk) << ReadFile(userFile_);
    EXPECT_EQ(out, row.value) << ReadFile(userFile_);
    EXPECT_EQ(Query(Root::CurrentUser, "Software\\Test", "Sentinel"), "kept");
    // The LineFeedInValue row carries a whole "[Evil]" header. Written without escaping, it would
    // be read back as a key of its own, so opening that key must fail.
    SettingsKey injected;
    EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, "Evil", &injected), ENOENT) << ReadFile(userFile_);
}

// The rows hold characters with a meaning in the file: line breaks, equals signs, brackets,
// comment marks and blanks at the ends. BackslashesInValue contains a backslash followed by the
// letter n, which must not come back as a line break. NulInValue passes its length of 3, because a
// plain literal would end at the null and keep only "a".
INSTANTIATE_TEST_SUITE_P(
    Escapes, SettingsRoundTripTest,
    ::testing::Values(
        RoundTripRow{"LineFeedInValue", "Profile", "a\n[Evil]\nx=1"},
        RoundTripRow{"CarriageReturnInValue", "Profile", "a\r\nb"},
        RoundTripRow{"EqualsInValue", "Url", "http://host/?a=b&c=d"},
        RoundTripRow{"BracketAtValueStart", "V", "[Evil]"},
        RoundTripRow{"BlanksAtValueEnds", "V", "  padded\t "},
        RoundTripRow{"BackslashesInValue", "Path", "C:\\Logs\\n\\=x\\"},
        RoundTripRow{"EmptyValue", "V", ""},
        RoundTripRow{"NulInValue", "V", std::string("a\0b", 3)},
        RoundTripRow{"EqualsInName", "a=b", "v"},
        RoundTripRow{"BracketAtNameStart", "[Evil]", "v"},
        RoundTripRow{"LineFeedInName", "two\nlines", "v"},
        RoundTripRow{"CommentMarkAtNameStart", ";not a comment", "v"},
        RoundTripRow{"HashAtNameStart", "#not a comment", "v"},
        RoundTripRow{"BlanksAroundName", " name ", "v"},
        RoundTripRow{"EmptyName", "", "default value"},
        RoundTripRow{"AtSignName", "@", "at"},
        RoundTripRow{"Utf8Text", "Größe", "über 100 %"}),
    [](const ::testing::TestParamInfo<RoundTripRow>& p) { return p.param.rowName; });

TEST_F(SettingsStoreTest, AHandWrittenFileReads) {
    vantrel::test_support::MakeParent(userFile_);
    // The text begins with a UTF-8 byte order mark and mixes both kinds of line ending. Blanks
    // around the name and the value are dropped, and the first equals sign splits the line, so the
    // address keeps its own "=y". The single backslashes in the typed path come back as they are.
    WriteFile(userFile_,
              "\xEF\xBB\xBF; written by hand\r\n"
              "[Software\\Haldorn\\Vantrel\\Settings]\r\n"
              "  HomePage = https://example.net/x=y  \r\n"
              "# another comment\n"
              "Path=C:\\dir\\file\n");
    EXPECT_EQ(Query(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Settings", "HomePage"), "https://example.net/x=y");
    EXPECT_EQ(Query(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Settings", "Path"), "C:\\dir\\file");
    // The parents are implied by the header even though the file does not list them.
    SettingsKey parent;
    EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, "Software\\Haldorn", &parent), kStoreOk);
}

struct DamageRow {
    const char* rowName;
    const char* contents;
    // The place that the status text must name, with lines counted from 1.
    const char* lineText;
};

class DamagedStoreTest : public SettingsStoreTest, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedStoreTest, IsReportedAndNeverWritten) {
    const DamageRow& row = GetParam();
    vantrel::test_support::MakeParent(userFile_);
    WriteFile(userFile_, row.contents);

    SettingsKey key;
    // Writing means replacing the file with what was read from it, so a file that cannot be read
    // in full must stop Create as well as Open. The comparison with row.contents below shows that
    // not a byte changed.
    EXPECT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\New", &key), EINVAL);
    EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, "Software", &key), EINVAL);
    // The error number alone says neither which file nor which line is at fault, so the text has
    // to supply both.
    std::string text = StoreStatusText(EINVAL);
    EXPECT_NE(text.find(userFile_), std::string::npos) << text;
    EXPECT_NE(text.find(row.lineText), std::string::npos) << text;
    EXPECT_EQ(ReadFile(userFile_), row.contents);

    EXPECT_NE(StoreDamage(Root::CurrentUser).find(userFile_), std::string::npos);
    // The system file does not exist in this test, and a missing file is not damage.
    EXPECT_EQ(StoreDamage(Root::Users), "");
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(ReportDamagedStores(sink));
    // The report left the stream at its end, so it has to be rewound before the line can be read
    // back.
    std::rewind(sink);
    char line[1024] = {};
    ASSERT_NE(std::fgets(line, sizeof line, sink), nullptr);
    std::fclose(sink);
    EXPECT_NE(std::string(line).find("is damaged"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStoreTest,
    ::testing::Values(DamageRow{"LineWithoutEquals", "[Software]\nA=1\nthis is not a setting\n", "line 3"},
                      DamageRow{"UnclosedHeader", "[Software\nA=1\n", "line 1"},
                      DamageRow{"EmptyNameInPath", "[Software\\\\Haldorn]\n", "line 1"}),
    [](const ::testing::TestParamInfo<DamageRow>& p) { return p.param.rowName; });

// Each row puts something that is no settings file where the user's file belongs and says what the
// report names.
struct NotAFileRow {
    const char* rowName;
    // Runs after the parent folder has been made and must leave something at the given path, since
    // the test calls lstat on it next.
    std::function<void(const std::string& path)> make;
    const char* report;
};

class NotARegularStoreTest : public SettingsStoreTest, public ::testing::WithParamInterface<NotAFileRow> {};

// Reading blindly would never finish for some rows: opening a FIFO can wait for a writer, and
// /dev/zero has no end. The store therefore has to refuse by file type or size, and the test would
// hang if it did not.
TEST_P(NotARegularStoreTest, IsReportedAtOnceAndNeverReplaced) {
    vantrel::test_support::MakeParent(userFile_);
    GetParam().make(userFile_);
    struct stat before {};
    ASSERT_EQ(::lstat(userFile_.c_str(), &before), 0);

    SettingsKey key;
    EXPECT_EQ(SettingsKey::Open(Root::CurrentUser, "Software", &key), EINVAL);
    EXPECT_NE(StoreStatusText(EINVAL).find(GetParam().report), std::string::npos) << StoreStatusText(EINVAL);
    EXPECT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\New", &key), EINVAL);
    std::string damage = StoreDamage(Root::CurrentUser);
    EXPECT_NE(damage.find(userFile_), std::string::npos) << damage;
    EXPECT_NE(damage.find(GetParam().report), std::string::npos) << damage;

    struct stat after {};
    ASSERT_EQ(::lstat(userFile_.c_str(), &after), 0);
    // lstat describes the link itself and not its target, so a link replaced by a regular file
    // would show up as a different mode, and usually a different inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// ASSERT_EQ can stand in these lambdas because they return nothing; a failure leaves the lambda,
// not the test. The large file is well formed, with 1048576 x's and 13 bytes around them, so its
// size is the only reason to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularStoreTest,
    ::testing::Values(
        NotAFileRow{"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                    "is not a regular file"},
        NotAFileRow{"LinkToDevZero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
                    "is not a regular file"},
        NotAFileRow{"Folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
                    "is not a regular file"},
        NotAFileRow{"LargerThanOneMebibyte",
                    [](const std::string& path) { WriteFile(path, "[Software]\n;" + std::string(1024 * 1024, 'x') + "\n"); },
                    "larger than 1 MiB"}),
    [](const ::testing::TestParamInfo<NotAFileRow>& p) { return p.param.rowName; });

TEST_F(SettingsStoreTest, ASnapshotReadsTheFileOnce) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::Users, ".DEFAULT\\Software\\Haldorn\\Vantrel\\Service", &key), kStoreOk);
    ASSERT_EQ(key.SetValue("Profile", "/srv/web.vtrl"), kStoreOk);
    // Taken after the value is written, since it keeps the contents as they are at this moment.
    SettingsSnapshot snapshot(Root::Users);
    ASSERT_EQ(snapshot.Status(), kStoreOk);
    // Gone from disk: the lookups still answer from the one reading.
    ASSERT_EQ(::unlink(systemFile_.c_str()), 0);
    std::string value;
    EXPECT_EQ(snapshot.QueryValue(".default\\software\\haldorn\\vantrel\\service", "PROFILE", &value), kStoreOk);
    EXPECT_EQ(value, "/srv/web.vtrl");
    // "/srv/web.vtrl" has 13 characters and the limit counts the terminator, so 14 would be the
    // smallest that fits.
    EXPECT_EQ(snapshot.QueryValue(".DEFAULT\\Software\\Haldorn\\Vantrel\\Service", "Profile", &value, 13), ERANGE);
    EXPECT_EQ(snapshot.QueryValue(".DEFAULT\\Software\\Haldorn\\Vantrel\\Service", "Listen", &value), ENOENT);
    EXPECT_EQ(snapshot.QueryValue(".DEFAULT\\Software\\Other", "Profile", &value), ENOENT);
    // The parent exists, implied by the header below it, but holds no values.
    EXPECT_EQ(snapshot.QueryValue(".DEFAULT\\Software", "Profile", &value), ENOENT);
    // Four lookups have failed since the value was read, and none of them may touch the output.
    EXPECT_EQ(value, "/srv/web.vtrl");
}

TEST_F(SettingsStoreTest, ASnapshotOfADamagedFileSaysWhy) {
    vantrel::test_support::MakeParent(systemFile_);
    WriteFile(systemFile_, "[Software]\nnot a setting\n");
    SettingsSnapshot snapshot(Root::Users);
    EXPECT_EQ(snapshot.Status(), EINVAL);
    EXPECT_NE(snapshot.Damage().find("line 2"), std::string::npos) << snapshot.Damage();
    std::string value;
    // A lookup repeats the damage status and does not answer ENOENT, so a caller cannot take a
    // damaged file for a missing value.
    EXPECT_EQ(snapshot.QueryValue("Software", "A", &value), EINVAL);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(ReportDamage(snapshot, sink));
    EXPECT_NE(vantrel::test_support::ReadStream(sink).find(systemFile_), std::string::npos);
    // The user's file does not exist here, so there is nothing to report and the result is false.
    EXPECT_FALSE(ReportDamage(SettingsSnapshot(Root::CurrentUser), sink));
    std::fclose(sink);
}

TEST_F(SettingsStoreTest, AFailedRenameLeavesTheOldFile) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "K", &key), kStoreOk);
    ASSERT_EQ(key.SetValue("V", "old"), kStoreOk);
    std::string before = ReadFile(userFile_);

    // The rename is the step that puts the new contents in place. Making it fail shows that the
    // old file is not touched before then, and that the errno set here reaches the caller as the
    // status.
    ActiveFileSystemCalls().rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(key.SetValue("V", "new"), EIO);
    ResetFileSystemCalls();

    EXPECT_EQ(ReadFile(userFile_), before);
    EXPECT_EQ(Query(Root::CurrentUser, "K", "V"), "old");
    // No temporary file is left beside it.
    EXPECT_EQ(FolderEntries(temp_ / "user"), (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
}

TEST_F(SettingsStoreTest, AFailedFlushLeavesTheOldFile) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "K", &key), kStoreOk);
    ASSERT_EQ(key.SetValue("V", "old"), kStoreOk);
    // A failed flush has to stop the write before the rename; otherwise the store's name could
    // point to data that never reached the disk.
    ActiveFileSystemCalls().fsync = [](int) {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(key.SetValue("V", "new"), ENOSPC);
    ResetFileSystemCalls();
    EXPECT_EQ(Query(Root::CurrentUser, "K", "V"), "old");
}

TEST_F(SettingsStoreTest, ReplacingKeepsTheFilesPermissions) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "K", &key), kStoreOk);
    // A write puts a new file in place of the old one, so the mode set here survives only if it is
    // carried over. The mask 07777 below strips the file type and leaves the permission bits.
    ASSERT_EQ(::chmod(userFile_.c_str(), 0600), 0);
    ASSERT_EQ(key.SetValue("V", "1"), kStoreOk);
    struct stat st;
    ASSERT_EQ(::stat(userFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Several processes write distinct values into one file at the same moment: every write re-reads
// the file under the lock, so none of them overwrites another's values.
TEST_F(SettingsStoreTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kValuesEach = 40;
    // The pipe is a starting gate. Each child closes its own write end and blocks in read; when
    // the parent closes the last write end, every read returns 0 for end of file. That is why only
    // a negative result counts as a failure.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit, or it would go on to run the rest of the suite in a
        // second process. The exit code gives the reason: 1 for failed writes, 2 for the gate, 3
        // for a key that could not be made.
        if (pid == 0) {
            ::close(gate[1]);
            char go;
            if (::read(gate[0], &go, 1) < 0) ::_exit(2);
            int failures = 0;
            SettingsKey key;
            // Done after the gate, so the children also compete to create the key.
            if (SettingsKey::Create(Root::CurrentUser, "Shared\\Key", &key) != kStoreOk) ::_exit(3);
            for (int i = 0; i < kValuesEach; ++i) {
                std::string name = "W" + std::to_string(w) + "V" + std::to_string(i);
                // With 40 values for each writer, w * 1000 + i never repeats: writer 2 stores 2007
                // under "W2V7". A value that landed under the wrong name is noticed as well as a
                // lost one.
                if (key.SetValue(name, std::to_string(w * 1000 + i)) != kStoreOk) ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child starts at once
    // All writers must have ended before the values are checked, and a child that was killed by a
    // signal counts as a failure too.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Open(Root::CurrentUser, "Shared\\Key", &key), kStoreOk);
    // All 4 * 40 = 160 values must be there, read through a key that this process opened only
    // after the last write.
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::string name = "W" + std::to_string(w) + "V" + std::to_string(i);
            std::string value;
            ASSERT_EQ(key.QueryValue(name, &value), kStoreOk) << name;
            EXPECT_EQ(value, std::to_string(w * 1000 + i));
        }
    }
}

TEST_F(SettingsStoreTest, ProductWebAddressComesFromTheUsersSettings) {
    EXPECT_EQ(ProductWebAddress(), DefaultWebAddress());
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Settings", &key), kStoreOk);
    // An empty HomePage counts as not set, so the default address still applies, just as it did
    // before the key existed.
    ASSERT_EQ(key.SetValue("HomePage", ""), kStoreOk);
    EXPECT_EQ(ProductWebAddress(), DefaultWebAddress());
    ASSERT_EQ(key.SetValue("HomePage", "https://mirror.example.net"), kStoreOk);
    EXPECT_EQ(ProductWebAddress(), "https://mirror.example.net");
}

TEST(ProductInfoTest, VersionIsTheProjectVersion) {
    EXPECT_EQ(ProductVersion(), VANTREL_PROJECT_VERSION);
}

// A write that takes nothing and reports no error must end the attempt, not repeat it for ever.
TEST_F(SettingsStoreTest, AWriteThatTakesNothingFailsAndLeavesTheOldFile) {
    SettingsKey key;
    ASSERT_EQ(SettingsKey::Create(Root::CurrentUser, "K", &key), kStoreOk);
    ASSERT_EQ(key.SetValue("V", "old"), kStoreOk);
    // Returns 0 without setting errno, so there is no error number to pass on and the store has to
    // supply EIO itself.
    ActiveFileSystemCalls().write = [](int, const void*, size_t) -> ssize_t { return 0; };
    EXPECT_EQ(key.SetValue("V", "new"), EIO);
    ResetFileSystemCalls();
    EXPECT_EQ(Query(Root::CurrentUser, "K", "V"), "old");
}

}  // namespace
}  // namespace vantrel::platform
