#include "app/vantrel_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/vantrel_doc.h"
#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "diagram/qt/widget_host_window.h"
#include "diagram/sample_change_host_window.h"

namespace vantrel::app {

CVantrelView::CVantrelView(CVantrelDoc& doc, QWidget* parent)
    : QWidget(parent),
      doc_(doc),
      // A sample that changes nothing shown neither wakes this thread nor paints.
      repaintTarget_(
          std::make_shared<SampleChangeHostWindow>(doc.GetMonitor(), std::make_shared<WidgetHostWindow>(this))) {
    // Every pixel is painted here, and the frame answers for the mouse.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    doc_.AttachView(this);
}

CVantrelView::~CVantrelView() { doc_.AttachView(nullptr); }

void CVantrelView::ShowMonitor(Monitor* monitor) {
    shown_ = monitor;
    update();
}

void CVantrelView::paintEvent(QPaintEvent*) {
    Monitor& monitor = shown_ ? *shown_ : doc_.GetMonitor();
    const MonitorSettings settings = monitor.GetMonitorSettings();
    // The surface erases the view to BackColor, as far as this paint reaches.
    QPainter painter(this);
    QPainterSurface surface(painter, cache_, rect(), ToQColor(settings.BackColor));
    PaintMonitor(monitor, surface, Rect{0, 0, width(), height()});
}

}  // namespace vantrel::app
