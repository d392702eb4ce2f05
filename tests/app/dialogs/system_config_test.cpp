// The System command over a private settings store.
#include <sys/stat.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/dialogs/system_config_dialog.h"
#include "dialog_test_support.h"
#include "platform/settings_store.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;
using platform::Root;
using platform::SettingsKey;

namespace {

// Seeds one value before the dialog runs. Create also succeeds on a key that exists, so a test can
// overwrite what init stored. A failed QCOMPARE returns from this helper alone: the test is marked
// as failed, but its remaining lines still run.
void Write(Root root, const char* key, const char* name, const std::string& value) {
    SettingsKey k;
    QCOMPARE(SettingsKey::Create(root, key, &k), platform::kStoreOk);
    QCOMPARE(k.SetValue(name, value), platform::kStoreOk);
}

// The value, or "<missing>" when it (or its key) is not there.
std::string Read(Root root, const char* key, const char* name) {
    SettingsKey k;
    // Any status other than kStoreOk counts as missing. A missing key gives a different text from
    // a missing value, so a failed comparison shows which of the two was absent.
    if (SettingsKey::Open(root, key, &k) != platform::kStoreOk) return "<missing key>";
    std::string value;
    if (k.QueryValue(name, &value) != platform::kStoreOk) return "<missing>";
    return value;
}

// Identifies the file itself: an atomic rewrite gives the path a new inode.
std::pair<ino_t, qint64> FileIdentity(Root root) {
    struct stat st {};
    // A store file that cannot be found gives {0, -1}, so two looks at an absent file compare as
    // equal.
    if (::stat(platform::StoreFilePath(root).c_str(), &st) != 0) return {0, -1};
    // The time stands beside the inode because a file system may hand a freed inode number out
    // again. Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    return {st.st_ino, static_cast<qint64>(st.st_mtim.tv_nsec) + st.st_mtim.tv_sec * 1000000000LL};
}

// What the dialog showed when it opened, before any edit. The defaults remain if the dialog never
// appeared.
struct Shown {
    bool user = false;
    bool logon = false;
    QString path;
};

// Runs the command; edit changes the dialog before OK (or Cancel when ok is false).
Shown RunCommand(Prompter& prompter, const std::function<void(QWidget*)>& edit, bool ok = true) {
    Shown shown;
    // The watch has to be in place before the command starts, because the command blocks until its
    // dialog closes and the callback is what closes it. The callback writes into shown by
    // reference, so shown is declared first and outlives the watch.
    const ModalWatch watch = WhenModal([&](QWidget* dialog) {
        shown.user = Child<QCheckBox>(dialog, "currentUserSaver")->isChecked();
        shown.logon = Child<QCheckBox>(dialog, "logonSaver")->isChecked();
        shown.path = Child<QLineEdit>(dialog, "profilePath")->text();
        // Callers pass nullptr or {} when they change nothing, and calling an empty std::function
        // would throw.
        if (edit) edit(dialog);
        QTest::mouseClick(Child<QPushButton>(dialog, ok ? "ok" : "cancel"), Qt::LeftButton);
    });
    TestHost host;
    RunSystemConfigDialog(host, prompter, nullptr);
    return shown;
}

}  // namespace

class SystemConfigTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each data row.
    // A slot whose name ends in _data supplies the rows for the slot of the same name.
    void init();
    void cleanup();
    void saverBoxFollowsTheFileNameRule_data();
    void saverBoxFollowsTheFileNameRule();
    void okWithoutChangesWritesNothing();
    void clearingTheUserBoxWritesTheBlankSaverOnly();
    void logonBoxWritesSaverThenLogonSaver();
    void profilePathIsWrittenWhenChanged();
    void missingKeysAreCreatedOnAFreshSystem();
    void unwritableSystemStoreIsReported();
    void browseStartsInThePathsFolderAndTakesTheChoice();
    void pathLongerThanTheServiceReadsIsRefused();

private:
    std::unique_ptr<TestEnvironment> environment_;
};

void SystemConfigTest::init() {
    // A fresh store for every test.
    environment_ = std::make_unique<TestEnvironment>();
    // Neither saver value names lumidra.scr, so both boxes start clear. A test that needs a ticked
    // box stores another value before it runs the command.
    Write(Root::CurrentUser, kUserDesktopKey, kSaverValue, "");
    Write(Root::Users, kLogonDesktopKey, kSaverValue, "logon.scr");
    Write(Root::Users, kServiceKey, kServiceProfileValue, "/srv/profiles/server.vtrl");
}

void SystemConfigTest::cleanup() {
    // Dropped here and not left to the next init, where the new environment would be built while
    // the old one still existed.
    environment_.reset();
}

void SystemConfigTest::saverBoxFollowsTheFileNameRule_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ticked");
    // The rows expect a comparison with the end of the value that respects case. "dra.scr" has 7
    // characters against the 11 of "lumidra.scr", so it covers a value too short to hold the name,
    // and the .bak row shows that finding the name somewhere inside is not enough.
    QTest::newRow("full path ending in the name") << "/usr/lib/vantrel/lumidra.scr" << true;
    QTest::newRow("the bare name") << "lumidra.scr" << true;
    QTest::newRow("the same path in capitals") << "/USR/LIB/VANTREL/LUMIDRA.SCR" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("shorter than the name") << "dra.scr" << false;
    QTest::newRow("another saver") << "scrnsave.scr" << false;
    QTest::newRow("the name followed by more") << "lumidra.scr.bak" << false;
}

void SystemConfigTest::saverBoxFollowsTheFileNameRule() {
    AnsweringPrompter prompter;
    QFETCH(QString, value);
    QFETCH(bool, ticked);
    // Both roots get the same value, so one row checks both boxes. The command is then cancelled,
    // as only the opening state matters here.
    Write(Root::CurrentUser, kUserDesktopKey, kSaverValue, value.toStdString());
    Write(Root::Users, kLogonDesktopKey, kSaverValue, value.toStdString());
    const Shown shown = RunCommand(prompter, nullptr, false);
    QCOMPARE(shown.user, ticked);
    QCOMPARE(shown.logon, ticked);
    QCOMPARE(shown.path, QStringLiteral("/srv/profiles/server.vtrl"));
}

void SystemConfigTest::okWithoutChangesWritesNothing() {
    AnsweringPrompter prompter;
    Write(Root::CurrentUser, kUserDesktopKey, kSaverValue, "/opt/lumidra.scr");
    // Taken after the Write above, which itself changes the file. The value is a full path ending
    // in the name: had OK stored the bare name again, both the identity and the text read back at
    // the end would differ.
    const auto user = FileIdentity(Root::CurrentUser);
    const auto users = FileIdentity(Root::Users);
    RunCommand(prompter, nullptr);
    QCOMPARE(FileIdentity(Root::CurrentUser), user);
    QCOMPARE(FileIdentity(Root::Users), users);
    QCOMPARE(Read(Root::CurrentUser, kUserDesktopKey, kSaverValue), std::string("/opt/lumidra.scr"));
}

void SystemConfigTest::clearingTheUserBoxWritesTheBlankSaverOnly() {
    AnsweringPrompter prompter;
    Write(Root::CurrentUser, kUserDesktopKey, kSaverValue, "/opt/lumidra.scr");
    const auto users = FileIdentity(Root::Users);
    const Shown shown =
        RunCommand(prompter, [](QWidget* d) { Child<QCheckBox>(d, "currentUserSaver")->setChecked(false); });
    QVERIFY(shown.user);
    // Clearing the box stores the name of the blank saver, not an empty string. The unchanged
    // identity of the Users file shows that the logon saver and the service path were not even
    // rewritten with equal values.
    QCOMPARE(Read(Root::CurrentUser, kUserDesktopKey, kSaverValue), std::string("scrnsave.scr"));
    QCOMPARE(FileIdentity(Root::Users), users);
    QCOMPARE(Read(Root::Users, kLogonDesktopKey, kSaverValue), std::string("logon.scr"));
    QCOMPARE(Read(Root::Users, kServiceKey, kServiceProfileValue), std::string("/srv/profiles/server.vtrl"));
}

void SystemConfigTest::logonBoxWritesSaverThenLogonSaver() {
    AnsweringPrompter prompter;
    RunCommand(prompter, [](QWidget* d) { Child<QCheckBox>(d, "logonSaver")->setChecked(true); });
    QCOMPARE(Read(Root::Users, kLogonDesktopKey, kSaverValue), std::string("lumidra.scr"));
    QCOMPARE(Read(Root::CurrentUser, kUserDesktopKey, kSaverValue), std::string(""));
    const Shown shown =
        RunCommand(prompter, [](QWidget* d) { Child<QCheckBox>(d, "logonSaver")->setChecked(false); });
    // The second run opens with the box ticked, which proves that the first one was stored. That
    // first run replaced logon.scr in this value, so clearing the box has to supply the name
    // again.
    QVERIFY(shown.logon);
    QCOMPARE(Read(Root::Users, kLogonDesktopKey, kSaverValue), std::string("logon.scr"));
}

void SystemConfigTest::profilePathIsWrittenWhenChanged() {
    AnsweringPrompter prompter;
    // Both stores are separate files, so a change of the service path must leave the current
    // user's file with the same identity. The path holds a space to show that it is stored whole.
    const auto user = FileIdentity(Root::CurrentUser);
    RunCommand(prompter, [](QWidget* d) {
        Child<QLineEdit>(d, "profilePath")->setText(QStringLiteral("/home/a/b c.vtrl"));
    });
    QCOMPARE(Read(Root::Users, kServiceKey, kServiceProfileValue), std::string("/home/a/b c.vtrl"));
    QCOMPARE(FileIdentity(Root::CurrentUser), user);
    // Cancel keeps what is stored.
    RunCommand(
        prompter,
        [](QWidget* d) { Child<QLineEdit>(d, "profilePath")->setText(QStringLiteral("/elsewhere.vtrl")); },
        false);
    QCOMPARE(Read(Root::Users, kServiceKey, kServiceProfileValue), std::string("/home/a/b c.vtrl"));
}

void SystemConfigTest::missingKeysAreCreatedOnAFreshSystem() {
    // Nothing else makes these keys on Linux: a fresh system has neither store file.
    QFile::remove(QString::fromStdString(platform::StoreFilePath(Root::CurrentUser)));
    // Removes what init has just stored. Without the files the dialog has to open with clear boxes
    // and an empty path, report nothing, and create both keys on OK.
    QFile::remove(QString::fromStdString(platform::StoreFilePath(Root::Users)));
    AnsweringPrompter prompter;
    const Shown shown = RunCommand(prompter, [](QWidget* d) {
        Child<QCheckBox>(d, "currentUserSaver")->setChecked(true);
        Child<QCheckBox>(d, "logonSaver")->setChecked(true);
        Child<QLineEdit>(d, "profilePath")->setText(QStringLiteral("/p.vtrl"));
    });
    QVERIFY(!shown.user);
    QVERIFY(!shown.logon);
    QCOMPARE(shown.path, QString());
    QCOMPARE(prompter.texts, QStringList());
    QCOMPARE(Read(Root::CurrentUser, kUserDesktopKey, kSaverValue), std::string("lumidra.scr"));
    QCOMPARE(Read(Root::Users, kLogonDesktopKey, kSaverValue), std::string("lumidra.scr"));
    QCOMPARE(Read(Root::Users, kServiceKey, kServiceProfileValue), std::string("/p.vtrl"));
    // Reopened, the dialog shows what was chosen.
    const Shown again = RunCommand(prompter, {}, false);
    QVERIFY(again.user);
    QVERIFY(again.logon);
    QCOMPARE(again.path, QStringLiteral("/p.vtrl"));
}

void SystemConfigTest::unwritableSystemStoreIsReported() {
    // A store below a plain file cannot be written, not even by root: as /etc is for a user.
    const QString blocker = environment_->Path(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Kept so that the variable can be put back before the first check below. A failed check
    // returns from the test at once and would otherwise leave later tests pointed at the blocked
    // path.
    const QByteArray saved = qgetenv("VANTREL_SYSTEM_REGISTRY");
    qputenv("VANTREL_SYSTEM_REGISTRY", (blocker + QStringLiteral("/registry.ini")).toLocal8Bit());
    AnsweringPrompter prompter;
    RunCommand(prompter, [](QWidget* d) {
        Child<QCheckBox>(d, "currentUserSaver")->setChecked(true);
        Child<QCheckBox>(d, "logonSaver")->setChecked(true);
        Child<QLineEdit>(d, "profilePath")->setText(QStringLiteral("/p.vtrl"));
    });
    // Asked for while the variable still names the blocked store, since this is the path the
    // message has to contain.
    const std::string systemStore = platform::StoreFilePath(Root::Users);
    qputenv("VANTREL_SYSTEM_REGISTRY", saved);
    // Two values, the logon saver and the service path, go to the system store and neither can be
    // written, yet the user sees a single message.
    QCOMPARE(prompter.texts.size(), 1);
    QVERIFY2(prompter.texts[0].startsWith(kSystemStoreFailedMessage), qPrintable(prompter.texts[0]));
    QVERIFY2(prompter.texts[0].contains(QString::fromStdString(systemStore)), qPrintable(prompter.texts[0]));
    // The current user's part does not depend on the system store.
    QCOMPARE(Read(Root::CurrentUser, kUserDesktopKey, kSaverValue), std::string("lumidra.scr"));
}

void SystemConfigTest::browseStartsInThePathsFolderAndTakesTheChoice() {
    AnsweringPrompter prompter;
    const QString folder = environment_->Path(QStringLiteral("profiles"));
    QVERIFY(QDir().mkpath(folder));
    // The fake prompter answers the file dialog with this path. Nothing creates chosen.vtrl or
    // old.vtrl; only their folder exists.
    prompter.chosenFile = folder + QStringLiteral("/chosen.vtrl");
    QString afterBrowse;
    RunCommand(prompter, [&](QWidget* d) {
        Child<QLineEdit>(d, "profilePath")->setText(folder + QStringLiteral("/old.vtrl"));
        QTest::mouseClick(Child<QPushButton>(d, "browse"), Qt::LeftButton);
        afterBrowse = Child<QLineEdit>(d, "profilePath")->text();
    });
    QCOMPARE(prompter.fileRequests.size(), std::size_t{1});
    QCOMPARE(prompter.fileRequests[0].title, QStringLiteral("Browse Vantrel Profiles"));
    QCOMPARE(prompter.fileRequests[0].filters,
             QStringList({QStringLiteral("Vantrel Profiles (*.vtrl)"), QStringLiteral("All Files (*)")}));
    // The folder comes from the text typed a moment before, not from the stored /srv/profiles
    // path.
    QCOMPARE(prompter.fileRequests[0].startFolder, folder);
    QCOMPARE(afterBrowse, prompter.chosenFile);
    QCOMPARE(Read(Root::Users, kServiceKey, kServiceProfileValue), prompter.chosenFile.toStdString());

    // A cancelled file dialog leaves the path as it was.
    prompter.chosenFile.clear();
    RunCommand(prompter, [&](QWidget* d) {
        QTest::mouseClick(Child<QPushButton>(d, "browse"), Qt::LeftButton);
        afterBrowse = Child<QLineEdit>(d, "profilePath")->text();
    });
    // The literal is spelled out because chosenFile has been cleared to stand for a cancelled
    // choice.
    QCOMPARE(afterBrowse, folder + QStringLiteral("/chosen.vtrl"));
}

void SystemConfigTest::pathLongerThanTheServiceReadsIsRefused() {
    AnsweringPrompter prompter;
    const QString tooLong = QStringLiteral("/") + QString(1100, QLatin1Char('p'));
    bool stayedOpen = false;
    // RunCommand clicks once and drops the result, while this test needs two clicks on OK in one
    // dialog and the returned value. The first path has 1101 characters and must leave the dialog
    // open; the second has 1023 and must close it.
    const ModalWatch watch = WhenModal([&](QWidget* dialog) {
        Child<QLineEdit>(dialog, "profilePath")->setText(tooLong);
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
        stayedOpen = dialog->isVisible();
        Child<QLineEdit>(dialog, "profilePath")->setText(QString(1023, QLatin1Char('q')));
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    TestHost host;
    QCOMPARE(RunSystemConfigDialog(host, prompter, nullptr), 1);
    QVERIFY(stayedOpen);
    // The one message belongs to the refused path; the accepted one adds none.
    QCOMPARE(prompter.texts.size(), 1);
    // The longest path the service reads is written whole and reads back.
    QCOMPARE(Read(Root::Users, kServiceKey, kServiceProfileValue), std::string(1023, 'q'));
    const Shown shown = RunCommand(prompter, nullptr, false);
    QCOMPARE(shown.path, QString(1023, QLatin1Char('q')));
}

// Supplies main for this test program. The class is declared in a .cpp file with Q_OBJECT, so its
// generated moc code has to be included after it.
QTEST_MAIN(SystemConfigTest)
#include "system_config_test.moc"
