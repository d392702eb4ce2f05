#pragma once
// The text of a profile while it is being written: the Windrose and the Monitor hooks append lines
// here, and Save puts the finished text on disk in one step (see platform/atomic_file.h). Numbers are
// formatted as "%d" and "%f" in the "C" locale, whatever locale the process runs in.
#include <string>
#include <string_view>

#include "platform/c_format.h"

namespace vantrel {

class ProfileWriter {
public:
    // One line: the text and a line feed.
    bool Line(std::string_view text) {
        text_.append(text);
        text_.push_back('\n');
        return true;
    }
    // "%s=%d"
    bool Int(std::string_view key, long long value) { return Text(key, platform::FormatInt(value)); }
    // "%s=%f"
    bool Real(std::string_view key, double value) { return Text(key, platform::FormatFixed(value)); }
    // "%s=%s". A line feed inside the value (an instance name can hold one) becomes a blank: the
    // value must stay one line, or its rest would be read back as keys of the profile. Carriage
    // returns at its end are dropped: the reader takes them for the end of a Windows line.
    bool Text(std::string_view key, std::string_view value) {
        while (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        text_.append(key);
        text_.push_back('=');
        for (char c : value) text_.push_back(c == '\n' ? ' ' : c);
        text_.push_back('\n');
        return true;
    }

    const std::string& Contents() const { return text_; }

private:
    std::string text_;
};

}  // namespace vantrel
