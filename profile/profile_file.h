#pragma once
// Profiles on disk (.vtrl): a text of key=value lines, the display keys and axis blocks of a
// Windrose with whatever its file hooks add. Saving writes beside the old file and renames over it;
// loading keeps what the file does not name.
#include <string>

namespace vantrel {

class Monitor;
class Windrose;

bool SaveProfile(Windrose& windrose, const std::string& path);
bool LoadProfile(Windrose& windrose, const std::string& path);
// A monitor's profile: once it is read, the monitor's log follows it into the folder beside it.
bool LoadProfile(Monitor& monitor, const std::string& path);
// Whether the file is a profile at all: some line starts an axis block or names a display key or a
// monitor setting. Random bytes or another program's text still load, as defaults, but they are not
// a profile to write over unasked.
bool HoldsProfileKeys(const std::string& path);

}  // namespace vantrel
