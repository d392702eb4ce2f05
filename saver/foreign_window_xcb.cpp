#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <utility>

#include "saver/foreign_window.h"

namespace vantrel::saver {

namespace {

// Qt's own connection to the X server, when the program runs on X11.
xcb_connection_t* QtConnection() {
    // Other platforms (offscreen among them) may offer the interface without a connection behind it.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

std::optional<QSize> ForeignWindowSize(std::uint64_t id) {
    if (id == 0 || id > UINT32_MAX) return std::nullopt;
    xcb_connection_t* connection = QtConnection();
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

// Sees every event Qt reads from the server, before Qt does, and leaves them all to Qt.
class ForeignWindowWatch::Filter final : public QAbstractNativeEventFilter {
public:
    Filter(xcb_window_t window, std::function<void()> gone) : window_(window), gone_(std::move(gone)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (fired_ || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window != window_) return false;
        fired_ = true;
        // Not from inside Qt's event handling: the callback may well end the event loop.
        QMetaObject::invokeMethod(qApp, gone_, Qt::QueuedConnection);
        return false;
    }

private:
    const xcb_window_t window_;
    const std::function<void()> gone_;
    bool fired_ = false;
};

ForeignWindowWatch::ForeignWindowWatch(std::uint64_t id, std::function<void()> gone) {
    if (id == 0 || id > UINT32_MAX) return;
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) return;
    const auto window = static_cast<xcb_window_t>(id);
    // The server tells a client of a window's end only when it asked for the window's structure
    // events; what this client asked of the window before is kept.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (attributes == nullptr) return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    filter_ = std::make_unique<Filter>(window, std::move(gone));
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        // Gone between the two requests.
        std::free(error);
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
        filter_.reset();
    }
}

ForeignWindowWatch::~ForeignWindowWatch() {
    if (filter_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

}  // namespace vantrel::saver
