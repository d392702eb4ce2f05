/*
 * Looks only at environment variables, and one set to the empty string counts the same as unset.
 */
#include "platform/display.h"

#include <cstdlib>

namespace vantrel::platform {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool DisplayNamed() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

}  // namespace vantrel::platform
