#include "app/dialogs/dialog_placement.h"

#include <QScreen>
#include <QWidget>

namespace vantrel::app {

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace vantrel::app
