#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/time_bar.h"
#include "app/vantrel_app.h"
#include "app/vantrel_doc.h"
#include "app/vantrel_view.h"
#include "app/window_placement.h"
#include "engine/host.h"

namespace vantrel::app {

CMainFrame::CMainFrame(CVantrelApp& app, CVantrelDoc& doc)
    : app_(app), doc_(doc), view_(new CVantrelView(doc, this)), commands_(this) {
    const ScreenSize screen = PrimaryScreenSize();
    setGeometry(DefaultWindowRect(QRect(0, 0, screen.width, screen.height)));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString::fromLatin1(kAppName));
    setCentralWidget(view_);
    commands_.BuildMainMenu(menuBar());
    contextMenu_ = new QMenu(this);
    commands_.BuildContextMenu(contextMenu_);
    // The accelerators work without a menu bar too: the actions also belong to the window.
    for (QAction* action : commands_.All()) addAction(action);
    ConnectCommands();
    menuBar()->hide();
    setMouseTracking(true);
    UpdateRecentMenu();
    CreateTimeBar();
    chosenSize_ = size();
    OfferAlwaysOnTop(PlatformKeepsWindowsAbove(QGuiApplication::platformName()));
    UpdateCommandStates();
}

void CMainFrame::OfferAlwaysOnTop(bool platformKeepsAbove) {
    keepsAbove_ = platformKeepsAbove;
    QAction* onTop = commands_[Command::AlwaysOnTop];
    onTop->setEnabled(platformKeepsAbove);
    onTop->setToolTip(platformKeepsAbove
                          ? QString()
                          : QStringLiteral("This window system does not let a program keep its window above "
                                           "others. The profile keeps the setting for other sessions."));
    for (QMenu* menu : findChildren<QMenu*>()) menu->setToolTipsVisible(!platformKeepsAbove);
}

CMainFrame::~CMainFrame() { view_->ShowMonitor(nullptr); }

// The replay's time bar sits under the diagram, hidden while the window is live.
void CMainFrame::CreateTimeBar() {
    timeBar_ = new CTimeBar(replay_, this);
    timeBarHolder_ = new QToolBar(this);
    timeBarHolder_->setObjectName(QStringLiteral("replayTimeBarHolder"));
    timeBarHolder_->setMovable(false);
    timeBarHolder_->setFloatable(false);
    timeBarHolder_->setContextMenuPolicy(Qt::PreventContextMenu);
    timeBarHolder_->toggleViewAction()->setVisible(false);
    timeBarHolder_->addWidget(timeBar_);
    addToolBar(Qt::BottomToolBarArea, timeBarHolder_);
    timeBarHolder_->hide();
    connect(&replay_, &CReplaySession::Loaded, this, &CMainFrame::OnReplayLoaded);
    connect(&replay_, &CReplaySession::LoadFailed, this, &CMainFrame::OnReplayFailed);
    connect(&replay_, &CReplaySession::RowChanged, this, [this] {
        view_->update();
        UpdateTitle();
    });
    connect(timeBar_, &CTimeBar::BackToLive, this, &CMainFrame::EndReplay);
    connect(timeBar_, &CTimeBar::OlderPartRequested, this, [this] { OpenLog(replay_.Path(), true); });
}

bool CMainFrame::HasMenuBar() const { return !menuBar()->isHidden(); }
bool CMainFrame::HasCaption() const { return caption_; }
bool CMainFrame::QtDrawsCaption() const { return caption_ && !(decoration_ && compositorDraws_); }
bool CMainFrame::IsOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void CMainFrame::SetWindowFlagLive(Qt::WindowType flag, bool on) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(flag, on);
    if (flags == windowFlags()) return;
    if (QWindow* window = windowHandle()) {
        // Changed on the live window: QWidget::setWindowFlags would hide and re-create it.
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

// The window manager keeps the client where it is when a caption comes or goes, so the outer corner
// would move by the frame; it is put back where it was.
void CMainFrame::SetCaption(bool on) {
    const bool moves = IsMapped() && on != caption_;
    const QRect before = WindowRect();
    caption_ = on;
    if (decoration_) {
        compositorDraws_ = on;
        decoration_->Request(on);
    }
    SetWindowFlagLive(Qt::FramelessWindowHint, !QtDrawsCaption());
    if (moves) PlaceOuterCorner(before.topLeft(), before.size());
}

// Where the compositor draws title bars on request, Qt is kept from asking (it asks only for a
// window shown with a caption) and the window asks itself, before it first draws.
void CMainFrame::setVisible(bool visible) {
    if (!visible) decoration_.reset();  // before Qt ends the shown window it belongs to
    const bool ask = visible && !isVisible() && CompositorDecoration::Offered();
    if (ask) SetWindowFlagLive(Qt::FramelessWindowHint, true);
    QMainWindow::setVisible(visible);
    if (!ask) return;
    // Answers come while Qt reads the compositor's events; the window's flags change after that.
    decoration_ = CompositorDecoration::Create(windowHandle(), [this](bool compositorDraws) {
        QMetaObject::invokeMethod(this, [this, compositorDraws] { OnCompositorAnswer(compositorDraws); },
                                  Qt::QueuedConnection);
    });
    if (decoration_) {
        compositorDraws_ = caption_;
        decoration_->Request(caption_);
    }
    SetWindowFlagLive(Qt::FramelessWindowHint, !QtDrawsCaption());
}

// A compositor that leaves the title bar to the window gets Qt's; one that insists on drawing it
// (a tiling one, for its tiles) gets no second one from Qt.
void CMainFrame::OnCompositorAnswer(bool compositorDraws) {
    if (!decoration_) return;
    compositorDraws_ = compositorDraws;
    SetWindowFlagLive(Qt::FramelessWindowHint, !QtDrawsCaption());
}
void CMainFrame::SetOnTop(bool on) { SetWindowFlagLive(Qt::WindowStaysOnTopHint, on && keepsAbove_); }

void CMainFrame::ActivateFrame() { ApplyFrameSettings(true); }

void CMainFrame::ApplyFrameSettings(bool applyCaption) {
    SetOnTop(doc_.GetMonitor().GetMonitorSettings().AlwaysOntop != 0);
    UpdateCommandStates();
    if (!applyCaption) return;
    if (doc_.GetMonitor().GetMonitorSettings().Caption == 0) {
        menuBar()->hide();
        SetCaption(false);
    } else if (!HasMenuBar()) {
        menuBar()->show();
        SetCaption(true);
    }
}

namespace {

// The flags of the monitor's settings that a check command toggles. Caption and top band belong to
// the window, so they are the live profile's even while a replay is shown.
struct SettingFlag {
    Command command;
    int MonitorSettings::* field;
    bool window;
};
constexpr SettingFlag kSettingFlags[] = {
    {Command::Caption, &MonitorSettings::Caption, true},
    {Command::AlwaysOnTop, &MonitorSettings::AlwaysOntop, true},
    {Command::ShowCurrent, &MonitorSettings::ShowCurrent, false},
    {Command::ShowAverage, &MonitorSettings::ShowAverage, false},
    {Command::ShowMax, &MonitorSettings::ShowMax, false},
    {Command::BoldCur, &MonitorSettings::BoldCur, false},
    {Command::BoldAvg, &MonitorSettings::BoldAvg, false},
    {Command::BoldMax, &MonitorSettings::BoldMax, false},
    {Command::BoldCrit, &MonitorSettings::BoldCrit, false},
};

// The display labels: switches of what is shown, not settings of the profile.
struct LabelFlag {
    Command command;
    int (Monitor::*get)() const;
    void (Monitor::*set)(int);
};
constexpr LabelFlag kLabelFlags[] = {
    {Command::ShowNames, &Monitor::GetShowNames, &Monitor::SetShowNames},
    {Command::ShowValues, &Monitor::GetShowValues, &Monitor::SetShowValues},
    {Command::ShowNumbers, &Monitor::GetShowNumbers, &Monitor::SetShowNumbers},
};

}  // namespace

void CMainFrame::ConnectCommands() {
    // Commands that work on the live profile first end a replay, so they never act on a profile the
    // window does not show; a connection made first runs first. The check commands act on what is
    // shown, and the replay's own commands, Exit, About and Help leave it alone.
    for (int i = 0; i < kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        const bool keepsReplay = IsCheckCommand(command) || command == Command::OpenLog ||
                                 command == Command::BackToLive || command == Command::AppAbout ||
                                 command == Command::AppExit || command == Command::HelpContents;
        if (!keepsReplay) connect(commands_[command], &QAction::triggered, this, &CMainFrame::EndReplay);
    }
    const auto on = [this](Command command, auto* receiver, auto slot) {
        connect(commands_[command], &QAction::triggered, receiver, slot);
    };
    on(Command::FileNew, this, &CMainFrame::OnFileNew);
    on(Command::FileOpen, this, &CMainFrame::OnFileOpen);
    on(Command::FileSave, this, &CMainFrame::OnFileSave);
    on(Command::FileSaveAs, this, &CMainFrame::OnFileSaveAs);
    on(Command::OpenLog, this, &CMainFrame::OnOpenLog);
    on(Command::BackToLive, this, &CMainFrame::EndReplay);
    on(Command::AppExit, this, &CMainFrame::OnAppExit);
    on(Command::Caption, this, &CMainFrame::OnCaption);
    on(Command::AlwaysOnTop, this, &CMainFrame::OnAlwaysOnTop);
    on(Command::HelpContents, this, &CMainFrame::OnHelpContents);
    on(Command::AppAbout, this, &CMainFrame::OnAppAbout);
    // The flags of lines and labels only toggle; caption and top band also change the window.
    const auto toggles = [this](Command command) {
        connect(commands_[command], &QAction::triggered, this, [this, command] { ToggleSetting(command); });
    };
    for (const SettingFlag& flag : kSettingFlags) {
        if (!flag.window) toggles(flag.command);
    }
    for (const LabelFlag& flag : kLabelFlags) toggles(flag.command);
    on(Command::Counters, &doc_, &CVantrelDoc::OnCounters);
    on(Command::Preferences, &doc_, &CVantrelDoc::OnPreferences);
    on(Command::LogSettings, &doc_, &CVantrelDoc::OnLogSettings);
    on(Command::ViewLog, &doc_, &CVantrelDoc::OnViewLog);
    on(Command::ConnectTo, &doc_, &CVantrelDoc::OnConnectTo);
    on(Command::System, &doc_, &CVantrelDoc::OnSystem);
    on(Command::Restart, &doc_, &CVantrelDoc::OnRestart);
    on(Command::ResetMax, &doc_, &CVantrelDoc::OnResetMax);
    on(Command::CleanLog, &doc_, &CVantrelDoc::OnCleanLog);
    on(Command::CurColor, &doc_, &CVantrelDoc::OnCurColor);
    on(Command::AvgColor, &doc_, &CVantrelDoc::OnAvgColor);
    on(Command::MaxColor, &doc_, &CVantrelDoc::OnMaxColor);
    on(Command::BackColor, &doc_, &CVantrelDoc::OnBackColor);
    on(Command::TextColor, &doc_, &CVantrelDoc::OnTextColor);
    on(Command::LinesColor, &doc_, &CVantrelDoc::OnLinesColor);
    on(Command::CritColor, &doc_, &CVantrelDoc::OnCritColor);
}

void CMainFrame::UpdateCommandStates() {
    const MonitorSettings live = doc_.GetMonitor().GetMonitorSettings();
    Monitor& shown = ShownMonitor();
    const MonitorSettings s = shown.GetMonitorSettings();
    for (const SettingFlag& flag : kSettingFlags) {
        commands_[flag.command]->setChecked((flag.window ? live : s).*flag.field != 0);
    }
    for (const LabelFlag& flag : kLabelFlags) commands_[flag.command]->setChecked((shown.*flag.get)() != 0);
    commands_[Command::BackToLive]->setEnabled(replaying_);
}

Monitor& CMainFrame::ShownMonitor() { return replaying_ ? replay_.Display() : doc_.GetMonitor(); }

void CMainFrame::ToggleSetting(Command command) {
    for (const SettingFlag& flag : kSettingFlags) {
        if (flag.command != command) continue;
        // A replay's lines change only in the replay; the live profile stays as it is.
        Monitor& monitor = flag.window ? doc_.GetMonitor() : ShownMonitor();
        MonitorSettings s = monitor.GetMonitorSettings();
        s.*flag.field = s.*flag.field == 0 ? 1 : 0;
        monitor.SetMonitorSettings(s);
        monitor.ApplyAppearance();
    }
    for (const LabelFlag& flag : kLabelFlags) {
        if (flag.command != command) continue;
        Monitor& monitor = ShownMonitor();
        // These switches are display settings whose setters raise the modified flag; here they must not.
        const bool modified = monitor.IsModified();
        (monitor.*flag.set)((monitor.*flag.get)() ? 0 : 1);
        monitor.SetModified(modified);
    }
    UpdateCommandStates();
    view_->update();
}

void CMainFrame::OnCaption() {
    ToggleSetting(Command::Caption);
    if (doc_.GetMonitor().GetMonitorSettings().Caption != 0) {
        menuBar()->show();
        ActivateFrame();
        SetCaption(true);
    } else {
        menuBar()->hide();
        SetCaption(false);
    }
}

void CMainFrame::OnAlwaysOnTop() {
    ToggleSetting(Command::AlwaysOnTop);
    SetOnTop(doc_.GetMonitor().GetMonitorSettings().AlwaysOntop != 0);
}

void CMainFrame::OnFileNew() { app_.OnFileNew(); }
void CMainFrame::OnFileOpen() { app_.OnFileOpen(); }
void CMainFrame::OnFileSave() { app_.DoFileSave(); }
void CMainFrame::OnFileSaveAs() { app_.DoSave(QString()); }
void CMainFrame::OnAppExit() { close(); }
void CMainFrame::OnAppAbout() { app_.OnAppAbout(); }
void CMainFrame::OnHelpContents() { app_.WinHelp(kHelpDialogBase + kMainMenuResource); }

void CMainFrame::OnOpenLog() {
    // The live profile's logs are the likely choice.
    const QFileInfo profile(doc_.GetPathName());
    QString folder = profile.absolutePath() + QStringLiteral("/Logs");
    if (doc_.GetPathName().isEmpty() || !QFileInfo(folder).isDir()) folder = profile.absolutePath();
    const QString path = app_.GetInteraction().ChooseLogPath(this, folder);
    if (!path.isEmpty()) OpenLog(path);
}

void CMainFrame::OpenLog(const QString& path, bool withBackup) {
    timeBar_->ShowLoading(true);
    timeBarHolder_->show();
    replay_.Open(path, withBackup);
}

void CMainFrame::OnReplayLoaded() {
    if (!replaying_) {
        if (!doc_.StopMonitoring()) {
            replay_.Close();
            timeBarHolder_->hide();
            return;
        }
        replaying_ = true;
    }
    view_->ShowMonitor(&replay_.Display());
    timeBar_->ShowLoading(false);
    timeBar_->Refresh();
    timeBarHolder_->show();
    timeBar_->setFocus();
    UpdateTitle();
    UpdateCommandStates();
    const std::vector<std::string>& messages = replay_.Messages();
    if (!messages.empty()) {
        QString text = QStringLiteral("Some lines of the log could not be read and are left out:");
        constexpr std::size_t kShown = 5;
        for (std::size_t i = 0; i < messages.size() && i < kShown; ++i) {
            text += QLatin1Char('\n') + QString::fromStdString(messages[i]);
        }
        if (messages.size() > kShown) text += QStringLiteral("\n(and %1 more)").arg(messages.size() - kShown);
        app_.GetInteraction().ShowMessage(text);
    }
}

void CMainFrame::OnReplayFailed(const QString& message) {
    timeBar_->ShowLoading(false);
    if (!replaying_) timeBarHolder_->hide();
    if (!message.isEmpty()) app_.GetInteraction().ShowMessage(message);
}

void CMainFrame::EndReplay() {
    if (!replaying_) {
        if (replay_.IsLoading()) {
            replay_.CancelLoading();
            timeBarHolder_->hide();
        }
        return;
    }
    replaying_ = false;
    view_->ShowMonitor(nullptr);
    replay_.Close();
    timeBarHolder_->hide();
    doc_.StartMonitoring(true);
    UpdateTitle();
    UpdateCommandStates();
}

void CMainFrame::UpdateTitle() {
    if (replaying_) {
        setWindowTitle(replay_.Caption() + QStringLiteral(" - ") + kAppName);
        return;
    }
    const QString title = doc_.GetTitle();
    setWindowTitle(title.isEmpty() ? QString::fromLatin1(kAppName) : title + QStringLiteral(" - ") + kAppName);
}

void CMainFrame::UpdateRecentMenu() {
    QStringList paths;
    for (const std::string& path : app_.RecentFiles().Entries()) paths << QString::fromStdString(path);
    recentActions_ = commands_.SetRecentFiles(paths);
    for (int i = 0; i < recentActions_.size(); ++i) {
        // Opening a recent profile ends a replay, as every command on the live profile does.
        connect(recentActions_[i], &QAction::triggered, this, &CMainFrame::EndReplay);
        connect(recentActions_[i], &QAction::triggered, this, [this, i] { app_.OpenRecentFile(i); });
    }
}

// The stored left and top are the outer corner, so a caption bar placed at the screen's edge stays on
// it; width and height are the client's, because the window manager's frame size is unknown until
// the window is mapped and a stored outer size would grow by the frame at every start. Right after the
// window was put somewhere, or its caption changed, the window manager's report is of the state
// before: the place put is the answer until the report shows it.
QRect CMainFrame::WindowRect() const {
    if (!IsMapped()) return QRect(frameGeometry().topLeft(), size());
    if (placedCorner_) return QRect(*placedCorner_, size());
    return QRect(OuterCorner(geometry().topLeft(), windowHandle()->frameMargins()), size());
}

void CMainFrame::PlaceAt(const QRect& rect) {
    const QRect usable = UsableWindowRect(rect, AvailableScreens(), PrimaryScreenArea());
    if (IsMapped()) {
        PlaceOuterCorner(usable.topLeft(), usable.size());
    } else {
        // Not yet mapped: the window manager puts the frame's corner where a move asks.
        move(usable.topLeft());
        resize(usable.size());
    }
    chosenSize_ = usable.size();
    update();
}

bool CMainFrame::IsMapped() const { return windowHandle() != nullptr && isVisible(); }

void CMainFrame::PlaceOuterCorner(const QPoint& outer, const QSize& size) {
    resize(size);
    windowHandle()->setFramePosition(outer);
    placedCorner_ = outer;
    placementChecks_ = 0;
    placementRepeats_ = 0;
    placementTimer_.start();
}

void CMainFrame::FollowPlacement() {
    // The window manager answers within moments; a report that never fits (a manager that draws a
    // border round a window without caption, say) is believed after this many checks, and a window
    // the user drags away at once is left where it is taken after a few repeats.
    constexpr int kPlacementChecks = 50;
    constexpr int kPlacementRepeats = 3;
    if (placedCorner_ && IsMapped() && ++placementChecks_ < kPlacementChecks) {
        switch (CheckPlacement(HasCaption(), windowHandle()->frameMargins(), geometry().topLeft(), *placedCorner_)) {
            case Placement::Waiting: return;
            case Placement::Shifted:
                if (placementRepeats_++ >= kPlacementRepeats) break;
                windowHandle()->setFramePosition(*placedCorner_);
                return;
            case Placement::Settled: break;
        }
    }
    ForgetPlacement();
}

void CMainFrame::ForgetPlacement() {
    placedCorner_.reset();
    placementTimer_.stop();
}

QRect CMainFrame::KeptRect(const QRect& stored) const {
    return KeptWindowRect(stored, WindowRect(), chosenSize_,
                          PlatformReportsWindowPlace(QGuiApplication::platformName()), AvailableScreens(),
                          PrimaryScreenArea());
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    // Where the window system reports places, the window's own size is stored anyway.
    if (userResizing_) chosenSize_ = size();
    QMainWindow::resizeEvent(event);
}

std::vector<QRect> CMainFrame::AvailableScreens() {
    std::vector<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->availableGeometry());
    return screens;
}

QRect CMainFrame::PrimaryScreenArea() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    const ScreenSize size = PrimaryScreenSize();
    return QRect(0, 0, size.width, size.height);
}

bool CMainFrame::InDiagram(const QPointF& pos) const {
    return centralWidget() && centralWidget()->geometry().contains(pos.toPoint());
}

Qt::Edges CMainFrame::ResizeEdges(const QPointF& pos) const {
    // Without a caption the window manager draws no border, so the outer pixels resize the window.
    Qt::Edges edges;
    if (HasCaption() || isMaximized()) return edges;
    constexpr double kBorder = 4;
    if (pos.x() < kBorder) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kBorder) edges |= Qt::RightEdge;
    if (pos.y() < kBorder) edges |= Qt::TopEdge;
    if (pos.y() >= height() - kBorder) edges |= Qt::BottomEdge;
    return edges;
}

void CMainFrame::UpdateEdgeCursor(const QPointF& pos) {
    const Qt::Edges edges = ResizeEdges(pos);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges.testFlag(Qt::LeftEdge) && edges.testFlag(Qt::TopEdge)) ||
                             (edges.testFlag(Qt::RightEdge) && edges.testFlag(Qt::BottomEdge));
        setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

void CMainFrame::mousePressEvent(QMouseEvent* event) {
    // The compositor may keep the release of a resize to itself; the next press ends it at the latest.
    userResizing_ = false;
    if (event->button() == Qt::LeftButton) {
        const Qt::Edges edges = ResizeEdges(event->position());
        if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) {
            userResizing_ = true;
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::LeftButton && InDiagram(event->position())) {
        drag_ = Drag::Armed;
        dragStart_ = event->globalPosition();
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

void CMainFrame::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None && event->buttons() == Qt::NoButton) UpdateEdgeCursor(event->position());
    if (drag_ == Drag::Armed && (event->buttons() & Qt::LeftButton) &&
        (event->globalPosition() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        // The user takes the window elsewhere: where it was put no longer holds.
        ForgetPlacement();
        if (windowHandle() && windowHandle()->startSystemMove()) {
            drag_ = Drag::System;
        } else {
            drag_ = Drag::Manual;
            dragOffset_ = dragStart_.toPoint() - frameGeometry().topLeft();
        }
    }
    if (drag_ == Drag::Manual) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QMainWindow::mouseMoveEvent(event);
}

void CMainFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_ = Drag::None;
        userResizing_ = false;
    }
    QMainWindow::mouseReleaseEvent(event);
}

void CMainFrame::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InDiagram(event->position())) {
        drag_ = Drag::None;
        commands_[Command::Caption]->trigger();
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    if (!InDiagram(event->pos())) {
        QMainWindow::contextMenuEvent(event);
        return;
    }
    // Z-order and check marks from the profile, the caption as it is; the chosen entry runs its own slot.
    ApplyFrameSettings(false);
    contextMenu_->exec(event->globalPos());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (app_.SaveModified()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // One document at a time: the first local file is opened, as the desktop's open would.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        event->acceptProposedAction();
        activateWindow();
        // Opened once the drop has returned: the program the file came from waits for the drop to end,
        // and the save question must not hold it.
        QMetaObject::invokeMethod(
            this, [this, path = url.toLocalFile()] { app_.OpenDocumentFile(path); }, Qt::QueuedConnection);
        return;
    }
}

}  // namespace vantrel::app
