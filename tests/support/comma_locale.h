#pragma once
// The process locale switched to one that writes a decimal comma, as Qt does from the environment
// on a German desktop, so a test can show that files and logs do not follow it.
#include <optional>
#include <string>

namespace vantrel::test_support {

// Uses an installed comma locale when there is one; otherwise compiles de_DE.UTF-8 from the
// system's locale sources (Debian's locales package) with localedef, once per process, into a
// temporary folder that LOCPATH then names. At the end the locale is "C" again and LOCPATH is
// what it was.
//
//   CommaDecimalLocale comma;
//   if (!comma.Active()) GTEST_SKIP() << comma.Reason();
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return !name_.empty(); }
    // The locale in use, e.g. "de_DE.UTF-8".
    const std::string& Name() const { return name_; }
    // Why no comma locale could be had; empty when Active.
    const std::string& Reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
    bool setLocpath_ = false;
    std::optional<std::string> previousLocpath_;
};

}  // namespace vantrel::test_support
