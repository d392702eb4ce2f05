// The shared test support itself: each piece must leave the process as it found it, or a later
// test in the same run would see another locale, environment or privilege.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/comma_locale.h"
#include "tests/support/environment.h"
#include "tests/support/file_permissions.h"
#include "tests/support/row_name.h"
#include "tests/support/temp_folder.h"

namespace vantrel::test_support {
namespace {

// Tries a real open instead of reading the mode bits, so the caller's privileges count too. A root
// process can open a file whose mode forbids it, and the permissions test depends on seeing that
// difference.
bool CanOpen(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Keeps an unset variable (nullopt) apart from one set to an empty string. The value is copied
// because a later setenv or unsetenv may invalidate the pointer getenv returned.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(TempFolderTest, IsPrivateAndGoneAfterwards) {
    // Declared outside the block so that the path can still be checked once the folder object is
    // gone.
    std::string path;
    {
        TempFolder folder("vantrel-support");
        path = folder.Path();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that stat reports along with the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        WriteFile(folder / "a", "bytes");
        // WriteFile makes no folders itself, so the parents must exist before the nested file is
        // written.
        MakeParent(folder / "sub/deeper/b");
        WriteFile(folder / "sub/deeper/b", "");
        // Only the top level is listed: sub appears once, and nothing below it does.
        EXPECT_EQ(FolderEntries(path), (std::vector<std::string>{"a", "sub"}));
    }
    EXPECT_FALSE(Exists(path));
}

TEST(TempFolderTest, TwoFoldersNeverShareAPath) {
    // Both folders are alive at once and share a prefix, so only the generated ending can tell
    // them apart.
    TempFolder one("vantrel-support");
    TempFolder two("vantrel-support");
    EXPECT_NE(one.Path(), two.Path());
}

TEST(FileHelpersTest, ReadFileKeepsEveryByte) {
    TempFolder folder("vantrel-support");
    // The length is given because the text holds a zero byte; without it the string would end
    // after the b, at 4 bytes instead of 7. The \r\n pair would show any line ending translation.
    const std::string bytes("a\r\nb\0c\n", 7);
    WriteFile(folder / "f", bytes);
    EXPECT_EQ(ReadFile(folder / "f"), bytes);
    EXPECT_EQ(ReadFile(folder / "missing"), "");
}

TEST(FileHelpersTest, ExistsSeesADanglingLink) {
    TempFolder folder("vantrel-support");
    // The target is never created, so a check that followed the link would report nothing there.
    ASSERT_EQ(::symlink((folder / "nowhere").c_str(), (folder / "link").c_str()), 0);
    EXPECT_TRUE(Exists(folder / "link"));
    EXPECT_FALSE(Exists(folder / "nowhere"));
}

TEST(FileHelpersTest, ReadStreamReadsFromTheStartAfterWrites) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("first ", file);
    EXPECT_EQ(ReadStream(file), "first ");
    // No seek is needed here: ReadStream stops at the end of the file, so this text lands behind
    // "first ".
    std::fputs("second", file);
    EXPECT_EQ(ReadStream(file), "first second");
    std::fclose(file);
}

TEST(EnvironmentTest, SettingsAndXdgFoldersPointIntoTheFolder) {
    PrivateSettingsFolder folder("vantrel-support");
    EXPECT_EQ(Env("VANTREL_USER_REGISTRY"), folder.UserRegistry());
    EXPECT_EQ(Env("VANTREL_SYSTEM_REGISTRY"), folder.SystemRegistry());
    EXPECT_NE(folder.UserRegistry(), folder.SystemRegistry());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        const std::optional<std::string> value = Env(name);
        // An assertion rather than an expectation, because the next line dereferences the value.
        ASSERT_TRUE(value) << name;
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        // The added slash keeps a sibling such as /tmp/ab from passing as something inside /tmp/a.
        EXPECT_EQ(value->rfind(folder.Path() + "/", 0), 0u) << name << "=" << *value;
    }
}

// One case: the variable's state before the scope and the state requested inside it. nullopt means
// unset in both fields, which is not the same as an empty string.
struct ScopedEnvRow {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> during;
};

class ScopedEnvTest : public ::testing::TestWithParam<ScopedEnvRow> {};

TEST_P(ScopedEnvTest, PutsBackWhatWasThere) {
    const ScopedEnvRow& row = GetParam();
    const char* name = "VANTREL_SUPPORT_TEST_VARIABLE";
    // Puts the process into the row's starting state first, whatever an earlier test or the
    // calling shell left in the variable.
    if (row.before) ::setenv(name, row.before->c_str(), 1);
    else ::unsetenv(name);
    {
        ScopedEnv scoped(name, row.during);
        EXPECT_EQ(Env(name), row.during);
    }
    EXPECT_EQ(Env(name), row.before);
    ::unsetenv(name);
}

// The rows cover changes between unset, empty and filled values. GoogleTest needs these names to
// be unique and made of letters, digits or underscores, since RowName turns them into test names.
INSTANTIATE_TEST_SUITE_P(Rows, ScopedEnvTest,
                         ::testing::Values(ScopedEnvRow{"SetOverUnset", std::nullopt, "x"},
                                           ScopedEnvRow{"SetOverSet", "old", "new"},
                                           ScopedEnvRow{"UnsetOverSet", "old", std::nullopt},
                                           ScopedEnvRow{"EmptyOverSet", "old", ""},
                                           ScopedEnvRow{"SetOverEmpty", "", "x"}),
                         RowName());

TEST(CommaDecimalLocaleTest, WritesCommasAndLeavesCAndLocpathBehind) {
    // Gives LOCPATH a known state, unset, for the whole test. It has to outlive the inner block,
    // because the last check expects LOCPATH to be unset again once the locale object has gone.
    ScopedEnv sentinel("LOCPATH", std::nullopt);
    {
        CommaDecimalLocale comma;
        // GTEST_SKIP returns from the test body, so on a machine without such a locale none of the
        // later checks run.
        if (!comma.Active()) GTEST_SKIP() << comma.Reason();
        char text[16];
        // printf formatting takes its decimal mark from the process locale, so 2.5 comes out as
        // 2,5 only while the locale is in force.
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        EXPECT_STREQ(text, "2,5") << comma.Name();
        EXPECT_TRUE(comma.Reason().empty());
        // Code that makes its own locale objects finds the same locale (LOCPATH included).
        const locale_t own = ::newlocale(LC_ALL_MASK, comma.Name().c_str(), static_cast<locale_t>(nullptr));
        ASSERT_NE(own, static_cast<locale_t>(nullptr));
        EXPECT_STREQ(::nl_langinfo_l(RADIXCHAR, own), ",");
        ::freelocale(own);
    }
    EXPECT_EQ(std::localeconv()->decimal_point, std::string("."));
    EXPECT_EQ(Env("LOCPATH"), std::nullopt);
}

TEST(CommaDecimalLocaleTest, CanBeHadAgainInTheSameProcess) {
    // The second round starts after the first object has been destroyed, so it fails if the first
    // one left something behind that blocks another switch.
    for (int round = 0; round < 2; ++round) {
        CommaDecimalLocale comma;
        if (!comma.Active()) GTEST_SKIP() << comma.Reason();
        EXPECT_EQ(std::localeconv()->decimal_point, std::string(",")) << "round " << round;
    }
}

TEST(PermissionsBindTest, AWriteOnlyFileIsUnreadableOnlyMeanwhile) {
    TempFolder folder("vantrel-support");
    const std::string path = folder / "write-only";
    WriteFile(path, "x");
    // Mode 0200 lets the owner write and nobody read; only a privileged process can still open the
    // file for reading.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // Measured instead of assumed, as the suite may run as root (true here) or as an ordinary user
    // (false).
    const bool readableBefore = CanOpen(path, O_RDONLY);
    {
        PermissionsBind permissions;
        if (!permissions.Active()) GTEST_SKIP() << permissions.Reason();
        EXPECT_FALSE(CanOpen(path, O_RDONLY));
        EXPECT_TRUE(CanOpen(path, O_WRONLY)) << "the owner may still write";
    }
    // Root reads it again afterwards; anyone else never could.
    EXPECT_EQ(CanOpen(path, O_RDONLY), readableBefore);
}

}  // namespace
}  // namespace vantrel::test_support
