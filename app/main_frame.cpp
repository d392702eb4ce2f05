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
    : app_(app), doc_(doc), view_(new CVantrelView(doc, this)) {
    const ScreenSize screen = PrimaryScreenSize();
    setGeometry(DefaultWindowRect(QRect(0, 0, screen.width, screen.height)));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString::fromLatin1(kAppName));
    setCentralWidget(view_);
    BuildMainMenu(menuBar(), [this](int id) { OnCommand(id); });
    // The accelerators work without a menu bar too: their actions also belong to the window.
    for (int id : {kIdFileNew, kIdFileOpen, kIdFileSave}) {
        if (QAction* action = FindMenuAction(menuBar(), id)) addAction(action);
    }
    menuBar()->hide();
    setMouseTracking(true);
    UpdateRecentMenu();
    CreateTimeBar();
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
bool CMainFrame::HasCaption() const { return !windowFlags().testFlag(Qt::FramelessWindowHint); }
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

void CMainFrame::SetCaption(bool on) { SetWindowFlagLive(Qt::FramelessWindowHint, !on); }
void CMainFrame::SetOnTop(bool on) { SetWindowFlagLive(Qt::WindowStaysOnTopHint, on); }

void CMainFrame::ActivateFrame() { ApplyFrameSettings(HasMenuBar() ? menuBar() : nullptr, true); }

void CMainFrame::ApplyFrameSettings(QWidget* menu, bool applyCaption) {
    Monitor& monitor = ShownMonitor();
    const MonitorSettings live = doc_.GetMonitor().GetMonitorSettings();
    // Caption and top band belong to the window, the rest to what it shows.
    MonitorSettings s = monitor.GetMonitorSettings();
    s.Caption = live.Caption;
    s.AlwaysOntop = live.AlwaysOntop;
    SetOnTop(s.AlwaysOntop != 0);
    if (applyCaption) {
        if (!s.Caption) {
            menuBar()->hide();
            SetCaption(false);
            return;
        }
        if (!HasMenuBar()) {
            menuBar()->show();
            SetCaption(true);
            menu = menuBar();
        }
    }
    if (!menu) return;
    SetMenuCheck(menu, kIdShowNames, monitor.GetShowNames() != 0);
    SetMenuCheck(menu, kIdShowValues, monitor.GetShowValues() != 0);
    SetMenuCheck(menu, kIdShowNumbers, monitor.GetShowNumbers() != 0);
    SetMenuCheck(menu, kIdAlwaysOnTop, s.AlwaysOntop != 0);
    SetMenuCheck(menu, kIdShowCurrent, s.ShowCurrent != 0);
    SetMenuCheck(menu, kIdShowAverage, s.ShowAverage != 0);
    SetMenuCheck(menu, kIdShowMax, s.ShowMax != 0);
    SetMenuCheck(menu, kIdBoldCur, s.BoldCur != 0);
    SetMenuCheck(menu, kIdBoldAvg, s.BoldAvg != 0);
    SetMenuCheck(menu, kIdBoldMax, s.BoldMax != 0);
    SetMenuCheck(menu, kIdBoldCrit, s.BoldCrit != 0);
    SetMenuCheck(menu, kIdCaption, s.Caption != 0);
    UpdateReplayCommands(menu);
}

void CMainFrame::UpdateReplayCommands(QWidget* menu) {
    if (QAction* live = FindMenuAction(menu, kIdBackToLive)) live->setEnabled(replaying_);
}

Monitor& CMainFrame::ShownMonitor() { return replaying_ ? replay_.Display() : doc_.GetMonitor(); }

int CMainFrame::ToggleFrameSetting(int id) {
    // A replay's lines change only in the replay; the live profile stays as it is.
    Monitor& monitor = id == kIdCaption || id == kIdAlwaysOnTop ? doc_.GetMonitor() : ShownMonitor();
    MonitorSettings s = monitor.GetMonitorSettings();
    int* flag = nullptr;
    switch (id) {
        case kIdCaption: flag = &s.Caption; break;
        case kIdAlwaysOnTop: flag = &s.AlwaysOntop; break;
        case kIdShowCurrent: flag = &s.ShowCurrent; break;
        case kIdShowAverage: flag = &s.ShowAverage; break;
        case kIdShowMax: flag = &s.ShowMax; break;
        case kIdBoldCur: flag = &s.BoldCur; break;
        case kIdBoldAvg: flag = &s.BoldAvg; break;
        case kIdBoldMax: flag = &s.BoldMax; break;
        case kIdBoldCrit: flag = &s.BoldCrit; break;
        default: return 0;
    }
    *flag = *flag == 0 ? 1 : 0;
    if (HasMenuBar()) SetMenuCheck(menuBar(), id, *flag != 0);
    monitor.SetMonitorSettings(s);
    monitor.ApplyAppearance();
    view_->update();
    return *flag;
}

void CMainFrame::ToggleDisplayLabel(int id) {
    Monitor& monitor = ShownMonitor();
    // These switches are display settings whose setters raise the modified flag; here they must not.
    const bool modified = monitor.IsModified();
    int value = 0;
    if (id == kIdShowNames) {
        value = monitor.GetShowNames() ? 0 : 1;
        monitor.SetShowNames(value);
    } else if (id == kIdShowValues) {
        value = monitor.GetShowValues() ? 0 : 1;
        monitor.SetShowValues(value);
    } else {
        value = monitor.GetShowNumbers() ? 0 : 1;
        monitor.SetShowNumbers(value);
    }
    monitor.SetModified(modified);
    if (HasMenuBar()) SetMenuCheck(menuBar(), id, value != 0);
    view_->update();
}

void CMainFrame::OnCommand(int id) {
    // Commands that work on the live profile first end a replay, so they never act on a profile the
    // window does not show. The switches of lines and labels act on what is shown.
    const bool keepsReplay = IsCheckCommand(id) || id == kIdOpenLog || id == kIdBackToLive || id == kIdAppAbout ||
                             id == kIdAppExit || id == kIdHelpContents;
    if (!keepsReplay) EndReplay();
    switch (id) {
        case kIdOpenLog: OnOpenLog(); return;
        case kIdBackToLive: EndReplay(); return;
        case kIdShowCurrent:
        case kIdShowAverage:
        case kIdShowMax:
        case kIdBoldCur:
        case kIdBoldAvg:
        case kIdBoldMax:
        case kIdBoldCrit: ToggleFrameSetting(id); return;
        case kIdAlwaysOnTop: SetOnTop(ToggleFrameSetting(id) == 1); return;
        case kIdCaption:
            if (ToggleFrameSetting(id) == 1) {
                menuBar()->show();
                ActivateFrame();
                SetCaption(true);
            } else {
                menuBar()->hide();
                SetCaption(false);
            }
            return;
        case kIdShowNames:
        case kIdShowValues:
        case kIdShowNumbers: ToggleDisplayLabel(id); return;
        case kIdFileNew: app_.OnFileNew(); return;
        case kIdFileOpen: app_.OnFileOpen(); return;
        case kIdFileSave: app_.DoFileSave(); return;
        case kIdFileSaveAs: app_.DoSave(QString()); return;
        case kIdAppExit: close(); return;
        case kIdAppAbout: app_.OnAppAbout(); return;
        case kIdHelpContents: app_.WinHelp(kHelpDialogBase + kMainMenuResource); return;
        default: break;
    }
    if (id >= kIdFileMru1 && id < kIdFileMru1 + kRecentFileCount) {
        app_.OpenRecentFile(id - kIdFileMru1);
        return;
    }
    doc_.OnCommand(id);
}

std::unique_ptr<QMenu> CMainFrame::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    // The chosen action is routed after the menu closes, as a tracked pop-up's command would be.
    BuildContextMenu(menu.get(), [](int) {});
    ApplyFrameSettings(menu.get(), false);
    return menu;
}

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
    if (HasMenuBar()) ApplyFrameSettings(menuBar(), false);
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
    if (HasMenuBar()) ApplyFrameSettings(menuBar(), false);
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
    SetRecentFiles(menuBar(), paths, [this](int id) { OnCommand(id); });
}

// The stored left and top are the outer corner, so a caption bar placed at the screen's edge stays on
// it; width and height are the client's, because the window manager's frame size is unknown until
// the window is mapped and a stored outer size would grow by the frame at every start.
QRect CMainFrame::WindowRect() const { return QRect(frameGeometry().topLeft(), size()); }

void CMainFrame::PlaceAt(const QRect& rect) {
    const QRect usable = UsableWindowRect(rect, AvailableScreens(), PrimaryScreenArea());
    move(usable.topLeft());
    resize(usable.size());
    update();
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
    if (event->button() == Qt::LeftButton) {
        const Qt::Edges edges = ResizeEdges(event->position());
        if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) {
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
    if (event->button() == Qt::LeftButton) drag_ = Drag::None;
    QMainWindow::mouseReleaseEvent(event);
}

void CMainFrame::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InDiagram(event->position())) {
        drag_ = Drag::None;
        OnCommand(kIdCaption);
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
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    QAction* chosen = menu->exec(event->globalPos());
    const int id = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    menu.reset();
    if (id != 0) OnCommand(id);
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
