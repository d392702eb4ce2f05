// Reading and writing a profile: the display keys and axis blocks of the Windrose, and everything
// else through its hooks (a Monitor's add the header, the 25 settings and the counter paths).
#include "profile/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/monitor.h"
#include "model/profile_writer.h"
#include "model/windrose.h"
#include "model/windrose_data.h"
#include "platform/atomic_file.h"
#include "platform/c_format.h"

namespace vantrel {

namespace {

// A piece of a line is at most this long; a longer line is read as several lines, as a 2,048-byte
// buffer read by fgets would give it.
constexpr std::size_t kPieceLength = 2046;

struct DisplayKey {
    const char* key;
    int DisplaySettings::*field;
};

constexpr DisplayKey kDisplayKeys[] = {
    {"GridStep", &DisplaySettings::gridStep},       {"CriticalBorder", &DisplaySettings::criticalBorder},
    {"ShowNames", &DisplaySettings::showNames},     {"ShowNumbers", &DisplaySettings::showNumbers},
    {"ShowValues", &DisplaySettings::showValues},   {"LabelTrunc", &DisplaySettings::labelTrunc},
};

// A profile is a few kilobytes (32 axes with their paths); anything larger than this, or anything
// that is not a regular file (a FIFO, /dev/zero), is no profile and fails to load at once.
constexpr std::size_t kMaxProfileSize = 1024 * 1024;

// Takes the next piece of a line from text, line feed included when it fits. False at the end.
// `complete` tells whether the piece ends its line (a line feed or the end of the text) rather than
// the piece length. Like a C string, a piece ends at a NUL byte.
bool ReadPiece(std::string_view& text, std::string& piece, bool& complete) {
    if (text.empty()) return false;
    complete = true;
    std::size_t end = text.find('\n');
    std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    if (length > kPieceLength) {
        length = kPieceLength;
        // A carriage return and line feed count as one line ending, as text mode reads them, so a
        // line that fills the piece up to its carriage return still ends here.
        if (text[length - 1] == '\r' && text[length] == '\n') ++length;
        else complete = false;
    }
    piece.assign(text.substr(0, length));
    text.remove_prefix(length);
    std::size_t nul = piece.find('\0');
    if (nul != std::string::npos) {
        // The text ends at the NUL, so it ends its line there as well.
        piece.resize(nul);
        complete = true;
    }
    return true;
}

// Save replaces the target of a symbolic link, so a profile kept behind a link stays linked.
std::string SaveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// 0666 less the process's umask, read without changing it (setting it to read it would race with
// files that other threads create meanwhile).
mode_t NewFileMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtol(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// A numeric key with nothing after "=" keeps the value it had.
void ParseIntInto(const std::string* value, int& field) {
    if (value) field = platform::ParseInt(*value);
}
void ParseRealInto(const std::string* value, double& field) {
    if (value) field = platform::ParseReal(*value);
}

}  // namespace

bool SaveProfile(Windrose& w, const std::string& path) {
    WindroseData& d = WindroseRecord(w);
    std::lock_guard lock(d.lock);

    ProfileWriter file;
    if (!w.WriteHeader(file)) return false;
    for (const DisplayKey& k : kDisplayKeys) file.Int(k.key, d.display.*k.field);
    if (!w.WriteSettings(file)) return false;
    file.Line("");
    for (int i = 0; i < d.axisCount; ++i) {
        const AxisData& axis = d.axes[static_cast<std::size_t>(i)];
        file.Line("BeginAxis");
        // An axis read without a Name or Desc line is saved with an empty one.
        file.Text("Name", axis.name.value_or(std::string()));
        file.Text("Desc", axis.description.value_or(std::string()));
        file.Real("MinValue", axis.minValue);
        file.Real("MaxValue", axis.maxValue);
        file.Real("CriticalValue", axis.criticalValue);
        file.Real("Multiplier", axis.multiplier);
        file.Int("Inverse", axis.inverse ? 1 : 0);
        if (axis.extra && !w.WriteAxisExtra(file, axis.extra)) return false;
        file.Line("EndAxis");
        file.Line("");
    }
    // Written beside the old file and renamed over it: a failed save leaves the old profile whole.
    if (path.empty() || platform::WriteFileAtomically(SaveTarget(path), file.Contents(), NewFileMode()) != 0) {
        return false;
    }
    w.SetModified(false, false);
    return true;
}

bool LoadProfile(Windrose& w, const std::string& path) {
    if (path.empty()) return false;
    WindroseData& d = WindroseRecord(w);
    std::lock_guard lock(d.lock);
    d.lastError = WindroseError::None;

    std::string contents;
    if (platform::ReadRegularFile(path, kMaxProfileSize, &contents) != 0) return false;
    std::string_view rest = contents;

    AxisData* axis = nullptr;
    std::string line;
    std::string key;
    std::string valueText;
    bool complete = true;
    while (ReadPiece(rest, line, complete)) {
        if (!line.empty() && line.front() == '#') continue;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // Profiles made on Windows end their lines with a carriage return as well. All of them go,
        // so that a text saved with a carriage return at its end reads back the same.
        if (complete) {
            while (!line.empty() && line.back() == '\r') line.pop_back();
        }
        const std::string* value = &valueText;
        std::string::size_type eq = line.find('=');
        if (eq == std::string::npos) {
            key = line;
            valueText = line;
        } else {
            key.assign(line, 0, eq);
            valueText.assign(line, eq + 1);
            if (valueText.empty()) value = nullptr;
        }

        if (key == "BeginAxis") {
            if (d.axisCount >= d.axisCapacity) break;
            axis = &d.axes[static_cast<std::size_t>(d.axisCount++)];
            *axis = AxisData{};
            continue;
        }
        if (key == "EndAxis") {
            axis = nullptr;
            continue;
        }
        if (!axis) {
            bool display = false;
            for (const DisplayKey& k : kDisplayKeys) {
                if (key == k.key) {
                    ParseIntInto(value, d.display.*k.field);
                    display = true;
                    break;
                }
            }
            if (!display) w.ReadSetting(key, value);
            continue;
        }
        if (key == "Name") {
            axis->name = value ? *value : std::string();
        } else if (key == "Desc") {
            axis->description = value ? *value : std::string();
        } else if (key == "MinValue") {
            ParseRealInto(value, axis->minValue);
        } else if (key == "MaxValue") {
            ParseRealInto(value, axis->maxValue);
        } else if (key == "CriticalValue") {
            ParseRealInto(value, axis->criticalValue);
        } else if (key == "Multiplier") {
            ParseRealInto(value, axis->multiplier);
        } else if (key == "Inverse") {
            if (value) axis->inverse = platform::ParseInt(*value) != 0;
        } else if (AxisExtra extra = w.ReadAxisExtra(key, value)) {
            if (axis->extra) w.FreeAxisExtra(axis->extra);
            axis->extra = extra;
        }
    }
    w.SetModified(false, false);
    return true;
}

bool HoldsProfileKeys(const std::string& path) {
    std::string contents;
    if (path.empty() || platform::ReadRegularFile(path, kMaxProfileSize, &contents) != 0) return false;
    std::string_view rest = contents;
    std::string line;
    bool complete = true;
    while (ReadPiece(rest, line, complete)) {
        const std::string_view key = std::string_view(line).substr(0, line.find_first_of("=\r\n"));
        if (key == "BeginAxis" || Monitor::IsSettingKey(key)) return true;
        for (const DisplayKey& k : kDisplayKeys)
            if (key == k.key) return true;
    }
    return false;
}

bool LoadProfile(Monitor& monitor, const std::string& path) {
    bool ok = LoadProfile(static_cast<Windrose&>(monitor), path);
    if (ok) monitor.SetLogProfile(path, false);
    monitor.SetModified(false);
    return ok;
}

}  // namespace vantrel
