/*
 * Positions a window by its outer frame, either centred or next to a rectangle that should stay
 * visible, and leaves it where it is when it has no screen.
 */
#include "app/dialogs/dialog_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vantrel::app {

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    // move() takes the position of the frame, not of the client area, so the frame's own corner is
    // passed.
    window->move(frame.topLeft());
}

QPoint CornerBeside(const QSize& frame, const QRect& keep, const QRect& area) {
    const QPoint candidates[] = {
        {keep.right() + 1, keep.top()},
        {keep.left() - frame.width(), keep.top()},
        {keep.left(), keep.bottom() + 1},
        {keep.left(), keep.top() - frame.height()},
    };
    QPoint best;
    // -1 means no candidate yet. With a 1000 by 800 area at the origin, keep 300 by 200 at (600,
    // 100) and a 200 by 150 frame, the right-hand x of 900 is clamped to 800 and hides 100 * 150 =
    // 15000 pixels; the left-hand corner (400, 100) hides 0 and wins.
    long long bestHidden = -1;
    for (QPoint corner : candidates) {
        // Into the area; a window larger than the area keeps its top-left corner on it.
        corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - frame.width())));
        corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - frame.height())));
        const QRect hidden = QRect(corner, frame).intersected(keep);
        const long long size = hidden.isEmpty() ? 0 : static_cast<long long>(hidden.width()) * hidden.height();
        if (bestHidden < 0 || size < bestHidden) {
            best = corner;
            bestHidden = size;
        }
    }
    return best;
}

void PlaceBeside(QWidget* window, const QRect& keep) {
    QScreen* screen = window->screen();
    if (!screen || keep.isEmpty()) return;
    window->move(CornerBeside(window->frameGeometry().size(), keep, screen->availableGeometry()));
}

}  // namespace vantrel::app
