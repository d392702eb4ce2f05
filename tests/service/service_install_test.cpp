/*
 * Checks installing and removing the systemd unit without touching the real system. The fixture
 * redirects the unit folder and the systemctl command through environment variables, so
 * InstallService and RemoveService write into a temporary folder and call a shell script that logs
 * its arguments. Tests prepare the script's answers as files next to it, then compare the return
 * value, the printed text, the calls made and the unit file left behind. Further tables cover the
 * formatting of error texts and the exit status of the whole command.
 */
#include "service/service_install.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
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
        // The script is started as a program, so it needs the execute bits.
        ASSERT_EQ(::chmod((stubFolder_ + "/systemctl").c_str(), 0755), 0);
        setenv("VANTREL_UNIT_DIR", units_.c_str(), 1);
        setenv("VANTREL_SYSTEMCTL", (stubFolder_ + "/systemctl").c_str(), 1);
        options_.out = out_;
        // Counts the waits instead of sleeping, so the stop loop runs at full speed and its length
        // can be checked.
        options_.waitOneSecond = [this] { ++waits_; };
        options_.programPath = "/opt/vantrel/bin/kestovar";
    }
    void TearDown() override { std::fclose(out_); }

    std::string Output() { return vantrel::test_support::ReadStream(out_); }
    // One line for each systemctl call in the order made, holding the arguments without the
    // program name.
    std::string Calls() { return ReadFile(stubFolder_ + "/calls"); }
    // One state for each line. The script drops the first line after using it while more than one
    // is left: "active\ninactive\n" answers active once and inactive from then on.
    void States(const std::string& lines) { WriteFile(stubFolder_ + "/states", lines); }
    std::string Unit() const { return units_ + "/Vantrel.service"; }

    // Must stay ahead of the two paths below, whose initialisers use it.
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
    // The line breaks on both sides make this match a whole line and not a part of a longer one.
    EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=\"/opt/vantrel/bin/kestovar\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nStateDirectory=vantrel vantrel/Logs\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nStateDirectoryMode=0755\n"), std::string::npos) << unit;
    // Installed, not enabled: it starts on demand only.
    EXPECT_EQ(Calls(), "daemon-reload\n");
    struct stat st;
    ASSERT_EQ(::stat(Unit().c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so the mode must be exactly 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // A single entry also shows that no temporary file is left beside the unit.
    EXPECT_EQ(vantrel::test_support::FolderEntries(units_), std::vector<std::string>{"Vantrel.service"});
}

TEST_F(ServiceInstallTest, TheProgramPathCannotChangeTheUnit) {
    // Blanks and "%" codes are escaped; "$" is no variable in the program's path.
    options_.programPath = "/opt/my dir/%h/$HOME/x";
    ASSERT_TRUE(InstallService(options_));
    std::string unit = ReadFile(Unit());
    // Only the percent sign is doubled, %h to %%h. The blank stays inside the quotes and $HOME is
    // written as it is.
    EXPECT_NE(unit.find("\nExecStart=\"/opt/my dir/%%h/$HOME/x\"\n"), std::string::npos) << unit;
}

// systemd's own reader of unit files decides: the program named by the unit must be the one that
// exists, whatever "$", "%", braces or blanks its path holds. (The manual page is not installed here.)
TEST_F(ServiceInstallTest, SystemdFindsTheProgramWhateverItsPathHolds) {
    std::string folder = temp_ / "a$b $$c ${HOME} %h x";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    options_.programPath = folder + "/kestovar";
    // The verification looks for the program named in ExecStart, so a real executable file has to
    // be at that path.
    WriteFile(options_.programPath, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(options_.programPath.c_str(), 0755), 0);
    ASSERT_TRUE(InstallService(options_)) << Output();
    platform::ProgramResult verify = platform::RunProgram({"systemd-analyze", "verify", "--man=no", Unit()});
    // Checked on its own so that a tool that cannot be started is not mistaken for a unit that was
    // rejected.
    ASSERT_EQ(verify.spawnError, 0) << "systemd-analyze is missing: scripts/install-deps installs it";
    EXPECT_EQ(verify.exitStatus, 0) << ReadFile(Unit());
}

// A unit that systemd would refuse to run is not written at all.
struct UnrunnablePathRow {
    const char* rowName;
    const char* path;
};

class UnrunnablePathTest : public ServiceInstallTest, public ::testing::WithParamInterface<UnrunnablePathRow> {};

TEST_P(UnrunnablePathTest, IsRefused) {
    options_.programPath = GetParam().path;
    EXPECT_FALSE(InstallService(options_));
    // 0x16 is 22, the value of EINVAL on Linux.
    EXPECT_EQ(Output(), "Unable to install Vantrel - Invalid argument (0x16)\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

// Each path holds one kind of character that is refused. The line break shows why it matters:
// written as it is, it would end the ExecStart line and begin a second directive.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnrunnablePathTest,
    ::testing::Values(UnrunnablePathRow{"LineBreak", "/opt/kestovar\nExecStartPre=/bin/evil"},
                      UnrunnablePathRow{"Tab", "/opt/a\tb/kestovar"},
                      UnrunnablePathRow{"DoubleQuote", "/opt/\"x\"/kestovar"},
                      UnrunnablePathRow{"SingleQuote", "/opt/it's/kestovar"},
                      UnrunnablePathRow{"Backslash", "/opt/a\\b/kestovar"}),
    [](const ::testing::TestParamInfo<UnrunnablePathRow>& p) { return p.param.rowName; });

TEST_F(ServiceInstallTest, InstallOverAnInstalledServiceFails) {
    WriteFile(Unit(), "keep me\n");
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "CreateService failed:\n  File exists (0x11)\n");
    // The existing unit must keep its content, so a failed install may neither overwrite nor
    // delete it.
    EXPECT_EQ(ReadFile(Unit()), "keep me\n");
}

TEST_F(ServiceInstallTest, InstallWithoutAUnitFolderFails) {
    setenv("VANTREL_UNIT_DIR", (temp_ / "no-such-folder").c_str(), 1);
    EXPECT_FALSE(InstallService(options_));
    // A missing unit folder is reported under another heading than a unit that cannot be created,
    // which tells the two causes apart.
    EXPECT_EQ(Output(), "OpenSCManager failed:\n  No such file or directory (0x2)\n");
}

TEST_F(ServiceInstallTest, AReloadThatFailsLeavesNoUnit) {
    // The script exits with the number in this file when asked for daemon-reload.
    WriteFile(stubFolder_ + "/reload-status", "1\n");
    EXPECT_FALSE(InstallService(options_));
    // The hex code here is the exit status of systemctl, not an errno value.
    EXPECT_EQ(Output(), "CreateService failed:\n  systemctl daemon-reload failed with exit status 1 (0x1)\n");
    // The reload comes after the unit is written, so a failure there has to take the file away
    // again; otherwise a second install would stop at "File exists".
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, InstallWithoutSystemctlFails) {
    setenv("VANTREL_SYSTEMCTL", (temp_ / "no-systemctl").c_str(), 1);
    EXPECT_FALSE(InstallService(options_));
    // This ENOENT comes from starting systemctl; the unit folder itself exists in this test.
    EXPECT_EQ(Output(), "CreateService failed:\n  No such file or directory (0x2)\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, TooLongAProgramPathIsRefused) {
    // With the leading slash the path has 601 characters; the error is ENAMETOOLONG, 36 or 0x24.
    options_.programPath = "/" + std::string(600, 'x');
    EXPECT_FALSE(InstallService(options_));
    EXPECT_EQ(Output(), "Unable to install Vantrel - File name too long (0x24)\n");
}

TEST_F(ServiceInstallTest, RemoveAStoppedServiceDeletesItWithoutStopping) {
    WriteFile(Unit(), "unit\n");
    States("inactive\n");
    EXPECT_TRUE(RemoveService(options_));
    EXPECT_EQ(Output(), "Service Vantrel removed.\n");
    // One query that answers inactive is enough: no stop is sent, and the reload follows the
    // deletion.
    EXPECT_EQ(Calls(), "is-active Vantrel.service\ndaemon-reload\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, RemoveARunningServiceStopsItFirst) {
    WriteFile(Unit(), "unit\n");
    // The first query reads active and leads to the stop. The three queries after it read
    // deactivating, deactivating and inactive, each after one wait, which gives the three waits
    // and the three dots in the output.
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
    // A single state repeats, so the service still reads active after the stop. The output then
    // has one dot and the failure line, but the result stays true because the unit was removed.
    States("active\n");
    EXPECT_TRUE(RemoveService(options_));
    EXPECT_EQ(Output(), "Stopping service Vantrel.\nService Vantrel failed to stop.\nService Vantrel removed.\n");
    EXPECT_FALSE(vantrel::test_support::Exists(Unit()));
}

TEST_F(ServiceInstallTest, RemoveWithoutAnInstalledServiceFails) {
    EXPECT_FALSE(RemoveService(options_));
    EXPECT_EQ(Output(), "OpenService failed:\n  No such file or directory (0x2)\n");
    // Without a unit file the removal ends before systemctl is called at all, so the script never
    // made its log.
    EXPECT_FALSE(vantrel::test_support::Exists(stubFolder_ + "/calls"));
}

struct ErrorTextRow {
    const char* rowName;
    int error;
    // The room for the whole text; a text that does not fit gives an empty string, not a shortened
    // one.
    std::size_t bufferSize;
    std::string expected;
};

class FormatLastErrorTest : public ::testing::TestWithParam<ErrorTextRow> {};

TEST_P(FormatLastErrorTest, TextAndHexCode) {
    const ErrorTextRow& row = GetParam();
    EXPECT_EQ(FormatLastError(row.error, row.bufferSize), row.expected);
}

// "Permission denied" has 17 characters and 14 more are asked for beside it: 31 gives the text and
// 30 gives nothing, although the finished text is only 23 long. A number the system has no text
// for, such as 99999, also gives an empty string.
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
    // False points the command at a unit folder that does not exist.
    bool unitFolder;
    // True puts a unit file in place before the command runs.
    bool installed;
    int expected;
};

class KestovarExitCodeTest : public ServiceInstallTest, public ::testing::WithParamInterface<ExitCodeRow> {};

TEST_P(KestovarExitCodeTest, TellsWhetherTheCommandWorked) {
    const ExitCodeRow& row = GetParam();
    vantrel::test_support::PointSettingsInto(temp_ / "settings");
    // Has to come after SetUp, whose value it replaces.
    if (!row.unitFolder) setenv("VANTREL_UNIT_DIR", (temp_ / "no-such-folder").c_str(), 1);
    if (row.installed) WriteFile(Unit(), "[Unit]\n");
    // KestovarMain is not given options_, so it finds the unit folder and the script through the
    // environment alone. No states are written for these rows; the script then answers inactive,
    // and a removal has no stop to wait for.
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
