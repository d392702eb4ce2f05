/*
 * Sends one error entry to the local syslog socket as a single datagram with a hand-built header,
 * and prints it to standard error when sending fails.
 */
#include "platform/system_log.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/c_format.h"
#include "platform/local_datagram.h"

namespace vantrel::platform {

int WriteSystemLogError(std::string_view ident, std::string_view text) {
    const char* path = std::getenv("VANTREL_SYSLOG_SOCKET");
    if (path == nullptr || path[0] == '\0') path = "/dev/log";

    // The traditional local format: "<priority>Mmm dd hh:mm:ss ident[pid]: text".
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string entry;
    entry.reserve(64 + ident.size() + text.size());
    // Facility and severity share one number: daemon (24) with error (3) gives "<27>".
    entry.append("<").append(FormatInt(LOG_DAEMON | LOG_ERR)).append(">");
    entry.append(FormatTime("%b %e %H:%M:%S", local)).append(" ");
    entry.append(ident).append("[").append(FormatInt(::getpid())).append("]: ");
    entry.append(text);

    int rc = SendLocalDatagram(path, entry);
    if (rc != 0) {
        // The lengths are passed because a string_view need not end in NUL. The caller still gets
        // the send error.
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(ident.size()), ident.data(),
                     static_cast<int>(text.size()), text.data());
    }
    return rc;
}

}  // namespace vantrel::platform
