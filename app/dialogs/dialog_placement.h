#pragma once
// Dialogs that open in the middle of the screen rather than over their owner.
class QWidget;

namespace vantrel::app {

// Moves a shown window so that its frame is centred on the available area of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace vantrel::app
