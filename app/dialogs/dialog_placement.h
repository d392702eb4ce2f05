#pragma once
// Where dialogs open: in the middle of the screen rather than over their owner, or beside what they
// must not hide (the diagram a dialog changes live, the list a browser adds to).
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrel::app {

// Moves a shown window so that its frame is centred on the available area of its screen.
void CentreOnScreen(QWidget* window);

// The top-left corner for a window of this frame size within area that hides as little of keep as
// possible: to the right of keep, to its left, below or above it, each moved into the area, the first
// of the best. Plain arithmetic, so it can be tested without a window system.
QPoint CornerBeside(const QSize& frame, const QRect& keep, const QRect& area);

// Moves a shown window to CornerBeside on its screen's available area; keep is in screen coordinates.
void PlaceBeside(QWidget* window, const QRect& keep);

}  // namespace vantrel::app
