#pragma once
// The one QApplication of a GoogleTest suite that needs widgets, made on first use.
#include <QApplication>

namespace vantrel::test_support {

// Made once and never destroyed: Qt's own statics may already be gone when a static object would
// die. Never a window on the developer's display, however the test is started.
inline QApplication& OffscreenApplication() {
    static int argc = 1;
    static char name[] = "vantrel-test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace vantrel::test_support
