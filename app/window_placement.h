#pragma once
// Which rectangle the main window takes for a profile's stored one: the stored left and top are the
// outer corner (the window manager's frame included, when there is one), width and height the
// client's. Plain arithmetic over rectangles, so the rules can be tested without a window system.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QStringView>
#include <optional>
#include <vector>

namespace vantrel::app {

// Below this the diagram has no room to be read or grabbed.
inline constexpr int kMinimumWindowSide = 100;
// How much of a window must lie on some screen for the user to reach and drag it back.
inline constexpr int kMinimumVisibleSide = 50;

// The rectangle a new window gets: half the primary screen, centred on it.
QRect DefaultWindowRect(const QRect& primaryScreen);

// The stored rectangle when it is usable: not empty, at least the minimum in both directions, and
// partly on one of the screens by the minimum visible side. Otherwise the default rectangle.
QRect UsableWindowRect(const QRect& stored, const std::vector<QRect>& screens, const QRect& primaryScreen);

// What the profile keeps of the window. Where the window system tells a program no window's place
// (Wayland), the stored corner stays, so a place stored in another session is not lost, and the size
// is the one the user chose (chosen), not one the compositor imposed by tiling; a stored rectangle
// too small to use gives the default corner. Elsewhere the window's rectangle, as UsableWindowRect.
QRect KeptWindowRect(const QRect& stored, const QRect& window, const QSize& chosen, bool placeKnown,
                     const std::vector<QRect>& screens, const QRect& primaryScreen);

// What the Qt platform of that name lets a program do with its top-level windows.
bool PlatformReportsWindowPlace(QStringView platformName);
bool PlatformKeepsWindowsAbove(QStringView platformName);

// The outer corner of a client's corner in the frame the window manager reports.
QPoint OuterCorner(const QPoint& client, const QMargins& frame);

// What the window manager's report says of a window put with its outer corner at a place. Until
// its frame fits the caption (none without one, some with one) the report is of the state before.
// Once it fits, the manager may still have moved the window by the frame: it can take the move before
// the caption change and then keep the client where it is, so the window is put there again.
enum class Placement { Waiting, Settled, Shifted };
Placement CheckPlacement(bool caption, const QMargins& reported, const QPoint& client, const QPoint& placed);

}  // namespace vantrel::app
