#include "saver/saver_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "diagram/draw.h"
#include "diagram/qt/paint_cache.h"
#include "diagram/qt/qpainter_surface.h"
#include "diagram/qt/widget_host_window.h"
#include "diagram/sample_change_host_window.h"
#include "engine/monitor.h"
#include "profile/profile_start.h"

namespace vantrel::saver {

bool PointerRest::HasLeft(const void* window, QPoint position) {
    if (!rest_) {
        rest_ = position;
        window_ = window;
        return false;
    }
    if (window != window_) return true;
    const QPoint moved = position - *rest_;
    return std::abs(moved.x()) > kMouseMoveTolerance || std::abs(moved.y()) > kMouseMoveTolerance;
}

BlankingWindow::BlankingWindow(bool closeOnInput, PointerRest* rest, QWidget* parent)
    : QWidget(parent), closeOnInput_(closeOnInput), rest_(rest != nullptr ? rest : &ownRest_) {
    // Every erase is black, whatever the profile's BackColor (that one is only behind the texts).
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (closeOnInput_) {
        setCursor(Qt::BlankCursor);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void BlankingWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void BlankingWindow::EndOnInput() {
    if (!closeOnInput_) return;
    emit userInput();
    close();
}

void BlankingWindow::keyPressEvent(QKeyEvent* event) {
    if (!closeOnInput_) return QWidget::keyPressEvent(event);
    EndOnInput();
}

void BlankingWindow::mousePressEvent(QMouseEvent* event) {
    if (!closeOnInput_) return QWidget::mousePressEvent(event);
    EndOnInput();
}

void BlankingWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!closeOnInput_) return QWidget::mouseMoveEvent(event);
    // A window that maps under the pointer reports a motion without the user touching anything, and a
    // mouse on a desk drifts by a pixel or two. Window coordinates: a Wayland client knows no other.
    if (rest_->HasLeft(this, event->position().toPoint())) EndOnInput();
}

namespace {

// Erases its part of the screen to black and paints the diagram in it, in the saver window's
// coordinates, so that it draws exactly what a paint of the whole window would draw there.
class DiagramPane final : public QWidget {
public:
    DiagramPane(Monitor& monitor, const SaverAnimation& animation, QWidget* parent)
        : QWidget(parent), monitor_(monitor), animation_(animation) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The saver window beneath reads the mouse and ends on it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The surface erases the square to black.
        QPainter painter(this);
        painter.translate(-pos());
        QPainterSurface surface(painter, cache_, geometry(), Qt::black);
        PaintMonitor(monitor_, surface, animation_.Square());
    }

private:
    Monitor& monitor_;
    const SaverAnimation& animation_;
    // What stayed the same since the last paint is copied rather than drawn again.
    PaintCache cache_;
};

}  // namespace

SaverWindow::SaverWindow(Monitor& monitor, Options options, QWidget* parent)
    : BlankingWindow(options.closeOnInput, options.pointerRest, parent),
      monitor_(monitor),
      options_(options),
      pane_(new DiagramPane(monitor, animation_, this)) {
    timer_.setSingleShot(true);
    // A coarse timer may be 5 % late, a second on the longest wait.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &SaverWindow::TicksDue);
}

SaverWindow::~SaverWindow() { Stop(); }

void SaverWindow::Start(QSize clientSize) {
    if (started_) return;
    started_ = true;
    settings::ReadSaverSettings(&settings_);
    monitor_.InitDiagram();
    // A missing or unreadable profile (an empty path among them) is reported to no one.
    LoadProfileOrFallback(monitor_, settings_.profilePath,
                          {.show = [](Monitor& m) { ShowDefaultDiagram(m, kFallbackInterval, false); }});
    monitor_.ApplyAppearance();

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
    PlacePane();
    ScheduleTicks();
    monitor_.StartCollector(
        std::make_shared<SampleChangeHostWindow>(monitor_, std::make_shared<WidgetHostWindow>(pane_)), false);
}

void SaverWindow::Stop() {
    if (!started_) return;
    started_ = false;
    monitor_.StopCollector();
    timer_.stop();
}

void SaverWindow::AnimationStep() {
    if (animation_.Tick()) PlacePane();
    if (timer_.isActive()) ScheduleTicks();
}

void SaverWindow::TicksDue() {
    bool changed = false;
    for (int ticks = animation_.TicksUntilChange(); ticks > 0; --ticks) changed = animation_.Tick() || changed;
    if (changed) PlacePane();
    ScheduleTicks();
}

void SaverWindow::ScheduleTicks() { timer_.start(animation_.TicksUntilChange() * 1000); }

void SaverWindow::PlacePane() {
    if (!animation_.IsShown()) {
        pane_->hide();
        return;
    }
    // The square's right and bottom edges are drawn on, so they belong to it.
    const Rect& square = animation_.Square();
    pane_->setGeometry(square.left, square.top, square.Width() + 1, square.Height() + 1);
    pane_->show();
    pane_->update();
}

void SaverWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

void SaverWindow::closeEvent(QCloseEvent* event) {
    Stop();
    QWidget::closeEvent(event);
}

}  // namespace vantrel::saver
