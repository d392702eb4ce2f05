#pragma once
// How a log looks: the pieces of text the log writer puts into its file. The writer decides when a
// row is due and what each cell shows; a format only spells it out. A new format is one more class.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sample_record.h"

namespace vantrel {

enum class LogArrow : std::uint8_t { None = 0, Up = 1, Down = 2 };

// One cell of a log row.
struct LogCell {
    bool failed = false;
    bool critical = false;
    LogArrow arrow = LogArrow::None;
    double value = 0.0;  // the scaled value; meaningless when failed
};

class LogFormat {
public:
    virtual ~LogFormat() = default;
    virtual std::string_view Extension() const = 0;  // ".html"
    // True when every piece is appended to the file; otherwise each piece takes the place of an end
    // marker, so the file is a complete document after every write.
    virtual bool Appends() const = 0;
    // The end of a file that holds only its header (a run section replaces it), and the end of a
    // file whose last run section is open for more rows (a row replaces it). The second ends with
    // the first. Both empty for a format that appends.
    virtual std::string_view HeaderEnd() const = 0;
    virtual std::string_view RowEnd() const = 0;

    // The start of a new file: its base name, its own file name and that of its backup (empty when
    // there is none).
    virtual std::string Header(std::string_view baseName, std::string_view currentName,
                               std::string_view backupName) const = 0;
    // mode is the log mode (1..3) the section says it tracks.
    virtual std::string RunSection(const std::tm& started, int mode, const std::vector<AxisHeading>& axes) const = 0;
    // rowNumber counts the rows of the run section from 0.
    virtual std::string Row(const std::tm& time, int rowNumber, const std::vector<LogCell>& cells) const = 0;
};

// A value as every format writes it, two decimals; the writer also compares values by it.
std::string LogValueText(double value);

// The format a LogFormat setting names: 1 is CSV, anything else HTML.
const LogFormat& LogFormatFor(int setting);

}  // namespace vantrel
