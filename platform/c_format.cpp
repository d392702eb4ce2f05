#include "platform/c_format.h"

#include <locale.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vantrel::platform {

namespace {

// The "C" locale object, made once; uselocale switches only the calling thread.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class ScopedCLocale {
public:
    ScopedCLocale() : previous_(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

// Up to three decimals of a value below 2^53, rounded as printf rounds: to nearest, ties to even, on
// the exact binary value. The value is m·2^-k, so value·10^d is m·10^d / 2^k, which 64 bits hold.
// Logged values take this path; the general conversion reads tables of over 100 kB, and the pages it
// touches stay resident in a long-running service.
bool FormatShortFixed(double value, int decimals, std::string* out) {
    constexpr std::uint64_t kScale[] = {1, 10, 100, 1000};
    if (decimals < 0 || decimals > 3 || !(std::fabs(value) < 0x1p53)) return false;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // subnormal
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biased;  // at least 0 below 2^53
    }
    const std::uint64_t scaled = mantissa * kScale[decimals];  // below 2^63
    std::uint64_t rounded = 0;
    if (shift == 0) {
        rounded = scaled;
    } else if (shift < 64) {
        rounded = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
    }  // else below half a unit of the last decimal: 0
    char buffer[32];
    char* end = buffer;
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, buffer + sizeof buffer, rounded / kScale[decimals]).ptr;
    if (decimals > 0) {
        *end++ = '.';
        std::uint64_t fraction = rounded % kScale[decimals];
        for (int i = decimals - 1; i >= 0; --i) {
            end[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        end += decimals;
    }
    out->assign(buffer, end);
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string FormatInt(long long value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::string FormatFixed(double value, int decimals) {
    std::string text;
    if (FormatShortFixed(value, decimals, &text)) return text;
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

int ParseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double ParseReal(std::string_view text) {
    // std::from_chars reads the same numbers, correctly rounded and in no locale, without the C
    // library's conversion, which would become resident for the few numbers of a profile. It takes
    // neither a plus sign nor a hexadecimal number, and leaves a value out of range unset: those
    // go to strtod.
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    std::size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) negative = text[digits++] == '-';
    const bool hexadecimal = digits + 1 < text.size() && text[digits] == '0' && (text[digits + 1] | 0x20) == 'x';
    if (digits < text.size() && text[digits] != '-' && !hexadecimal) {
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data() + digits, text.data() + text.size(), value);
        if (ec == std::errc()) return negative ? -value : value;
        if (ec == std::errc::invalid_argument) return 0;
    } else if (!hexadecimal) {
        return 0;
    }
    // strtod needs a terminated string; a profile line is at most a few thousand bytes.
    std::string copy(text.substr(i));
    ScopedCLocale c;
    return std::strtod(copy.c_str(), nullptr);
}

std::string FormatTime(const char* format, const std::tm& time) {
    char buffer[256];
    std::size_t n = strftime_l(buffer, sizeof buffer, format, &time, CLocale());
    return std::string(buffer, n);
}

}  // namespace vantrel::platform
