// The log reader on the log writer's golden files, on logs the writer makes now, and on damaged logs.
#include "profile/log_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "profile/log_writer.h"
#include "tests/profile/profile_test_support.h"

namespace vantrel {
namespace {

using testing_support::kFriday2200;
using testing_support::ReadFile;
using testing_support::SourcePath;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Uses EXPECT_EQ rather than ASSERT_EQ because GTest's fatal assertions need a function returning
// void. After a failed read the log is therefore still handed back, and callers assert the number
// of runs or messages before they index into them.
LogFile ReadOk(const std::string& path) {
    LogFile log;
    std::string error;
    EXPECT_EQ(ReadLog(path, &log, &error), LogReadResult::Ok) << error;
    return log;
}

std::string Golden(const std::string& name) { return SourcePath("tests/profile/golden/" + name); }
std::string Damaged(const std::string& name) { return SourcePath("tests/profile/damaged/" + name); }

// The log writer tests compare their own CSV output with the same golden file, so the raw samples
// behind it are known: {10, 20, -1} and {12.5, 100, 1024} in the first run, {-1, 100.5, 2048} in
// the second.
TEST(LogReader, ReadsTheGoldenCsvLogWithBothRuns) {
    LogFile log = ReadOk(Golden("web.csv"));
    EXPECT_EQ(log.format, LogFileFormat::Csv);
    EXPECT_EQ(log.title, "Web");
    EXPECT_TRUE(log.complete);
    EXPECT_TRUE(log.messages.empty());
    ASSERT_EQ(log.runs.size(), 2u);
    const LogRun& first = log.runs[0];
    // The axis is labelled "Free, %", but a comma separates columns in CSV, so the label comes
    // back without it. The HTML log keeps the comma.
    EXPECT_EQ(first.labels, (std::vector<std::string>{"CPU", "Free %", "Net <KB>"}));
    EXPECT_TRUE(first.started.known);
    EXPECT_EQ(first.started.year, 2026);
    EXPECT_EQ(first.started.second, 12);
    ASSERT_EQ(first.RowCount(), 2);
    EXPECT_EQ(first.rowLines[0], 5);
    EXPECT_EQ(first.rowTimes[1].second, 16);
    EXPECT_DOUBLE_EQ(first.Value(0, 0), 10.0);
    // The third counter was -1 here, which is logged as a failed cell. One row later its raw 1024
    // is divided by the multiplier 1024 and reads as an ordinary value.
    EXPECT_TRUE(first.Failed(0, 2));
    EXPECT_DOUBLE_EQ(first.Value(1, 0), 12.5);
    EXPECT_FALSE(first.Failed(1, 2));
    ASSERT_EQ(log.runs[1].RowCount(), 1);
    EXPECT_TRUE(log.runs[1].Failed(0, 0));
    EXPECT_EQ(log.RowCount(), 3);
}

TEST(LogReader, ReadsTheGoldenHtmlLogWithEscapedLabelsStatesAndArrows) {
    LogFile log = ReadOk(Golden("web_two_runs_backup.html"));
    EXPECT_EQ(log.format, LogFileFormat::Html);
    EXPECT_EQ(log.title, "Web");
    EXPECT_TRUE(log.complete);
    // GTest evaluates the streamed text only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    EXPECT_EQ(log.backupLink, "");
    ASSERT_EQ(log.runs.size(), 2u);
    const LogRun& run = log.runs[0];
    EXPECT_EQ(run.logMode, 1);
    EXPECT_EQ(run.started.month, 12);
    EXPECT_EQ(run.started.hour, 22);
    EXPECT_EQ(run.labels, (std::vector<std::string>{"CPU", "Free, %", "Net <KB>"}));
    ASSERT_EQ(run.RowCount(), 3);
    EXPECT_FALSE(run.Critical(0, 0));
    EXPECT_EQ(run.Arrow(0, 0), LogArrow::None);
    // The raw value 80 equals the critical value 80, and reaching the limit already counts as
    // critical. The step up from 50 gives the arrow.
    EXPECT_TRUE(run.Critical(1, 0));
    EXPECT_EQ(run.Arrow(1, 0), LogArrow::Up);
    // This axis is inverse: raw 30 is logged as 70, and raw 130 would fold to -30 but is held at
    // 0, so the value falls from 70 to 0.
    EXPECT_EQ(run.Arrow(1, 1), LogArrow::Down);
    EXPECT_TRUE(run.Failed(1, 2));
    // Raw 512000 divided by the multiplier 1024.
    EXPECT_DOUBLE_EQ(run.Value(2, 2), 500.0);
    // The second run has its heading but no rows yet.
    EXPECT_EQ(log.runs[1].RowCount(), 0);
    // The heading was written when the run began. With a size limit of 0 the log was then moved to
    // the backup before the run's first row, so that row went to the new file.
    EXPECT_EQ(log.runs[1].labels.size(), 3u);
}

TEST(LogReader, TakesTheBackupLinkOfAFileStartedByARotation) {
    LogFile log = ReadOk(Golden("web_after_clean.html"));
    EXPECT_EQ(log.backupLink, "Web-log-bkup.html");
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].RowCount(), 1);
    // Raw 0 on the inverse axis becomes 100, which is above its critical value of 90.
    EXPECT_TRUE(log.runs[0].Critical(0, 1));
}

TEST(LogReader, EveryGoldenLogReadsWithoutMessages) {
    for (const char* name : {"web.csv", "web_after_clean.html", "web_after_rotation.html", "web_clean_backup.html",
                             "web_two_runs_backup.html"}) {
        LogFile log = ReadOk(Golden(name));
        EXPECT_TRUE(log.messages.empty()) << name << ": " << log.messages.front();
        // Runs are checked and not rows, since a section holding only its heading still counts as
        // a run.
        EXPECT_FALSE(log.runs.empty()) << name;
    }
}

TEST(LogReader, AcceptsWindowsLineEndingsAndTheHeaderWithACharset) {
    std::string csv = ReadFile(Golden("web.csv"));
    std::string crlf;
    for (char c : csv) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    LogFile log;
    std::string error;
    ASSERT_EQ(ParseLog(crlf, "web.csv", &log, &error), LogReadResult::Ok);
    EXPECT_EQ(log.RowCount(), 3);
    // The last label stands directly before the line end, so a carriage return that was not
    // stripped would show up here.
    EXPECT_EQ(log.runs[0].labels[2], "Net <KB>");

    std::string html = ReadFile(Golden("web_two_runs_backup.html"));
    html.replace(0, std::string("<html><body>").size(), "<html><head><meta charset=\"utf-8\"></head><body>");
    // The LogFile still holds the three CSV rows. Reading 3 rows below, and not 6, shows that
    // ParseLog replaces earlier contents instead of adding to them.
    ASSERT_EQ(ParseLog(html, "x.html", &log, &error), LogReadResult::Ok);
    EXPECT_EQ(log.RowCount(), 3);
    EXPECT_TRUE(log.messages.empty());
}

// The writer and the reader agree on what a fresh log of every mode and format holds.
class WrittenLog : public ::testing::TestWithParam<int> {};

TEST_P(WrittenLog, ReadsBackWhatTheWriterWrote) {
    const int format = GetParam();
    TempFolder dir;
    Monitor monitor(false);
    AttachLogWriter(monitor);
    monitor.AddCounterAxis("A&B", false, 0, 100, 50, 1, "\\Processor(_Total)\\% Processor Time");
    monitor.AddCounterAxis("<Inverse>", true, 0, 100, 90, 1, "\\Memory\\% Committed Bytes In Use");
    std::time_t now = kFriday2200;
    monitor.SetWallClock(testing_support::ClockAt(now));
    MonitorSettings s = monitor.GetMonitorSettings();
    s.LogMode = 1;
    s.LogFormat = format;
    // The limit counts in KB, so 1024 leaves ample room for both runs in one file. A rotation
    // would move the first run to the backup and break the count of two.
    s.LogFileSize = 1024;
    monitor.SetMonitorSettings(s);
    monitor.SetLogProfile(dir / "Web.vtrl", false);
    // The second axis is inverse, so 30 reads back as 70, 130 as 0 and 5 as 95. Values are logged
    // with two decimals: 55.556 becomes 55.56 and 12.344 becomes 12.34. A -1 is a failed counter.
    const std::vector<std::vector<double>> samples = {{10, 30}, {55.556, -1}, {-1, 130}, {12.344, 5}};
    for (int run = 0; run < 2; ++run) {
        monitor.BeginRun();
        for (const auto& sample : samples) {
            now += 2;
            testing_support::CompleteSampleOf(monitor, sample);
        }
    }
    LogFile log = ReadOk(monitor.GetLogPath());
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    ASSERT_EQ(log.runs.size(), 2u);
    for (const LogRun& run : log.runs) {
        EXPECT_EQ(run.labels[0], "A&B");
        EXPECT_EQ(run.labels[1], "<Inverse>");
        ASSERT_EQ(run.RowCount(), 4);
        EXPECT_DOUBLE_EQ(run.Value(0, 0), 10.0);
        EXPECT_DOUBLE_EQ(run.Value(0, 1), 70.0);
        EXPECT_DOUBLE_EQ(run.Value(1, 0), 55.56);
        EXPECT_TRUE(run.Failed(1, 1));
        EXPECT_TRUE(run.Failed(2, 0));
        EXPECT_DOUBLE_EQ(run.Value(2, 1), 0.0);
        EXPECT_DOUBLE_EQ(run.Value(3, 0), 12.34);
        // Log mode, critical state and arrows are checked for HTML alone; a CSV row carries just
        // date, time and values.
        if (format == 0) {
            EXPECT_EQ(run.logMode, 1);
            EXPECT_TRUE(run.Critical(1, 0));
            EXPECT_EQ(run.Arrow(1, 0), LogArrow::Up);
            // The inverse axis rises from 0 in the third row to 95 in the fourth.
            EXPECT_EQ(run.Arrow(3, 1), LogArrow::Up);
        }
    }
    // The clock moves two seconds before each sample: the first run's four rows fall on seconds 2
    // to 8, so the second run starts with 10.
    EXPECT_EQ(log.runs[1].rowTimes[0].second, 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenLog, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& row) { return row.param == 0 ? "Html" : "Csv"; });

struct DamagedCase {
    const char* name;
    const char* file;
    const char* message;  // the first message, after the file name
    // Rows kept in the whole file, those after the damaged line included.
    int rowsRead;
};

class DamagedLog : public ::testing::TestWithParam<DamagedCase> {};

// Damage is no read error: ReadOk still expects Ok, and the trouble is reported through the
// messages. Only the first message is compared, so a fixture may cause further ones.
TEST_P(DamagedLog, NamesTheLineAndReadsTheRest) {
    const DamagedCase& c = GetParam();
    const std::string path = Damaged(c.file);
    LogFile log = ReadOk(path);
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.front(), path + ":" + c.message);
    EXPECT_EQ(log.RowCount(), c.rowsRead);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedLog,
    ::testing::Values(
        DamagedCase{"CsvCutInRow", "csv_cut_in_row.csv",
                    "6: the last row is cut off (the file ends inside it); it is left out", 1},
        DamagedCase{"CsvBadValue", "csv_bad_value.csv", "6: value 1 is not a number; the row is left out", 2},
        DamagedCase{"CsvShortRow", "csv_short_row.csv",
                    "5: the row has 2 values but its heading names 3 counters; the row is left out", 1},
        DamagedCase{"CsvRowBeforeHeading", "csv_row_before_heading.csv",
                    "2: a row before any column heading; it is left out", 1},
        DamagedCase{"HtmlCutInRow", "html_cut_in_row.html",
                    "25: the last row is cut off (the file ends inside it); it is left out", 1},
        DamagedCase{"HtmlBadCell", "html_bad_cell.html", "27: a cell whose value cannot be read; its row is left out",
                    2},
        DamagedCase{"HtmlMissingCell", "html_missing_cell.html",
                    "30: the row has 2 cells but its heading names 3 counters; the row is left out", 2}),
    [](const ::testing::TestParamInfo<DamagedCase>& row) { return std::string(row.param.name); });

TEST(LogReader, SaysWhenAFileIsNoLog) {
    LogFile log;
    std::string error;
    const std::string path = Damaged("not_a_log.txt");
    EXPECT_EQ(ReadLog(path, &log, &error), LogReadResult::NotALog);
    EXPECT_EQ(error, path + ":1: not a Vantrel log (it starts neither with \"Vantrel Log: \" nor with \"<html>\")");

    TempFolder dir;
    WriteFile(dir / "empty-log.csv", "");
    EXPECT_EQ(ReadLog(dir / "empty-log.csv", &log, &error), LogReadResult::NotALog);
    // The / binds tighter than the +, so the path is joined before the text is appended. No line
    // number is expected, as an empty file has no line to name.
    EXPECT_EQ(error, dir / "empty-log.csv" + ": the file is empty, not a Vantrel log");
    EXPECT_EQ(ReadLog(dir / "missing-log.csv", &log, &error), LogReadResult::CannotRead);
    EXPECT_NE(error.find("missing-log.csv: cannot open the file"), std::string::npos);
    // Linux lets a folder be opened for reading and fails only at the read, so a successful open
    // alone must not count as a readable log.
    EXPECT_EQ(ReadLog(dir.Path(), &log, &error), LogReadResult::CannotRead);
}

// Returning false from the callback cancels. Even a small file must report progress once, no
// further call may follow the cancel, and no partly read runs may be left in the log.
TEST(LogReader, StopsWhenTheProgressCallbackCancels) {
    int calls = 0;
    LogFile log;
    std::string error;
    EXPECT_EQ(ReadLog(Golden("web.csv"), &log, &error,
                      [&calls](std::uint64_t done, std::uint64_t total) {
                          ++calls;
                          EXPECT_LE(done, total);
                          return false;
                      }),
              LogReadResult::Cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.runs.empty());
}

TEST(LogReader, KeepsOnlyABackupLinkInsideTheLogsFolder) {
    // Ends inside the opened href attribute, so each row's link text completes the navigation
    // line.
    const std::string head =
        "<html><body>\n<h1>Vantrel Log: W</h1>\nNavigate: <a href=\"#end\">End Of File</a> &#8226; <a "
        "href=\"W-log.html\">Current Log</a> &#8226; <a href=\"";
    struct Row {
        const char* href;
        const char* expected;
    };
    // The link is judged after decoding: "%25" gives "%", "&amp;" gives "&", and "..%2Fsecret"
    // turns into "../secret", which leaves the folder though its raw text has no slash. A bare
    // ".." has no slash either and must be refused too.
    for (Row row : {Row{"W-log-bkup.html", "W-log-bkup.html"}, Row{"50%25-log-bkup.html", "50%-log-bkup.html"},
                    Row{"a&amp;b-log-bkup.html", "a&b-log-bkup.html"}, Row{"../etc/passwd", ""},
                    Row{"..%2Fsecret", ""}, Row{"..", ""}}) {
        LogFile log;
        std::string error;
        ASSERT_EQ(ParseLog(head + row.href + "\">Backup Log</a><br>\n<a name=end></body></html>", "w", &log, &error),
                  LogReadResult::Ok);
        // A refused link comes back as an empty string and does not make the parse fail.
        EXPECT_EQ(log.backupLink, row.expected) << row.href;
        EXPECT_TRUE(log.complete);
    }
}

// The suffix goes between "-log" and the extension. The result is empty for a path that is already
// a backup and for a name with nothing before "-log".
TEST(LogReader, NamesTheBackupOfACurrentLog) {
    EXPECT_EQ(BackupLogPath("/p/Logs/Web-log.html"), "/p/Logs/Web-log-bkup.html");
    EXPECT_EQ(BackupLogPath("Web-log.csv"), "Web-log-bkup.csv");
    EXPECT_EQ(BackupLogPath("/p/Logs/Web-log-bkup.csv"), "");
    EXPECT_EQ(BackupLogPath("/p/Logs/-log.csv"), "");
}

TEST(LogReader, PutsTheOlderPartFirst) {
    LogFile current = ReadOk(Golden("web_after_clean.html"));
    LogFile older = ReadOk(Golden("web_two_runs_backup.html"));
    // The older log is moved from and must not be used afterwards. Its two runs, with 3 and 0
    // rows, go before the current log's single run with 1 row, so the counts at positions 0 and 2
    // prove the order.
    PrependOlderLog(std::move(older), &current);
    ASSERT_EQ(current.runs.size(), 3u);
    EXPECT_EQ(current.runs[0].RowCount(), 3);
    EXPECT_EQ(current.runs[2].RowCount(), 1);
}

// Cells read back as the nearest double to what the log shows, on the quick path for two decimals
// and on the general one for longer numbers.
TEST(LogReader, ReadsEveryCellAsTheNearestNumber) {
    // "-0.01" would lose its sign if that were taken from the whole part, which is 0.
    // "12345678901234567.00" lies above 2^53, where a double can no longer hold every whole
    // number.
    const std::vector<std::string> cells = {"0.00",  "0.01",  "-0.01", "55.56", "99.99",          "1.5",
                                            "42",    "-1.00", "0.07",  "123456789012.34", "9999999999999.99",
                                            "12345678901234567.00", "0.125"};
    std::string text = "Vantrel Log: N\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time";
    for (std::size_t i = 0; i < cells.size(); ++i) text += ",c" + std::to_string(i);
    text += "\n12/18,22:00:02";
    for (const std::string& cell : cells) text += "," + cell;
    // The newline completes the row; a last row that the file ends inside is left out.
    text += "\n";
    LogFile log;
    std::string error;
    ASSERT_EQ(ParseLog(text, "n.csv", &log, &error), LogReadResult::Ok);
    ASSERT_EQ(log.RowCount(), 1) << log.messages.front();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Compares exactly, as EXPECT_DOUBLE_EQ would accept a neighbouring double.
        EXPECT_EQ(log.runs[0].Value(0, static_cast<int>(i)), std::strtod(cells[i].c_str(), nullptr)) << cells[i];
    }
}

// Each of the 5000 lines is damaged, yet the list of messages stays bounded and its last entry
// says that more follow. The title line alone is enough for the result to be Ok.
TEST(LogReader, LimitsTheMessagesOfAFileFullOfGarbage) {
    std::string text = "Vantrel Log: G\n";
    for (int i = 0; i < 5000; ++i) text += "garbage line\n";
    LogFile log;
    std::string error;
    ASSERT_EQ(ParseLog(text, "g.csv", &log, &error), LogReadResult::Ok);
    EXPECT_LE(log.messages.size(), 202u);
    EXPECT_NE(log.messages.back().find("more damaged lines follow"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
