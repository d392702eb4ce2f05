#pragma once
// lumidra, the screen saver. Layers, top down: the command line picks a mode; the full-screen or
// preview host makes a SaverWindow over the process's one Monitor (not interactive: nothing is ever
// shown in a message box), which the collector thread feeds and asks to repaint; the configuration
// mode shows the options dialog, which reads and writes the saver's settings in the settings store.
namespace vantrel::saver {

// The whole program; returns the exit status.
int RunSaver(int argc, char** argv);

// Names the running application. No display name is set: the window system would add it to every
// title, and the dialogs' titles are to read exactly as they are given.
void NameSaverApplication();

}  // namespace vantrel::saver
