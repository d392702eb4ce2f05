/*
 * Sends bytes through load, save, load and save, using a second monitor for the reload, and
 * compares the two saved files and the settings in memory.
 */
#include "tests/fuzz/load_check.h"

#include <fstream>
#include <sstream>

#include "engine/monitor.h"
#include "profile/profile_file.h"
#include "profile/profile_start.h"

namespace vantrel::fuzz {

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string CheckLoadRoundTrip(Monitor& first, Monitor& second, const std::string& folder, std::string_view bytes) {
    const std::string input = folder + "/input.vtrl";
    const std::string once = folder + "/once.vtrl";
    const std::string twice = folder + "/twice.vtrl";
    {
        // The inner block closes the stream, so the data is flushed to disk before the profile is
        // loaded from it.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Even garbage has to load, since the file exists; a refusal is a fault here.
    if (!LoadProfileOrFallback(first, input)) return "an existing file failed to load";
    if (first.GetAxisCount() > first.GetAxisCapacity()) return "more axes than the table holds";
    if (first.IsModified()) return "modified after Load";
    if (!SaveProfile(first, once)) return "Save of a loaded profile failed";

    if (!LoadProfileOrFallback(second, once)) return "a saved profile failed to load";
    if (!SaveProfile(second, twice)) return "Save of the reloaded profile failed";
    const std::string a = Read(once);
    const std::string b = Read(twice);
    // The two saves are compared with each other, not with the input, which may be in any form.
    if (a != b) return "saving the reloaded profile changed it:\n--- first save\n" + a + "\n--- second save\n" + b;
    // Equal files would not reveal a setting that saving leaves out, so the settings are compared
    // directly as well.
    if (first.GetMonitorSettings() != second.GetMonitorSettings()) return "settings differ after reload";
    return {};
}

}  // namespace vantrel::fuzz
