#pragma once
// Up and down arrows bound to a numeric edit: they write their position into the edit as a whole
// number, stop at the ends of their range, and accelerate while held: steps of 1 at first, steps of 10
// once an arrow has been held for a second. The Up and Down keys in the edit step by 1.
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QTimer;
class QToolButton;

namespace vantrel::app {

class SpinArrows : public QWidget {
    Q_OBJECT
public:
    // Milliseconds of a steady clock; tests replace it to hold an arrow for an exact time.
    using Clock = std::function<qint64()>;

    SpinArrows(QLineEdit* buddy, QWidget* parent = nullptr);

    void SetRange(int low, int high);
    int Low() const { return low_; }
    int High() const { return high_; }
    // Writes the position into the edit.
    void SetPosition(int position);
    // The edit's text as a whole number within the range; nothing otherwise.
    std::optional<int> Position() const;
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // Holding an arrow: the first step at once, then one step per Repeat until Release.
    void Press(int direction);
    void Repeat();
    void Release();

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int amount);

    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
    QTimer* repeat_;
    Clock clock_;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;  // the last valid position, where a step starts when the edit holds no number
    int direction_ = 0;
    qint64 pressedAt_ = 0;
};

}  // namespace vantrel::app
