// The desktop program end to end on the offscreen platform: start-up, the document steps, the frame's
// caption, menus and check marks, and the view. Everything that would wait for the user is answered
// by the fakes; the Monitor, its collector, the profile files and the settings store are real.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QComboBox>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <thread>

#include "app/about_dlg.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/replay_session.h"
#include "app/time_bar.h"
#include "app/vantrel_app.h"
#include "app/vantrel_doc.h"
#include "app/vantrel_view.h"
#include "app/window_placement.h"
#include "app_fakes.h"
#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/host.h"
#include "engine/monitor.h"
#include "platform/product_info.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "profile/profile_file.h"
#include "settings/recent_file_list.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::testing;
using Answer = Interaction::Answer;
using Dialog = DialogRunner::Dialog;

// Lets a Command be a test data column, stored by addColumn and read back by QFETCH. The macro has
// to stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(vantrel::app::Command)

namespace {

// A program under test: fakes for the user, a real document, frame and view.
struct Program {
    // Both fakes log into the one events list that belongs to interaction, which is how a test can
    // check the order of dialogs against other steps. Members are built in the order they are
    // declared, so app comes last: it refers to the others and is destroyed before them.
    Program() : dialogs(interaction.events), app(interaction, dialogs, {help, false}) {}
    bool Start(const QString& profile = {}) {
        const bool ok = app.InitInstance(profile);
        // Marks the moment InitInstance returned. An event listed before "shown" therefore
        // happened during the start itself.
        if (ok) interaction.events.push_back("shown");
        return ok;
    }
    // The collector refuses a stop until its thread has begun; a test that stops it directly waits.
    void WaitUntilCollecting() { QTRY_VERIFY(Mon().IsRunning()); }
    // Document and frame are looked up again on each call, and both are dereferenced unchecked, so
    // these accessors are for use after a successful Start.
    CVantrelDoc& Doc() { return *app.Document(); }
    CMainFrame& Frame() { return *app.Frame(); }
    Monitor& Mon() { return Doc().GetMonitor(); }

    QString help;
    FakeInteraction interaction;
    FakeDialogs dialogs;
    CVantrelApp app;
};

// Has to run before Start, which reads the list to decide which profile to reopen. Only the first
// entry is written.
void SetRecentProfile(const QString& path) {
    platform::SettingsKey key;
    QCOMPARE(platform::SettingsKey::Create(platform::Root::CurrentUser, platform::kRecentFileListKey, &key), platform::kStoreOk);
    QCOMPARE(key.SetValue("File1", path.toStdString()), platform::kStoreOk);
}

// A profile file made by a monitor of its own, with the given settings changed.
QString WriteProfile(const QString& path, const std::function<void(MonitorSettings&)>& change = {}) {
    Monitor monitor(false);
    monitor.InitDiagram();
    MonitorSettings s = monitor.GetMonitorSettings();
    if (change) change(s);
    monitor.SetMonitorSettings(s);
    // QVERIFY and QCOMPARE return without a value and so cannot be used in a function that returns
    // one. A failure is printed here and then shows up in the calling test.
    if (!SaveProfile(monitor, path.toStdString())) qWarning("cannot write %s", qPrintable(path));
    return path;
}

MonitorSettings ReadProfileSettings(const QString& path) {
    Monitor monitor(false);
    monitor.InitDiagram();
    // Reset before loading, so a setting in the result that differs from the reset state can only
    // have come from the file.
    monitor.ResetSettings();
    if (!LoadProfile(monitor, path.toStdString())) qWarning("cannot read %s", qPrintable(path));
    return monitor.GetMonitorSettings();
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one. Tests that depend on the
    // difference check that the file exists or that the bytes are not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The view's place shifts when the menu bar comes or goes, so tests ask for the point again after
// such a change and do not keep an old one.
QPoint DiagramPoint(CMainFrame& frame) { return frame.View()->geometry().center(); }

// Every action below a menu bar or a menu, its pop-ups' entries included.
QList<QAction*> ActionsBelow(QWidget* menu) {
    // An entry that opens a pop-up is replaced by the entries of that pop-up, and separators are
    // dropped. Duplicates are kept on purpose: a test counts how often an action occurs.
    QList<QAction*> found;
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            found += ActionsBelow(action->menu());
        } else if (!action->isSeparator()) {
            found.push_back(action);
        }
    }
    return found;
}

// The entry at a path of pop-up titles and an entry text, mnemonics left out.
QAction* EntryAt(QWidget* menu, const QStringList& path) {
    // Walks one title per level: {"Options", "Diagram", "Bold Critical Line"} finds Options, then
    // Diagram inside it, then the entry. The first matching text decides at each level, with no
    // turning back. The path must hold at least one text, and the result is null when a step
    // fails.
    for (QAction* action : menu->actions()) {
        if (QString(action->text()).remove('&') != path.front()) continue;
        if (path.size() == 1) return action;
        return action->menu() ? EntryAt(action->menu(), path.mid(1)) : nullptr;
    }
    return nullptr;
}

// False has two meanings here: the action is unchecked, or it is not in that menu at all. The menu
// is searched because a check mark belongs to the action, which both menus share.
bool Checked(QWidget* menu, QAction* action) { return ActionsBelow(menu).contains(action) && action->isChecked(); }

}  // namespace

// Each test builds its own Program on the stack and drives it through actions, events or direct
// calls. Where an outcome needs the event loop, a QTRY macro keeps the loop turning until the
// condition holds or the time is up; a plain check demands that it holds already.
class VantrelAppTest : public QObject {
    Q_OBJECT
private slots:
    // Every test and data row gets a new home. A Program is local to its test function, so it is
    // gone before cleanup removes the home beneath it.
    void init() { home_ = std::make_unique<TemporaryHome>(); }
    void cleanup() { home_.reset(); }

    void startWithoutRecentProfileShowsAboutWindowThenWizard();
    void startReopensRecentProfileWithoutWizard();
    void startWithRecentProfileThatFailsMakesNewProfileSilently();
    void newProfilesAreNumbered();
    void newProfileLeftEmptyByWizardAsksNothing();
    void openMissingFileGivesEmptyProfileNamedAfterIt();
    void openMovesWindowAndAppliesCaptionAndTopBand();
    void saveUnderSamePathLeavesLog();
    void saveAsMovesLogToNewName();
    void saveFailureKeepsProfileModified();
    void closeSavesWindowRectangleSilently();
    void damagedWindowRectangleOpensVisible_data();
    void damagedWindowRectangleOpensVisible();
    void windowMovedOffEveryScreenStoresVisiblePlace();
    void alwaysOnTopWhereNoWindowStaysAbove();
    void fileWithoutProfileKeysIsNeverSavedSilently_data();
    void fileWithoutProfileKeysIsNeverSavedSilently();
    void colourChangeIsSavedSilently();
    void colourCommandsOfferShadesForLines_data();
    void colourCommandsOfferShadesForLines();
    void intervalChangeAsksSaveQuestion();
    void frameIsCreatedCentredWithoutCaption();
    void doubleClickTogglesCaptionAndMenuBarTogether();
    void draggingDiagramMovesWindow();
    void bothMenusShowOneActionPerCommand();
    void flagChosenInOneMenuShowsInTheOther_data();
    void flagChosenInOneMenuShowsInTheOther();
    void commandChosenInContextMenuRunsOnce();
    void contextMenuChecksFollowProfileWhileMenuBarHidden_data();
    void contextMenuChecksFollowProfileWhileMenuBarHidden();
    void displayLabelsLeaveModifiedStateAlone_data();
    void displayLabelsLeaveModifiedStateAlone();
    void recentFilesAppearInFileMenu();
    void viewErasesInBackColor();
    void viewRepaintShowsWhatAFreshPaintShows();
    void repaintRequestAfterViewIsGoneDoesNothing();
    void collectorMessagesReachGuiThread();
    void droppedFileOpensAsProfile();
    void dropOnModifiedProfileAsksOnceTheDropHasEnded();
    void handedOverProfileWaitsForOpenDialog();
    void menuCommandsCarryTheirShortcuts_data();
    void menuCommandsCarryTheirShortcuts();
    void shortcutsWorkWithoutMenuBar();
    void aboutBoxShowsProductAndVersion();
    void linkTakesTargetFromTextOnlyWhenEmpty();
    void linkClickTakesWindowOutOfTopBandOnly();
    void replayTimeBarJumpsToCriticalRowsAndMaxima();
    void replayPlaysAtTheChosenPace();
    void replayOfAFileThatIsNoLogSaysSoAndStaysLive();
    void droppedLogIsReplayed();
    void logOnTheCommandLineIsReplayedOverTheRecentProfile();
    void cancelledReadingLeavesTheLiveDiagram();
    void olderPartAddsTheBackupBeforeTheLog();

private:
    std::unique_ptr<TemporaryHome> home_;
};

void VantrelAppTest::startWithoutRecentProfileShowsAboutWindowThenWizard() {
    Program p;
    QVERIFY(p.Start());
    // The order is the point of this test: the About window comes first and the wizard second,
    // both before InitInstance returns.
    const std::vector<std::string> expected{"about", "wizard", "shown"};
    QCOMPARE(p.interaction.events, expected);
    // The frame is already on the screen when the wizard opens over it.
    QVERIFY(p.dialogs.wizardParentVisible);
    QVERIFY(p.app.wizardAtStart);
    // The new profile has a full path and a title from the start, although nobody has saved it.
    QCOMPARE(p.Doc().GetPathName(), home_->ProfileFolder() + "MyProfile.vtrl");
    QCOMPARE(p.Frame().windowTitle(), QString("MyProfile - Vantrel"));
    QVERIFY(p.Mon().GetAxisCount() > 0);
    QVERIFY(p.interaction.messages.empty());
}

void VantrelAppTest::startReopensRecentProfileWithoutWizard() {
    const QString path = WriteProfile(home_->Path("Desk.vtrl"), [](MonitorSettings& s) {
        s.WndLeft = 40;
        s.WndTop = 50;
        s.WndRight = 340;
        s.WndBottom = 290;
    });
    SetRecentProfile(path);
    Program p;
    QVERIFY(p.Start());
    const std::vector<std::string> expected{"about", "shown"};
    QCOMPARE(p.interaction.events, expected);
    QVERIFY(!p.app.wizardAtStart);
    QCOMPARE(p.Doc().GetPathName(), path);
    // The profile holds edges while QRect takes a size: 340 - 40 gives a width of 300 and 290 - 50
    // a height of 240.
    QCOMPARE(p.Frame().WindowRect(), QRect(40, 50, 300, 240));
    QCOMPARE(QString::fromStdString(p.app.RecentFiles().Entries().front()), path);
}

void VantrelAppTest::startWithRecentProfileThatFailsMakesNewProfileSilently() {
    // No file of this name is written. At start that leads to a new numbered profile without a
    // message, whereas opening a missing file by hand reports it and keeps its name.
    SetRecentProfile(home_->Path("gone.vtrl"));
    Program p;
    QVERIFY(p.Start());
    QVERIFY(p.interaction.messages.empty());
    QVERIFY(p.app.wizardAtStart);
    QCOMPARE(p.Doc().GetPathName(), home_->ProfileFolder() + "MyProfile.vtrl");
    const std::vector<std::string> expected{"about", "wizard", "shown"};
    QCOMPARE(p.interaction.events, expected);
}

void VantrelAppTest::newProfilesAreNumbered() {
    Program p;
    QVERIFY(p.Start());
    QCOMPARE(QFileInfo(p.Doc().GetPathName()).fileName(), QString("MyProfile.vtrl"));
    // One answer for each File > New below: the unsaved profile that is being replaced raises the
    // save question, and No discards it.
    p.interaction.answers = {Answer::No, Answer::No};
    // Right after the start, while the collector thread may not have begun: no stop message.
    p.Frame().Action(Command::FileNew)->trigger();
    // The number rises although the question before it was answered with No.
    QCOMPARE(QFileInfo(p.Doc().GetPathName()).fileName(), QString("MyProfile2.vtrl"));
    p.Frame().Action(Command::FileNew)->trigger();
    QCOMPARE(QFileInfo(p.Doc().GetPathName()).fileName(), QString("MyProfile3.vtrl"));
    QCOMPARE(p.Doc().GetPathName(), home_->ProfileFolder() + "MyProfile3.vtrl");
    // Each File > New runs the wizard; new profiles stay out of the recent-file list until saved.
    QCOMPARE(std::count(p.dialogs.runs.begin(), p.dialogs.runs.end(), Dialog::Wizard), 3);
    QVERIFY(p.app.RecentFiles().Entries().empty());
    QVERIFY(p.interaction.messages.empty());
}

void VantrelAppTest::newProfileLeftEmptyByWizardAsksNothing() {
    Program p;
    QVERIFY(p.Start());
    // For the profile made at the start, which still has its axes and therefore asks when it is
    // replaced.
    p.interaction.answers = {Answer::No};
    // Installed after the start, so it affects the second wizard and not the first. It empties the
    // profile while the wizard is running and returns 1, as a finished dialog would.
    p.dialogs.onRun = [](Dialog dialog, DialogHost& host) {
        if (dialog == Dialog::Wizard) host.GetMonitor().RemoveAllAxes();
        return 1;
    };
    p.Frame().Action(Command::FileNew)->trigger();
    // Forgets the question about the first profile, so that the check after close concerns the
    // emptied one alone.
    p.interaction.questions.clear();
    QVERIFY(p.Frame().close());
    QVERIFY(p.interaction.questions.empty());
    // Written silently to its new path.
    QVERIFY(QFileInfo::exists(home_->ProfileFolder() + "MyProfile2.vtrl"));
}

void VantrelAppTest::openMissingFileGivesEmptyProfileNamedAfterIt() {
    Program p;
    QVERIFY(p.Start());
    const QString missing = home_->Path("Stale.vtrl");
    p.interaction.answers = {Answer::No};
    // The call still reports success: the user gets a message, and then an empty profile under the
    // requested name.
    QVERIFY(p.app.OpenDocumentFile(missing));
    QCOMPARE(p.interaction.messages.size(), size_t(1));
    QCOMPARE(p.interaction.messages[0], "Cannot read file: " + missing);
    QCOMPARE(p.Mon().GetAxisCount(), 0);
    QCOMPARE(p.Doc().GetPathName(), missing);
    QCOMPARE(p.Frame().windowTitle(), QString("Stale - Vantrel"));
    // The missing file enters the recent list too, at the top.
    QCOMPARE(QString::fromStdString(p.app.RecentFiles().Entries().front()), missing);
    QCOMPARE(p.Mon().GetMonitorSettings(), DefaultMonitorSettings());
}

void VantrelAppTest::openMovesWindowAndAppliesCaptionAndTopBand() {
    Program p;
    QVERIFY(p.Start());
    // A new profile has a caption and no place in the top band, so each of the three states
    // checked after the opening has really changed.
    QVERIFY(p.Frame().HasCaption());
    QVERIFY(!p.Frame().IsOnTop());
    const QString path = WriteProfile(home_->Path("Top.vtrl"), [](MonitorSettings& s) {
        s.AlwaysOntop = 1;
        s.Caption = 0;
        s.WndLeft = 100;
        s.WndTop = 120;
        s.WndRight = 400;
        s.WndBottom = 420;
    });
    p.interaction.answers = {Answer::No};
    QVERIFY(p.app.OpenDocumentFile(path));
    QVERIFY(p.Frame().IsOnTop());
    QVERIFY(!p.Frame().HasCaption());
    QVERIFY(!p.Frame().HasMenuBar());
    // Right and bottom are stored as edges: 400 - 100 and 420 - 120 both give 300.
    QCOMPARE(p.Frame().WindowRect(), QRect(100, 120, 300, 300));
}

void VantrelAppTest::saveUnderSamePathLeavesLog() {
    const QString path = WriteProfile(home_->Path("Same.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    // The collector writes rows of its own; without it, any change to the log comes from the save.
    p.WaitUntilCollecting();
    QVERIFY(p.Mon().StopCollector());
    // Path and contents are read after the collector has stopped, so no further row can arrive
    // between this reading and the comparison.
    const std::string logBefore = p.Mon().GetLogPath();
    const QByteArray logBytes = FileBytes(QString::fromStdString(logBefore));
    p.Frame().Action(Command::FileSave)->trigger();
    // A save under another name moves the log; a save under the same name must neither change its
    // path nor add a byte to it.
    QCOMPARE(p.Mon().GetLogPath(), logBefore);
    QCOMPARE(FileBytes(QString::fromStdString(logBefore)), logBytes);
    QVERIFY(p.interaction.messages.empty());
}

void VantrelAppTest::saveAsMovesLogToNewName() {
    const QString path = WriteProfile(home_->Path("Old.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    const QString oldLog = QString::fromStdString(p.Mon().GetLogPath());
    // The target folder has to exist beforehand, since saving into a folder that does not exist
    // fails.
    QDir().mkpath(home_->Path("elsewhere"));
    p.interaction.savePath = home_->Path("elsewhere/New.vtrl");
    p.Frame().Action(Command::FileSaveAs)->trigger();
    QCOMPARE(p.Doc().GetPathName(), p.interaction.savePath);
    // Save As proposes the current path.
    QCOMPARE(p.interaction.proposedSavePath, path);
    QVERIFY(QFileInfo::exists(p.interaction.savePath));
    const QString newLog = QString::fromStdString(p.Mon().GetLogPath());
    // The log follows the profile: a folder named Logs beside it, and a file name that begins with
    // the profile's own base name.
    QVERIFY2(newLog.startsWith(home_->Path("elsewhere/Logs/New")), qPrintable(newLog));
    QVERIFY(newLog != oldLog);
    QVERIFY2(QFileInfo::exists(newLog), qPrintable(newLog));
    // A run section opens the new log; the old files stay where they are.
    if (QFileInfo::exists(oldLog)) QVERIFY(!FileBytes(oldLog).isEmpty());
    QVERIFY(!FileBytes(newLog).isEmpty());
    QCOMPARE(QString::fromStdString(p.app.RecentFiles().Entries().front()), p.interaction.savePath);
}

void VantrelAppTest::saveFailureKeepsProfileModified() {
    const QString path = WriteProfile(home_->Path("Keep.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    MonitorSettings s = p.Mon().GetMonitorSettings();
    s.Interval = 7;
    p.Mon().SetMonitorSettings(s);
    // The folder is never created, which makes the write fail whatever rights the test runs with.
    const QString unwritable = home_->Path("no-such-folder/x.vtrl");
    QVERIFY(!p.app.DoSave(unwritable));
    QCOMPARE(p.interaction.messages.back(), "Cannot write to file: " + unwritable);
    // A failed save must leave the document as it was, with its old path and still marked as
    // modified. Otherwise the program could later close without asking and lose the changed
    // interval.
    QCOMPARE(p.Doc().GetPathName(), path);
    QVERIFY(p.Mon().IsModified());
}

void VantrelAppTest::closeSavesWindowRectangleSilently() {
    const QString path = WriteProfile(home_->Path("Moved.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    // Moving the window changes what will be stored but is no reason to ask. The edges follow from
    // place and size: 33 + 250 = 283 and 44 + 200 = 244.
    p.Frame().PlaceAt(QRect(33, 44, 250, 200));
    QVERIFY(p.Frame().close());
    QVERIFY(p.interaction.questions.empty());
    const MonitorSettings s = ReadProfileSettings(path);
    QCOMPARE(s.WndLeft, 33);
    QCOMPARE(s.WndTop, 44);
    QCOMPARE(s.WndRight, 283);
    QCOMPARE(s.WndBottom, 244);
}

void VantrelAppTest::damagedWindowRectangleOpensVisible_data() {
    QTest::addColumn<QRect>("stored");  // left, top, right, bottom as the profile holds them
    // QRect serves as a plain pair of corners here, and left() to bottom() give the numbers back
    // unchanged. The rows stand for a width of 0, a right edge left of the left one, a window of
    // 20 by 20, and one of good size that no screen shows.
    QTest::newRow("empty") << QRect(QPoint(200, 100), QPoint(200, 400));
    QTest::newRow("negative") << QRect(QPoint(500, 400), QPoint(100, 100));
    QTest::newRow("smaller than usable") << QRect(QPoint(10, 10), QPoint(30, 30));
    QTest::newRow("far off every screen") << QRect(QPoint(-9000, 12000), QPoint(-8600, 12300));
}

void VantrelAppTest::damagedWindowRectangleOpensVisible() {
    QFETCH(QRect, stored);
    const QString path = WriteProfile(home_->Path("Damaged.vtrl"), [&](MonitorSettings& s) {
        s.WndLeft = stored.left();
        s.WndTop = stored.top();
        s.WndRight = stored.right();
        s.WndBottom = stored.bottom();
    });
    // Opened at start, and again as the next profile: both places apply the rectangle.
    for (bool handOver : {false, true}) {
        Program p;
        // On the second pass the program starts with a healthy profile and the damaged one is
        // opened over it.
        QVERIFY(p.Start(handOver ? WriteProfile(home_->Path("Other.vtrl")) : path));
        if (handOver) QVERIFY(p.app.OpenDocumentFile(path));
        // Each kind of damage gives the same default rectangle; no attempt to repair the stored
        // numbers is expected.
        const QRect expected = DefaultWindowRect(CMainFrame::PrimaryScreenArea());
        QVERIFY(p.Frame().isVisible());
        QCOMPARE(p.Frame().WindowRect(), expected);
        // The silent save writes the visible place, not the damaged one, so later starts show it too.
        QVERIFY(p.Frame().close());
        const MonitorSettings s = ReadProfileSettings(path);
        // Built from a corner and a size because QRect counts its right and bottom edges as
        // inside. From the two stored corners it would come out one pixel wider and taller than
        // expected.
        QCOMPARE(QRect(QPoint(s.WndLeft, s.WndTop), QSize(s.WndRight - s.WndLeft, s.WndBottom - s.WndTop)), expected);
        // Closing has just stored a good rectangle, so the damage is put back for the second pass.
        WriteProfile(path, [&](MonitorSettings& damaged) {
            damaged.WndLeft = stored.left();
            damaged.WndTop = stored.top();
            damaged.WndRight = stored.right();
            damaged.WndBottom = stored.bottom();
        });
    }
}

void VantrelAppTest::windowMovedOffEveryScreenStoresVisiblePlace() {
    const QString path = WriteProfile(home_->Path("Lost.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    // Moves the widget directly to a place outside the screens, as if the window had been lost
    // there.
    p.Frame().move(-20000, -20000);
    QVERIFY(p.Frame().close());
    const MonitorSettings s = ReadProfileSettings(path);
    const QRect expected = DefaultWindowRect(CMainFrame::PrimaryScreenArea());
    QCOMPARE(QPoint(s.WndLeft, s.WndTop), expected.topLeft());
    // The far corner is computed by hand because QRect::bottomRight() lies one pixel inside the
    // edge that the profile stores.
    QCOMPARE(QPoint(s.WndRight, s.WndBottom), expected.topLeft() + QPoint(expected.width(), expected.height()));
}

void VantrelAppTest::fileWithoutProfileKeysIsNeverSavedSilently_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("atStart");
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    const QByteArray random("\x93\x00\xff\x10=\x7f\x01\xfe\n\x8a\x99", 11);
    const QByteArray text("[Desktop Entry]\nName=Editor\nExec=editor %F\n");
    QTest::newRow("random bytes, opened") << random << false;
    QTest::newRow("another program's text, opened") << text << false;
    QTest::newRow("another program's text, the recent file at start") << text << true;
}

void VantrelAppTest::fileWithoutProfileKeysIsNeverSavedSilently() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, atStart);
    const QString foreign = home_->Path("notes.txt");
    {
        QFile file(foreign);
        // The block closes the file before the program opens it, so all of its contents have been
        // written out by then.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    const QString other = WriteProfile(home_->Path("Other.vtrl"));
    Program p;
    if (atStart) {
        // The same file reaches the program in one of two ways, as the recent profile at start or
        // opened over a healthy one. The checks that follow hold for both.
        SetRecentProfile(foreign);
        QVERIFY(p.Start());
    } else {
        QVERIFY(p.Start(other));
        QVERIFY(p.app.OpenDocumentFile(foreign));
    }
    // The file is accepted as the current document under its own path. That is why a silent save
    // on replacing or closing could overwrite it.
    QCOMPARE(p.Doc().GetPathName(), foreign);
    // Replacing it and closing both leave the file as it was, without a question.
    QVERIFY(p.app.OpenDocumentFile(other));
    QCOMPARE(FileBytes(foreign), contents);
    QVERIFY(p.app.OpenDocumentFile(foreign));
    QVERIFY(p.Frame().close());
    QCOMPARE(FileBytes(foreign), contents);
    // Checked once at the end, so it covers both the replacement and the close.
    QVERIFY(p.interaction.questions.empty());

    // File > Save goes through Save As: the file is written over only when the user names it there.
    Program again;
    QVERIFY(again.Start(foreign));
    // An empty path stands for a cancelled Save As. The fake still records which path was
    // proposed, and nothing may be written.
    again.interaction.savePath.clear();
    again.Frame().Action(Command::FileSave)->trigger();
    QCOMPARE(again.interaction.proposedSavePath, foreign);
    QCOMPARE(FileBytes(foreign), contents);
    const QString named = home_->Path("Named.vtrl");
    again.interaction.savePath = named;
    again.Frame().Action(Command::FileSave)->trigger();
    QCOMPARE(again.Doc().GetPathName(), named);
    QVERIFY(QFileInfo::exists(named));
    // The settings went to the newly named file, and the foreign one still has its first contents.
    QCOMPARE(FileBytes(foreign), contents);
}

void VantrelAppTest::colourChangeIsSavedSilently() {
    const QString path = WriteProfile(home_->Path("Colour.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    p.interaction.color = MakeColor(10, 20, 30);
    p.Frame().Action(Command::BackColor)->trigger();
    // The colour dialog opens with the colour now in use, which is the default because
    // WriteProfile left it alone. It offers no shades of its own here, unlike the dialogs for the
    // three lines.
    QCOMPARE(p.interaction.colorInitial, DefaultMonitorSettings().BackColor);
    QVERIFY(p.interaction.colorCustom.empty());
    // A new colour does not mark the profile as modified, so closing asks nothing. It is written
    // all the same, as the file read back shows.
    QVERIFY(!p.Mon().IsModified());
    QVERIFY(p.Frame().close());
    QVERIFY(p.interaction.questions.empty());
    QCOMPARE(ReadProfileSettings(path).BackColor, MakeColor(10, 20, 30));
}

void VantrelAppTest::colourCommandsOfferShadesForLines_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("firstShade");
    QTest::addColumn<int>("lastShade");
    // The 16 shades run from full brightness to 195. That is a fall of 60 over 15 steps, or 4 a
    // step if they are even; the test looks at the number of shades and the two ends.
    QTest::newRow("maximal line: cyan") << Command::MaxColor << MakeColor(0, 255, 255) << MakeColor(0, 195, 195);
    QTest::newRow("average line: green") << Command::AvgColor << MakeColor(0, 255, 0) << MakeColor(0, 195, 0);
    QTest::newRow("current line: yellow") << Command::CurColor << MakeColor(255, 255, 0) << MakeColor(195, 195, 0);
}

void VantrelAppTest::colourCommandsOfferShadesForLines() {
    QFETCH(Command, command);
    QFETCH(int, firstShade);
    QFETCH(int, lastShade);
    const std::vector<Color> shades = CustomColorsFor(command);
    QCOMPARE(shades.size(), size_t(16));
    QCOMPARE(shades.front(), firstShade);
    QCOMPARE(shades.back(), lastShade);
}

void VantrelAppTest::intervalChangeAsksSaveQuestion() {
    const QString path = WriteProfile(home_->Path("Interval.vtrl"));
    const QByteArray before = FileBytes(path);
    Program p;
    QVERIFY(p.Start(path));
    // The interval is one of the settings that mark a profile as modified, in contrast to a colour
    // or the place of the window.
    MonitorSettings s = p.Mon().GetMonitorSettings();
    s.Interval = 9;
    p.Mon().SetMonitorSettings(s);
    // The first close is cancelled, so close() returns false and the program goes on. The second
    // is answered with No.
    p.interaction.answers = {Answer::Cancel, Answer::No};
    QVERIFY(!p.Frame().close());
    QCOMPARE(p.interaction.questions.size(), size_t(1));
    QCOMPARE(p.interaction.questions[0], QString("Save changes to Interval?"));
    QVERIFY(p.Frame().close());
    QCOMPARE(p.interaction.questions.size(), size_t(2));
    // After No nothing at all is written, not even the window rectangle that a silent save would
    // have stored.
    QCOMPARE(FileBytes(path), before);
}

void VantrelAppTest::frameIsCreatedCentredWithoutCaption() {
    SetPrimaryScreenSize({1024, 768});
    // Program is not used here because its Start would activate the frame. Document and frame are
    // built by hand to show their state before that, and the dialogs fake therefore needs an
    // events list declared ahead of it.
    std::vector<std::string> events;
    FakeInteraction interaction;
    FakeDialogs dialogs(events);
    CVantrelApp app(interaction, dialogs, {});
    CVantrelDoc doc(app);
    CMainFrame frame(app, doc);
    // Half of the screen each way, 512 by 384, which leaves 256 pixels at the left and right and
    // 192 above and below.
    QCOMPARE(frame.geometry(), QRect(256, 192, 512, 384));
    QVERIFY(!frame.HasCaption());
    QVERIFY(!frame.HasMenuBar());
    // The first activation gives it what the profile asks for: a new profile has a caption.
    frame.ActivateFrame();
    QVERIFY(frame.HasCaption());
    QVERIFY(frame.HasMenuBar());
}

void VantrelAppTest::doubleClickTogglesCaptionAndMenuBarTogether() {
    Program p;
    QVERIFY(p.Start());
    CMainFrame& frame = p.Frame();
    QVERIFY(frame.HasCaption() && frame.HasMenuBar());
    // A new profile may count as modified already, so the test compares with the state it found
    // and does not assume one.
    const bool modified = p.Mon().IsModified();
    // Sent to the native window, so the click takes Qt's usual way to whatever lies under the
    // point.
    QTest::mouseDClick(frame.windowHandle(), Qt::LeftButton, {}, DiagramPoint(frame));
    QVERIFY(!frame.HasCaption());
    QVERIFY(!frame.HasMenuBar());
    QCOMPARE(p.Mon().GetMonitorSettings().Caption, 0);
    QCOMPARE(p.Mon().IsModified(), modified);

    // Changed through the context menu while the menu bar is hidden.
    p.Frame().Action(Command::ShowMax)->trigger();
    p.Frame().Action(Command::AlwaysOnTop)->trigger();
    // The diagram moved when the menu bar went away, so its centre is asked for again.
    QTest::mouseDClick(frame.windowHandle(), Qt::LeftButton, {}, DiagramPoint(frame));
    QVERIFY(frame.HasCaption());
    QVERIFY(frame.HasMenuBar());
    QVERIFY(frame.IsOnTop());
    // The menu bar that comes back must show what was changed while it was hidden, and the Caption
    // entry must be checked again.
    QVERIFY(Checked(frame.menuBar(), frame.Action(Command::ShowMax)));
    QVERIFY(Checked(frame.menuBar(), frame.Action(Command::AlwaysOnTop)));
    QVERIFY(Checked(frame.menuBar(), frame.Action(Command::Caption)));
}

void VantrelAppTest::draggingDiagramMovesWindow() {
    Program p;
    QVERIFY(p.Start());
    CMainFrame& frame = p.Frame();
    frame.PlaceAt(QRect(100, 100, 300, 300));
    const QPoint start = DiagramPoint(frame);
    QWindow* window = frame.windowHandle();
    // Kept in screen coordinates, because the window moves under the pointer during the drag and
    // its own coordinates move with it.
    const QPoint startOnScreen = window->mapToGlobal(start);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // The offscreen platform has no window manager to move it, so the frame moves itself. The pointer
    // moves on the screen; the window follows it.
    for (int step = 1; step <= 4; ++step) {
        // Each position is converted against the window's place at that moment. Four steps of (10,
        // 5) add up to (40, 20), which takes the window from (100, 100) to (140, 120).
        QTest::mouseMove(window, window->mapFromGlobal(startOnScreen + QPoint(10 * step, 5 * step)));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(startOnScreen + QPoint(40, 20)));
    QCOMPARE(frame.WindowRect().topLeft(), QPoint(140, 120));
    // A plain click neither moves the window nor reaches the diagram as a command.
    QTest::mouseClick(window, Qt::LeftButton, {}, DiagramPoint(frame));
    // A press and release at one point is not a drag, and a single click does not toggle the
    // caption either.
    QCOMPARE(frame.WindowRect().topLeft(), QPoint(140, 120));
    QVERIFY(frame.HasCaption());
}

void VantrelAppTest::bothMenusShowOneActionPerCommand() {
    Program p;
    QVERIFY(p.Start());
    const QList<QAction*> bar = ActionsBelow(p.Frame().menuBar());
    const QList<QAction*> context = ActionsBelow(p.Frame().ContextMenu());
    QList<QAction*> commands;
    // Relies on the Command values running from 0 to kCommandCount - 1 without gaps.
    for (int i = 0; i < kCommandCount; ++i) commands.push_back(p.Frame().Action(static_cast<Command>(i)));
    // The bar has to hold each command exactly once. The context menu may leave commands out, but
    // what it shows must be one of the same action objects and must not appear twice.
    for (QAction* action : commands) QCOMPARE(bar.count(action), 1);
    for (QAction* action : context) {
        QVERIFY2(commands.contains(action), qPrintable(action->text()));
        QCOMPARE(context.count(action), 1);
    }
}

void VantrelAppTest::flagChosenInOneMenuShowsInTheOther_data() {
    QTest::addColumn<QStringList>("contextPath");
    QTest::addColumn<QStringList>("barPath");
    QTest::addColumn<bool>("fromContext");
    const struct {
        const char* name;
        QStringList contextPath;
        QStringList barPath;
    } flags[] = {
        {"always on top", {"Always On Top"}, {"Options", "Always On Top"}},
        {"maximal line", {"Maximal Line", "Show"}, {"Options", "Maximal Line", "Show"}},
        {"bold critical line", {"Diagram", "Bold Critical Line"}, {"Options", "Diagram", "Bold Critical Line"}},
        {"names", {"Display Labels", "Names"}, {"Options", "Display Labels", "Names"}},
    };
    // Each flag gives two rows, one for each menu it can be chosen in. The paths differ because
    // the context menu has at its top level what the menu bar keeps below Options.
    for (const auto& flag : flags) {
        QTest::addRow("%s from the context menu", flag.name) << flag.contextPath << flag.barPath << true;
        QTest::addRow("%s from the menu bar", flag.name) << flag.contextPath << flag.barPath << false;
    }
}

void VantrelAppTest::flagChosenInOneMenuShowsInTheOther() {
    QFETCH(QStringList, contextPath);
    QFETCH(QStringList, barPath);
    QFETCH(bool, fromContext);
    Program p;
    QVERIFY(p.Start());
    QAction* inContext = EntryAt(p.Frame().ContextMenu(), contextPath);
    QAction* inBar = EntryAt(p.Frame().menuBar(), barPath);
    // EntryAt returns null for a path that is not there, and both pointers are used right after
    // this.
    QVERIFY(inContext && inBar);
    QAction* chosen = fromContext ? inContext : inBar;
    QAction* other = fromContext ? inBar : inContext;
    const bool before = other->isChecked();
    chosen->trigger();
    QCOMPARE(other->isChecked(), !before);
    // Triggered a second time to show that the flag also goes back, not just that it can be set.
    chosen->trigger();
    QCOMPARE(other->isChecked(), before);
}

void VantrelAppTest::commandChosenInContextMenuRunsOnce() {
    Program p;
    QVERIFY(p.Start());
    CMainFrame& frame = p.Frame();
    // Drops the dialogs that ran during the start, so the list compared at the end can hold only
    // what the menu entry caused.
    p.dialogs.runs.clear();
    QString shownText;
    // The menu runs its own event loop; the entry is chosen from inside it, by the keyboard.
    QTimer::singleShot(0, &frame, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed check in here leaves the lambda alone and not the test. The menu would then
        // stay open and block the test, which is what the second timer is for.
        QVERIFY(menu);
        QAction* counters = EntryAt(menu, {"Counters..."});
        QVERIFY(counters);
        shownText = counters->text();
        // Return runs the active entry, so the entry has to be made active first.
        menu->setActiveAction(counters);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Should the entry not be found, the menu still closes.
    QTimer::singleShot(5000, &frame, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    const QPoint at = DiagramPoint(frame);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, frame.mapToGlobal(at));
    // Does not return until the menu has closed, since the menu runs its loop inside the event
    // handler. Both timers therefore have to be set before this.
    QCoreApplication::sendEvent(&frame, &event);
    QCOMPARE(p.dialogs.runs, std::vector<Dialog>{Dialog::Counters});
    // The context menu shows its own texts; the main menu's are back once it is closed.
    QCOMPARE(shownText, QString("Counters..."));
    // Both menus share one action, so the shorter text without a mnemonic is lent to it while the
    // context menu is open and has to be taken back afterwards.
    QCOMPARE(frame.Action(Command::Counters)->text(), QString("C&ounters..."));
}

void VantrelAppTest::contextMenuChecksFollowProfileWhileMenuBarHidden_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("initially");
    // The second column is the state that a new profile starts with, so a changed default has to
    // be changed here too.
    QTest::newRow("always on top") << Command::AlwaysOnTop << false;
    QTest::newRow("current show") << Command::ShowCurrent << true;
    QTest::newRow("average show") << Command::ShowAverage << true;
    QTest::newRow("maximal show") << Command::ShowMax << false;
    QTest::newRow("current bold") << Command::BoldCur << false;
    QTest::newRow("average bold") << Command::BoldAvg << true;
    QTest::newRow("maximal bold") << Command::BoldMax << false;
    QTest::newRow("bold critical line") << Command::BoldCrit << false;
    QTest::newRow("names") << Command::ShowNames << true;
    QTest::newRow("values") << Command::ShowValues << true;
    QTest::newRow("numbers") << Command::ShowNumbers << false;
}

void VantrelAppTest::contextMenuChecksFollowProfileWhileMenuBarHidden() {
    QFETCH(Command, command);
    QFETCH(bool, initially);
    Program p;
    QVERIFY(p.Start());
    // Switching the caption off takes the menu bar along, which leaves the context menu as the
    // only one on view.
    p.Frame().Action(Command::Caption)->trigger();
    QVERIFY(!p.Frame().HasMenuBar());
    QMenu* menu = p.Frame().ContextMenu();
    QCOMPARE(Checked(menu, p.Frame().Action(command)), initially);
    QVERIFY(!Checked(menu, p.Frame().Action(Command::Caption)));
    p.Frame().Action(command)->trigger();
    // The check mark has to follow the profile with no menu bar there to be refreshed, and running
    // the command must not bring the bar back.
    QCOMPARE(Checked(menu, p.Frame().Action(command)), !initially);
    QVERIFY(!p.Frame().HasMenuBar());
}

void VantrelAppTest::displayLabelsLeaveModifiedStateAlone_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("modified");
    // Each of the three label commands is run on a clean and on a modified profile: the flag must
    // be neither set nor cleared by them.
    for (const auto& [name, id] : {std::pair{"names", Command::ShowNames}, std::pair{"values", Command::ShowValues},
                                   std::pair{"numbers", Command::ShowNumbers}}) {
        QTest::addRow("%s on an unmodified profile", name) << id << false;
        QTest::addRow("%s on a modified profile", name) << id << true;
    }
}

void VantrelAppTest::displayLabelsLeaveModifiedStateAlone() {
    QFETCH(Command, command);
    QFETCH(bool, modified);
    const QString path = WriteProfile(home_->Path("Labels.vtrl"));
    Program p;
    QVERIFY(p.Start(path));
    // Reads the setting anew on each call, so the same expression gives the state before and after
    // the command.
    auto value = [&] {
        Monitor& m = p.Mon();
        return command == Command::ShowNames ? m.GetShowNames() : command == Command::ShowValues ? m.GetShowValues()
                                                                                      : m.GetShowNumbers();
    };
    // Forces the starting state, whatever loading the profile left behind.
    p.Mon().SetModified(modified);
    const int before = value();
    p.Frame().Action(command)->trigger();
    // The settings are numbers, not booleans: any value other than 0 becomes 0, and 0 becomes 1.
    QCOMPARE(value(), before ? 0 : 1);
    QCOMPARE(p.Mon().IsModified(), modified);
    QCOMPARE(Checked(p.Frame().menuBar(), p.Frame().Action(command)), before == 0);
}

void VantrelAppTest::recentFilesAppearInFileMenu() {
    const QString a = WriteProfile(home_->Path("A.vtrl"));
    const QString b = WriteProfile(home_->Path("B.vtrl"));
    Program p;
    QVERIFY(p.Start(a));
    QVERIFY(p.app.OpenDocumentFile(b));
    // A was opened first and B second, so B stands on top. The entries show the bare file name,
    // since both files lie in one folder, with the position as the mnemonic.
    const QList<QAction*> recent = p.Frame().RecentFileActions();
    QCOMPARE(recent.size(), 2);
    QAction* first = recent[0];
    QAction* second = recent[1];
    QVERIFY(ActionsBelow(p.Frame().menuBar()).contains(first));
    QVERIFY(first && second);
    QCOMPARE(first->text(), QString("&1 B.vtrl"));
    QCOMPARE(second->text(), QString("&2 A.vtrl"));
    // Chosen from the menu, the entry opens and moves to the top; the store follows.
    second->trigger();
    QCOMPARE(p.Doc().GetPathName(), a);
    // A second list, loaded from the settings store, shows that the new order was written out and
    // does not just live in the running program.
    settings::RecentFileList stored;
    stored.Load();
    QCOMPARE(QString::fromStdString(stored.Entries().front()), a);
}

void VantrelAppTest::viewErasesInBackColor() {
    // 16777215 is 0xFFFFFF, the value with all three colour bytes at 255.
    const QString path = WriteProfile(home_->Path("White.vtrl"), [](MonitorSettings& s) { s.BackColor = 16777215; });
    Program p;
    QVERIFY(p.Start(path));
    p.WaitUntilCollecting();
    // With the collector stopped, no new value can ask for a repaint while the picture is taken.
    QVERIFY(p.Mon().StopCollector());
    const QImage image = p.Frame().View()->grab().toImage();
    QVERIFY(!image.isNull());
    // Two opposite corners are looked at, because the background has to reach the edges of the
    // view.
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(image.width() - 1, image.height() - 1)), QColor(Qt::white));
}

// The view keeps what stayed the same from one paint to the next; a repaint must still show the
// pixels of painting the diagram afresh over the BackColor.
void VantrelAppTest::viewRepaintShowsWhatAFreshPaintShows() {
    const QString path = WriteProfile(home_->Path("Blue.vtrl"), [](MonitorSettings& s) { s.BackColor = 0x402000; });
    Program p;
    QVERIFY(p.Start(path));
    p.WaitUntilCollecting();
    // The expected picture and the two repaints must come from the same values, so nothing may be
    // collected between them.
    QVERIFY(p.Mon().StopCollector());
    CVantrelView* view = p.Frame().View();
    QImage fresh(view->size(), QImage::Format_RGB32);
    fresh.fill(ToQColor(p.Mon().GetMonitorSettings().BackColor));
    {
        // The block ends the painter before the image is compared. This is the direct way, the
        // whole diagram painted over the background with nothing kept from earlier.
        QPainter painter(&fresh);
        QPainterSurface surface(painter);
        PaintMonitor(p.Mon(), surface, Rect{0, 0, view->width(), view->height()});
    }
    // The first paint may still have to draw everything; the second can use what the view kept
    // from the first, so an error in the kept part would show there.
    for (const char* paint : {"first", "second"}) {
        // Has the same format as the expected image, because QImage treats images of different
        // formats as unequal.
        QImage shown(view->size(), QImage::Format_RGB32);
        view->render(&shown);
        QVERIFY2(shown == fresh, paint);
    }
}

void VantrelAppTest::repaintRequestAfterViewIsGoneDoesNothing() {
    std::vector<std::string> events;
    FakeInteraction interaction;
    FakeDialogs dialogs(events);
    CVantrelApp app(interaction, dialogs, {});
    CVantrelDoc doc(app);
    // Declared outside the block so that it outlives the view, just as a collector thread may
    // still hold it when the window is gone.
    HostWindowPtr target;
    {
        CVantrelView view(doc, nullptr);
        target = view.RepaintTarget();
        // Asked from another thread, as the collector does. The events processed after the join
        // deliver the request while the view still exists.
        std::thread collector([&] { target->RequestRepaint(); });
        collector.join();
        QCoreApplication::processEvents();
    }
    // The same request once more, now with no view to answer it. It must reach neither a destroyed
    // widget nor the document, which by then has no view window.
    std::thread late([&] { target->RequestRepaint(); });
    late.join();
    QCoreApplication::processEvents();
    QCOMPARE(doc.GetViewWindow(), static_cast<QWidget*>(nullptr));
}

void VantrelAppTest::collectorMessagesReachGuiThread() {
    Program p;
    QVERIFY(p.Start());
    std::thread collector([&] { p.Mon().Notify(61216, "Cannot create a query for performance data."); });
    // After the join the call has surely ended, so the empty list below means that the message is
    // waiting and not that it has yet to be sent.
    collector.join();
    // Not shown from the collector thread itself: it waits for the GUI thread's event loop.
    QVERIFY(p.interaction.messages.empty());
    // Turns the event loop, which is what lets the waiting message through.
    QTRY_COMPARE(p.interaction.messages.size(), size_t(1));
    QCOMPARE(p.interaction.messages[0], QString("Cannot create a query for performance data."));
}

void VantrelAppTest::droppedFileOpensAsProfile() {
    const QString path = WriteProfile(home_->Path("Dropped.vtrl"));
    Program p;
    QVERIFY(p.Start());
    QMimeData data;
    // The first address is not a local file and has to be passed over; the second is the one to
    // open.
    data.setUrls({QUrl("https://example.org/x.vtrl"), QUrl::fromLocalFile(path)});
    const QPoint at = DiagramPoint(p.Frame());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.Frame(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.Frame(), &drop);
    QVERIFY(drop.isAccepted());
    // The drop only accepts the file, and the opening follows from the event loop, hence the wait.
    QTRY_COMPARE(p.Doc().GetPathName(), path);
    QCOMPARE(p.Frame().windowTitle(), QString("Dropped - Vantrel"));
}

void VantrelAppTest::dropOnModifiedProfileAsksOnceTheDropHasEnded() {
    const QString path = WriteProfile(home_->Path("Dropped.vtrl"));
    Program p;
    QVERIFY(p.Start());
    // Sets the flag by hand, so that replacing the profile is certain to raise the question.
    p.Mon().SetModified(true);
    p.interaction.questions.clear();
    p.interaction.answers = {Answer::No};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = DiagramPoint(p.Frame());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.Frame(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.Frame(), &drop);
    // The program the file came from waits until the drop returns: no question may run inside it.
    QVERIFY(drop.isAccepted());
    QVERIFY(p.interaction.questions.empty());
    // As soon as the event loop turns, the question comes, once, and the answer No lets the
    // dropped profile take over.
    QTRY_COMPARE(p.interaction.questions.size(), size_t(1));
    QCOMPARE(p.Doc().GetPathName(), path);
}

void VantrelAppTest::handedOverProfileWaitsForOpenDialog() {
    const QString path = WriteProfile(home_->Path("Handed.vtrl"));
    Program p;
    QVERIFY(p.Start());
    p.interaction.answers = {Answer::No};
    QDialog dialog(&p.Frame());
    dialog.setModal(true);
    // Shown with show() and not exec(), so the test itself goes on while the dialog counts as the
    // active modal window.
    dialog.show();
    QVERIFY(QApplication::activeModalWidget() == &dialog);
    p.app.HandleOpenRequest(path);
    // The request has been taken but not carried out: a profile must not be replaced beneath a
    // dialog that may be working on it.
    QVERIFY(p.Doc().GetPathName() != path);
    dialog.accept();
    QTRY_COMPARE(p.Doc().GetPathName(), path);
}

void VantrelAppTest::menuCommandsCarryTheirShortcuts_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("new") << Command::FileNew << QKeySequence(Qt::CTRL | Qt::Key_N);
    QTest::newRow("open") << Command::FileOpen << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("save") << Command::FileSave << QKeySequence(Qt::CTRL | Qt::Key_S);
}

void VantrelAppTest::menuCommandsCarryTheirShortcuts() {
    QFETCH(Command, command);
    QFETCH(QKeySequence, keys);
    Program p;
    QVERIFY(p.Start());
    QAction* action = p.Frame().Action(command);
    // The shortcut is read from the very action that the menu bar shows.
    QVERIFY(ActionsBelow(p.Frame().menuBar()).contains(action));
    QCOMPARE(action->shortcut(), keys);
}

void VantrelAppTest::shortcutsWorkWithoutMenuBar() {
    Program p;
    QVERIFY(p.Start());
    p.Frame().Action(Command::Caption)->trigger();
    QVERIFY(!p.Frame().HasMenuBar());
    p.Frame().activateWindow();
    // Qt runs a window's shortcuts only while that window is active, so the key must not be sent
    // before this.
    QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
    p.interaction.answers = {Answer::No};
    QTest::keyClick(&p.Frame(), Qt::Key_N, Qt::ControlModifier);
    // The numbered name proves that File > New ran, although the menu bar that shows the shortcut
    // is hidden.
    QCOMPARE(QFileInfo(p.Doc().GetPathName()).fileName(), QString("MyProfile2.vtrl"));
}

void VantrelAppTest::aboutBoxShowsProductAndVersion() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QString("About Vantrel"));
    // Found by object name, so renaming the label in the dialog breaks this test.
    auto* text = about.findChild<QLabel*>("productText");
    QVERIFY(text);
    QVERIFY(text->text().startsWith("Vantrel\nVersion "));
    // Version and address are compared with what the platform part reports, so a new release needs
    // no change here.
    QVERIFY(text->text().contains(QString::fromStdString(platform::ProductVersion())));
    QCOMPARE(about.Link()->text(), QString::fromStdString(platform::ProductWebAddress()));
    QCOMPARE(about.Link()->palette().color(QPalette::WindowText), QColor(CStaticLink::kUnvisitedColor));
    QVERIFY(about.Link()->font().underline());
}

void VantrelAppTest::linkTakesTargetFromTextOnlyWhenEmpty() {
    std::vector<QUrl> opened;
    CStaticLink link("https://one.example.org/");
    // This opener reports failure. The text must have become the target all the same.
    link.SetOpener([&](const QUrl& url) { opened.push_back(url); return false; });
    link.OnClicked();
    QCOMPARE(link.Target(), QString("https://one.example.org/"));
    CStaticLink preset("https://shown.example.org/");
    preset.SetOpener([&](const QUrl& url) { opened.push_back(url); return true; });
    // With a target set beforehand, the text is for show and the click opens the target.
    preset.SetTarget("https://target.example.org/");
    preset.OnClicked();
    QCOMPARE(preset.Target(), QString("https://target.example.org/"));
    const std::vector<QUrl> expected{QUrl("https://one.example.org/"), QUrl("https://target.example.org/")};
    QCOMPARE(opened, expected);
}

void VantrelAppTest::linkClickTakesWindowOutOfTopBandOnly() {
    const QString path = WriteProfile(home_->Path("OnTop.vtrl"), [](MonitorSettings& s) { s.AlwaysOntop = 1; });
    Program p;
    QVERIFY(p.Start(path));
    QVERIFY(p.Frame().IsOnTop());
    CStaticLink link("https://vantrel.example.org");
    // Stands in for a browser that was opened successfully, so no real one starts.
    link.SetOpener([](const QUrl&) { return true; });
    link.OnClicked();
    // The window steps down so that it does not cover the browser. The profile's setting stays at
    // 1, so the step down is not saved.
    QVERIFY(!p.Frame().IsOnTop());
    QCOMPARE(p.Mon().GetMonitorSettings().AlwaysOntop, 1);
    // Always On Top chosen twice puts it back.
    p.Frame().Action(Command::AlwaysOnTop)->trigger();
    // The setting was still 1, so the first of the two commands turned it to 0. This one turns it
    // to 1 again, and the window follows.
    p.Frame().Action(Command::AlwaysOnTop)->trigger();
    QVERIFY(p.Frame().IsOnTop());
}

// Wayland: the item says why it is off, the window gets no top band, and the profile keeps its setting.
void VantrelAppTest::alwaysOnTopWhereNoWindowStaysAbove() {
    const QString path = WriteProfile(home_->Path("OnTop.vtrl"), [](MonitorSettings& s) { s.AlwaysOntop = 1; });
    Program p;
    QVERIFY(p.Start(path));
    p.Frame().OfferAlwaysOnTop(false);
    // Applies the profile again now that the offer is withdrawn, which takes the window out of the
    // top band it was given at the start.
    p.Frame().ApplyFrameSettings(false);
    QAction* onTop = p.Frame().Action(Command::AlwaysOnTop);
    QVERIFY(!onTop->isEnabled());
    // Disabled but still checked: the item shows what the profile asks for, not what the window
    // could get.
    QVERIFY(onTop->isChecked());
    QVERIFY(onTop->toolTip().contains("does not let a program keep its window above"));
    QVERIFY(!p.Frame().IsOnTop());
    QVERIFY(p.Frame().close());
    QCOMPARE(ReadProfileSettings(path).AlwaysOntop, 1);
}

namespace {

// A profile of two axes beside its CSV log of five rows: CPU is critical (above 50) in the third
// row, Disk has its maximum in the fifth.
struct RecordedProfile {
    explicit RecordedProfile(const TemporaryHome& home) {
        profile = home.Path("Web.vtrl");
        Monitor monitor(false);
        monitor.InitDiagram();
        // Clears the diagram, so that CPU is axis 0 and Disk is axis 1 for the tests that address
        // them by number.
        monitor.RemoveAllAxes();
        monitor.AddCounterAxis("CPU", false, 0, 100, 50, 1, "\\Processor(_Total)\\% Processor Time");
        // The limit of 90 lies above the largest Disk value, 80, so Disk is never critical and the
        // third row stays the only critical one in the log.
        monitor.AddCounterAxis("Disk", false, 0, 100, 90, 1, "\\PhysicalDisk(_Total)\\% Disk Time");
        MonitorSettings s = monitor.GetMonitorSettings();
        s.LogMode = 0;
        monitor.SetMonitorSettings(s);
        if (!SaveProfile(monitor, profile.toStdString())) qWarning("cannot write %s", qPrintable(profile));
        QDir(home.Path()).mkpath("Logs");
        log = home.Path("Logs/Web-log.csv");
        // Closed when the constructor ends, so the rows are on disk before a test reads them.
        QFile file(log);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("Vantrel Log: Web\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time,CPU,Disk\n"
                       "12/18,22:00:02,10.00,5.00\n12/18,22:00:04,20.00,6.00\n12/18,22:00:06,60.00,7.00\n"
                       "12/18,22:00:08,30.00,8.00\n12/18,22:00:10,40.00,80.00\n");
        }
    }
    QString profile;
    QString log;
};

template <typename T>
T* Child(CMainFrame& frame, const char* name) {
    // Gives null when there is no such child. The warning names it first, since the callers use
    // the pointer without a check.
    T* child = frame.findChild<T*>(QString::fromLatin1(name));
    if (!child) qWarning("no %s in the frame", name);
    return child;
}

double ShownCurrent(CMainFrame& frame, int axis) {
    double value = -1;
    // The value shown stays -1, which no row of the test log contains, if the display has nothing
    // to give.
    frame.Replay().Display().GetCellValue(axis, kLineCurrent, &value);
    return value;
}

}  // namespace

void VantrelAppTest::replayTimeBarJumpsToCriticalRowsAndMaxima() {
    RecordedProfile recorded(*home_);
    // Both files are read before the program starts, to be compared byte by byte after the replay
    // has ended.
    const QByteArray logBefore = FileBytes(recorded.log);
    const QByteArray profileBefore = FileBytes(recorded.profile);
    Program p;
    QVERIFY(p.Start(recorded.profile));
    p.WaitUntilCollecting();
    p.interaction.logPath = recorded.log;
    p.Frame().Action(Command::OpenLog)->trigger();
    // The file dialog opens in the folder where the profile's own logs lie.
    QCOMPARE(p.interaction.logFolder, home_->Path("Logs"));
    // A worker reads the log, so the replay begins only after the event loop has turned.
    QTRY_VERIFY(p.Frame().IsReplaying());
    // The live collector is stopped while the replay is shown.
    QVERIFY(!p.Mon().IsRunning());
    // Begins at the first row, 22:00:02, and the time bar shows the same text without the product
    // name.
    QCOMPARE(p.Frame().windowTitle(), QString("Replay of Web-log.csv, run 1 of 1, 12/18 22:00:02 - Vantrel"));
    CTimeBar* bar = p.Frame().TimeBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(Child<QLabel>(p.Frame(), "replayCaption")->text(), QString("Replay of Web-log.csv, run 1 of 1, 12/18 22:00:02"));

    QTest::mouseClick(Child<QToolButton>(p.Frame(), "replayNextCritical"), Qt::LeftButton);
    // From row 0 the search passes 20.00 and stops at 60.00, the first CPU value above 50.
    QCOMPARE(p.Frame().Replay().Row(), 2);
    QCOMPARE(ShownCurrent(p.Frame(), 0), 60.0);
    CellState state = CellState::Normal;
    p.Frame().Replay().Display().GetCellState(0, kLineCurrent, &state);
    QCOMPARE(state, CellState::Critical);
    QVERIFY(p.Frame().windowTitle().contains("12/18 22:00:06"));

    // No critical row after it: the row stays.
    QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(p.Frame().Replay().Row(), 2);

    auto* axis = Child<QComboBox>(p.Frame(), "replayAxis");
    QCOMPARE(axis->count(), 2);
    axis->setCurrentIndex(axis->findText("Disk"));
    // M goes to the largest value of the axis chosen in the box. For Disk that is 80.00 in the
    // last row.
    QTest::keyClick(bar, Qt::Key_M);
    QCOMPARE(p.Frame().Replay().Row(), 4);
    QCOMPARE(ShownCurrent(p.Frame(), 1), 80.0);
    QTest::mouseClick(Child<QToolButton>(p.Frame(), "replayPreviousCritical"), Qt::LeftButton);
    // Disk is still the chosen axis and has no critical row, so the search for critical rows looks
    // beyond that axis and finds the CPU row.
    QCOMPARE(p.Frame().Replay().Row(), 2);

    // The track: its left end is the first row, and the keys step from there.
    auto* track = Child<CTimeTrack>(p.Frame(), "replayTrack");
    // The track itself supplies the pixel for row 0, so the test does not depend on its width or
    // margins.
    QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, QPoint(track->XOf(0), track->height() / 2));
    QCOMPARE(p.Frame().Replay().Row(), 0);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(p.Frame().Replay().Row(), 1);
    QTest::keyClick(bar, Qt::Key_End);
    QCOMPARE(p.Frame().Replay().Row(), 4);

    // The average over the rows so far (History 30): (10 + 20 + 60 + 30 + 40) / 5.
    double average = 0;
    p.Frame().Replay().Display().GetCellValue(0, kLineAverage, &average);
    // The sum is 160. All five rows fit into the history, so the divisor is 5.
    QCOMPARE(average, 32.0);

    QTest::mouseClick(Child<QToolButton>(p.Frame(), "replayLive"), Qt::LeftButton);
    QVERIFY(!p.Frame().IsReplaying());
    QVERIFY(!bar->isVisible());
    // The collector is started again on a thread of its own, so it needs a moment before it counts
    // as running.
    QTRY_VERIFY(p.Mon().IsRunning());
    QCOMPARE(p.Frame().windowTitle(), QString("Web - Vantrel"));
    // A replay writes nothing: neither the log nor the profile changed.
    QCOMPARE(FileBytes(recorded.log), logBefore);
    QCOMPARE(FileBytes(recorded.profile), profileBefore);
    QVERIFY(p.interaction.messages.empty());
}

void VantrelAppTest::replayPlaysAtTheChosenPace() {
    RecordedProfile recorded(*home_);
    Program p;
    QVERIFY(p.Start(recorded.profile));
    p.Frame().OpenLog(recorded.log);
    QTRY_VERIFY(p.Frame().IsReplaying());
    auto* speed = Child<QComboBox>(p.Frame(), "replaySpeed");
    QCOMPARE(speed->count(), 3);
    // Chosen by its text, so the order of the three speeds does not matter here.
    speed->setCurrentIndex(speed->findText("60x"));
    QCOMPARE(p.Frame().Replay().Speed(), 60);
    QTest::keyClick(p.Frame().TimeBar(), Qt::Key_Space);
    QVERIFY(p.Frame().Replay().IsPlaying());
    QCOMPARE(Child<QToolButton>(p.Frame(), "replayPlay")->text(), QString("Pause"));
    // Four steps of two recorded seconds at 60x: well within the wait; play stops at the last row.
    QTRY_COMPARE(p.Frame().Replay().Row(), 4);
    QTRY_VERIFY(!p.Frame().Replay().IsPlaying());
    QCOMPARE(Child<QToolButton>(p.Frame(), "replayPlay")->text(), QString("Play"));
    // A profile command ends the replay before it acts on the live profile.
    p.Frame().Action(Command::Restart)->trigger();
    // Checked at once and without a wait: the replay has to be over by the time the command
    // returns.
    QVERIFY(!p.Frame().IsReplaying());
}

void VantrelAppTest::replayOfAFileThatIsNoLogSaysSoAndStaysLive() {
    Program p;
    QVERIFY(p.Start());
    p.WaitUntilCollecting();
    const QString path = home_->Path("notes-log.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shopping list\n");
    file.close();
    p.Frame().OpenLog(path);
    QTRY_COMPARE(p.interaction.messages.size(), size_t(1));
    QCOMPARE(p.interaction.messages[0],
             path + ":1: not a Vantrel log (it starts neither with \"Vantrel Log: \" nor with \"<html>\")");
    QVERIFY(!p.Frame().IsReplaying());
    QVERIFY(!p.Frame().TimeBar()->isVisible());
    // The collector is stopped only for a replay that is really shown; a log that cannot be read
    // leaves it running.
    QVERIFY(p.Mon().IsRunning());

    // A log with a damaged row replays the rest and names the line.
    RecordedProfile recorded(*home_);
    QFile damaged(recorded.log);
    QVERIFY(damaged.open(QIODevice::Append));
    damaged.write("12/18,22:00:12,4x.00,1.00\n");
    damaged.close();
    p.Frame().OpenLog(recorded.log);
    QTRY_VERIFY(p.Frame().IsReplaying());
    QCOMPARE(p.Frame().Replay().Model()->RowCount(), 5);
    QCOMPARE(p.interaction.messages.size(), size_t(2));
    // The message gives the line in the file and the place of the value, counted from 1 after date
    // and time.
    QVERIFY(p.interaction.messages[1].contains(recorded.log + ":10: value 1 is not a number"));
}

void VantrelAppTest::droppedLogIsReplayed() {
    RecordedProfile recorded(*home_);
    Program p;
    QVERIFY(p.Start(recorded.profile));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(recorded.log)});
    const QPoint at = DiagramPoint(p.Frame());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.Frame(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.Frame(), &drop);
    // The same kind of event opens a profile when it carries one, so here the dropped file itself
    // leads to a replay.
    QTRY_VERIFY(p.Frame().IsReplaying());
    // The live profile stays open beneath the replay.
    QCOMPARE(p.Doc().GetPathName(), recorded.profile);
}

void VantrelAppTest::logOnTheCommandLineIsReplayedOverTheRecentProfile() {
    RecordedProfile recorded(*home_);
    SetRecentProfile(recorded.profile);
    Program p;
    QVERIFY(p.Start(recorded.log));
    // A log is no profile, so the start opens the recent one as if no file had been named, and the
    // replay is laid over it afterwards.
    QCOMPARE(p.Doc().GetPathName(), recorded.profile);
    QTRY_VERIFY(p.Frame().IsReplaying());
    QVERIFY(p.Frame().windowTitle().startsWith("Replay of Web-log.csv"));
    // Back to Live is offered in the context menu only while a replay is shown.
    QAction* live = p.Frame().Action(Command::BackToLive);
    QVERIFY(ActionsBelow(p.Frame().ContextMenu()).contains(live));
    QVERIFY(live->isEnabled());
    p.Frame().Action(Command::BackToLive)->trigger();
    // The action object lives on after the replay, so it can still be asked and has to be disabled
    // by then.
    QVERIFY(!live->isEnabled());
    QTRY_VERIFY(p.Mon().IsRunning());
}

void VantrelAppTest::cancelledReadingLeavesTheLiveDiagram() {
    RecordedProfile recorded(*home_);
    Program p;
    QVERIFY(p.Start(recorded.profile));
    p.WaitUntilCollecting();
    p.Frame().OpenLog(recorded.log);
    // While the worker reads, the bar shows its progress and Cancel.
    QVERIFY(p.Frame().TimeBar()->isVisible());
    // No events are processed between OpenLog and this click, so a result that the worker has
    // already finished cannot have been taken over yet. This makes the outcome the same however
    // fast the reading is.
    auto* cancel = Child<QToolButton>(p.Frame(), "replayCancel");
    QVERIFY(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!p.Frame().Replay().IsLoading());
    // The hand-over of the cancelled read, if it was queued, changes nothing.
    QCoreApplication::processEvents();
    // A cancelled read is no error: the live diagram goes on, the bar disappears again and no
    // message is shown.
    QVERIFY(!p.Frame().IsReplaying());
    QVERIFY(!p.Frame().TimeBar()->isVisible());
    QVERIFY(p.Mon().IsRunning());
    QVERIFY(p.interaction.messages.empty());
}

void VantrelAppTest::olderPartAddsTheBackupBeforeTheLog() {
    RecordedProfile recorded(*home_);
    // The backup is found by its name, the log's own with -bkup added, in the same folder.
    QFile backup(home_->Path("Logs/Web-log-bkup.csv"));
    QVERIFY(backup.open(QIODevice::WriteOnly));
    // An earlier run of two rows. Its first CPU value, 95.00, lies above the limit of 50, so the
    // joined rows hold two critical ones.
    backup.write("Vantrel Log: Web\n\nStarted on Friday 12/18/2026 at 21:00:00\nDate,Time,CPU,Disk\n"
                 "12/18,21:00:02,95.00,5.00\n12/18,21:00:04,20.00,6.00\n");
    backup.close();
    Program p;
    QVERIFY(p.Start(recorded.profile));
    p.Frame().OpenLog(recorded.log);
    QTRY_VERIFY(p.Frame().IsReplaying());
    // The backup is not read on its own account: the replay begins with the five rows of the log
    // and offers the older part through the button.
    QCOMPARE(p.Frame().Replay().Model()->RowCount(), 5);
    auto* older = Child<QToolButton>(p.Frame(), "replayOlder");
    QVERIFY(older->isEnabled());
    QTest::mouseClick(older, Qt::LeftButton);
    QTRY_VERIFY(p.Frame().Replay().IncludesBackup());
    // Two rows from the backup and five from the log, each file contributing one run.
    QCOMPARE(p.Frame().Replay().Model()->RowCount(), 7);
    QCOMPARE(p.Frame().Replay().Model()->RunCount(), 2);
    // There is nothing older left to add, so the button must not offer it a second time.
    QVERIFY(!older->isEnabled());
    // The backup's critical row comes first now.
    QTest::keyClick(p.Frame().TimeBar(), Qt::Key_Home);
    QTest::keyClick(p.Frame().TimeBar(), Qt::Key_PageDown);
    // The log's critical row was row 2 and now follows two older ones, so it is row 4. The search
    // starts after the current row: from row 0, itself critical, it goes on to the next one, which
    // belongs to the second run.
    QCOMPARE(p.Frame().Replay().Row(), 4);
    QVERIFY(p.Frame().windowTitle().contains("run 2 of 2"));
    QVERIFY(!p.Mon().IsRunning());
}

// Supplies main and the QApplication that the widgets need. The moc code is included after it
// because the test class is declared in this .cpp file.
QTEST_MAIN(VantrelAppTest)
#include "vantrel_app_test.moc"
