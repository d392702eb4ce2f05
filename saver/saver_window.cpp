#include "saver/saver_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/monitor.h"
#include "saver/saver_profile.h"
#include "saver/widget_host_window.h"

namespace vantrel::saver {

SaverWindow::SaverWindow(Monitor& monitor, Options options, QWidget* parent)
    : QWidget(parent), monitor_(monitor), options_(options) {
    // Every erase is black, whatever the profile's BackColor (that one is only behind the texts).
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (options_.closeOnInput) {
        setCursor(Qt::BlankCursor);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &SaverWindow::AnimationStep);
}

SaverWindow::~SaverWindow() { Stop(); }

void SaverWindow::Start(QSize clientSize) {
    if (started_) return;
    started_ = true;
    ReadSaverSettings(&settings_);
    monitor_.InitDiagram();
    LoadSaverProfile(monitor_, settings_.profilePath);

    const int width = clientSize.width();
    const int height = clientSize.height();
    const auto seed = options_.seed ? *options_.seed : static_cast<std::uint32_t>(std::time(nullptr));
    // The animation lays out and centres the square, seeds its generator and takes the Timeout,
    // bringing hand-edited values outside 1..100 into range.
    animation_.Start(width, height, settings_.areaSize, settings_.timeout, seed);
    if (width < kPreviewWidth || options_.previewPane) {
        monitor_.SetShowNames(0);
        monitor_.SetShowValues(0);
    }
    // The pointer's place now is the rest position that a motion has to leave to count as input.
    if (options_.closeOnInput) restingPointer_ = QCursor::pos();
    timer_.start();
    monitor_.StartCollector(std::make_shared<WidgetHostWindow>(this), false);
}

void SaverWindow::Stop() {
    if (!started_) return;
    started_ = false;
    monitor_.StopCollector();
    timer_.stop();
}

void SaverWindow::AnimationStep() {
    if (animation_.Tick()) update();
}

void SaverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!animation_.IsShown()) return;
    QPainterSurface surface(painter);
    PaintMonitor(monitor_, surface, animation_.Square());
}

void SaverWindow::EndOnInput() {
    if (!options_.closeOnInput) return;
    emit userInput();
    close();
}

void SaverWindow::keyPressEvent(QKeyEvent* event) {
    if (!options_.closeOnInput) return QWidget::keyPressEvent(event);
    EndOnInput();
}

void SaverWindow::mousePressEvent(QMouseEvent* event) {
    if (!options_.closeOnInput) return QWidget::mousePressEvent(event);
    EndOnInput();
}

void SaverWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!options_.closeOnInput) return QWidget::mouseMoveEvent(event);
    // A window that maps under the pointer reports a motion without the user touching anything, and a
    // mouse on a desk drifts by a pixel or two.
    const QPoint moved = event->globalPosition().toPoint() - restingPointer_;
    if (std::abs(moved.x()) > kMouseMoveTolerance || std::abs(moved.y()) > kMouseMoveTolerance) EndOnInput();
}

void SaverWindow::closeEvent(QCloseEvent* event) {
    Stop();
    QWidget::closeEvent(event);
}

}  // namespace vantrel::saver
