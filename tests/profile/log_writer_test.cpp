// The log writer against real files in a private folder, with a fixed clock.
#include "profile/log_writer.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/messages.h"
#include "engine/monitor.h"
#include "model/windrose_data.h"
#include "platform/atomic_file.h"
#include "tests/profile/profile_test_support.h"
#include "tests/support/comma_locale.h"
#include "tests/support/environment.h"
#include "tests/support/file_permissions.h"

namespace vantrel {
namespace {

using testing_support::ClockAt;
using testing_support::CompleteSampleOf;
using testing_support::Exists;
using testing_support::kFriday2200;
using testing_support::ReadFile;
using testing_support::SourcePath;
using testing_support::TempFolder;
using testing_support::WriteFile;

constexpr std::string_view kTableEnd = "</table><a name=end></body></html>";
constexpr std::string_view kHeaderEnd = "<a name=end></body></html>";
// The character set is declared, so a browser shows UTF-8 labels as they are.
constexpr std::string_view kHeaderStart = "<html><head><meta charset=\"utf-8\"></head><body>\n<h1>";

std::string Golden(const std::string& name) { return ReadFile(SourcePath("tests/profile/golden/" + name)); }

int Count(const std::string& text, std::string_view what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Drives a monitor's log the way the collector and the programs do: rows are samples the monitor
// completes, a raw value of -1 standing for a failed counter.
class LogDriver {
public:
    explicit LogDriver(Monitor& monitor) : m_(monitor) {}
    // Starting a run section on a monitor that is not running starts a run, whose section it is.
    bool SetLogProfile(const std::string& profilePath, bool startRun) {
        if (!startRun || m_.IsRunning()) return m_.SetLogProfile(profilePath, startRun);
        const bool ok = m_.SetLogProfile(profilePath, false);
        m_.BeginRun();
        return ok;
    }
    void BeginRun() { m_.BeginRun(); }
    void EndRun() { m_.EndRun(); }
    void WriteLogRow(const std::vector<double>& raw) {
        if (!m_.IsRunning()) m_.BeginRun();
        CompleteSampleOf(m_, raw);
    }
    bool CleanLog() { return m_.CleanLog(); }
    void CloseLog() { m_.CloseLog(); }
    std::string GetLogPath() const { return m_.GetLogPath(); }

private:
    Monitor& m_;
};

// A monitor with a fixed clock and three axes: a plain one, an inverse one with a comma in its
// label, and a scaled one whose label needs escaping in HTML.
class LogTest : public ::testing::Test {
protected:
    LogTest() : monitor_(false) {
        AttachLogWriter(monitor_);
        monitor_.AddCounterAxis("CPU", false, 0, 100, 80, 1, "\\Processor(_Total)\\% Processor Time");
        monitor_.AddCounterAxis("Free, %", true, 0, 100, 90, 1, "\\LogicalDisk(/)\\% Free Space");
        monitor_.AddCounterAxis("Net <KB>", false, 0, 1000, 500, 1024, "\\Network Interface(eth0)\\Bytes Total/sec");
        monitor_.SetWallClock(ClockAt(now_));
        Configure(1, 0, 16);
    }

    LogDriver& Log() { return log_; }

    void Configure(int mode, int format, int fileSize) {
        MonitorSettings s = monitor_.GetMonitorSettings();
        s.LogMode = mode;
        s.LogFormat = format;
        s.LogFileSize = fileSize;
        monitor_.SetMonitorSettings(s);
    }

    void At(int hour, int minute, int second) { now_ = kFriday2200 + (hour - 22) * 3600 + minute * 60 + second; }

    void StartRun() { Log().BeginRun(); }

    void ExpectGoldenLogs();

    std::string LogFile(const std::string& name) { return ReadFile(dir_ / ("Logs/" + name)); }
    std::string Profile() { return dir_ / "Web.vtrl"; }

    // The golden logs carry this home address, whatever the machine's own settings or help folder.
    std::string HomePageSettings() {
        const std::string file = dir_ / "user-registry.ini";
        WriteFile(file, "[Software\\Haldorn\\Vantrel\\Settings]\nHomePage=https://vantrel.example.org\n");
        return file;
    }

    TempFolder dir_;
    test_support::ScopedEnv homePage_{"VANTREL_USER_REGISTRY", HomePageSettings()};
    Monitor monitor_;
    LogDriver log_{monitor_};
    std::time_t now_ = kFriday2200;
};

// Two runs in HTML, a rotation at LogFileSize 0, Clean Log twice, then a switch to CSV for two runs.
void LogTest::ExpectGoldenLogs() {
    At(22, 0, 0);
    ASSERT_TRUE(Log().SetLogProfile(Profile(), false));
    StartRun();
    At(22, 0, 2);
    Log().WriteLogRow({50, 30, 102400});
    At(22, 0, 4);
    Log().WriteLogRow({80, 130, -1});
    At(22, 0, 6);
    Log().WriteLogRow({80.004, 5, 512000});
    Log().EndRun();

    Configure(1, 0, 0);
    At(22, 10, 0);
    StartRun();
    At(22, 10, 2);
    Log().WriteLogRow({20, 50, 51200});
    Configure(1, 0, 16);
    At(22, 10, 4);
    Log().WriteLogRow({20, 60, 51200});
    EXPECT_EQ(LogFile("Web-log-bkup.html"), Golden("web_two_runs_backup.html"));
    EXPECT_EQ(LogFile("Web-log.html"), Golden("web_after_rotation.html"));

    At(22, 10, 6);
    Log().CleanLog();
    At(22, 10, 8);
    Log().CleanLog();
    At(22, 10, 10);
    Log().WriteLogRow({99, 0, 0});

    At(22, 10, 12);
    Configure(1, 1, 16);
    At(22, 10, 14);
    Log().WriteLogRow({10, 20, -1});
    At(22, 10, 16);
    Log().WriteLogRow({12.5, 100, 1024});
    Log().EndRun();
    At(22, 20, 0);
    StartRun();
    At(22, 20, 2);
    Log().WriteLogRow({-1, 100.5, 2048});
    Log().EndRun();

    EXPECT_EQ(LogFile("Web-log.html"), Golden("web_after_clean.html"));
    EXPECT_EQ(LogFile("Web-log-bkup.html"), Golden("web_clean_backup.html"));
    EXPECT_EQ(LogFile("Web-log.csv"), Golden("web.csv"));
    EXPECT_FALSE(Exists(dir_ / "Logs/Web-log-bkup.csv"));
    EXPECT_EQ(Log().GetLogPath(), dir_ / "Logs/Web-log.csv");
}

TEST_F(LogTest, GoldenHtmlAndCsvLogs) { ExpectGoldenLogs(); }

// Qt sets the process locale from the environment; the log's numbers and names must not follow it.
TEST_F(LogTest, GoldenLogsUnderCommaDecimalLocale) {
    test_support::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << comma.Reason();
    ExpectGoldenLogs();
}

TEST_F(LogTest, LogFolderIsCreatedWithMode0755) {
    mode_t old = umask(022);
    Log().SetLogProfile(Profile(), false);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "Logs").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

struct OffCase {
    const char* name;
    int mode;
};

class LogOff : public LogTest, public ::testing::WithParamInterface<OffCase> {};

TEST_P(LogOff, CreatesNeitherFolderNorFile) {
    Configure(GetParam().mode, 0, 16);
    Log().SetLogProfile(Profile(), true);
    StartRun();
    Log().WriteLogRow({1, 2, 3});
    Log().CleanLog();
    Log().WriteLogRow({4, 5, 6});
    EXPECT_FALSE(Exists(dir_ / "Logs"));
}

// Values outside 0..3 come only from hand-edited profiles; they log nothing.
INSTANTIATE_TEST_SUITE_P(Modes, LogOff,
                         ::testing::Values(OffCase{"Mode0", 0}, OffCase{"Mode4", 4}, OffCase{"ModeMinus1", -1}),
                         [](const ::testing::TestParamInfo<OffCase>& row) { return row.param.name; });

struct ModeCase {
    const char* name;
    int mode;
    double criticalValue;
    double multiplier;
    std::vector<double> samples;  // raw values of the one axis
    int rows;
    int upArrows;
    int downArrows;
};

class LogModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LogModes, RowsAndArrows) {
    const ModeCase& c = GetParam();
    TempFolder dir;
    Monitor m(false);
    AttachLogWriter(m);
    m.AddCounterAxis("A", false, 0, 1000, c.criticalValue, c.multiplier, "\\A\\B");
    MonitorSettings s = m.GetMonitorSettings();
    s.LogMode = c.mode;
    s.LogFormat = 0;
    m.SetMonitorSettings(s);
    m.SetWallClock(ClockAt(kFriday2200));
    LogDriver log(m);
    log.SetLogProfile(dir / "p.vtrl", false);
    log.BeginRun();
    for (double v : c.samples) log.WriteLogRow({v});
    std::string html = ReadFile(log.GetLogPath());
    EXPECT_EQ(Count(html, "<tr bgcolor="), c.rows) << html;
    EXPECT_EQ(Count(html, "&uarr;"), c.upArrows) << html;
    EXPECT_EQ(Count(html, "&darr;"), c.downArrows) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, LogModes,
    ::testing::Values(
        ModeCase{"EveryUpdateWritesEachSample", 1, 50, 1, {10, 10, 10}, 3, 0, 0},
        ModeCase{"FirstRowHasNoArrow", 1, 50, 1, {10}, 1, 0, 0},
        ModeCase{"ValueChangeWritesRow", 2, 50, 1, {10, 20, 15}, 3, 1, 1},
        ModeCase{"ThirdDecimalIsNoChange", 2, 50, 1, {1.001, 1.004, 1.0049}, 1, 0, 0},
        ModeCase{"SecondDecimalIsAChange", 2, 50, 1, {1.001, 1.011}, 2, 1, 0},
        ModeCase{"ScaledValueCompared", 2, 50, 1024, {1024, 1025}, 1, 0, 0},
        ModeCase{"SameStateSkipped", 3, 50, 1, {10, 20, 30}, 1, 0, 0},
        ModeCase{"CrossingCriticalWritesRow", 3, 50, 1, {10, 60, 70, 20}, 3, 1, 1},
        ModeCase{"ValueEqualToCriticalIsCritical", 3, 50, 1, {10, 50}, 2, 1, 0},
        // The arrow compares with the last written row (60), its direction with the previous
        // sample (70): 40 differs from 60 and lies below 70.
        ModeCase{"ArrowAgainstLastRowDirectionFromPrevious", 3, 50, 1, {60, 70, 40}, 2, 0, 1},
        ModeCase{"FailureIsAStateChange", 3, 50, 1, {10, -1, 10}, 3, 1, 0},
        // A failed sample is remembered as failed also on a scaled axis.
        ModeCase{"FailureIsAStateChangeWhenScaled", 3, 50, 1024, {10240, -1, 10240}, 3, 1, 0},
        ModeCase{"FailedCellsHaveNoArrow", 1, 50, 1, {10, -1, -1}, 3, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& row) { return row.param.name; });

TEST(LogValues, InverseAxisFoldsAndZeroMultiplierIsFailed) {
    TempFolder dir;
    Monitor m(false);
    AttachLogWriter(m);
    m.AddCounterAxis("Inv", true, 0, 100, 50, 1, "\\A\\B");
    m.AddCounterAxis("Scaled", false, 0, 100, 50, 2, "\\A\\C");
    m.AddCounterAxis("Zero", false, 0, 100, 50, 0, "\\A\\D");
    MonitorSettings s = m.GetMonitorSettings();
    s.LogMode = 1;
    s.LogFormat = 1;
    m.SetMonitorSettings(s);
    m.SetWallClock(ClockAt(kFriday2200));
    LogDriver log(m);
    log.SetLogProfile(dir / "p.vtrl", false);
    log.BeginRun();
    log.WriteLogRow({130, 7, 5});
    log.WriteLogRow({30, 0.02, 0});
    std::string csv = ReadFile(log.GetLogPath());
    EXPECT_TRUE(csv.ends_with("22:00:00,0.00,3.50,N/A\n12/18,22:00:00,70.00,0.01,N/A\n")) << csv;
}

TEST_F(LogTest, ReopeningAppendsRunWithoutSecondHeader) {
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    std::string html = LogFile("Web-log.html");
    EXPECT_EQ(Count(html, "<html><head>"), 1);
    EXPECT_EQ(Count(html, "<table "), 2);
    EXPECT_EQ(Count(html, "</table>"), 2);
    EXPECT_TRUE(html.ends_with(kTableEnd));
    // The row count starts again with the reopened file.
    EXPECT_EQ(Count(html, "aliceblue"), 2);
}

TEST_F(LogTest, ExistingEmptyFileGetsHeader) {
    mkdir((dir_ / "Logs").c_str(), 0755);
    WriteFile(dir_ / "Logs/Web-log.html", "");
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    std::string html = LogFile("Web-log.html");
    EXPECT_TRUE(html.starts_with(kHeaderStart)) << html;
    EXPECT_TRUE(html.ends_with(kTableEnd));
}

TEST_F(LogTest, SizeLimitMovesLogToBackupBeforeNextRow) {
    Log().SetLogProfile(Profile(), false);
    StartRun();
    while (Exists(dir_ / "Logs/Web-log.html") && !Exists(dir_ / "Logs/Web-log-bkup.html")) {
        const std::string before = LogFile("Web-log.html");
        Log().WriteLogRow({1, 2, 3});
        if (Exists(dir_ / "Logs/Web-log-bkup.html")) {
            // The full file became the backup unchanged, having reached 16 KB with its last row.
            EXPECT_EQ(LogFile("Web-log-bkup.html"), before);
            EXPECT_GE(before.size(), 16u * 1024);
        }
        ASSERT_LT(before.size(), 20u * 1024);
    }
    std::string fresh = LogFile("Web-log.html");
    EXPECT_NE(fresh.find("<a href=\"Web-log-bkup.html\">Backup Log</a>"), std::string::npos);
    EXPECT_EQ(Count(fresh, "<table "), 1);
    EXPECT_EQ(Count(fresh, "<tr bgcolor=aliceblue>"), 1);
    EXPECT_EQ(Count(fresh, "&uarr;") + Count(fresh, "&darr;"), 0);
}

TEST_F(LogTest, ZeroFileSizePutsEveryRowInAFreshFile) {
    Configure(1, 1, 0);
    Log().SetLogProfile(Profile(), false);
    StartRun();
    Log().WriteLogRow({1, 2, 3});
    At(22, 0, 5);
    Log().WriteLogRow({4, 5, 6});
    const std::string expected =
        "Vantrel Log: Web\n\nStarted on Friday 12/18/2026 at 22:00:05\nDate,Time,CPU,Free %,Net <KB>\n"
        "12/18,22:00:05,4.00,95.00,0.01\n";
    EXPECT_EQ(LogFile("Web-log.csv"), expected);
    EXPECT_EQ(LogFile("Web-log-bkup.csv"),
              "Vantrel Log: Web\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time,CPU,Free %,Net <KB>\n"
              "12/18,22:00:00,1.00,98.00,0.00\n");
}

TEST_F(LogTest, BaseNameAndLabelsAreEscapedInHtml) {
    monitor_.SetAxisName(0, "<script>alert(\"x\")</script>&");
    Log().SetLogProfile(dir_ / "a<b>&\"c\".vtrl", true);
    std::string html = ReadFile(dir_ / "Logs/a<b>&\"c\"-log.html");
    EXPECT_NE(html.find("Vantrel Log: a&lt;b&gt;&amp;&quot;c&quot;</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"a&lt;b&gt;&amp;&quot;c&quot;-log.html\">Current Log</a>"), std::string::npos);
    EXPECT_NE(html.find("<th>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;</th>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST_F(LogTest, FileNameWithHashStaysALink) {
    Log().SetLogProfile(dir_ / "web#2.vtrl", false);
    std::string html = ReadFile(dir_ / "Logs/web#2-log.html");
    EXPECT_NE(html.find("<a href=\"web%232-log.html\">Current Log</a>"), std::string::npos) << html;
}

TEST_F(LogTest, LinkAtLogNameIsNotFollowed) {
    mkdir((dir_ / "Logs").c_str(), 0755);
    WriteFile(dir_ / "victim", "keep me");
    ASSERT_EQ(symlink((dir_ / "victim").c_str(), (dir_ / "Logs/Web-log.html").c_str()), 0);
    EXPECT_FALSE(Log().SetLogProfile(Profile(), true));
    Log().WriteLogRow({1, 2, 3});
    EXPECT_EQ(ReadFile(dir_ / "victim"), "keep me");
}

TEST_F(LogTest, LinkAtBackupNameIsRemovedNotFollowed) {
    mkdir((dir_ / "Logs").c_str(), 0755);
    WriteFile(dir_ / "victim", "keep me");
    ASSERT_EQ(symlink((dir_ / "victim").c_str(), (dir_ / "Logs/Web-log-bkup.html").c_str()), 0);
    Log().SetLogProfile(Profile(), true);
    Log().CleanLog();
    EXPECT_EQ(ReadFile(dir_ / "victim"), "keep me");
    struct stat st {};
    ASSERT_EQ(lstat((dir_ / "Logs/Web-log-bkup.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

class RecordingNotifier : public Notifier {
public:
    void ShowMessage(int id, const std::string& text) override { messages.emplace_back(id, text); }
    std::vector<std::pair<int, std::string>> messages;
};

TEST(LogNotify, InteractiveMonitorIsToldWhenLogCannotBeOpened) {
    test_support::PermissionsBind permissions;
    if (!permissions.Active()) GTEST_SKIP() << permissions.Reason();
    TempFolder dir;
    Monitor m(true);
    AttachLogWriter(m);
    RecordingNotifier notifier;
    m.SetNotifier(&notifier);
    mkdir((dir / "Logs").c_str(), 0755);
    WriteFile(dir / "Logs/p-log.html", "x");
    chmod((dir / "Logs/p-log.html").c_str(), 0200);  // writable for the probe, not readable
    EXPECT_FALSE(m.SetLogProfile(dir / "p.vtrl", false));
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0].first, kMsgCannotWrite);
    EXPECT_EQ(notifier.messages[0].second, MessageText(kMsgCannotWrite) + dir / "Logs/p-log.html");
}

// --- The file stays one complete document ------------------------------------------------------

// Every table closed and none nested, every row inside a table, the end marker last.
void ExpectCompleteDocument(const std::string& html, const std::string& when) {
    ASSERT_TRUE(html.starts_with(kHeaderStart)) << when;
    ASSERT_TRUE(html.ends_with(kHeaderEnd)) << when << "\n" << html;
    EXPECT_EQ(Count(html, "</body></html>"), 1) << when;
    int depth = 0;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 7, "<table ") == 0) {
            ASSERT_EQ(depth, 0) << when << ": nested table at " << at;
            depth = 1;
        } else if (html.compare(at, 8, "</table>") == 0) {
            ASSERT_EQ(depth, 1) << when << ": table closed twice at " << at;
            depth = 0;
        } else if (html.compare(at, 4, "<tr ") == 0 || html.compare(at, 4, "<tr>") == 0) {
            ASSERT_EQ(depth, 1) << when << ": row outside a table at " << at;
        }
    }
    EXPECT_EQ(depth, 0) << when << ": table left open";
}

TEST_F(LogTest, AnySequenceLeavesCompleteDocument) {
    std::mt19937 random(20261218);
    Log().SetLogProfile(Profile(), false);
    bool running = false;
    for (int step = 0; step < 400; ++step) {
        int op = static_cast<int>(random() % 10);
        std::string name;
        switch (op) {
            case 0:
                name = "run start";
                StartRun();
                running = true;
                break;
            case 1:
                name = "run end";
                Log().EndRun();
                running = false;
                break;
            case 2:
                name = "clean log";
                Log().CleanLog();
                break;
            case 3:
                name = "size limit";
                Configure(1 + static_cast<int>(random() % 3), 0, static_cast<int>(random() % 3) - 1);
                break;
            case 4:
                name = "reopen";
                Log().SetLogProfile(Profile(), random() % 2 == 0);
                break;
            default: {
                name = "row";
                std::vector<double> values;
                for (int i = 0; i < 3; ++i) values.push_back(random() % 4 == 0 ? -1.0 : random() % 200);
                Log().WriteLogRow(values);
            }
        }
        ExpectCompleteDocument(LogFile("Web-log.html"), "step " + std::to_string(step) + " (" + name + ")");
        if (Exists(dir_ / "Logs/Web-log-bkup.html")) {
            ExpectCompleteDocument(LogFile("Web-log-bkup.html"), "backup at step " + std::to_string(step));
        }
        if (HasFatalFailure()) return;
    }
    (void)running;
}

class LogFaults : public LogTest {
protected:
    void TearDown() override { platform::ResetFileSystemCalls(); }
};

TEST_F(LogFaults, FailedRowWriteLeavesFileAsBefore) {
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    const std::string before = LogFile("Web-log.html");
    // Half of the row reaches the disk, then the disk is full.
    platform::ActiveFileSystemCalls().write = [](int fd, const void* data, size_t size) -> ssize_t {
        static bool first = true;
        if (first) {
            first = false;
            return ::write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    };
    Log().WriteLogRow({4, 5, 6});
    platform::ResetFileSystemCalls();
    EXPECT_EQ(LogFile("Web-log.html"), before);
    Log().WriteLogRow({7, 8, 9});
    ExpectCompleteDocument(LogFile("Web-log.html"), "after the disk had room again");
}

TEST_F(LogFaults, FailedRunSectionWriteLeavesFileAsBefore) {
    Log().SetLogProfile(Profile(), false);
    const std::string before = LogFile("Web-log.html");
    platform::ActiveFileSystemCalls().write = [](int, const void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    StartRun();
    platform::ResetFileSystemCalls();
    EXPECT_EQ(LogFile("Web-log.html"), before);
}

// A backup that cannot be made (the log held open elsewhere): the log grows past the limit and
// every row is preceded by a new run section.
TEST_F(LogFaults, FailedRotationKeepsGrowingWithRunSections) {
    Configure(1, 0, 0);
    Log().SetLogProfile(Profile(), false);
    platform::ActiveFileSystemCalls().renameat = [](int, const char*, int, const char*) {
        errno = EBUSY;
        return -1;
    };
    StartRun();
    Log().WriteLogRow({1, 2, 3});
    Log().WriteLogRow({4, 5, 6});
    platform::ResetFileSystemCalls();
    std::string html = LogFile("Web-log.html");
    EXPECT_FALSE(Exists(dir_ / "Logs/Web-log-bkup.html"));
    EXPECT_EQ(Count(html, "Backup Log"), 0);
    EXPECT_EQ(Count(html, "<table "), 3);
    EXPECT_EQ(Count(html, "<tr bgcolor=aliceblue>"), 2);
    ExpectCompleteDocument(html, "after failed rotations");
}

// Every write fails meanwhile, as on a full disk.
class FullDisk {
public:
    FullDisk() {
        platform::ActiveFileSystemCalls().write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
    }
    ~FullDisk() { platform::ResetFileSystemCalls(); }
};

// The disk is full when the header (a new log) or the run section (a new run) is due; once it has
// room, both come before the next row.
struct LostPieceRow {
    const char* rowName;
    int format;
    bool newLog;  // the header is lost, else the second run's section
};

class LostPieceTest : public LogFaults, public ::testing::WithParamInterface<LostPieceRow> {};

TEST_P(LostPieceTest, IsWrittenBeforeTheNextRow) {
    const LostPieceRow& row = GetParam();
    Configure(1, row.format, 16);
    const std::string name = row.format == 1 ? "Web-log.csv" : "Web-log.html";
    if (!row.newLog) {
        Log().SetLogProfile(Profile(), true);
        Log().WriteLogRow({1, 2, 3});
        Log().EndRun();
    }
    {
        FullDisk full;
        if (row.newLog) Log().SetLogProfile(Profile(), false);
        StartRun();
        Log().WriteLogRow({4, 5, 6});
    }
    At(22, 0, 5);
    Log().WriteLogRow({7, 8, 9});
    const std::string log = LogFile(name);
    const int runs = row.newLog ? 1 : 2;
    if (row.format == 1) {
        EXPECT_TRUE(log.starts_with("Vantrel Log: Web\n\nStarted on ")) << log;
        EXPECT_EQ(Count(log, "Vantrel Log: "), 1) << log;
        EXPECT_EQ(Count(log, "Date,Time,CPU,Free %,Net <KB>\n"), runs) << log;
        EXPECT_TRUE(log.ends_with("Date,Time,CPU,Free %,Net <KB>\n12/18,22:00:05,7.00,92.00,0.01\n")) << log;
    } else {
        ExpectCompleteDocument(log, "after the disk had room again");
        EXPECT_EQ(Count(log, "<table "), runs) << log;
        EXPECT_NE(log.find(" </tr>\n\n <tr bgcolor=aliceblue><td>12/18</td><td>22:00:05</td>"), std::string::npos)
            << log;
    }
    EXPECT_EQ(Count(log, "5.00"), 0) << "the row that found the disk full is not written: " << log;
}

INSTANTIATE_TEST_SUITE_P(Pieces, LostPieceTest,
                         ::testing::Values(LostPieceRow{"HtmlHeader", 0, true}, LostPieceRow{"HtmlRunSection", 0, false},
                                           LostPieceRow{"CsvHeader", 1, true}, LostPieceRow{"CsvRunSection", 1, false}),
                         [](const ::testing::TestParamInfo<LostPieceRow>& p) { return p.param.rowName; });

// A row and a run section each reach the file in one write: a program killed between two writes
// would leave a fragment in the middle of the document.
TEST_F(LogFaults, ARowAndARunSectionAreOneWriteEach) {
    static int writes;
    Log().SetLogProfile(Profile(), false);
    platform::ActiveFileSystemCalls().write = [](int fd, const void* data, size_t size) -> ssize_t {
        ++writes;
        return ::write(fd, data, size);
    };
    writes = 0;
    StartRun();
    EXPECT_EQ(writes, 1);
    writes = 0;
    Log().WriteLogRow({1, 2, 3});
    EXPECT_EQ(writes, 1);
}

// A row the disk had no room for is not counted: the next one takes its colour, and in LogMode 2
// the change it carried is still a change.
TEST_F(LogFaults, ARowThatWasNotWrittenAdvancesNothing) {
    Configure(2, 0, 16);
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    {
        FullDisk full;
        Log().WriteLogRow({4, 5, 6});
    }
    Log().WriteLogRow({4, 5, 6});
    const std::string html = LogFile("Web-log.html");
    EXPECT_EQ(Count(html, "<tr bgcolor="), 2) << html;
    EXPECT_EQ(Count(html, "<tr bgcolor=whitesmoke>"), 1) << html;
    EXPECT_NE(html.find(">4.00 <font color=red>"), std::string::npos) << html;
}

// The log folder is opened without following a link: whatever a link there points to is neither
// written, rotated nor removed.
struct FolderRow {
    const char* rowName;
    bool link;  // a link to another folder, else a plain file, stands at Logs
};

class LogFolderTest : public LogTest, public ::testing::WithParamInterface<FolderRow> {};

TEST_P(LogFolderTest, ThatIsNoRealFolderIsRefused) {
    const std::string elsewhere = dir_ / "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    WriteFile(elsewhere + "/Web-log.html", std::string(20000, 'x'));
    WriteFile(elsewhere + "/Web-log-bkup.html", "old backup");
    if (GetParam().link) ASSERT_EQ(symlink(elsewhere.c_str(), (dir_ / "Logs").c_str()), 0);
    else WriteFile(dir_ / "Logs", "a file");

    EXPECT_FALSE(Log().SetLogProfile(Profile(), true));
    Log().WriteLogRow({1, 2, 3});
    Log().CleanLog();
    Log().WriteLogRow({4, 5, 6});
    EXPECT_EQ(ReadFile(elsewhere + "/Web-log.html"), std::string(20000, 'x'));
    EXPECT_EQ(ReadFile(elsewhere + "/Web-log-bkup.html"), "old backup");
    EXPECT_EQ(test_support::FolderEntries(elsewhere), (std::vector<std::string>{"Web-log-bkup.html", "Web-log.html"}));
    const LogStatus status = monitor_.GetLogStatus();
    EXPECT_FALSE(status.open);
    EXPECT_NE(status.problem.find("is not a folder"), std::string::npos) << status.problem;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LogFolderTest,
                         ::testing::Values(FolderRow{"LinkToAnotherFolder", true}, FolderRow{"File", false}),
                         [](const ::testing::TestParamInfo<FolderRow>& p) { return p.param.rowName; });

// One writer per log: a second monitor on the same profile logs nothing and never rotates the
// first one's file, and says why.
TEST_F(LogTest, ASecondWriterOfTheSameLogLogsNothing) {
    Configure(1, 0, 0);
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    Monitor second(false);
    AttachLogWriter(second);
    second.AddCounterAxis("CPU", false, 0, 100, 80, 1, "\\Processor(_Total)\\% Processor Time");
    second.SetMonitorSettings(monitor_.GetMonitorSettings());
    const std::string before = LogFile("Web-log.html");
    EXPECT_FALSE(second.SetLogProfile(Profile(), false));
    second.BeginRun();
    CompleteSampleOf(second, {50});
    second.CleanLog();
    EXPECT_EQ(LogFile("Web-log.html"), before);
    const LogStatus status = second.GetLogStatus();
    EXPECT_FALSE(status.open);
    EXPECT_EQ(status.path, dir_ / "Logs/Web-log.html");
    EXPECT_NE(status.problem.find("another program is writing " + status.path), std::string::npos) << status.problem;
    EXPECT_TRUE(monitor_.GetLogStatus().open);
    second.EndRun();
}

// The lock is held for as long as the log is open, and gone with it.
TEST_F(LogTest, TheLogIsLockedWhileItIsOpen) {
    Log().SetLogProfile(Profile(), false);
    const int fd = open((dir_ / "Logs/Web-log.html").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    Log().CloseLog();
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(LogTest, ForeignTailIsKeptAndNewTableAppended) {
    Log().SetLogProfile(Profile(), false);
    Log().CloseLog();
    // Something else wrote to the end of the log.
    std::string html = LogFile("Web-log.html") + "\nnot ours";
    WriteFile(dir_ / "Logs/Web-log.html", html);
    Log().SetLogProfile(Profile(), true);
    Log().WriteLogRow({1, 2, 3});
    std::string after = LogFile("Web-log.html");
    EXPECT_TRUE(after.starts_with(html));
    EXPECT_TRUE(after.ends_with(kTableEnd));
}

// The log cannot be opened in each of the places that reopen it; the message must be shown with the
// monitor's lock free, since the notifier may wait for the GUI thread while the
// collector thread waits for the lock.
TEST(LogNotify, CannotWriteIsShownWithTheMonitorUnlocked) {
    test_support::PermissionsBind permissions;
    if (!permissions.Active()) GTEST_SKIP() << permissions.Reason();
    TempFolder dir;
    Monitor m(true);
    AttachLogWriter(m);
    struct Probe : Notifier {
        explicit Probe(const Monitor& probed) : monitor(probed) {}
        void ShowMessage(int id, const std::string&) override {
            bool free = false;
            std::thread other([&] {
                free = WindroseRecord(monitor).lock.try_lock();
                if (free) WindroseRecord(monitor).lock.unlock();
            });
            other.join();
            shown.emplace_back(id, free);
        }
        const Monitor& monitor;
        std::vector<std::pair<int, bool>> shown;
    } probe(m);
    m.SetNotifier(&probe);
    mkdir((dir / "Logs").c_str(), 0755);
    WriteFile(dir / "Logs/p-log.html", "x");
    chmod((dir / "Logs/p-log.html").c_str(), 0200);  // writable for the probe, not readable

    EXPECT_FALSE(m.SetLogProfile(dir / "p.vtrl", false));
    MonitorSettings s = m.GetMonitorSettings();
    s.LogMode = 1;
    m.SetMonitorSettings(s);
    m.OpenLog(false);

    ASSERT_EQ(probe.shown.size(), 3u);
    for (const auto& [id, free] : probe.shown) {
        EXPECT_EQ(id, kMsgCannotWrite);
        EXPECT_TRUE(free);
    }
}

}  // namespace
}  // namespace vantrel
