/*
 * Looks up a user message by its number in a fixed table and returns a copy of its text,
 * placeholders and line breaks included, so a caller fills in the %s itself.
 */
#include "engine/messages.h"

#include <array>
#include <utility>

namespace vantrel {

std::string MessageText(int id) {
    // The array size must equal the number of rows: a spare pair would hold number 0 and a null
    // text, and a lookup of 0 would then build a string from null.
    static constexpr std::array<std::pair<int, const char*>, 11> kTable{{
        {kMsgMaxBelowMin, "Maximal value should be more than minimal value."},
        {kMsgCriticalOutOfRange, "Critical value should be in between of minimal and maximal values."},
        {kMsgTooManyCounters, "Exceeded maximal number of counters."},
        {kMsgCannotStop,
         "Cannot stop counter collecting process. The most possible reason is the slowness of the network "
         "during connection to the remote machine. Please try to update the data later."},
        {kMsgConnectionFailed, "Connection failed. For more information\npress Help button. Unreachable hosts:\n"},
        {kMsgCannotRead, "Cannot read file: "},
        {kMsgCannotCreateQuery, "Cannot create a query for performance data."},
        {kMsgCannotWrite, "Cannot write to file: "},
        {kMsgConnecting, "Connecting to %s\n\nThis may take some time.\n\nPlease wait..."},
        {kMsgLoggingOff, "Logging is turned off. Would you like to change log options?"},
        {kMsgRangeNotPositive, "All range values must be positive numbers."},
    }};
    for (const auto& [number, text] : kTable) {
        if (number == id) return text;
    }
    return {};
}

}  // namespace vantrel
