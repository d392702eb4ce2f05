// move-pointer DX DY [DX DY ...]: moves the pointer of the Wayland compositor at $WAYLAND_DISPLAY by
// each step in turn, through a virtual pointer, half a second apart. Tests use it where the
// compositor has no input devices.
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "virtual-pointer-client-protocol.h"

static zwlr_virtual_pointer_manager_v1* manager = nullptr;

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        fputs("usage: move-pointer DX DY [DX DY ...]\n", stderr);
        return 2;
    }
    struct wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        fputs("move-pointer: no Wayland display\n", stderr);
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (manager == nullptr) {
        fputs("move-pointer: the compositor offers no virtual pointer\n", stderr);
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);
    // The seat gains its pointer now; give clients a moment to bind it before the first motion.
    wl_display_roundtrip(display);
    usleep(500000);
    for (int i = 1; i + 1 < argc; i += 2) {
        zwlr_virtual_pointer_v1_motion(pointer, 0, wl_fixed_from_int(atoi(argv[i])), wl_fixed_from_int(atoi(argv[i + 1])));
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        usleep(500000);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
