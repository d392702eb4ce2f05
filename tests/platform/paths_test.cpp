#include "platform/paths.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

struct FolderRow {
    const char* rowName;
    std::optional<std::string> stateDirectory;
    std::optional<std::string> xdgStateHome;
    std::string expected;
};

class ServiceStateFolderTest : public ::testing::TestWithParam<FolderRow> {};

TEST_P(ServiceStateFolderTest, FollowsSystemdThenXdg) {
    const FolderRow& row = GetParam();
    setenv("HOME", "/home/someone", 1);
    if (row.stateDirectory) setenv("STATE_DIRECTORY", row.stateDirectory->c_str(), 1);
    else unsetenv("STATE_DIRECTORY");
    if (row.xdgStateHome) setenv("XDG_STATE_HOME", row.xdgStateHome->c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(ServiceStateFolder(), row.expected);
}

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

TEST(PathsTest, ProgramPathIsThisTestProgram) {
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("platform_test"), std::string::npos) << path;
}

}  // namespace
}  // namespace vantrel::platform
