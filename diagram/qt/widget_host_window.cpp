#include "diagram/qt/widget_host_window.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vantrel {

void WidgetHostWindow::RequestRepaint() {
    // The application object lives in the GUI thread for as long as any window; the widget itself
    // may be in the middle of its destruction, so it is looked at only there.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [widget = widget_] {
            if (widget) widget->update();
        },
        Qt::QueuedConnection);
}

}  // namespace vantrel
