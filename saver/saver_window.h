#pragma once
// The saver window: on creation it reads the saver settings, loads the profile into the monitor, lays
// out the diagram square and starts the 1-second timer and the collector; each tick runs the animation;
// each repaint erases to black and paints the diagram in its square while it is shown; destruction
// stops the collector and the timer. Full screen it also ends on user input.
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "saver/saver_animation.h"
#include "settings/saver_settings.h"

namespace vantrel {
class Monitor;
}

namespace vantrel::saver {

// How far the mouse may drift before it counts as the user coming back.
inline constexpr int kMouseMoveTolerance = 4;
// When the profile cannot be read: the default counter set, sampled every 4 seconds, without a log.
inline constexpr int kFallbackInterval = 4;

// Where the pointer rested when the saver came up: the first motion event's place, in the window that
// got it. Not the pointer's place at the start, which Wayland does not tell a client. Shared by the
// windows of all screens: a motion in another window than the first means the pointer crossed a screen.
class PointerRest {
public:
    // False for the first motion and for drift within the tolerance; true once the pointer has left.
    bool HasLeft(const void* window, QPoint position);

private:
    std::optional<QPoint> rest_;
    const void* window_ = nullptr;
};

// A black window that ends the saver on a key, a mouse button or a mouse motion that leaves the rest
// place; the screens beside the one with the diagram get one of these.
class BlankingWindow : public QWidget {
    Q_OBJECT
public:
    // Without a rest shared with other windows, the window keeps its own.
    explicit BlankingWindow(bool closeOnInput, PointerRest* rest = nullptr, QWidget* parent = nullptr);

signals:
    // The user came back: a key, a mouse button or a mouse motion (full screen only).
    void userInput();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void EndOnInput();

    bool closeOnInput_;
    PointerRest ownRest_;
    PointerRest* rest_;
};

class SaverWindow : public BlankingWindow {
    Q_OBJECT
public:
    struct Options {
        bool closeOnInput = false;           // full screen; a preview leaves input to its host
        std::optional<std::uint32_t> seed;   // the current time in seconds unless given
        // A settings dialog's preview pane: small like a preview, whatever its width.
        bool previewPane = false;
        PointerRest* pointerRest = nullptr;  // shared with the other screens' windows
    };

    SaverWindow(Monitor& monitor, Options options, QWidget* parent = nullptr);
    ~SaverWindow() override;

    // The creation steps, with the window's client size. Call once.
    void Start(QSize clientSize);
    // Stops the collector (whatever it answers) and the timer; also done on destruction.
    void Stop();

    // One tick of the 1-second animation. The timer itself fires only when a tick is due that changes
    // the screen (the move to black, the diagram shown again), and stands for the ticks between.
    void AnimationStep();

    const SaverAnimation& Animation() const { return animation_; }
    const settings::SaverSettings& Settings() const { return settings_; }
    bool IsTimerActive() const { return timer_.isActive(); }
    // Milliseconds from the last tick to the next one that changes the screen.
    int TimerInterval() const { return timer_.interval(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The ticks up to the next one that changes the screen, all at once.
    void TicksDue();
    void ScheduleTicks();
    // The diagram pane takes the square's place, or leaves the screen black.
    void PlacePane();

    Monitor& monitor_;
    Options options_;
    settings::SaverSettings settings_;
    SaverAnimation animation_;
    QTimer timer_;
    // The square is a child of its own, so a sample repaints and sends the X server only the square;
    // the black around it stays as it is.
    QWidget* pane_;
    bool started_ = false;
};

}  // namespace vantrel::saver
