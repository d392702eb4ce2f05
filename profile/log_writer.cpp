#include "profile/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "engine/messages.h"
#include "engine/monitor.h"
#include "engine/windrose_data.h"
#include "platform/atomic_file.h"
#include "platform/c_format.h"
#include "platform/product_info.h"

namespace vantrel {

namespace {

// The end of a file that holds only its header, and the end of a file whose last table is open for
// more rows. The second ends with the first, so a run section finds its place after either.
constexpr std::string_view kHeaderEnd = "<a name=end></body></html>";
constexpr std::string_view kTableEnd = "</table><a name=end></body></html>";

constexpr const char* kArrowUp = " <font color=red><b>&uarr;</b></font>";
constexpr const char* kArrowDown = " <font color=green><b>&darr;</b></font>";

// Logs are written by the service as root: never follow a link planted at the log's own name, and
// never block on something that is not a plain file.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Labels and names come from a profile that anyone may have written; in a page a browser opens they
// must stay text.
std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A file name used as a relative link: the characters that would end the path part of a URL are
// percent-encoded, then the whole is escaped for the attribute.
std::string HrefFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '%' || c == '#' || c == '?') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return HtmlText(out);
}

// Appends the parts in order (also spares the temporaries of chained string additions).
void Append(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out.append(part);
}

std::string TwoDecimals(double value) { return platform::FormatFixed(value, 2); }

const char* ModeText(int mode) {
    switch (mode) {
        case 1: return "every update of counter values.";
        case 2: return "changes in counter values only.";
        default: return "changes in counter states only.";
    }
}

long long FileSize(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
}

}  // namespace

LogWriter::LogWriter(Monitor& owner) : owner_(owner), clock_([] { return std::time(nullptr); }) {}

LogWriter::~LogWriter() { CloseLog(); }

void LogWriter::SetClock(std::function<std::time_t()> clock) {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    clock_ = std::move(clock);
}

int LogWriter::Mode() const {
    int mode = owner_.settings_.LogMode;
    return mode >= 1 && mode <= 3 ? mode : 0;
}

LogWriter::Format LogWriter::Fmt() const { return owner_.settings_.LogFormat == 1 ? Format::Csv : Format::Html; }

std::tm LogWriter::Now() const {
    std::time_t t = clock_();
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

bool LogWriter::SetLogProfile(const std::string& profilePath, bool startRun) {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    std::string::size_type slash = profilePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : profilePath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? profilePath : profilePath.substr(slash + 1);
    std::string::size_type dot = name.rfind('.');
    logFolder_ = folder + "Logs/";
    logBaseName_ = dot == std::string::npos ? name : name.substr(0, dot);
    bool ok = OpenLog(false);
    if (startRun) StartRunSection();
    return ok;
}

bool LogWriter::OpenLog(bool forceRotate) {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    CloseLog();
    rowCount_ = 0;
    if (Mode() == 0) return true;
    // No profile has named the log yet (a new profile before its first save).
    if (logFolder_.empty()) return false;
    if (!PrepareLogFile(forceRotate)) return false;

    int flags = O_RDWR | kOpenFlags | (Fmt() == Format::Csv ? O_APPEND : 0);
    int fd = open(logPath_.c_str(), flags);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        file_ = fdopen(fd, Fmt() == Format::Csv ? "a" : "r+");
        if (!file_) close(fd);
    }
    if (!file_) {
        owner_.Notify(kMsgCannotWrite, MessageText(kMsgCannotWrite) + logPath_);
        return false;
    }
    if (fileIsNew_) WriteFileHeader(currentName_, backupName_);
    return true;
}

bool LogWriter::PrepareLogFile(bool forceRotate) {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    const char* extension = Fmt() == Format::Csv ? ".csv" : ".html";
    currentName_ = logBaseName_ + "-log" + extension;
    logPath_ = logFolder_ + currentName_;
    backupName_.clear();
    fileIsNew_ = false;

    mkdir(logFolder_.c_str(), 0755);

    long long limit = static_cast<long long>(owner_.settings_.LogFileSize) * 1024;
    if (forceRotate || FileSize(logPath_) >= limit) {
        backupName_ = logBaseName_ + "-log-bkup" + extension;
        std::string backupPath = logFolder_ + backupName_;
        unlink(backupPath.c_str());
        // rename moves a link itself, never what it points to.
        if (platform::ActiveFileSystemCalls().rename(logPath_.c_str(), backupPath.c_str()) != 0) backupName_.clear();
    }

    int fd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (fd >= 0) {
        fileIsNew_ = true;
    } else if (errno == EEXIST) {
        fd = open(logPath_.c_str(), O_WRONLY | kOpenFlags);
    }
    if (fd < 0) return false;
    struct stat st {};
    bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // An existing empty file gets the header a new one gets; without it an HTML log has no end
    // marker for its first run section to replace.
    if (usable && st.st_size == 0) fileIsNew_ = true;
    close(fd);
    return usable;
}

void LogWriter::WriteFileHeader(const std::string& currentName, const std::string& backupName) {
    std::string text;
    if (Fmt() == Format::Csv) {
        Append(text, {"Vantrel Log: ", logBaseName_, "\n"});
    } else {
        const std::string address = HtmlText(platform::ProductWebAddress());
        text = "<html><body>\n<h1>";
        Append(text, {"<a href=\"", address, "\">\n<img border=0 align=absmiddle alt=\"Home\" \nsrc=\"", address,
                      "/images/log.gif", "\"></a>\n"});
        Append(text, {"Vantrel Log: ", HtmlText(logBaseName_), "</h1>\n"});
        text += "Navigate: <a href=\"#end\">End Of File</a>";
        Append(text, {" &#8226; <a href=\"", HrefFileName(currentName), "\">Current Log</a>"});
        if (!backupName.empty()) Append(text, {" &#8226; <a href=\"", HrefFileName(backupName), "\">Backup Log</a>"});
        text += "<br>\n";
        text += kHeaderEnd;
    }
    WriteOverEnd(text, {});
}

bool LogWriter::EndsWith(std::string_view marker, long long* size) {
    int fd = fileno(file_);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *size = 0;
        return false;
    }
    *size = static_cast<long long>(st.st_size);
    if (marker.empty() || *size < static_cast<long long>(marker.size())) return false;
    char tail[64];
    ssize_t n = pread(fd, tail, marker.size(), static_cast<off_t>(*size - static_cast<long long>(marker.size())));
    return n == static_cast<ssize_t>(marker.size()) && std::memcmp(tail, marker.data(), marker.size()) == 0;
}

void LogWriter::WriteOverEnd(const std::string& piece, std::string_view marker) {
    long long size = 0;
    const bool overMarker = EndsWith(Fmt() == Format::Html ? marker : std::string_view(), &size);
    WriteOverEnd(piece, marker, overMarker, size);
}

void LogWriter::WriteOverEnd(const std::string& piece, std::string_view marker, bool overMarker,
                             long long size) {
    int fd = fileno(file_);
    const bool html = Fmt() == Format::Html;
    const auto end = static_cast<off_t>(size);
    // Write errors are not reported, but the file must stay a complete document whatever fails.
    if (!overMarker) {
        // CSV is opened for appending; an HTML file whose tail is not ours keeps it and gets the
        // piece after it.
        if (html && lseek(fd, end, SEEK_SET) < 0) return;
        if (platform::WriteFully(fd, piece) != 0) (void)ftruncate(fd, end);
        return;
    }
    // The piece replaces the marker. Its part beyond the marker's length goes first: if that
    // cannot be written, cutting the file back restores it exactly, and once it is written the file
    // ends with the new marker already. Then the marker is overwritten in place.
    const auto at = static_cast<off_t>(size - static_cast<long long>(marker.size()));
    const std::string_view text(piece);
    const std::size_t head = std::min(marker.size(), text.size());
    if (text.size() > head) {
        if (lseek(fd, end, SEEK_SET) < 0) return;
        if (platform::WriteFully(fd, text.substr(head)) != 0) {
            (void)ftruncate(fd, end);
            return;
        }
    }
    if (lseek(fd, at, SEEK_SET) < 0) return;
    if (platform::WriteFully(fd, text.substr(0, head)) != 0) {
        if (ftruncate(fd, end) == 0 && lseek(fd, at, SEEK_SET) >= 0) platform::WriteFully(fd, marker);
        return;
    }
    if (text.size() < marker.size()) (void)ftruncate(fd, at + static_cast<off_t>(text.size()));
}

std::string LogWriter::RunSectionHtml() const {
    const WindroseData& d = WindroseRecord(owner_);
    std::string text = "\n<p><font size=+1><b>Started ";
    text += platform::FormatTime("on %A, %B %d, %Y at %H:%M:%S", Now());
    text += "</b></font><br>\n";
    text += "Logging is set to track ";
    text += ModeText(Mode());
    text += "</p>\n\n";
    text += "<table border=1 cellspacing=0 cellpadding=4>\n";
    text += " <tr>\n  <th>Date</th>\n  <th>Time</th>\n";
    for (int i = 0; i < d.axisCount; ++i) {
        Append(text, {"  <th>", HtmlText(d.axes[static_cast<std::size_t>(i)].name.value_or(std::string())), "</th>\n"});
    }
    text += " </tr>\n\n";
    text += kTableEnd;
    return text;
}

bool LogWriter::StartRunSection() {
    const WindroseData& d = WindroseRecord(owner_);
    std::lock_guard lock(d.lock);
    if (!file_ || Mode() == 0) return Mode() == 0;
    if (Fmt() == Format::Csv) {
        std::string text;
        Append(text, {"\nStarted on ", platform::FormatTime("%A %m/%d/%Y at %H:%M:%S", Now()), "\n"});
        text += "Date,Time";
        for (int i = 0; i < d.axisCount; ++i) {
            std::string label = d.axes[static_cast<std::size_t>(i)].name.value_or(std::string());
            std::erase(label, ',');
            Append(text, {",", label});
        }
        text += "\n";
        WriteOverEnd(text, {});
    } else {
        WriteOverEnd(RunSectionHtml(), kHeaderEnd);
    }
    return true;
}

bool LogWriter::WriteLogRow(const std::vector<double>& currentValues) {
    const WindroseData& d = WindroseRecord(owner_);
    std::lock_guard lock(d.lock);
    CheckLogSize();
    if (!file_ || Mode() == 0) return Mode() == 0;

    const int mode = Mode();
    const auto count = static_cast<std::size_t>(d.axisCount);
    if (previousValues_.size() < count) previousValues_.resize(count, 0.0);
    if (lastRowValues_.size() < count) lastRowValues_.resize(count, 0.0);

    enum Arrow : unsigned char { None, Up, Down };
    struct CellText {
        bool failed;
        bool critical;
        Arrow arrow;
    };
    std::vector<CellText> cells(count);
    bool valueChanged = false;
    bool stateChanged = false;
    for (std::size_t i = 0; i < count; ++i) {
        const AxisData& axis = d.axes[i];
        double cur = i < currentValues.size() ? currentValues[i] : -1.0;
        double prev = previousValues_[i];
        bool failedNow = cur == -1.0;
        bool failedBefore = prev == -1.0;
        bool normalBefore = axis.criticalValue > prev;
        double v = -1.0;
        if (!failedNow) {
            v = cur / axis.multiplier;
            if (axis.inverse) v = v < axis.maxValue ? axis.maxValue - v : 0.0;
            // A multiplier of 0 from a hand-edited profile gives no number: log it as failed.
            if (!std::isfinite(v)) {
                failedNow = true;
                v = -1.0;
            }
        }
        bool normalNow = axis.criticalValue > v;
        double reference = mode == 3 ? lastRowValues_[i] : prev;
        Arrow arrow = None;
        if (TwoDecimals(reference) != TwoDecimals(v)) {
            valueChanged = true;
            if (rowCount_ != 0) arrow = v > prev ? Up : Down;
        }
        if (normalNow != normalBefore || failedNow != failedBefore) stateChanged = true;
        if (failedNow) arrow = None;
        cells[i] = {failedNow, !normalNow, arrow};
        // A failed counter keeps the mark -1 itself, so the next sample sees it was failed whatever
        // the axis's multiplier or inversion.
        previousValues_[i] = v;
    }
    if (rowCount_ != 0 && ((mode == 3 && !stateChanged) || (mode == 2 && !valueChanged))) return true;

    const std::tm now = Now();
    const std::string date = platform::FormatTime("%m/%d", now);
    const std::string time = platform::FormatTime("%H:%M:%S", now);
    std::string text;
    if (Fmt() == Format::Csv) {
        Append(text, {date, ",", time});
        for (std::size_t i = 0; i < count; ++i) {
            if (cells[i].failed) {
                text += ",N/A";
            } else {
                Append(text, {",", TwoDecimals(previousValues_[i])});
            }
        }
        text += "\n";
        WriteOverEnd(text, {});
    } else {
        long long size = 0;
        // A row belongs in a table: a file whose last table was lost gets a new one first.
        bool overTable = EndsWith(kTableEnd, &size);
        if (!overTable) {
            WriteOverEnd(RunSectionHtml(), kHeaderEnd);
            overTable = EndsWith(kTableEnd, &size);
        }
        text = " <tr bgcolor=";
        text += rowCount_ % 2 == 0 ? "aliceblue" : "whitesmoke";
        Append(text, {"><td>", date, "</td><td>", time, "</td>\n"});
        for (std::size_t i = 0; i < count; ++i) {
            if (cells[i].failed) {
                text += "  <td nowrap bgcolor=silver>N/A</td>\n";
                continue;
            }
            text += "  <td nowrap ";
            text += cells[i].critical ? "bgcolor=pink" : "";
            Append(text, {">", TwoDecimals(previousValues_[i])});
            text += cells[i].arrow == Up ? kArrowUp : cells[i].arrow == Down ? kArrowDown : "";
            text += "</td>\n";
        }
        text += " </tr>\n";
        text += kTableEnd;
        WriteOverEnd(text, kTableEnd, overTable, size);
    }
    lastRowValues_ = previousValues_;
    ++rowCount_;
    return true;
}

bool LogWriter::CheckLogSize() {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    if (Mode() == 0 || logPath_.empty()) return true;
    long long limit = static_cast<long long>(owner_.settings_.LogFileSize) * 1024;
    if (FileSize(logPath_) < limit) return true;
    bool ok = OpenLog(false);
    StartRunSection();
    return ok;
}

bool LogWriter::CleanLog() {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    CloseLog();
    bool ok = OpenLog(true);
    StartRunSection();
    return ok;
}

std::string LogWriter::GetLogPath() const {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    return logPath_;
}

void LogWriter::CloseLog() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void LogWriter::BeginRun(int axisCount) {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    previousValues_.assign(static_cast<std::size_t>(axisCount > 0 ? axisCount : 0), 0.0);
    lastRowValues_ = previousValues_;
    rowCount_ = 0;
}

void LogWriter::EndRun() {
    std::lock_guard lock(WindroseRecord(owner_).lock);
    previousValues_.clear();
    lastRowValues_.clear();
}

}  // namespace vantrel
