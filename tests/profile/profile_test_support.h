#pragma once
// What the profile and log tests share: a private temporary folder per test, with the settings
// store and the XDG folders pointed into it so nothing outside is read or written.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/monitor.h"

#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vantrel::testing_support {

using test_support::Exists;
using test_support::ReadFile;
using test_support::WriteFile;

class TempFolder : public test_support::PrivateSettingsFolder {
public:
    TempFolder() : PrivateSettingsFolder("vantrel-profile") {
        // Log times are local times; the golden files are written for UTC.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

inline std::string SourcePath(const std::string& relative) { return std::string(VANTREL_SOURCE_DIR) + "/" + relative; }

// 2026-12-18 22:00:00 UTC, a Friday.
inline constexpr std::time_t kFriday2200 = 1797631200;

// One sample of a running monitor as the collector completes it: a raw value per axis, -1 for a
// counter that failed.
inline void CompleteSampleOf(Monitor& monitor, const std::vector<double>& raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == -1.0) {
            monitor.MarkFailed(static_cast<int>(i));
        } else {
            monitor.StoreSample(static_cast<int>(i), raw[i]);
        }
    }
    monitor.CompleteSample();
}

// The monitor's wall clock reading the given time.
inline Monitor::WallClock ClockAt(const std::time_t& now) {
    return [&now] { return std::chrono::system_clock::from_time_t(now); };
}

}  // namespace vantrel::testing_support
