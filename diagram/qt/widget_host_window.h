#pragma once
// The collector thread asks for repaints from its own thread; this hands each request to the GUI
// thread, where it repaints the widget if it still exists.
#include <QPointer>
#include <QWidget>

#include "engine/host.h"

namespace vantrel {

class WidgetHostWindow final : public HostWindow {
public:
    explicit WidgetHostWindow(QWidget* widget) : widget_(widget) {}
    void RequestRepaint() override;

private:
    const QPointer<QWidget> widget_;  // never reassigned, so copies from any thread are safe
};

}  // namespace vantrel
