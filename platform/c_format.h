#pragma once
// Numbers in profiles and logs never follow the user's locale: these format and parse exactly as the
// C library does in the "C" locale, whatever locale the process has.
#include <ctime>
#include <string>
#include <string_view>

namespace vantrel::platform {

// As "%d".
std::string FormatInt(long long value);
// As "%f": six digits after a "." point.
std::string FormatFixed(double value, int decimals = 6);
// As atoi: leading blanks, an optional sign, decimal digits up to the first other character; no
// digits give 0. Values beyond int saturate.
int ParseInt(std::string_view text);
// As atof: leading blanks, optional sign, digits, a "." point, an exponent; "inf"/"nan" as strtod;
// no number gives 0.
double ParseReal(std::string_view text);
// As strftime in the "C" locale (English day and month names).
std::string FormatTime(const char* format, const std::tm& time);

}  // namespace vantrel::platform
