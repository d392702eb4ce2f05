/*
 * Computes and checks window rectangles without keeping any state. UsableWindowRect takes a
 * rectangle whole or falls back to DefaultWindowRect; KeptWindowRect relies on it where the place
 * is known and otherwise picks corner and size separately. CheckPlacement compares a reported
 * position with the requested one.
 */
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
        // One screen must show enough by itself: 30 pixels on each of two neighbours do not add up
        // to the 50 needed.
        const QRect seen = screen.intersected(stored);
        if (seen.width() >= kMinimumVisibleSide && seen.height() >= kMinimumVisibleSide) return stored;
    }
    return DefaultWindowRect(primaryScreen);
}

QRect KeptWindowRect(const QRect& stored, const QRect& window, const QSize& chosen, bool placeKnown,
                     const std::vector<QRect>& screens, const QRect& primaryScreen) {
    if (placeKnown) return UsableWindowRect(window, screens, primaryScreen);
    const auto usable = [](const QSize& size) {
        return size.width() >= kMinimumWindowSide && size.height() >= kMinimumWindowSide;
    };
    const QRect fallback = DefaultWindowRect(primaryScreen);
    const QPoint corner = usable(stored.size()) ? stored.topLeft() : fallback.topLeft();
    // Judged apart from the corner: a stored 60x40 with a chosen 800x600 gives the default corner
    // and 800x600.
    const QSize size = usable(chosen) ? chosen : usable(stored.size()) ? stored.size() : fallback.size();
    return QRect(corner, size);
}

// Wayland keeps window places and stacking to the compositor; no protocol lets a client learn its
// place or keep itself above other windows.
bool PlatformReportsWindowPlace(QStringView platformName) { return !platformName.startsWith(u"wayland"); }
bool PlatformKeepsWindowsAbove(QStringView platformName) { return !platformName.startsWith(u"wayland"); }

QPoint OuterCorner(const QPoint& client, const QMargins& frame) { return client - QPoint(frame.left(), frame.top()); }

Placement CheckPlacement(bool caption, const QMargins& reported, const QPoint& client, const QPoint& placed) {
    // isNull means all four margins are zero, so equality here is the mismatch: a caption without
    // a frame, or the reverse.
    if (reported.isNull() == caption) return Placement::Waiting;
    // A client still at 100,100 with margins of 4 left and 30 top has its outer corner at 96,70;
    // if placed is 100,100, that is Shifted.
    return OuterCorner(client, reported) == placed ? Placement::Settled : Placement::Shifted;
}

}  // namespace vantrel::app
