/*
 * Turns a log in either layout of profile/log_format.cpp back into runs, labels, rows and
 * messages. ReadLog feeds chunks of a file, and ParseLog one block of memory, to a LineSplitter,
 * which joins the pieces into lines and hands them with their byte offsets to a LogParser. The
 * first line settles the format or ends the reading; after that, damage costs a message and the
 * affected line or row while parsing goes on. Bytes must arrive in file order and Finish must come
 * last, as it delivers an unterminated last line and decides whether the log is complete.
 */
#include "profile/log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace vantrel {

namespace {

// These markers repeat the text of the two log formats character for character, leading blanks
// included. If one side changes alone, good logs are reported as damaged.
constexpr std::string_view kHeaderEnd = "<a name=end></body></html>";
constexpr std::string_view kTableStart = "<table border=1 cellspacing=0 cellpadding=4>";
constexpr std::string_view kTableEndLine = "</table>";
constexpr std::string_view kHtmlRunStart = "<p><font size=+1><b>Started ";
constexpr std::string_view kHtmlRunStartEnd = "</b></font><br>";
constexpr std::string_view kTrackPrefix = "Logging is set to track ";
constexpr std::string_view kTitlePrefix = "Vantrel Log: ";
constexpr std::string_view kHeadingStart = " <tr>";
// Ends a column heading as well as a data row; row_.open and inHeading_ tell which of the two it
// closes.
constexpr std::string_view kRowEnd = " </tr>";
constexpr std::string_view kLabelStart = "  <th>";
constexpr std::string_view kLabelEnd = "</th>";
constexpr std::string_view kRowStart = " <tr bgcolor=";
constexpr std::string_view kFailedCell = "  <td nowrap bgcolor=silver>N/A</td>";
constexpr std::string_view kCellStart = "  <td nowrap ";
constexpr std::string_view kCellEnd = "</td>";
constexpr std::string_view kPink = "bgcolor=pink";
constexpr std::string_view kArrowUp = " <font color=red><b>&uarr;</b></font>";
constexpr std::string_view kArrowDown = " <font color=green><b>&darr;</b></font>";
constexpr std::string_view kCsvRunStart = "Started on ";
constexpr std::string_view kCsvHeading = "Date,Time";

constexpr std::size_t kChunk = 1 << 20;
// Longer lines are no log's; they are skipped so a huge file without line breaks cannot take the
// memory a real log would not.
constexpr std::size_t kMaxLine = 1 << 20;
// A file of garbage after a good header would otherwise give one message per line.
constexpr int kMaxMessages = 200;

// Inlined, so the markers' lengths are constants and the comparisons need no library call.
[[gnu::always_inline]] inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && __builtin_memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}
[[gnu::always_inline]] inline bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           __builtin_memcmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// The writer's "%.2lf": an optional minus, digits, a point and digits. Anything else is damage.
bool ParseNumber(std::string_view text, double* out) {
    // 400 leaves room for the longest number the writer can print: the largest double has 309
    // digits before the point, so with sign, point and two decimals it takes 313 characters.
    if (text.empty() || text.size() > 400) return false;
    const std::size_t first = text[0] == '-' ? 1 : 0;
    std::int64_t n = 0;
    int digits = 0;
    int decimals = -1;  // -1 until the point
    for (std::size_t j = first; j < text.size(); ++j) {
        const char c = text[j];
        if (c >= '0' && c <= '9') {
            // Digits after the 18th are counted but not added, which keeps n inside 64 bits. The
            // incomplete n does no harm, since it is used only for numbers of up to 15 digits.
            if (digits < 18) n = n * 10 + (c - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    // Refuses text without a single digit, such as a lone minus or point.
    if (digits == 0) return false;
    // The usual cell, up to 15 digits with at most two decimals, is exactly N / 100 (or / 10, / 1):
    // one correctly rounded division gives the same double as the general conversion, faster.
    if (digits <= 15 && decimals <= 2) {
        // "-12.50" arrives here with n = 1250 and decimals = 2: 1250 / 100 is 12.5, negated below
        // to -12.5. A 15-digit integer fits the 53-bit mantissa of a double, so the division is
        // the one step that rounds.
        const double scale = decimals == 2 ? 100.0 : decimals == 1 ? 10.0 : 1.0;
        *out = static_cast<double>(n) / scale;
        if (first == 1) *out = -*out;
        return true;
    }
    // Longer numbers take the general way. The loop above has already refused exponents, inf and
    // nan, which from_chars would accept; a number too large for a double fails through ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Exactly `width` digits.
bool Digits(std::string_view text, std::size_t width, int* out) {
    // Neither a sign nor a blank passes, and *out is written only on success. The callers ask for
    // at most four digits, so v cannot overflow.
    if (text.size() != width) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// "MM/DD" and "HH:MM:SS" as the writer formats them.
bool ParseDate(std::string_view text, LogTime* t) {
    // The month is stored before the day is checked, so after false the time may be half filled;
    // callers then drop it.
    return text.size() == 5 && text[2] == '/' && Digits(text.substr(0, 2), 2, &t->month) &&
           Digits(text.substr(3, 2), 2, &t->day) && t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31;
}

// Takes 24-hour times from 00:00:00. Second 60 is allowed because strftime can print a leap
// second. As with ParseDate, the outputs may be partly written when this returns false.
bool ParseClock(std::string_view text, int* hour, int* minute, int* second) {
    return text.size() == 8 && text[2] == ':' && text[5] == ':' && Digits(text.substr(0, 2), 2, hour) &&
           Digits(text.substr(3, 2), 2, minute) && Digits(text.substr(6, 2), 2, second) && *hour <= 23 &&
           *minute <= 59 && *second <= 60;
}

// Compares the full English name, case included. 0 means no month, and ParseHtmlStart then leaves
// the start unknown.
int MonthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                                 "May",     "June",     "July",      "August",
                                                                 "September", "October", "November", "December"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (kMonths[i] == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

// HTML: "on Friday, December 18, 2026 at 22:10:08".
LogRunStart ParseHtmlStart(std::string_view text) {
    // known stays false on each early return below, even where some fields are already set, so the
    // other fields count only when it is true. The caller keeps the raw text in startedText either
    // way.
    LogRunStart s;
    if (!StartsWith(text, "on ")) return s;
    text.remove_prefix(3);
    // The weekday is skipped up to its comma without being checked.
    std::size_t comma = text.find(", ");
    if (comma == std::string_view::npos) return s;
    text.remove_prefix(comma + 2);
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return s;
    s.month = MonthNumber(text.substr(0, blank));
    text.remove_prefix(blank + 1);
    // What is left must look like "18, 2026 at 22:10:08": 20 characters with the day at 0, the
    // year at 4 and the clock at 12. The length is tested first because substr throws when it
    // starts past the end.
    if (text.size() != 2 + 2 + 4 + 4 + 8 || text.substr(2, 2) != ", " || text.substr(8, 4) != " at ") return s;
    if (s.month == 0 || !Digits(text.substr(0, 2), 2, &s.day) || !Digits(text.substr(4, 4), 4, &s.year) ||
        !ParseClock(text.substr(12), &s.hour, &s.minute, &s.second)) {
        return s;
    }
    s.known = true;
    return s;
}

// CSV: "Friday 12/18/2026 at 22:10:12".
LogRunStart ParseCsvStart(std::string_view text) {
    LogRunStart s;
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return s;
    text.remove_prefix(blank + 1);
    // After the weekday is dropped, "12/18/2026 at 22:10:12" has 22 characters: month at 0, day at
    // 3, year at 6, clock at 14.
    if (text.size() != 10 + 4 + 8 || text[2] != '/' || text[5] != '/' || text.substr(10, 4) != " at ") return s;
    if (!Digits(text.substr(0, 2), 2, &s.month) || !Digits(text.substr(3, 2), 2, &s.day) ||
        !Digits(text.substr(6, 4), 4, &s.year) || !ParseClock(text.substr(14), &s.hour, &s.minute, &s.second)) {
        return s;
    }
    s.known = s.month >= 1 && s.month <= 12;
    return s;
}

// Reverses ModeText of the HTML format. 0 stands for a sentence that is none of the three.
int ModeFromText(std::string_view text) {
    if (text == "every update of counter values.") return 1;
    if (text == "changes in counter values only.") return 2;
    if (text == "changes in counter states only.") return 3;
    return 0;
}

// The entities the writer uses for labels, and numeric ones; anything else stays as written.
std::string HtmlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t semi = text.find(';', i);
        // The entities known here are short, so a semicolon missing or more than ten characters
        // away means a plain ampersand, which is kept.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        char c = 0;
        if (name == "amp") c = '&';
        else if (name == "lt") c = '<';
        else if (name == "gt") c = '>';
        else if (name == "quot") c = '"';
        else if (name == "#39") c = '\'';
        // Jumping to the semicolon makes this a single pass: an escaped ampersand followed by
        // "lt;" gives back the text of an entity, not a less-than sign. For an unknown name just
        // the ampersand is copied here and the rest follows as ordinary text.
        if (c != 0) {
            out += c;
            i = semi;
        } else {
            out += '&';
        }
    }
    return out;
}

// HrefFileName writes capital digits; small ones are accepted as well. -1 marks a character that
// is no hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The "Backup Log" link's file name: entities and %XX undone. Only a plain name in the log's own
// folder is taken; a link elsewhere (the file may come from anyone) is ignored.
std::string BackupLinkName(std::string_view line) {
    constexpr std::string_view kTail = "\">Backup Log</a>";
    // The same line holds other links before this one, so the search finds the closing text first
    // and then goes back to the nearest link start.
    const std::size_t tail = line.find(kTail);
    if (tail == std::string_view::npos) return {};
    const std::size_t href = line.rfind("<a href=\"", tail);
    if (href == std::string_view::npos) return {};
    // 9 is the length of the link start searched for above. Entities are undone before the percent
    // codes, the reverse of the order in which HrefFileName applies them.
    const std::string attribute = HtmlDecode(line.substr(href + 9, tail - href - 9));
    std::string name;
    for (std::size_t i = 0; i < attribute.size(); ++i) {
        // Both digits must lie inside the text. A percent sign without two hex digits after it is
        // copied as it stands.
        if (attribute[i] == '%' && i + 2 < attribute.size()) {
            const int hi = HexDigit(attribute[i + 1]);
            const int lo = HexDigit(attribute[i + 2]);
            if (hi >= 0 && lo >= 0) {
                name += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        name += attribute[i];
    }
    // Checked after decoding, so that a slash written as %2F is found too.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return {};
    }
    return name;
}

// Feeds the file line by line; the state follows the writer's layout.
class LogParser {
public:
    LogParser(const std::string& name, LogFile* out, std::uint64_t totalBytes)
        : name_(name), out_(out), totalBytes_(totalBytes) {}

    // False when the first line shows that this is no log.
    bool Line(std::string_view line, int number, std::uint64_t offset, bool hasNewline) {
        // Lets a log whose line breaks were changed to CR LF be read like the original.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lastLine_ = number;
        lastHadNewline_ = hasNewline;
        // Tests the end of the line, not the whole, because after a run the marker follows the
        // table's end on the same line.
        lastIsEndMarker_ = EndsWith(line, kHeaderEnd);
        if (!firstSeen_) {
            firstSeen_ = true;
            return First(line);
        }
        if (out_->format == LogFileFormat::Csv) {
            Csv(line, number, offset, hasNewline);
        } else {
            Html(line, number, offset);
        }
        return true;
    }

    // Runs once, after the last line, since it needs to know how that line ended. An incomplete
    // log is still a result: what was read stays, and out_->complete and a message tell the
    // difference.
    void Finish() {
        if (out_->format == LogFileFormat::Html) {
            if (row_.open) {
                Message(row_.line, "the last row is cut off (the file ends inside it); it is left out");
                row_.open = false;
            }
            // The HTML format puts its end marker last with no line break after it. A break after
            // the marker, or a last line without it, therefore counts as incomplete.
            out_->complete = lastIsEndMarker_ && !lastHadNewline_;
        } else {
            // CSV rows end with a line break, so a missing one means a write that stopped halfway.
            // A file of one line, just its title, is accepted without it.
            out_->complete = lastHadNewline_ || lastLine_ <= 1;
        }
        if (!out_->complete && lastLine_ > 0) {
            Message(lastLine_, "the file ends early, as after a crash while it was written; what comes before is read");
        }
    }

    std::string notALog;

private:
    // An HTML row is spread over several lines; it is gathered here and moves to the run only when
    // its end line arrives. A CSV row is one line and does not use this.
    struct OpenRow {
        bool open = false;
        bool damaged = false;
        int line = 0;
        LogTime time;
        std::vector<double> values;
        std::vector<std::uint8_t> flags;
    };

    // messagesLeft_ starts at 200. When it reaches 0, the next call adds the closing notice
    // instead of its own text; below 0 nothing is added, so this method makes at most 201 entries.
    void Message(int line, const std::string& text) {
        if (messagesLeft_ > 0) {
            out_->messages.push_back(name_ + ":" + std::to_string(line) + ": " + text);
        } else if (messagesLeft_ == 0) {
            out_->messages.push_back(name_ + ":" + std::to_string(line) +
                                     ": more damaged lines follow; they are left out without a message each");
        }
        --messagesLeft_;
    }

    bool First(std::string_view line) {
        // A UTF-8 byte order mark, which an editor may have put in front, must go before the
        // prefixes are compared.
        if (StartsWith(line, "\xEF\xBB\xBF")) line.remove_prefix(3);
        if (StartsWith(line, kTitlePrefix)) {
            out_->format = LogFileFormat::Csv;
            out_->title = std::string(line.substr(kTitlePrefix.size()));
            return true;
        }
        if (StartsWith(line, "<html>")) {
            out_->format = LogFileFormat::Html;
            return true;
        }
        notALog = name_ + ":1: not a Vantrel log (it starts neither with \"Vantrel Log: \" nor with \"<html>\")";
        return false;
    }

    // The reference points into the runs vector, so it is good only until the next run is added.
    // Clearing reserved_ lets the new run make its own estimate of its rows.
    LogRun& NewRun(int line) {
        out_->runs.emplace_back();
        LogRun& run = out_->runs.back();
        run.headingLine = line;
        reserved_ = false;
        return run;
    }

    // After the first row of a run, room for as many rows as the rest of the file can hold, so the
    // arrays do not grow by doubling (a copy of everything so far). Room never filled costs address
    // space only, no memory.
    void Reserve(LogRun& run, std::uint64_t offset, std::uint64_t rowBytes) {
        // One estimate per run. A size of 0 is passed over without setting reserved_, so a later
        // row can still supply one.
        if (reserved_ || rowBytes == 0) return;
        reserved_ = true;
        const std::uint64_t rest = totalBytes_ > offset ? totalBytes_ - offset : 0;
        // With 10,000 bytes left and a first row of 50 bytes, room is made for 202 rows. It is an
        // estimate only; if later rows are shorter, the vectors grow as usual. The cap bounds the
        // request for very large files.
        const std::uint64_t rows = std::min<std::uint64_t>(rest / rowBytes + 2, 50'000'000);
        run.rowLines.reserve(rows);
        run.rowTimes.reserve(rows);
        run.values.reserve(rows * run.labels.size());
        run.flags.reserve(rows * run.labels.size());
    }

    // Values and flags lie in flat arrays, labels.size() entries per row, so row r begins at r *
    // labels.size(). A row with another count would shift the rows after it, which is why both
    // callers compare the count first.
    void AddRow(LogRun& run, int line, const LogTime& time, const double* values, const std::uint8_t* flags) {
        run.rowLines.push_back(line);
        run.rowTimes.push_back(time);
        run.values.insert(run.values.end(), values, values + run.labels.size());
        run.flags.insert(run.flags.end(), flags, flags + run.labels.size());
    }

    // --- CSV

    void Csv(std::string_view line, int number, std::uint64_t offset, bool hasNewline) {
        if (line.empty()) return;
        if (StartsWith(line, kCsvRunStart)) {
            LogRun& run = NewRun(number);
            run.startedText = std::string(line.substr(kCsvRunStart.size()));
            run.started = ParseCsvStart(run.startedText);
            headingDue_ = true;
            return;
        }
        // The comma belongs to the test, so that a line starting "Date,Timer" is not taken for a
        // heading.
        if (line == kCsvHeading || StartsWith(line, std::string(kCsvHeading) + ",")) {
            // A heading without its "Started on" line still opens a run of its own.
            LogRun& run = headingDue_ ? out_->runs.back() : NewRun(number);
            headingDue_ = false;
            run.labels.clear();
            std::string_view rest = line.substr(kCsvHeading.size());
            // rest begins with a comma on each turn: ",CPU,Mem" yields "CPU", then ",Mem" yields
            // "Mem". A comma with nothing after it yields an empty label, so the count of columns
            // still agrees with the rows.
            while (!rest.empty()) {
                rest.remove_prefix(1);
                const std::size_t comma = rest.find(',');
                run.labels.emplace_back(rest.substr(0, comma));
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma);
            }
            return;
        }
        LogTime time;
        // In "12/18,22:10:12,5.00" the date takes places 0 to 4, a comma 5 and the clock 6 to 13.
        // The length is tested first, as the lookups depend on it.
        const bool looksLikeRow = line.size() >= 14 && line[5] == ',' && ParseDate(line.substr(0, 5), &time) &&
                                  ParseClock(line.substr(6, 8), &time.hour, &time.minute, &time.second);
        if (!looksLikeRow) {
            Message(number, "not a log row, run heading or column heading; the line is left out");
            return;
        }
        // With headingDue_ set, the last run has its "Started on" line but no labels yet, so the
        // row's values could not be matched to counters.
        if (out_->runs.empty() || headingDue_) {
            Message(number, "a row before any column heading; it is left out");
            return;
        }
        // A cut can leave a number that looks whole, "12.3" out of "12.34", so a row without its
        // line break is dropped even if it would parse.
        if (!hasNewline) {
            Message(number, "the last row is cut off (the file ends inside it); it is left out");
            return;
        }
        LogRun& run = out_->runs.back();
        const std::size_t count = run.labels.size();
        cells_.resize(count);
        cellFlags_.resize(count);
        // The cells start behind the 14 characters of date, comma and clock, with the comma in
        // front of the first cell.
        std::string_view rest = line.substr(14);
        std::size_t n = 0;
        while (!rest.empty()) {
            if (rest[0] != ',') break;
            rest.remove_prefix(1);
            const std::size_t comma = rest.find(',');
            const std::string_view cell = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma);
            // Surplus cells are counted but not stored, as cells_ has room for count entries; the
            // message below can then name the real number.
            if (n >= count) {
                ++n;
                continue;
            }
            if (cell == "N/A") {
                // -1 merely fills the place in the array. The flag is what marks the reading as
                // failed, since -1 can also be a real value.
                cells_[n] = -1.0;
                cellFlags_[n] = LogRun::kFailed;
            } else if (ParseNumber(cell, &cells_[n])) {
                cellFlags_[n] = 0;
            } else {
                Message(number, "value " + std::to_string(n + 1) + " is not a number; the row is left out");
                return;
            }
            ++n;
        }
        // Catches too few cells as well as too many, before anything reaches the run.
        if (n != count) {
            Message(number, "the row has " + std::to_string(n) + " values but its heading names " +
                                std::to_string(count) + " counters; the row is left out");
            return;
        }
        Reserve(run, offset, line.size() + 1);
        AddRow(run, number, time, cells_.data(), cellFlags_.data());
    }

    // --- HTML

    void Html(std::string_view line, int number, std::uint64_t offset) {
        // While a row is open, its cell lines and its end line are all it takes. Another line,
        // even an empty one, closes the row with a message and is then handled below as usual, so
        // a run heading after a broken row still counts.
        if (row_.open) {
            if (line == kRowEnd) {
                EndRow(number, offset);
                return;
            }
            if (StartsWith(line, kCellStart)) {
                Cell(line, number);
                return;
            }
            Message(row_.line, "row not finished before line " + std::to_string(number) + "; it is left out");
            row_.open = false;
        }
        if (line.empty()) return;
        // Between the heading's first and last line just label lines are expected. Other text is
        // reported without leaving this state; the heading's end line is what opens the table for
        // rows.
        if (inHeading_) {
            if (StartsWith(line, kLabelStart) && EndsWith(line, kLabelEnd)) {
                std::string_view label = line.substr(kLabelStart.size(), line.size() - kLabelStart.size() - kLabelEnd.size());
                ++headingCells_;
                // The first two are the date and the time.
                if (headingCells_ > 2) out_->runs.back().labels.push_back(HtmlDecode(label));
                return;
            }
            if (line == kRowEnd) {
                inHeading_ = false;
                inTable_ = true;
                return;
            }
            Message(number, "unexpected text in a column heading; the line is left out");
            return;
        }
        if (StartsWith(line, kRowStart)) {
            StartRow(line, number);
            return;
        }
        if (StartsWith(line, kHtmlRunStart) && EndsWith(line, kHtmlRunStartEnd)) {
            LogRun& run = NewRun(number);
            run.startedText = std::string(
                line.substr(kHtmlRunStart.size(), line.size() - kHtmlRunStart.size() - kHtmlRunStartEnd.size()));
            run.started = ParseHtmlStart(run.startedText);
            inTable_ = false;
            tableDue_ = true;
            return;
        }
        // Tied to tableDue_, so the sentence counts only between a run heading and its table. The
        // 4 taken off is the length of the closing tag.
        if (StartsWith(line, kTrackPrefix) && EndsWith(line, "</p>") && !out_->runs.empty() && tableDue_) {
            out_->runs.back().logMode = ModeFromText(line.substr(kTrackPrefix.size(), line.size() - kTrackPrefix.size() - 4));
            return;
        }
        if (line == kTableStart) {
            // A table whose run heading was lost is still a run.
            if (!tableDue_) NewRun(number);
            // From here the heading must come before any row: inTable_ stays false until the
            // heading ends, and StartRow refuses rows until then.
            tableDue_ = false;
            inTable_ = false;
            headingStart_ = true;
            return;
        }
        if (line == kHeadingStart && headingStart_) {
            headingStart_ = false;
            inHeading_ = true;
            headingCells_ = 0;
            out_->runs.back().labels.clear();
            return;
        }
        // The table's end stands alone when another run follows, because a run section replaces
        // only the marker behind it. In the last table of the file the marker is still there.
        if (line == kTableEndLine || StartsWith(line, kTableEndLine)) {
            const std::string_view rest = line.substr(kTableEndLine.size());
            inTable_ = false;
            if (rest.empty() || rest == kHeaderEnd) return;
            Message(number, "unexpected text after the end of a table; it is left out");
            return;
        }
        if (line == kHeaderEnd) return;
        // Before the first run, unknown lines are passed over in silence; after it, the same lines
        // would be reported as damage.
        if (out_->runs.empty() && !tableDue_) {
            // The file header: the title and the navigation line matter; the rest is decoration.
            if (StartsWith(line, kTitlePrefix) && EndsWith(line, "</h1>")) {
                // The title was escaped for HTML when it was written, hence the decoding. 5 is the
                // length of the closing tag.
                out_->title = HtmlDecode(line.substr(kTitlePrefix.size(), line.size() - kTitlePrefix.size() - 5));
            } else if (StartsWith(line, "Navigate: ")) {
                out_->backupLink = BackupLinkName(line);
            }
            return;
        }
        Message(number, "unexpected text; the line is left out");
    }

    void StartRow(std::string_view line, int number) {
        // The row's arrays are kept from row to row, so a row costs no allocation.
        row_.open = true;
        row_.damaged = false;
        row_.line = number;
        row_.time = LogTime{};
        row_.values.clear();
        row_.flags.clear();
        std::string_view rest = line.substr(kRowStart.size());
        const std::size_t close = rest.find('>');
        // close may be npos here; colour is then the whole rest, and the test below turns the row
        // down.
        const std::string_view colour = rest.substr(0, close);
        bool ok = close != std::string_view::npos && (colour == "aliceblue" || colour == "whitesmoke");
        if (ok) {
            rest.remove_prefix(close + 1);
            // "<td>MM/DD</td><td>HH:MM:SS</td>"
            ok = rest.size() == 4 + 5 + 9 + 8 + 5 && StartsWith(rest, "<td>") && rest.substr(9, 9) == "</td><td>" &&
                 EndsWith(rest, kCellEnd) && ParseDate(rest.substr(4, 5), &row_.time) &&
                 ParseClock(rest.substr(18, 8), &row_.time.hour, &row_.time.minute, &row_.time.second);
        }
        if (!ok) {
            Message(number, "the row's date and time cannot be read; the row is left out");
            // The row stays open although it is damaged. Its cell lines and end line are then
            // taken in quietly, and one broken row gives one message instead of one per line.
            row_.damaged = true;
        } else if (out_->runs.empty() || !inTable_) {
            Message(number, "a row outside a table with a column heading; it is left out");
            row_.damaged = true;
        }
    }

    void Cell(std::string_view line, int number) {
        // Compared as a whole line first: it begins like other cells, but N/A would fail as a
        // number below.
        if (line == kFailedCell) {
            row_.values.push_back(-1.0);
            row_.flags.push_back(LogRun::kFailed);
            return;
        }
        std::string_view rest = line.substr(kCellStart.size());
        std::uint8_t flags = 0;
        // The formatter writes the colour directly before the closing bracket of the tag, so once
        // it is removed a bracket must come next, critical or not.
        if (StartsWith(rest, kPink)) {
            flags |= LogRun::kCritical;
            rest.remove_prefix(kPink.size());
        }
        bool ok = !rest.empty() && rest[0] == '>' && EndsWith(rest, kCellEnd);
        double value = 0.0;
        if (ok) {
            // Takes off the bracket in front and the tag behind, which leaves the number and
            // perhaps an arrow. A critical cell showing 12.50 with a rising arrow ends as 12.5
            // with kCritical and kArrowUp set.
            rest = rest.substr(1, rest.size() - 1 - kCellEnd.size());
            if (EndsWith(rest, kArrowUp)) {
                flags |= LogRun::kArrowUp;
                rest.remove_suffix(kArrowUp.size());
            } else if (EndsWith(rest, kArrowDown)) {
                flags |= LogRun::kArrowDown;
                rest.remove_suffix(kArrowDown.size());
            }
            ok = ParseNumber(rest, &value);
        }
        if (!ok) {
            // Reports the first bad cell of a row; later ones find the row damaged and stay
            // silent.
            if (!row_.damaged) Message(number, "a cell whose value cannot be read; its row is left out");
            row_.damaged = true;
        }
        row_.values.push_back(value);
        row_.flags.push_back(flags);
    }

    void EndRow(int number, std::uint64_t offset) {
        row_.open = false;
        // Past this point the run and its labels exist, because StartRow marks a row damaged when
        // there is no run or no finished heading, and no run can begin while a row is open.
        if (row_.damaged) return;
        LogRun& run = out_->runs.back();
        if (row_.values.size() != run.labels.size()) {
            Message(row_.line, "the row has " + std::to_string(row_.values.size()) + " cells but its heading names " +
                                   std::to_string(run.labels.size()) + " counters; the row is left out");
            return;
        }
        (void)number;
        // The row's size runs from its opening line, as noted by NoteLineStart, to the end of this
        // line. CSV rows pass their own length instead.
        Reserve(run, offset, offset > rowStartOffset_ ? offset - rowStartOffset_ : 0);
        AddRow(run, row_.line, row_.time, row_.values.data(), row_.flags.data());
    }

public:
    // Where the current line begins; rows measure their size by it for the reservation.
    void NoteLineStart(std::uint64_t offset, std::string_view line) {
        if (out_->format == LogFileFormat::Html && StartsWith(line, kRowStart)) rowStartOffset_ = offset;
    }

private:
    // A reference, so the caller's string must outlive the parser. The same holds for name_ in
    // LineSplitter.
    const std::string& name_;
    LogFile* out_;
    // Serves the estimate in Reserve alone; how much is read does not depend on it.
    std::uint64_t totalBytes_;
    bool firstSeen_ = false;
    int messagesLeft_ = kMaxMessages;
    int lastLine_ = 0;
    bool lastHadNewline_ = false;
    bool lastIsEndMarker_ = false;
    bool reserved_ = false;
    bool headingDue_ = false;  // CSV: a "Started on" line waits for its heading
    bool tableDue_ = false;    // HTML: a run heading waits for its table
    // HTML: a table has begun and its heading row is expected next.
    bool headingStart_ = false;
    bool inHeading_ = false;
    // HTML: the column heading has ended and rows may follow, until the table's end or the next
    // run.
    bool inTable_ = false;
    int headingCells_ = 0;
    std::uint64_t rowStartOffset_ = 0;
    OpenRow row_;
    // Scratch space for one CSV row, kept between rows so that its memory is used again.
    std::vector<double> cells_;
    std::vector<std::uint8_t> cellFlags_;
};

// Splits the bytes given piece by piece into lines and hands them to the parser.
class LineSplitter {
public:
    LineSplitter(LogParser& parser, const std::string& name, LogFile* out)
        : parser_(parser), name_(name), out_(out) {}

    // May be called with pieces cut at arbitrary places. False means the first line showed that
    // this is no log, and the caller should stop feeding.
    bool Feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t nl = bytes.find('\n');
            if (nl == std::string_view::npos) {
                // No line break is left in this piece. Its bytes wait in carry_ for the next one,
                // or are dropped while an overlong line is being skipped; either way they count as
                // consumed, which keeps later offsets right.
                if (!skipping_) {
                    if (carry_.size() + bytes.size() > kMaxLine) {
                        if (!TooLong()) return false;
                    } else {
                        carry_.append(bytes);
                    }
                }
                consumed_ += bytes.size();
                return true;
            }
            const std::string_view piece = bytes.substr(0, nl);
            // carry_ holds bytes already counted, so the line began that much earlier: with 10
            // bytes consumed and 2 of them carried, it starts at offset 8. This must be worked out
            // before consumed_ moves on.
            const std::uint64_t start = consumed_ - carry_.size();
            consumed_ += nl + 1;
            bytes.remove_prefix(nl + 1);
            ++line_;
            // This break ends an overlong line. The line has been counted above, and its remaining
            // bytes are not handed on as if they were a line of their own.
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            // A line that lies whole in this piece is passed on without a copy.
            if (carry_.empty()) {
                if (!Emit(piece, start, true)) return false;
            } else if (carry_.size() + piece.size() > kMaxLine) {
                if (!TooLong()) return false;
                skipping_ = false;
            } else {
                carry_.append(piece);
                const bool ok = Emit(carry_, start, true);
                carry_.clear();
                if (!ok) return false;
            }
        }
        return true;
    }

    bool Finish() {
        // What is still carried is a last line without its break. Passing false lets the parser
        // recognise a cut-off CSV row or a proper HTML ending.
        if (!carry_.empty()) {
            ++line_;
            const bool ok = Emit(carry_, consumed_ - carry_.size(), false);
            carry_.clear();
            if (!ok) return false;
        }
        parser_.Finish();
        return true;
    }

    int Lines() const { return line_; }

private:
    bool Emit(std::string_view line, std::uint64_t start, bool newline) {
        parser_.NoteLineStart(start, line);
        // The offset given is the place just after the line and its break. The view points into
        // the caller's buffer or carry_, both of which are reused, so the parser must not keep it.
        return parser_.Line(line, line_, start + line.size() + (newline ? 1 : 0), newline);
    }

    // False when it is the first line: then the file is no log at all.
    bool TooLong() {
        if (line_ == 0) {
            parser_.notALog = name_ + ":1: not a Vantrel log (its first line is longer than any log's)";
            return false;
        }
        out_->messages.push_back(name_ + ":" + std::to_string(line_ + 1) + ": a line of more than " +
                                 std::to_string(kMaxLine) + " bytes; it is left out");
        carry_.clear();
        skipping_ = true;
        return true;
    }

    LogParser& parser_;
    const std::string& name_;
    LogFile* out_;
    std::string carry_;
    std::uint64_t consumed_ = 0;
    int line_ = 0;
    bool skipping_ = false;
};

// The reason was left in notALog by the parser or the splitter. error may be null when the caller
// does not want the text.
LogReadResult NotALog(LogParser& parser, std::string* error) {
    if (error) *error = parser.notALog;
    return LogReadResult::NotALog;
}

}  // namespace

int LogFile::RowCount() const {
    int rows = 0;
    for (const LogRun& run : runs) rows += run.RowCount();
    return rows;
}

LogReadResult ParseLog(std::string_view bytes, const std::string& name, LogFile* out, std::string* error) {
    *out = LogFile{};
    out->path = name;
    if (bytes.empty()) {
        if (error) *error = name + ": the file is empty, not a Vantrel log";
        return LogReadResult::NotALog;
    }
    LogParser parser(name, out, bytes.size());
    LineSplitter lines(parser, name, out);
    // The parser fails on the first line alone; later damage ends up in out->messages and the
    // result is still Ok.
    if (!lines.Feed(bytes) || !lines.Finish()) return NotALog(parser, error);
    return LogReadResult::Ok;
}

LogReadResult ReadLog(const std::string& path, LogFile* out, std::string* error, const LogReadProgress& progress) {
    *out = LogFile{};
    out->path = path;
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the test
    // for a plain file is reached.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error) *error = path + ": cannot open the file: " + std::strerror(errno);
        return LogReadResult::CannotRead;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answer concerns the very file that is
    // read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (error) *error = path + ": not a plain file";
        return LogReadResult::CannotRead;
    }
    const auto total = static_cast<std::uint64_t>(st.st_size);
    if (total == 0) {
        close(fd);
        if (error) *error = path + ": the file is empty, not a Vantrel log";
        return LogReadResult::NotALog;
    }
    LogParser parser(path, out, total);
    LineSplitter lines(parser, path, out);
    std::string buffer(kChunk, '\0');
    std::uint64_t done = 0;
    LogReadResult result = LogReadResult::Ok;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = path + ": cannot read the file: " + std::strerror(errno);
            result = LogReadResult::CannotRead;
            break;
        }
        if (n == 0) {
            // read returns 0 at the end of the file, and only then may the last line be completed.
            // The loop goes by this, not by total, as the log may grow while it is read.
            if (!lines.Finish()) result = NotALog(parser, error);
            break;
        }
        done += static_cast<std::uint64_t>(n);
        if (!lines.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            result = NotALog(parser, error);
            break;
        }
        // Called after a chunk has been parsed. The smaller of the two values is passed, so that a
        // log growing meanwhile does not report more than its total. An empty progress function is
        // skipped.
        if (progress && !progress(std::min(done, total), total)) {
            if (error) *error = path + ": reading was cancelled";
            result = LogReadResult::Cancelled;
            break;
        }
    }
    close(fd);
    // After a failure or cancellation the rows read so far are discarded, so the caller does not
    // take part of a log for the whole; the path alone is kept.
    if (result != LogReadResult::Ok) {
        const std::string keep = out->path;
        *out = LogFile{};
        out->path = keep;
    }
    return result;
}

std::string BackupLogPath(const std::string& logPath) {
    for (std::string_view ext : {std::string_view("-log.html"), std::string_view("-log.csv")}) {
        // A name must stand before the suffix: "cpu-log.csv" gives "cpu-log-bkup.csv", while
        // "-log.csv" and "logs/-log.csv" give an empty string, as does a path with another ending.
        // substr(4) drops "-log" and leaves the extension.
        if (EndsWith(logPath, ext) && logPath.size() > ext.size() && logPath[logPath.size() - ext.size() - 1] != '/') {
            return logPath.substr(0, logPath.size() - ext.size()) + "-log-bkup" + std::string(ext.substr(4));
        }
    }
    return {};
}

// Puts the runs and messages of older in front of those in log, which keeps them in order of time
// when older is the backup. Title, path and completeness of log stay as they are, and older gives
// up its runs and messages. Messages begin with the name of their own file, so they can still be
// told apart.
void PrependOlderLog(LogFile&& older, LogFile* log) {
    std::vector<LogRun> runs = std::move(older.runs);
    runs.insert(runs.end(), std::make_move_iterator(log->runs.begin()), std::make_move_iterator(log->runs.end()));
    log->runs = std::move(runs);
    std::vector<std::string> messages = std::move(older.messages);
    messages.insert(messages.end(), log->messages.begin(), log->messages.end());
    log->messages = std::move(messages);
}

}  // namespace vantrel
