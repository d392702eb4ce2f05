/*
 * Checks how environment variables decide the service's state folder, the user's config and data
 * folders and the place a secret is read from, and that the running program can find its own path.
 * The table-driven cases prepare the environment from a row, call one function and compare the
 * string it returns. The folder tests change the variables with setenv and leave them behind, so
 * each begins by setting or clearing the ones it names. The secret cases also need a real
 * temporary folder, because their answer depends on which files exist.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vantrel::platform {
namespace {

struct FolderRow {
    const char* rowName;
    // An empty optional leaves the variable unset, which differs from setting it to an empty
    // string; the EmptyStateDirectory row needs that difference.
    std::optional<std::string> stateDirectory;
    std::optional<std::string> xdgStateHome;
    std::string expected;
};

class ServiceStateFolderTest : public ::testing::TestWithParam<FolderRow> {};

TEST_P(ServiceStateFolderTest, FollowsSystemdThenXdg) {
    const FolderRow& row = GetParam();
    // The fallback rows expect paths below this folder, so the real home of whoever runs the suite
    // must not show through.
    setenv("HOME", "/home/someone", 1);
    if (row.stateDirectory) setenv("STATE_DIRECTORY", row.stateDirectory->c_str(), 1);
    else unsetenv("STATE_DIRECTORY");
    if (row.xdgStateHome) setenv("XDG_STATE_HOME", row.xdgStateHome->c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(ServiceStateFolder(), row.expected);
}

// STATE_DIRECTORY is used as it stands up to the first colon, while XDG_STATE_HOME gets the
// product folder added: "/tmp/state" gives "/tmp/state/vantrel". A relative XDG_STATE_HOME or an
// empty STATE_DIRECTORY counts as unset, so both end below HOME.
INSTANTIATE_TEST_SUITE_P(
    Environment, ServiceStateFolderTest,
    ::testing::Values(FolderRow{"SystemdStateDirectory", "/var/lib/vantrel", "/x", "/var/lib/vantrel"},
                      FolderRow{"FirstOfSeveralStateDirectories", "/var/lib/vantrel:/var/lib/vantrel/Logs",
                                std::nullopt, "/var/lib/vantrel"},
                      FolderRow{"XdgStateHome", std::nullopt, "/tmp/state", "/tmp/state/vantrel"},
                      FolderRow{"RelativeXdgStateHomeIsIgnored", std::nullopt, "state", "/home/someone/.local/state/vantrel"},
                      FolderRow{"HomeFallback", std::nullopt, std::nullopt, "/home/someone/.local/state/vantrel"},
                      FolderRow{"EmptyStateDirectory", "", std::nullopt, "/home/someone/.local/state/vantrel"}),
    [](const ::testing::TestParamInfo<FolderRow>& p) { return p.param.rowName; });

TEST(PathsTest, ConfigAndDataFoldersFollowXdg) {
    setenv("HOME", "/home/someone", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/vantrel");
    EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share/vantrel");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(UserConfigFolder(), "/cfg/vantrel");
    EXPECT_EQ(UserDataFolder(), "/data/vantrel");
}

struct SecretRow {
    const char* rowName;
    bool credentialsDirectory;      // whether $CREDENTIALS_DIRECTORY points at the folder
    const char* copyInCredentials;  // a file made there, or null
    const char* configured;
    const char* expectedBelowCredentials;  // null: the configured path comes back
};

class SecretFilePathTest : public ::testing::TestWithParam<SecretRow> {};

TEST_P(SecretFilePathTest, PrefersTheCopySystemdHandsTheService) {
    const SecretRow& row = GetParam();
    test_support::TempFolder credentials;
    if (row.copyInCredentials != nullptr) {
        const std::filesystem::path copy = credentials / row.copyInCredentials;
        // In "vantrel-key.pem/inner" the parent is "vantrel-key.pem", so this step makes a folder
        // of the very name that the row then looks up as a secret.
        std::filesystem::create_directories(copy.parent_path());
        test_support::WriteFile(copy, "secret\n");
    }
    test_support::ScopedEnv variable(
        "CREDENTIALS_DIRECTORY", row.credentialsDirectory ? std::optional<std::string>(credentials.Path()) : std::nullopt);
    const std::string expected =
        row.expectedBelowCredentials != nullptr ? credentials / row.expectedBelowCredentials : std::string(row.configured);
    EXPECT_EQ(SecretFilePath(row.configured), expected);
}

// The lookup uses only the last part of the configured path: "/etc/credstore/vantrel-token" finds
// the copy "vantrel-token", but "/etc/vantrel/token" would need a copy called "token" and comes
// back unchanged. "/etc/credstore/" has no last part and must not turn into the credentials folder
// itself.
INSTANTIATE_TEST_SUITE_P(
    Files, SecretFilePathTest,
    ::testing::Values(
        SecretRow{"CopyInCredentials", true, "vantrel-token", "/etc/credstore/vantrel-token", "vantrel-token"},
        SecretRow{"NoCopyOfThatName", true, "vantrel-token", "/etc/vantrel/token", nullptr},
        SecretRow{"NoCredentialsDirectory", false, "vantrel-token", "/etc/credstore/vantrel-token", nullptr},
        SecretRow{"FolderOfThatNameIsNoCopy", true, "vantrel-key.pem/inner", "/etc/credstore/vantrel-key.pem", nullptr},
        SecretRow{"ConfiguredFolderHasNoName", true, "vantrel-token", "/etc/credstore/", nullptr},
        SecretRow{"BareNameIsLookedUpToo", true, "vantrel-certificate.pem", "vantrel-certificate.pem",
                  "vantrel-certificate.pem"}),
    [](const ::testing::TestParamInfo<SecretRow>& p) { return p.param.rowName; });

TEST(PathsTest, ProgramPathIsThisTestProgram) {
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("platform_test"), std::string::npos) << path;
}

}  // namespace
}  // namespace vantrel::platform
