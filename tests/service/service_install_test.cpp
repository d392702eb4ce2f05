#include "service/service_install.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "service/kestovar.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vantrel::service {
namespace {

using vantrel::test_support::ReadFile;
using vantrel::test_support::TempFolder;
using vantrel::test_support::WriteFile;

// A systemctl stand-in: records each call, answers "is-active" from a list of states (the last one
// repeats), and fails "daemon-reload" when asked to.
constexpr const char* kStub = R"SH(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/calls"
case "$1" in
  is-active)
    state=$(head -n 1 "$dir/states" 2>/dev/null)
    [ "$(wc -l < "$dir/states" 2>/dev/null)" -gt 1 ] && sed -i 1d "$dir/states"
    [ -n "$state" ] || state=inactive
    echo "$state"
    [ "$state" = active ] ;;
  daemon-reload) exit "$(cat "$dir/reload-status" 2>/dev/null || echo 0)" ;;
  stop) exit 0 ;;
esac
)SH";

class ServiceInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(units_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(stubFolder_.c_str(), 0755), 0);
        WriteFile(stubFolder_ + "/systemctl", kStub);
        ASSERT_EQ(::chmod((stubFolder_ + "/systemctl").c_str(), 0755), 0);
        setenv("VANTREL_UNIT_DIR", units_.c_str(), 1);
        setenv("VANTREL_SYSTEMCTL", (stubFolder_ + "/systemctl").c_str(), 1);
        options_.out = out_;
        options_.waitOneSecond = [this] { ++waits_; };
        options_.programPath = "/opt/vantrel/bin/kestovar";
    }
    void TearDown() override { std::fclose(out_); }

    std::string Output() { return vantrel::test_support::ReadStream(out_); }
    std::string Calls() { return ReadFile(stubFolder_ + "/calls"); }
    void States(const std::string& lines) { WriteFile(stubFolder_ + "/states", lines); }
    std::string Unit() const { return units_ + "/Vantrel.service"; }

    TempFolder temp_;
    std::string units_ = temp_ / "units";
    std::string stubFolder_ = temp_ / "stub";
    std::FILE* out_ = std::tmpfile();
    ServiceControlOptions options_;
    int waits_ = 0;
};

TEST_F(ServiceInstallTest, InstallWritesANotifyUnitAndReloads) {
    EXPECT_TRUE(InstallService(options_));
    EXPECT_EQ(Output(), "Service Vantrel has been installed.\n");
    std::string unit = ReadFile(Unit());
    EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=\"/opt/vantrel/bin/kestovar\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nStateDirectory=vantrel vantrel/Logs\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nStateDirectoryMode=0755\n"), std::string::npos) << unit;
    // Installed, not enabled: it starts on demand only.
    EXPECT_EQ(Calls(), "daemon-reload\n");
    struct stat st;
    ASSERT_EQ(::stat(Unit().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(vantrel::test_support::FolderEntries(units_), std::vector<std::string>{"Vantrel.service"});
}

TEST_F(ServiceInstallTest, TheProgramPathCannotChangeTheUnit) {
    // Blanks, "%" codes, variables and quotes are escaped; a line break cannot be, so it is refused.
    options_.programPath = "/opt/my dir/%h/$HOME/\"x\"";
    ASSERT_TRUE(InstallService(options_));
    std::string unit = ReadFile(Unit());
    EXPECT_NE(unit.find("\nExecStart=\"/opt/my dir/%%h/$$HOME/\\\"x\\\"\"\n"), std::string::npos) << unit;

    ASSERT_EQ(::unlink(Unit().c_str()), 0);
    options_.programPath = "/opt/kestovar\nExecStartPre=/bin/evil";
    EXPECT_FALSE(InstallService(options_));
    EXPECT_NE(Output().find("Unable to install Vantrel - Invalid argument (0x16)\n"), std::string::npos);
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, InstallOverAnInstalledServiceFails) {
    WriteFile(Unit(), "keep me\n");
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "CreateService failed:\n  File exists (0x11)\n");
    EXPECT_EQ(ReadFile(Unit()), "keep me\n");
}

TEST_F(ServiceInstallTest, InstallWithoutAUnitFolderFails) {
    setenv("VANTREL_UNIT_DIR", (temp_ / "no-such-folder").c_str(), 1);
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "OpenSCManager failed:\n  No such file or directory (0x2)\n");
}

TEST_F(ServiceInstallTest, AReloadThatFailsLeavesNoUnit) {
    WriteFile(stubFolder_ + "/reload-status", "1\n");
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "CreateService failed:\n  systemctl daemon-reload failed with exit status 1 (0x1)\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, InstallWithoutSystemctlFails) {
    setenv("VANTREL_SYSTEMCTL", (temp_ / "no-systemctl").c_str(), 1);
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "CreateService failed:\n  No such file or directory (0x2)\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, TooLongAProgramPathIsRefused) {
    options_.programPath = "/" + std::string(600, 'x');
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "Unable to install Vantrel - File name too long (0x24)\n");
}

TEST_F(ServiceInstallTest, RemoveAStoppedServiceDeletesItWithoutStopping) {
    WriteFile(Unit(), "unit\n");
    States("inactive\n");
    EXPECT_TRUE(RemoveService(options_));
    EXPECT_EQ(Output(), "Service Vantrel removed.\n");
    EXPECT_EQ(Calls(), "is-active Vantrel.service\ndaemon-reload\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, RemoveARunningServiceStopsItFirst) {
    WriteFile(Unit(), "unit\n");
    States("active\ndeactivating\ndeactivating\ninactive\n");
    EXPECT_TRUE(RemoveService(options_));
    EXPECT_EQ(Output(), "Stopping service Vantrel...\nService Vantrel stopped.\nService Vantrel removed.\n");
    EXPECT_EQ(waits_, 3);
    EXPECT_EQ(Calls(),
              "is-active Vantrel.service\nstop --no-block Vantrel.service\nis-active Vantrel.service\n"
              "is-active Vantrel.service\nis-active Vantrel.service\ndaemon-reload\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, RemoveAServiceThatWillNotStopStillDeletesIt) {
    WriteFile(Unit(), "unit\n");
    States("active\n");
    EXPECT_TRUE(RemoveService(options_));
    EXPECT_EQ(Output(), "Stopping service Vantrel.\nService Vantrel failed to stop.\nService Vantrel removed.\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, RemoveWithoutAnInstalledServiceFails) {
    EXPECT_FALSE(RemoveService(options_));
    EXPECT_EQ(Output(), "OpenService failed:\n  No such file or directory (0x2)\n");
    EXPECT_FALSE(vantrel::test_support::Exists(stubFolder_ + "/calls"));
}

struct ErrorTextRow {
    const char* rowName;
    int error;
    std::size_t bufferSize;
    std::string expected;
};

class FormatLastErrorTest : public ::testing::TestWithParam<ErrorTextRow> {};

TEST_P(FormatLastErrorTest, TextAndHexCode) {
    const ErrorTextRow& row = GetParam();
    EXPECT_EQ(FormatLastError(row.error, row.bufferSize), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FormatLastErrorTest,
    ::testing::Values(ErrorTextRow{"NotRoot", EACCES, 256, "Permission denied (0xd)"},
                      ErrorTextRow{"Missing", ENOENT, 256, "No such file or directory (0x2)"},
                      ErrorTextRow{"NoText", 99999, 256, ""},
                      ErrorTextRow{"JustFits", EACCES, 17 + 14, "Permission denied (0xd)"},
                      ErrorTextRow{"DoesNotFit", EACCES, 17 + 13, ""}),
    [](const ::testing::TestParamInfo<ErrorTextRow>& p) { return p.param.rowName; });

// Scripts and package hooks learn from the exit status whether installing or removing worked.
struct ExitCodeRow {
    const char* rowName;
    const char* option;
    bool unitFolder;
    bool installed;
    int expected;
};

class KestovarExitCodeTest : public ServiceInstallTest, public ::testing::WithParamInterface<ExitCodeRow> {};

TEST_P(KestovarExitCodeTest, TellsWhetherTheCommandWorked) {
    const ExitCodeRow& row = GetParam();
    vantrel::test_support::PointSettingsInto(temp_ / "settings");
    if (!row.unitFolder) setenv("VANTREL_UNIT_DIR", (temp_ / "no-such-folder").c_str(), 1);
    if (row.installed) WriteFile(Unit(), "[Unit]\n");
    EXPECT_EQ(KestovarMain({"kestovar", row.option}, out_), row.expected) << Output();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KestovarExitCodeTest,
    ::testing::Values(ExitCodeRow{"InstallWorks", "-install", true, false, 0},
                      ExitCodeRow{"InstallWithoutUnitFolder", "-install", false, false, 1},
                      ExitCodeRow{"InstallOverInstalled", "-install", true, true, 1},
                      ExitCodeRow{"RemoveWorks", "-remove", true, true, 0},
                      ExitCodeRow{"RemoveNothingInstalled", "-remove", true, false, 1}),
    [](const ::testing::TestParamInfo<ExitCodeRow>& p) { return p.param.rowName; });

}  // namespace
}  // namespace vantrel::service
