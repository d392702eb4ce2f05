#pragma once
// The diagram view: fills the frame's client area, erases in the profile's BackColor and paints the
// Monitor over it. It is transparent to the mouse, so the frame beneath treats the whole diagram as
// its caption (drag, double-click, context menu).
#include <QWidget>

#include "diagram/qt/paint_cache.h"
#include "engine/host.h"

namespace vantrel {
class Monitor;
}

namespace vantrel::app {

class CVantrelDoc;

class CVantrelView : public QWidget {
    Q_OBJECT
public:
    CVantrelView(CVantrelDoc& doc, QWidget* parent);
    ~CVantrelView() override;

    // The host window the collector repaints; its requests come from the collector thread and do
    // nothing once this view is gone.
    HostWindowPtr RepaintTarget() const { return repaintTarget_; }
    // Paints this monitor (a replay) instead of the document's; null goes back to the document's.
    void ShowMonitor(Monitor* monitor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CVantrelDoc& doc_;
    const HostWindowPtr repaintTarget_;
    Monitor* shown_ = nullptr;
    // What stayed the same since the last paint is copied rather than drawn again.
    PaintCache cache_;
};

}  // namespace vantrel::app
