/*
 * Rewrites a settings text twice, the second time from its own output, and expects the two results
 * to match.
 */
#include "tests/fuzz/settings_check.h"

#include "platform/settings_store.h"

namespace vantrel::fuzz {

std::string CheckSettingsRoundTrip(std::string_view bytes) {
    std::string once, error;
    if (!platform::RewriteSettingsText(bytes, &once, &error)) {
        return error.empty() ? "a damaged text without a reason" : "";
    }
    std::string twice;
    // Being refused is a fault now, because the store wrote this text itself.
    if (!platform::RewriteSettingsText(once, &twice, &error)) return "the written text reads as damaged: " + error;
    if (twice != once) return "the written text reads back as another document";
    return "";
}

}  // namespace vantrel::fuzz
