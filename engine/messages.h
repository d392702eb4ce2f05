#pragma once
// The string table: every numbered message text shown to the user, in one place.
#include <string>

namespace vantrel {

enum MessageId : int {
    kMsgMaxBelowMin = 61207,
    kMsgCriticalOutOfRange = 61208,
    kMsgTooManyCounters = 61209,
    kMsgCannotStop = 61210,
    kMsgConnectionFailed = 61213,
    kMsgCannotRead = 61214,
    kMsgCannotCreateQuery = 61216,
    kMsgCannotWrite = 61217,
    kMsgConnecting = 62000,
    kMsgLoggingOff = 62001,
    kMsgRangeNotPositive = 62004,
};

// The text of a message number; an empty text for a number that is not in the table.
std::string MessageText(int id);

}  // namespace vantrel
