#pragma once
// The one top-level window: hosts the diagram view and the main menu, and sits on the desktop like a
// gadget. It owns no settings: caption, menu bar, always-on-top and the check marks all follow the
// fields of the open profile.
#include <QMainWindow>
#include <QPointF>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "app/compositor_decoration.h"
#include "app/menus.h"
#include "app/replay_session.h"

class QMenu;
class QToolBar;

namespace vantrel::app {

class CTimeBar;
class CVantrelApp;
class CVantrelDoc;
class CVantrelView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Created centred at half the primary screen without a caption; the start-up moves it to the
    // profile's rectangle.
    CMainFrame(CVantrelApp& app, CVantrelDoc& doc);
    ~CMainFrame() override;

    // Brings caption, menu bar, z-order and check marks in line with the profile. Never shows the
    // window: the start-up does.
    void ActivateFrame();
    // applyCaption: also add or remove caption and menu bar.
    void ApplyFrameSettings(bool applyCaption);

    // The one action of a command, shown by the menu bar and the context menu alike.
    QAction* Action(Command command) const { return commands_[command]; }
    // The context menu 142, made once.
    QMenu* ContextMenu() const { return contextMenu_; }
    // The recent-file entries of the File menu, newest first.
    const QList<QAction*>& RecentFileActions() const { return recentActions_; }

    // Puts the window into the always-on-top band or takes it out; the profile is not changed.
    void SetOnTop(bool on);

    bool HasMenuBar() const;
    bool HasCaption() const;
    bool IsOnTop() const;
    CVantrelView* View() const { return view_; }

    // Replays a recorded log in the window (read first; the live collector stops once it is shown).
    void OpenLog(const QString& path, bool withBackup = false);
    // Back to the live diagram, its collector started again; nothing when no replay is shown.
    void EndReplay();
    bool IsReplaying() const { return replaying_; }
    CReplaySession& Replay() { return replay_; }
    CTimeBar* TimeBar() const { return timeBar_; }

    void UpdateTitle();
    void UpdateRecentMenu();
    // The window's rectangle as the profile stores it, and the move there. A rectangle that is empty,
    // too small or off every screen gives the default one instead, so the window can always be seen.
    QRect WindowRect() const;
    void PlaceAt(const QRect& rect);
    // The rectangle the profile keeps, given the one it holds: see KeptWindowRect. The chosen size is
    // the one placed from the profile or made by the user's own resize, never one the compositor set.
    QRect KeptRect(const QRect& stored) const;
    // Where the window system cannot keep a window above others, Always On Top is offered disabled,
    // with a tooltip that says why; the profile keeps its setting either way.
    void OfferAlwaysOnTop(bool platformKeepsAbove);
    // The screens' areas without panels, and the primary one's: what placement checks against.
    static std::vector<QRect> AvailableScreens();
    static QRect PrimaryScreenArea();

    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    // The frame's commands; the document's are slots of the document.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnOpenLog();
    void OnAppExit();
    void OnCaption();
    void OnAlwaysOnTop();
    void OnHelpContents();
    void OnAppAbout();

private:
    bool InDiagram(const QPointF& pos) const;
    Qt::Edges ResizeEdges(const QPointF& pos) const;
    void UpdateEdgeCursor(const QPointF& pos);
    void SetCaption(bool on);
    // Whether Qt draws the caption: wanted, and not drawn by the compositor.
    bool QtDrawsCaption() const;
    void OnCompositorAnswer(bool compositorDraws);
    // Whether the window manager has the window: before that, a move places the outer corner itself.
    bool IsMapped() const;
    // Puts the outer corner of the mapped window at a place, the client's size given: the window
    // manager is asked for the frame's corner, so a frame it has not reported yet cannot shift it.
    void PlaceOuterCorner(const QPoint& outer, const QSize& size);
    // Puts the window again where it was put while the window manager's report shows it elsewhere;
    // lets go of the place once the report shows it there, or after a while.
    void FollowPlacement();
    void ForgetPlacement();
    void SetWindowFlagLive(Qt::WindowType flag, bool on);
    void ConnectCommands();
    // Flips one flag of the monitor's settings or its display labels, then shows it.
    void ToggleSetting(Command command);
    // Check marks and Back to Live from the profile, the replay and the shown monitor.
    void UpdateCommandStates();
    void CreateTimeBar();
    void OnReplayLoaded();
    void OnReplayFailed(const QString& message);
    // The monitor the view shows: the replay's while one is shown, else the profile's.
    Monitor& ShownMonitor();

    CVantrelApp& app_;
    CVantrelDoc& doc_;
    CVantrelView* view_;
    CReplaySession replay_;
    CTimeBar* timeBar_;
    CommandSet commands_;
    QMenu* contextMenu_;
    QList<QAction*> recentActions_;
    QToolBar* timeBarHolder_;
    bool replaying_ = false;

    // The outer corner the window was put at, until the window manager's report shows it there.
    std::optional<QPoint> placedCorner_;
    QTimer placementTimer_;
    int placementChecks_ = 0;
    int placementRepeats_ = 0;

    // Dragging by the diagram: armed by a press, started once the pointer moves past the drag
    // distance, so a double-click still arrives. Moved by hand when the window system cannot.
    enum class Drag { None, Armed, System, Manual };
    Drag drag_ = Drag::None;
    QPointF dragStart_;
    QPoint dragOffset_;
    // A resize the user started at the window's edge; its sizes are the user's choice.
    bool userResizing_ = false;
    QSize chosenSize_;
    bool keepsAbove_ = true;

    bool caption_ = false;
    // Where the compositor draws title bars on request: the request of the shown window, and what
    // the compositor does (as asked, until it answers otherwise).
    std::unique_ptr<CompositorDecoration> decoration_;
    bool compositorDraws_ = false;
};

}  // namespace vantrel::app
