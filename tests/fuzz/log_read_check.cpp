/*
 * Parses bytes as a log and tests the result's internal consistency, or the form of the error when
 * parsing is refused.
 */
#include "tests/fuzz/log_read_check.h"

#include "profile/log_reader.h"

namespace vantrel::fuzz {

std::string CheckLogRead(std::string_view bytes) {
    const std::string name = "fuzz-log";
    LogFile log;
    std::string error;
    const LogReadResult result = ParseLog(bytes, name, &log, &error);
    if (result != LogReadResult::Ok) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "fuzz-log:".
        if (error.rfind(name + ":", 0) != 0) return "an error that does not name the file: " + error;
        return {};
    }
    for (const LogRun& run : log.runs) {
        // Cells lie in one flat list: 3 rows with 2 labels need exactly 6 values and 6 flags.
        const std::size_t cells = static_cast<std::size_t>(run.RowCount()) * run.labels.size();
        if (run.values.size() != cells || run.flags.size() != cells) return "a run whose cells do not fill its rows";
        if (run.rowTimes.size() != run.rowLines.size()) return "rows without their times";
        // Line numbers must rise strictly, though gaps are fine. Starting at 1 lets runs with no
        // row or one row pass.
        for (std::size_t i = 1; i < run.rowLines.size(); ++i) {
            if (run.rowLines[i] <= run.rowLines[i - 1]) return "rows out of line order";
        }
    }
    for (const std::string& message : log.messages) {
        if (message.rfind(name + ":", 0) != 0) return "a message that does not name the file: " + message;
    }
    if (log.messages.size() > 202) return "more messages than the limit";
    return {};
}

}  // namespace vantrel::fuzz
