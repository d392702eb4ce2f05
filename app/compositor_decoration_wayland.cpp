// The title-bar request over xdg-decoration, on Qt's own Wayland connection. Nothing here runs unless
// Qt's platform is Wayland, so an X11 session never touches the Wayland library.
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstring>

#include "app/compositor_decoration.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"

namespace vantrel::app {
namespace {

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

wl_display* Display() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* manager = static_cast<zxdg_decoration_manager_v1**>(data);
    if (*manager == nullptr && std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        *manager = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// The compositor's decoration manager, looked up once. The look-up runs on a queue of its own, so
// none of Qt's events is dispatched here; the manager then moves to Qt's queue, whose dispatch
// delivers the answers on the GUI thread.
zxdg_decoration_manager_v1* Manager() {
    static zxdg_decoration_manager_v1* const manager = []() -> zxdg_decoration_manager_v1* {
        if (!OnWayland()) return nullptr;
        wl_display* display = Display();
        if (display == nullptr) return nullptr;
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        wl_registry* registry = wl_display_get_registry(wrapper);
        zxdg_decoration_manager_v1* found = nullptr;
        wl_registry_add_listener(registry, &kRegistryListener, &found);
        wl_display_roundtrip_queue(display, queue);
        if (found != nullptr) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found), nullptr);
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapper);
        wl_event_queue_destroy(queue);
        return found;
    }();
    return manager;
}

class WaylandDecoration final : public CompositorDecoration {
public:
    WaylandDecoration(zxdg_toplevel_decoration_v1* decoration, Answered answered)
        : decoration_(decoration), answered_(std::move(answered)) {
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &kListener, this);
    }
    ~WaylandDecoration() override {
        zxdg_toplevel_decoration_v1_destroy(decoration_);
        if (wl_display* display = Display()) wl_display_flush(display);
    }
    void Request(bool compositorDraws) override {
        zxdg_toplevel_decoration_v1_set_mode(decoration_, compositorDraws
                                                              ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                                              : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
        if (wl_display* display = Display()) wl_display_flush(display);
    }

private:
    static void OnConfigure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
        auto* self = static_cast<WaylandDecoration*>(data);
        if (self->answered_) self->answered_(mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    static constexpr zxdg_toplevel_decoration_v1_listener kListener{OnConfigure};

    zxdg_toplevel_decoration_v1* decoration_;
    Answered answered_;
};

}  // namespace

bool CompositorDecoration::Offered() { return Manager() != nullptr; }

std::unique_ptr<CompositorDecoration> CompositorDecoration::Create(QWindow* window, Answered answered) {
    zxdg_decoration_manager_v1* manager = Manager();
    if (manager == nullptr || window == nullptr) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* toplevel = static_cast<xdg_toplevel*>(native->nativeResourceForWindow("xdg_toplevel", window));
    if (toplevel == nullptr) return nullptr;
    return std::make_unique<WaylandDecoration>(zxdg_decoration_manager_v1_get_toplevel_decoration(manager, toplevel),
                                               std::move(answered));
}

}  // namespace vantrel::app
