#pragma once
// The Prometheus text exposition format: metric names made from counter names, label values
// escaped, one HELP and TYPE per family.
#include <string>
#include <string_view>

namespace vantrel::service {

// "vantrel_" + snake case of the parts: "Network Interface", "Bytes Received" ->
// "vantrel_network_interface_bytes_received".
std::string MetricName(std::string_view object, std::string_view counter);
// Backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);
// Backslash and line feed escaped.
std::string EscapeHelp(std::string_view help);
// A sample value as the format writes it: a whole number in digits, any other in the shortest form
// that reads back the same.
void AppendMetricValue(double value, std::string* out);

}  // namespace vantrel::service
