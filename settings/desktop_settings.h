#pragma once
// The desktop program's own settings under "Software\Haldorn\Vantrel\Settings" of the current user.
#include "platform/settings_keys.h"

namespace vantrel::settings {

using platform::kSettingsKey;
inline constexpr const char* kNewFileNumValue = "NewFileNum";

// The number of the next new profile's name, counted through "NewFileNum": the stored count (an
// unreadable or negative one counts as 0), which is stored again plus one. The count never goes back;
// a store that cannot be written only costs the numbering.
int TakeNewProfileNumber();

}  // namespace vantrel::settings
