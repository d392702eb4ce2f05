#pragma once
// Whether a GUI program has anywhere to show itself, asked before Qt looks for a display (Qt
// aborts the process when it finds none).
namespace vantrel::platform {

// True when the environment names an X11 or Wayland display, or a Qt platform of its own
// (QT_QPA_PLATFORM, e.g. offscreen).
bool DisplayNamed();

}  // namespace vantrel::platform
