#include "app/window_placement.h"

namespace vantrel::app {

QRect DefaultWindowRect(const QRect& primaryScreen) {
    const int w = primaryScreen.width() / 2;
    const int h = primaryScreen.height() / 2;
    return QRect(primaryScreen.left() + (primaryScreen.width() - w) / 2,
                 primaryScreen.top() + (primaryScreen.height() - h) / 2, w, h);
}

QRect UsableWindowRect(const QRect& stored, const std::vector<QRect>& screens, const QRect& primaryScreen) {
    if (stored.width() < kMinimumWindowSide || stored.height() < kMinimumWindowSide)
        return DefaultWindowRect(primaryScreen);
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(stored);
        if (seen.width() >= kMinimumVisibleSide && seen.height() >= kMinimumVisibleSide) return stored;
    }
    return DefaultWindowRect(primaryScreen);
}

}  // namespace vantrel::app
