#include "app/vantrel_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/vantrel_doc.h"
#include "diagram/qt/qpainter_surface.h"

namespace vantrel::app {

void CVantrelView::RepaintLink::RequestRepaint() {
    std::lock_guard lock(mutex_);
    // Posted while the view is known to exist; Qt drops the event if the view dies before it runs.
    if (view_) QMetaObject::invokeMethod(view_, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CVantrelView::RepaintLink::Detach() {
    std::lock_guard lock(mutex_);
    view_ = nullptr;
}

CVantrelView::CVantrelView(CVantrelDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), repaintTarget_(std::make_shared<RepaintLink>(this)) {
    // Every pixel is painted here, and the frame answers for the mouse.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    doc_.AttachView(this);
}

CVantrelView::~CVantrelView() {
    repaintTarget_->Detach();
    doc_.AttachView(nullptr);
}

void CVantrelView::paintEvent(QPaintEvent* event) {
    Monitor& monitor = doc_.GetMonitor();
    const MonitorSettings settings = monitor.GetMonitorSettings();
    QPainter painter(this);
    painter.fillRect(event->rect(), ToQColor(settings.BackColor));
    QPainterSurface surface(painter);
    monitor.Paint(surface, Rect{0, 0, width(), height()});
}

}  // namespace vantrel::app
