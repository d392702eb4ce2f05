// What a Monitor adds to its profile: the header, the 25 settings and the counter path of each axis.
#include <string>

#include "engine/monitor.h"
#include "model/profile_writer.h"
#include "platform/c_format.h"

namespace vantrel {

namespace {

// Ties a profile key to the member it fills, so that writing, recognising and reading all work
// from one table. A new row extends all three at once, and a key that is written can also be read
// back.
struct SettingKey {
    const char* key;
    int MonitorSettings::*field;
};

// In the order the file holds them.
constexpr SettingKey kSettingKeys[] = {
    {"History", &MonitorSettings::History},         {"Interval", &MonitorSettings::Interval},
    {"AlwaysOntop", &MonitorSettings::AlwaysOntop}, {"Caption", &MonitorSettings::Caption},
    {"ShowCurrent", &MonitorSettings::ShowCurrent}, {"ShowAverage", &MonitorSettings::ShowAverage},
    {"ShowMax", &MonitorSettings::ShowMax},         {"CurColor", &MonitorSettings::CurColor},
    {"AvgColor", &MonitorSettings::AvgColor},       {"MaxColor", &MonitorSettings::MaxColor},
    {"BackColor", &MonitorSettings::BackColor},     {"TextColor", &MonitorSettings::TextColor},
    {"LineColor", &MonitorSettings::LineColor},     {"CritColor", &MonitorSettings::CritColor},
    {"BoldCur", &MonitorSettings::BoldCur},         {"BoldAvg", &MonitorSettings::BoldAvg},
    {"BoldMax", &MonitorSettings::BoldMax},         {"BoldCrit", &MonitorSettings::BoldCrit},
    {"WndLeft", &MonitorSettings::WndLeft},         {"WndRight", &MonitorSettings::WndRight},
    {"WndTop", &MonitorSettings::WndTop},           {"WndBottom", &MonitorSettings::WndBottom},
    {"LogMode", &MonitorSettings::LogMode},         {"LogFormat", &MonitorSettings::LogFormat},
    {"LogFileSize", &MonitorSettings::LogFileSize},
};

}  // namespace

// The extra is an opaque pointer, cast back to std::string here, so it must point to the type that
// ReadAxisExtra creates. A null extra writes no Counter entry.
bool Monitor::WriteAxisExtra(ProfileWriter& file, AxisExtra extra) {
    if (extra) file.Text("Counter", *static_cast<const std::string*>(extra));
    return true;
}

bool Monitor::WriteSettings(ProfileWriter& file) {
    for (const SettingKey& k : kSettingKeys) file.Int(k.key, settings_.*k.field);
    return true;
}

bool Monitor::WriteHeader(ProfileWriter& file) {
    return file.Line("") && file.Line("# VANTREL CONFIGURATION FILE. DO NOT MODIFY!") && file.Line("");
}

// Null means the key is not one of ours. For Counter the caller gets a new heap string to release,
// empty when the key has no value, so the two cases stay distinct.
AxisExtra Monitor::ReadAxisExtra(const std::string& key, const std::string* value) {
    if (key != "Counter") return nullptr;
    return new std::string(value ? *value : std::string());
}

bool Monitor::IsSettingKey(std::string_view key) {
    for (const SettingKey& k : kSettingKeys)
        if (key == k.key) return true;
    return false;
}

// Unknown keys and keys without a value change nothing; the setting keeps what it held before.
void Monitor::ReadSetting(const std::string& key, const std::string* value) {
    for (const SettingKey& k : kSettingKeys) {
        if (key != k.key) continue;
        if (!value) return;
        int parsed = platform::ParseInt(*value);
        // A number outside the range is dropped, not clamped: History 121 leaves the old History,
        // while 120 is taken. Settings other than History and Interval take whatever ParseInt
        // returns.
        if (k.field == &MonitorSettings::History && (parsed < 2 || parsed > 120)) return;
        if (k.field == &MonitorSettings::Interval && (parsed < 1 || parsed > 120)) return;
        settings_.*k.field = parsed;
        return;
    }
}

}  // namespace vantrel
