// The title-bar request over xdg-decoration, on Qt's own Wayland connection. The Wayland client
// library is not linked: it is taken from Qt, which has loaded it when its platform is Wayland, so an
// X11 session never loads it.
#include <dlfcn.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstring>

#include "app/compositor_decoration.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"

// The decoration protocol's tables name the shell's toplevel as the type of one request argument;
// the client library reads nothing of it but its name, so a stand-in serves, and the shell's own
// tables (which name the client library's) are not built in.
extern "C" {
__attribute__((visibility("hidden"))) extern const wl_interface xdg_toplevel_interface;
const wl_interface xdg_toplevel_interface = {"xdg_toplevel", 1, 0, nullptr, 0, nullptr};
}

namespace vantrel::app {
namespace {

// The functions of the client library this file uses, as Qt's copy of the library has them.
struct ClientLibrary {
    wl_proxy* (*marshalFlags)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t, std::uint32_t, ...);
    int (*addListener)(wl_proxy*, void (**)(void), void*);
    std::uint32_t (*version)(wl_proxy*);
    void (*destroy)(wl_proxy*);
    void* (*createWrapper)(void*);
    void (*destroyWrapper)(void*);
    void (*setQueue)(wl_proxy*, wl_event_queue*);
    wl_event_queue* (*createQueue)(wl_display*);
    void (*destroyQueue)(wl_event_queue*);
    int (*roundtripQueue)(wl_display*, wl_event_queue*);
    int (*flush)(wl_display*);
    const wl_interface* registryInterface;
};

template <typename T>
bool Resolve(void* library, const char* name, T* out) {
    *out = reinterpret_cast<T>(dlsym(library, name));
    return *out != nullptr;
}

// Null unless Qt runs on Wayland (and so has the library loaded).
const ClientLibrary* Client() {
    static const ClientLibrary* const client = []() -> const ClientLibrary* {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
        void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (library == nullptr) return nullptr;
        static ClientLibrary c;
        const bool all = Resolve(library, "wl_proxy_marshal_flags", &c.marshalFlags) &&
                         Resolve(library, "wl_proxy_add_listener", &c.addListener) &&
                         Resolve(library, "wl_proxy_get_version", &c.version) &&
                         Resolve(library, "wl_proxy_destroy", &c.destroy) &&
                         Resolve(library, "wl_proxy_create_wrapper", &c.createWrapper) &&
                         Resolve(library, "wl_proxy_wrapper_destroy", &c.destroyWrapper) &&
                         Resolve(library, "wl_proxy_set_queue", &c.setQueue) &&
                         Resolve(library, "wl_display_create_queue", &c.createQueue) &&
                         Resolve(library, "wl_event_queue_destroy", &c.destroyQueue) &&
                         Resolve(library, "wl_display_roundtrip_queue", &c.roundtripQueue) &&
                         Resolve(library, "wl_display_flush", &c.flush) &&
                         Resolve(library, "wl_registry_interface", &c.registryInterface);
        // The handle stays open: Qt keeps the library for the process's life anyway.
        return all ? &c : nullptr;
    }();
    return client;
}

wl_proxy* Proxy(void* object) { return static_cast<wl_proxy*>(object); }

wl_display* Display() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

struct Lookup {
    const ClientLibrary* client;
    wl_proxy* manager;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* lookup = static_cast<Lookup*>(data);
    if (lookup->manager != nullptr || std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) != 0) return;
    // wl_registry.bind: the global's name, then the new object's interface name, version and id.
    lookup->manager = lookup->client->marshalFlags(Proxy(registry), WL_REGISTRY_BIND,
                                                   &zxdg_decoration_manager_v1_interface, 1, 0, name,
                                                   zxdg_decoration_manager_v1_interface.name, 1u, nullptr);
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// The compositor's decoration manager, looked up once, as Vantrel has one application for its life.
// The look-up runs on a queue of its own, so none of Qt's events is dispatched here; the manager then
// moves to Qt's queue, whose dispatch delivers the answers on the GUI thread.
wl_proxy* Manager() {
    static wl_proxy* const manager = []() -> wl_proxy* {
        const ClientLibrary* client = Client();
        wl_display* display = Display();
        if (client == nullptr || display == nullptr) return nullptr;
        wl_event_queue* queue = client->createQueue(display);
        auto* wrapper = static_cast<wl_proxy*>(client->createWrapper(display));
        client->setQueue(wrapper, queue);
        wl_proxy* registry = client->marshalFlags(wrapper, WL_DISPLAY_GET_REGISTRY, client->registryInterface,
                                                  client->version(wrapper), 0, nullptr);
        Lookup lookup{client, nullptr};
        client->addListener(registry, reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&kRegistryListener)),
                            &lookup);
        client->roundtripQueue(display, queue);
        if (lookup.manager != nullptr) client->setQueue(lookup.manager, nullptr);
        client->destroy(registry);
        client->destroyWrapper(wrapper);
        client->destroyQueue(queue);
        return lookup.manager;
    }();
    return manager;
}

class WaylandDecoration final : public CompositorDecoration {
public:
    WaylandDecoration(const ClientLibrary& client, wl_proxy* decoration, Answered answered)
        : client_(client), decoration_(decoration), answered_(std::move(answered)) {
        client_.addListener(decoration_, reinterpret_cast<void (**)(void)>(const_cast<zxdg_toplevel_decoration_v1_listener*>(&kListener)),
                            this);
    }
    ~WaylandDecoration() override {
        client_.marshalFlags(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_DESTROY, nullptr, client_.version(decoration_),
                             WL_MARSHAL_FLAG_DESTROY);
        if (wl_display* display = Display()) client_.flush(display);
    }
    void Request(bool compositorDraws) override {
        const std::uint32_t mode = compositorDraws ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                                   : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
        client_.marshalFlags(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_SET_MODE, nullptr, client_.version(decoration_), 0,
                             mode);
        if (wl_display* display = Display()) client_.flush(display);
    }

private:
    static void OnConfigure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
        auto* self = static_cast<WaylandDecoration*>(data);
        if (self->answered_) self->answered_(mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    static constexpr zxdg_toplevel_decoration_v1_listener kListener{OnConfigure};

    const ClientLibrary& client_;
    wl_proxy* decoration_;
    Answered answered_;
};

}  // namespace

bool CompositorDecoration::Offered() { return Manager() != nullptr; }

std::unique_ptr<CompositorDecoration> CompositorDecoration::Create(QWindow* window, Answered answered) {
    wl_proxy* manager = Manager();
    if (manager == nullptr || window == nullptr) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* toplevel = native->nativeResourceForWindow("xdg_toplevel", window);
    if (toplevel == nullptr) return nullptr;
    const ClientLibrary& client = *Client();
    wl_proxy* decoration =
        client.marshalFlags(manager, ZXDG_DECORATION_MANAGER_V1_GET_TOPLEVEL_DECORATION,
                            &zxdg_toplevel_decoration_v1_interface, client.version(manager), 0, nullptr, toplevel);
    return std::make_unique<WaylandDecoration>(client, decoration, std::move(answered));
}

}  // namespace vantrel::app
