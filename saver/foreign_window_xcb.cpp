#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "saver/foreign_window.h"

namespace vantrel::saver {

std::optional<QSize> ForeignWindowSize(std::uint64_t id) {
    // Other platforms (offscreen among them) may offer the interface without a connection behind it.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || id == 0 || id > UINT32_MAX) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    if (connection == nullptr) return std::nullopt;
    const xcb_get_geometry_cookie_t cookie = xcb_get_geometry(connection, static_cast<xcb_drawable_t>(id));
    // A bad id comes back as the error, which is then ours to free, not Qt's to report.
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, cookie, &error);
    std::free(error);
    if (reply == nullptr) return std::nullopt;
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

}  // namespace vantrel::saver
