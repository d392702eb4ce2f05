#pragma once
// Reading numbers out of dialog edits, with the messages a failed check shows. Numbers use "." as the
// decimal point whatever the user's locale, as the profile file does.
#include <QString>
#include <optional>

namespace vantrel::app {

inline const QString kTextEnterNumber = QStringLiteral("Please enter a number.");
inline const QString kTextEnterInteger = QStringLiteral("Please enter an integer.");
// "Please enter an integer between %1 and %2." with the limits filled in.
QString EnterIntegerBetweenText(int low, int high);

// The magnitudes a number field takes besides 0. Up to 10^15 a double still holds every whole number
// exactly and a value prints in the logs' "%.2lf" with at most 16 digits before the point; a scale of
// 10^-300 with a range of 10^308 collapsed every axis into one point and printed 300-digit values.
inline constexpr double kLargestFieldNumber = 1e15;
inline constexpr double kSmallestFieldNumber = 1e-15;

// A real number, 0 or of a magnitude within the bounds above, blanks around it allowed; nothing else.
std::optional<double> ParseNumberField(const QString& text);
// A whole decimal number, blanks around it allowed; nothing else (and nothing beyond int).
std::optional<int> ParseIntegerField(const QString& text);

// Reads a whole number within low..high; on failure, *message is the text to show.
std::optional<int> ReadIntegerInRange(const QString& text, int low, int high, QString* message);

// The number of the message that an axis's range breaks (0 when it is sound), checked in the order the
// counters dialog reads its edits: min, max, critical, scale. A scale must be above 0: every sample is
// divided by it.
int CheckAxisRange(double minValue, double maxValue, double criticalValue, double scale);

}  // namespace vantrel::app
