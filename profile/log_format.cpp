/*
 * Spells out log text as a growing HTML page or as CSV lines, behind the LogFormat interface. A
 * file starts with Header, takes a RunSection for a run, and then that run's Rows. The HTML pieces
 * close the document themselves, so the next piece has to overwrite the closing text, while CSV
 * pieces are simply added. Both classes hold no state, and LogFormatFor hands out one shared
 * object of each. The reader in profile/log_reader.cpp matches these strings literally, so a
 * change of wording or spacing here needs the same change there.
 */
#include "profile/log_format.h"

#include <initializer_list>

#include "platform/c_format.h"
#include "platform/product_info.h"

namespace vantrel {

namespace {

// Appends the parts in order (also spares the temporaries of chained string additions).
void Append(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out.append(part);
}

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
        // The percent sign is encoded too, so a name that really contains "%23" is not read back
        // as "#". As an example, "log #1.html" becomes "log %231.html": the byte is 0x23, whose
        // upper half gives 2 and lower half 3.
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

// Mode 3 and unknown modes share the last text. ModeFromText in the reader compares the whole
// sentence, full stop included, to get the number back.
const char* ModeText(int mode) {
    switch (mode) {
        case 1: return "every update of counter values.";
        case 2: return "changes in counter values only.";
        default: return "changes in counter states only.";
    }
}

// One table per run, critical cells highlighted, arrows for rising and falling values.
class HtmlLogFormat final : public LogFormat {
public:
    std::string_view Extension() const override { return ".html"; }
    bool Appends() const override { return false; }
    std::string_view HeaderEnd() const override { return kHeaderEnd; }
    std::string_view RowEnd() const override { return kTableEnd; }

    std::string Header(std::string_view baseName, std::string_view currentName,
                       std::string_view backupName) const override {
        const std::string address = HtmlText(platform::ProductWebAddress());
        std::string text = "<html><head><meta charset=\"utf-8\"></head><body>\n<h1>";
        Append(text, {"<a href=\"", address, "\">\n<img border=0 align=absmiddle alt=\"Home\" \nsrc=\"", address,
                      "/images/log.gif", "\"></a>\n"});
        Append(text, {"Vantrel Log: ", HtmlText(baseName), "</h1>\n"});
        text += "Navigate: <a href=\"#end\">End Of File</a>";
        Append(text, {" &#8226; <a href=\"", HrefFileName(currentName), "\">Current Log</a>"});
        if (!backupName.empty()) Append(text, {" &#8226; <a href=\"", HrefFileName(backupName), "\">Backup Log</a>"});
        text += "<br>\n";
        // The marker is the last thing in the text, with no line break after it. The reader takes
        // a file as complete only when it ends exactly so.
        text += kHeaderEnd;
        return text;
    }

    std::string RunSection(const std::tm& started, int mode, const std::vector<AxisHeading>& axes) const override {
        std::string text = "\n<p><font size=+1><b>Started ";
        text += platform::FormatTime("on %A, %B %d, %Y at %H:%M:%S", started);
        text += "</b></font><br>\n";
        text += "Logging is set to track ";
        text += ModeText(mode);
        text += "</p>\n\n";
        text += "<table border=1 cellspacing=0 cellpadding=4>\n";
        text += " <tr>\n  <th>Date</th>\n  <th>Time</th>\n";
        for (const AxisHeading& axis : axes) Append(text, {"  <th>", HtmlText(axis.label), "</th>\n"});
        text += " </tr>\n\n";
        // Closes the table even though it has no rows yet; the first Row takes the place of this
        // text and puts it back after itself.
        text += kTableEnd;
        return text;
    }

    std::string Row(const std::tm& time, int rowNumber, const std::vector<LogCell>& cells) const override {
        std::string text = " <tr bgcolor=";
        // Shades alternate by row number: row 0 is aliceblue, row 1 whitesmoke, row 2 aliceblue
        // again. The reader accepts these two colours and no others.
        text += rowNumber % 2 == 0 ? "aliceblue" : "whitesmoke";
        Append(text, {"><td>", platform::FormatTime("%m/%d", time), "</td><td>", platform::FormatTime("%H:%M:%S", time),
                      "</td>\n"});
        for (const LogCell& cell : cells) {
            // A failed cell shows N/A and skips the rest, so its value, critical mark and arrow do
            // not appear.
            if (cell.failed) {
                text += "  <td nowrap bgcolor=silver>N/A</td>\n";
                continue;
            }
            text += "  <td nowrap ";
            text += cell.critical ? "bgcolor=pink" : "";
            Append(text, {">", LogValueText(cell.value)});
            text += cell.arrow == LogArrow::Up ? kArrowUp : cell.arrow == LogArrow::Down ? kArrowDown : "";
            text += "</td>\n";
        }
        text += " </tr>\n";
        text += kTableEnd;
        return text;
    }

private:
    // Must stay the tail of kTableEnd. A run section replaces just this part, so the table end
    // before it remains and closes the previous run's table.
    static constexpr std::string_view kHeaderEnd = "<a name=end></body></html>";
    static constexpr std::string_view kTableEnd = "</table><a name=end></body></html>";
    static constexpr const char* kArrowUp = " <font color=red><b>&uarr;</b></font>";
    static constexpr const char* kArrowDown = " <font color=green><b>&darr;</b></font>";
};

// One line per row; a run section is a line saying when it started and a line of labels.
class CsvLogFormat final : public LogFormat {
public:
    std::string_view Extension() const override { return ".csv"; }
    bool Appends() const override { return true; }
    std::string_view HeaderEnd() const override { return {}; }
    std::string_view RowEnd() const override { return {}; }

    std::string Header(std::string_view baseName, std::string_view, std::string_view) const override {
        std::string text;
        Append(text, {"Vantrel Log: ", baseName, "\n"});
        return text;
    }

    std::string RunSection(const std::tm& started, int, const std::vector<AxisHeading>& axes) const override {
        std::string text;
        Append(text, {"\nStarted on ", platform::FormatTime("%A %m/%d/%Y at %H:%M:%S", started), "\n"});
        text += "Date,Time";
        for (const AxisHeading& axis : axes) {
            std::string label = axis.label;
            // Fields are not quoted, so a comma inside a label would add a column and every row
            // would then seem short. "CPU, user" is written as "CPU user".
            std::erase(label, ',');
            Append(text, {",", label});
        }
        text += "\n";
        return text;
    }

    // Gives a line such as "12/18,22:10:12,5.00,N/A". The year is not in the row; it stands in the
    // "Started on" line. Critical marks and arrows have no place in this format.
    std::string Row(const std::tm& time, int, const std::vector<LogCell>& cells) const override {
        std::string text;
        Append(text, {platform::FormatTime("%m/%d", time), ",", platform::FormatTime("%H:%M:%S", time)});
        for (const LogCell& cell : cells) {
            if (cell.failed) {
                text += ",N/A";
            } else {
                Append(text, {",", LogValueText(cell.value)});
            }
        }
        text += "\n";
        return text;
    }
};

}  // namespace

std::string LogValueText(double value) { return platform::FormatFixed(value, 2); }

const LogFormat& LogFormatFor(int setting) {
    // Function-local statics last until the program ends, so a caller may keep the returned
    // reference.
    static const HtmlLogFormat html;
    static const CsvLogFormat csv;
    if (setting == 1) return csv;
    return html;
}

}  // namespace vantrel
