/*
 * Turns arrow presses and the Up and Down keys into steps of the number in a line edit. Each step
 * starts from the edit's text, or from position_ when the text is no valid number, and SetPosition
 * writes the clamped result back. A held arrow is driven by one timer: Press starts it, Repeat
 * steps on each tick, and Release stops it.
 */
#include "app/dialogs/spin_arrows.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/field_checks.h"

namespace vantrel::app {
namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;
// Press steps at 0 ms and the timer ticks at about 400, 480 and so on up to 960 ms, which makes
// nine single steps; the tick at 1040 ms is the first to step by 10.
constexpr qint64 kFastAfterMs = 1000;
constexpr int kFastStep = 10;

}  // namespace

SpinArrows::SpinArrows(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent),
      buddy_(buddy),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      repeat_(new QTimer(this)) {
    // One timer shared by all instances and started by the first. Its zero point does not matter,
    // as only differences between readings are used.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    clock_ = [] { return started.elapsed(); };

    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {up_, down_}) {
        // Clicking an arrow leaves the focus in the edit, so typing and the arrow keys go on
        // working there.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, 12);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);

    connect(up_, &QToolButton::pressed, this, [this] { Press(1); });
    connect(down_, &QToolButton::pressed, this, [this] { Press(-1); });
    connect(up_, &QToolButton::released, this, &SpinArrows::Release);
    connect(down_, &QToolButton::released, this, &SpinArrows::Release);
    connect(repeat_, &QTimer::timeout, this, [this] {
        // The first tick comes after the longer delay set in Press; from then on the timer runs at
        // the short interval.
        repeat_->setInterval(kRepeatMs);
        Repeat();
    });
    connect(buddy_, &QLineEdit::textChanged, this, [this] {
        // Text that is no number or out of range leaves the last valid position in place as the
        // fallback for Step.
        if (const std::optional<int> p = Position()) position_ = *p;
    });
    buddy_->installEventFilter(this);
}

// Needs low <= high, as std::clamp does. Only the fallback is clamped; the edit keeps its text, so
// Position may return nothing until that text fits the new range.
void SpinArrows::SetRange(int low, int high) {
    low_ = low;
    high_ = high;
    position_ = std::clamp(position_, low_, high_);
}

void SpinArrows::SetPosition(int position) {
    position_ = std::clamp(position, low_, high_);
    buddy_->setText(QString::number(position_));
}

std::optional<int> SpinArrows::Position() const {
    const std::optional<int> value = ParseIntegerField(buddy_->text());
    if (!value || *value < low_ || *value > high_) return std::nullopt;
    return value;
}

void SpinArrows::Press(int direction) {
    direction_ = direction;
    pressedAt_ = clock_();
    Step(direction_);
    repeat_->start(kFirstRepeatMs);
}

void SpinArrows::Repeat() {
    // A tick that arrives after Release has no direction and must not step.
    if (direction_ == 0) return;
    const bool fast = clock_() - pressedAt_ >= kFastAfterMs;
    Step(direction_ * (fast ? kFastStep : 1));
}

void SpinArrows::Release() {
    direction_ = 0;
    repeat_->stop();
}

// With the range 0 to 100, "95" plus 10 is clamped to 100; an empty edit whose last valid position
// was 40 steps to 41.
void SpinArrows::Step(int amount) {
    const int start = Position().value_or(position_);
    SetPosition(start + amount);
}

bool SpinArrows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Swallows the key so that the edit does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel::app
