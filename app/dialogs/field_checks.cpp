/*
 * Turns the text of dialog edits into numbers and checks them against limits. The parsers report
 * bad input as an empty optional, and ReadIntegerInRange builds on ParseIntegerField to add the
 * text for the user. CheckAxisRange works on values already parsed and returns a message number
 * instead of a text.
 */
#include "app/dialogs/field_checks.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/messages.h"

namespace vantrel::app {

QString EnterIntegerBetweenText(int low, int high) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

std::optional<double> ParseNumberField(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return std::nullopt;
    const char* first = s.data();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double value = 0;
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
    // from_chars stops at the first character it can't use, so "12abc" is caught by the end test.
    // It also accepts "inf" and "nan", which isfinite turns away.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    const double magnitude = std::fabs(value);
    if (magnitude > kLargestFieldNumber || (magnitude != 0 && magnitude < kSmallestFieldNumber)) return std::nullopt;
    return value;
}

std::optional<int> ParseIntegerField(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return std::nullopt;
    const char* first = s.data();
    if (*first == '+') ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, s.data() + s.size(), value, 10);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<int> ReadIntegerInRange(const QString& text, int low, int high, QString* message) {
    const std::optional<int> value = ParseIntegerField(text);
    if (!value) {
        // A run of digits too long for an int is still an integer, only out of range.
        const QString trimmed = text.trimmed();
        // For example, "99999999999" overflows int and gets the message with the limits, while
        // "abc" or an empty edit gets the plain request for an integer.
        bool digits = !trimmed.isEmpty();
        for (QChar c : trimmed) digits = digits && c.isDigit();
        *message = digits ? EnterIntegerBetweenText(low, high) : kTextEnterInteger;
        return std::nullopt;
    }
    if (*value < low || *value > high) {
        *message = EnterIntegerBetweenText(low, high);
        return std::nullopt;
    }
    return value;
}

// The first broken rule decides the message. Limits are inclusive: min 0, max 100 and critical 100
// pass, critical 120 gives kMsgCriticalOutOfRange, and min equal to max is accepted.
int CheckAxisRange(double minValue, double maxValue, double criticalValue, double scale) {
    if (minValue < 0) return kMsgRangeNotPositive;
    if (maxValue < 0) return kMsgRangeNotPositive;
    if (maxValue < minValue) return kMsgMaxBelowMin;
    if (criticalValue < 0) return kMsgRangeNotPositive;
    if (criticalValue < minValue || criticalValue > maxValue) return kMsgCriticalOutOfRange;
    if (scale <= 0) return kMsgRangeNotPositive;
    return 0;
}

}  // namespace vantrel::app
