// Preferences, log settings with View Log, and the remote host with Connect to.
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/dialogs/help_contexts.h"
#include "app/dialogs/log_settings_dialog.h"
#include "app/dialogs/preferences_dialog.h"
#include "app/dialogs/remote_host_dialog.h"
#include "app/dialogs/spin_arrows.h"
#include "dialog_test_support.h"
#include "engine/messages.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// Counter paths without a machine part, which means local. Tests put two backslashes and a name in
// front to get a remote path.
const std::string kMemory = "\\Memory\\% Committed Bytes In Use";
const std::string kProcesses = "\\Objects\\Processes";

// Fetches the program's own text by its number, so the expectations follow a change of wording.
QString Message(int id) {
    return QString::fromStdString(MessageText(id));
}

// Replaces the contents through key events, which pass a validator and emit textEdited, as setText
// would not. The separate Delete matters for empty text, where keyClicks types nothing and the old
// value would otherwise remain.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// A clock the test moves by hand.
struct HandClock {
    // In milliseconds; it moves when a test assigns it, so no test has to sleep.
    qint64 now = 0;
    SpinArrows::Clock Get() {
        // Captures the object itself and not its value, so later changes to now are seen. The
        // HandClock has to stay alive as long as the arrows ask it for the time.
        return [this] { return now; };
    }
};

}  // namespace

// Each test makes its own host and so starts from a new profile. Some tests drive a dialog object
// directly to look at its fields, while others go through the Run functions and answer the modal
// dialog with a watch.
class SettingsDialogsTest : public QObject {
    Q_OBJECT

private:
    // Also supplies the temporary folder in which the View Log test places its profile.
    TestEnvironment environment_;

private slots:
    void preferencesOfANewProfile();
    void preferencesRefuseBadNumbers_data();
    void preferencesRefuseBadNumbers();
    void preferencesApplyListsAndTruncation();
    void preferencesCancelKeepsWhatApplyApplied();
    void heldArrowAcceleratesAndStopsAtTheEnd();
    void arrowKeysStepByOne();
    void logSettingsOfANewProfile();
    void logSizeRefused_data();
    void logSizeRefused();
    void logSettingsCommandWritesTheSettings();
    void viewLogAsksWhenLoggingIsOff_data();
    void viewLogAsksWhenLoggingIsOff();
    void remoteHostOpensEmptyAndRefusesOddNames();
    void connectToGivesEveryPathTheMachine();
    void helpButtonsOpenTheirTopics();
};

void SettingsDialogsTest::preferencesOfANewProfile() {
    TestHost host;
    CPreferencesDlg dialog(host, host.prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences - Vantrel"));
    QCOMPARE(Child<QLineEdit>(&dialog, "interval")->text(), QStringLiteral("2"));
    QCOMPARE(Child<QLineEdit>(&dialog, "history")->text(), QStringLiteral("30"));
    QCOMPARE(Child<QComboBox>(&dialog, "criticalRange")->currentText(), QStringLiteral("80"));
    QCOMPARE(Child<QComboBox>(&dialog, "gridStep")->currentText(), QStringLiteral("20"));
    QVERIFY(Child<QRadioButton>(&dialog, "truncateFront")->isChecked());
    // Apply stays disabled until something has been changed.
    QVERIFY(!Child<QPushButton>(&dialog, "apply")->isEnabled());
    auto* list = Child<QComboBox>(&dialog, "gridStep");
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    // Index 0 is "none" and index i is 10 * i, which the tests below rely on when they choose by
    // index: 5 gives 50.
    QCOMPARE(items, QStringList({"none", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
}

// Takes values just outside each range, such as 1 for a lower limit of 2 and 121 for an upper
// limit of 120. Empty text gets a message of its own, since it is no number at all.
void SettingsDialogsTest::preferencesRefuseBadNumbers_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("history 150") << "history"
                                 << "150"
                                 << "Please enter an integer between 2 and 120.";
    QTest::newRow("history 1") << "history"
                               << "1"
                               << "Please enter an integer between 2 and 120.";
    QTest::newRow("history empty") << "history"
                                   << ""
                                   << "Please enter an integer.";
    QTest::newRow("interval 0") << "interval"
                                << "0"
                                << "Please enter an integer between 1 and 120.";
    QTest::newRow("interval 121") << "interval"
                                  << "121"
                                  << "Please enter an integer between 1 and 120.";
    // Too large for a 32-bit int, yet still a number, so the range message is expected and not the
    // one for bad input.
    QTest::newRow("interval beyond int") << "interval"
                                         << "99999999999"
                                         << "Please enter an integer between 1 and 120.";
}

void SettingsDialogsTest::preferencesRefuseBadNumbers() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestHost host;
    AnsweringPrompter& prompter = host.prompter;
    CPreferencesDlg dialog(host, host.prompter);
    dialog.show();
    // The focus check below needs a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = Child<QLineEdit>(&dialog, field.toLatin1().constData());
    Type(edit, text);
    Child<QComboBox>(&dialog, "gridStep")->setCurrentIndex(5);
    QTest::mouseClick(Child<QPushButton>(&dialog, "ok"), Qt::LeftButton);
    // Exactly one message, although the dialog holds a second number field that is valid.
    QCOMPARE(prompter.texts, QStringList({message}));
    QVERIFY(dialog.isVisible());
    // The focus goes back to the refused field so the user can correct it at once.
    QCOMPARE(QApplication::focusWidget(), edit);
    const MonitorSettings s = host.monitor.GetMonitorSettings();
    // Neither number is stored, not even the valid one, so both keep the defaults of 30 and 2.
    QCOMPARE(s.History, 30);
    QCOMPARE(s.Interval, 2);
    // The grid step chosen with it is applied all the same.
    QCOMPARE(host.monitor.GetGridStep(), 50);
}

void SettingsDialogsTest::preferencesApplyListsAndTruncation() {
    TestHost host;
    CPreferencesDlg dialog(host, host.prompter);
    Type(Child<QLineEdit>(&dialog, "interval"), "7");
    Type(Child<QLineEdit>(&dialog, "history"), "120");
    // The entry "none", which is stored as a grid step of 0.
    Child<QComboBox>(&dialog, "gridStep")->setCurrentIndex(0);
    // The last check on this list expects 100 for index 10.
    Child<QComboBox>(&dialog, "criticalRange")->setCurrentIndex(10);
    QTest::mouseClick(Child<QRadioButton>(&dialog, "noTruncation"), Qt::LeftButton);
    QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());
    // Cleared first, so that the flag seen below can come from Apply alone.
    host.monitor.SetModified(false);
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    QCOMPARE(host.monitor.GetGridStep(), 0);
    QCOMPARE(host.monitor.GetCriticalBorder(), 100);
    QCOMPARE(host.monitor.GetLabelTrunc(), 0);
    QCOMPARE(host.monitor.GetMonitorSettings().Interval, 7);
    QCOMPARE(host.monitor.GetMonitorSettings().History, 120);
    QVERIFY(host.monitor.IsModified());
    // Five changed settings still cause a single repaint.
    QCOMPARE(host.updates, 1);
    // Disabled again, because the fields now match what is stored.
    QVERIFY(!Child<QPushButton>(&dialog, "apply")->isEnabled());
}

// Apply stores 9, then 11 is typed and cancelled. Cancel drops just what came after Apply, so 9
// remains.
void SettingsDialogsTest::preferencesCancelKeepsWhatApplyApplied() {
    TestHost host;
    const ModalWatch watch = WhenModal([](QWidget* dialog) {
        Type(Child<QLineEdit>(dialog, "interval"), "9");
        QTest::mouseClick(Child<QPushButton>(dialog, "apply"), Qt::LeftButton);
        Type(Child<QLineEdit>(dialog, "interval"), "11");
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    QCOMPARE(RunPreferencesDialog(host, host.prompter, nullptr), 0);
    QCOMPARE(host.monitor.GetMonitorSettings().Interval, 9);

    // The first watch is still alive here, but its timer stopped when it handled its dialog, so it
    // does not interfere.
    const ModalWatch okWatch = WhenModal([](QWidget* dialog) {
        Type(Child<QLineEdit>(dialog, "history"), "12");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    // Apply in the first run already raised the count, so the second run is measured from here.
    const int updates = host.updates;
    QCOMPARE(RunPreferencesDialog(host, host.prompter, nullptr), 1);
    QCOMPARE(host.monitor.GetMonitorSettings().History, 12);
    QCOMPARE(host.updates, updates + 1);
}

// Steps the arrows by hand with a fake clock. The value goes from 2 to 3 on the press, by ones to
// 7 during the first second, and by ten to 17 at 1000 ms.
void SettingsDialogsTest::heldArrowAcceleratesAndStopsAtTheEnd() {
    TestHost host;
    CPreferencesDlg dialog(host, host.prompter);
    SpinArrows* spin = dialog.IntervalSpin();
    auto* edit = Child<QLineEdit>(&dialog, "interval");
    HandClock clock;
    spin->SetClock(clock.Get());

    spin->Press(1);
    QCOMPARE(edit->text(), QStringLiteral("3"));
    // Four repeats within the slow phase; 999 is its last millisecond.
    for (qint64 t : {400, 600, 800, 999}) {
        clock.now = t;
        spin->Repeat();
    }
    QCOMPARE(edit->text(), QStringLiteral("7"));
    clock.now = 1000;
    spin->Repeat();
    QCOMPARE(edit->text(), QStringLiteral("17"));
    // Twenty steps of ten would lead from 17 to 217, so the value must be held at the upper limit
    // of 120.
    for (int i = 0; i < 20; ++i) spin->Repeat();
    QCOMPARE(edit->text(), QStringLiteral("120"));
    spin->Release();
    // Changes made with the arrows count as edits, just like typed ones.
    QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());

    // Released, the next press starts slow again; the lower end holds too.
    clock.now = 5000;
    // A single step from 120 to 119. Had the earlier press still counted, 5000 ms would be well
    // inside the fast phase.
    spin->Press(-1);
    QCOMPARE(edit->text(), QStringLiteral("119"));
    spin->Release();
    // Puts the value at the lower limit, where a press downward must leave it unchanged.
    spin->SetPosition(1);
    spin->Press(-1);
    QCOMPARE(edit->text(), QStringLiteral("1"));
    spin->Release();
}

// The keys work in the edit field itself: 30 goes up to 31, then down twice to 29.
void SettingsDialogsTest::arrowKeysStepByOne() {
    TestHost host;
    CPreferencesDlg dialog(host, host.prompter);
    auto* edit = Child<QLineEdit>(&dialog, "history");
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QStringLiteral("31"));
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(edit->text(), QStringLiteral("29"));
    QCOMPARE(dialog.HistorySpin()->Low(), 2);
    QCOMPARE(dialog.HistorySpin()->High(), 120);
}

void SettingsDialogsTest::logSettingsOfANewProfile() {
    TestHost host;
    const MonitorSettings s = host.monitor.GetMonitorSettings();
    // The dialog gets its starting values as arguments, so the new profile's settings are read
    // first and passed in.
    CLogSettingsDlg dialog(host, host.prompter, s.LogMode, s.LogFormat, s.LogFileSize);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Log Settings - Vantrel"));
    QVERIFY(Child<QRadioButton>(&dialog, "valueChanges")->isChecked());
    QCOMPARE(Child<QRadioButton>(&dialog, "valueChanges")->text(), QStringLiteral("Value Changes"));
    QVERIFY(Child<QRadioButton>(&dialog, "html")->isChecked());
    QCOMPARE(Child<QRadioButton>(&dialog, "html")->text(), QStringLiteral("HTML"));
    QCOMPARE(Child<QLineEdit>(&dialog, "fileSize")->text(), QStringLiteral("16"));
}

// The valid range is 1 to 10240. A negative number is still an integer and gets the range message,
// while "16k" is refused as a whole and not read as 16.
void SettingsDialogsTest::logSizeRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << "0"
                          << "Please enter an integer between 1 and 10240.";
    QTest::newRow("above the limit") << "10241"
                                     << "Please enter an integer between 1 and 10240.";
    QTest::newRow("negative") << "-5"
                              << "Please enter an integer between 1 and 10240.";
    QTest::newRow("not a number") << "16k"
                                  << "Please enter an integer.";
}

void SettingsDialogsTest::logSizeRefused() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestHost host;
    AnsweringPrompter& prompter = host.prompter;
    // Mode 2, format 0 and size 16 are the starting values that must survive the refusal.
    CLogSettingsDlg dialog(host, host.prompter, 2, 0, 16);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Type(Child<QLineEdit>(&dialog, "fileSize"), text);
    // Changes a valid choice along with the bad size, to show that a refused OK takes over
    // neither.
    QTest::mouseClick(Child<QRadioButton>(&dialog, "csv"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&dialog, "ok"), Qt::LeftButton);
    QCOMPARE(prompter.texts, QStringList({message}));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.FileSize(), 16);
    // Unlike Preferences, where the grid step is applied despite a refused number, the format
    // stays as it was.
    QCOMPARE(dialog.LogFormat(), 0);
}

void SettingsDialogsTest::logSettingsCommandWritesTheSettings() {
    TestHost host;
    host.monitor.SetModified(false);
    const ModalWatch watch = WhenModal([](QWidget* dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "everything"), Qt::LeftButton);
        QTest::mouseClick(Child<QRadioButton>(dialog, "csv"), Qt::LeftButton);
        // The upper limit itself is accepted.
        Type(Child<QLineEdit>(dialog, "fileSize"), "10240");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    QCOMPARE(RunLogSettingsDialog(host, host.prompter, nullptr), 1);
    const MonitorSettings s = host.monitor.GetMonitorSettings();
    // The buttons "everything" and "csv" are both stored as 1.
    QCOMPARE(s.LogMode, 1);
    QCOMPARE(s.LogFormat, 1);
    QCOMPARE(s.LogFileSize, 10240);
    QVERIFY(host.monitor.IsModified());

    const ModalWatch cancelWatch = WhenModal([](QWidget* dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "nothing"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    QCOMPARE(RunLogSettingsDialog(host, host.prompter, nullptr), 0);
    // Still the mode from the first run; the choice made before Cancel is dropped.
    QCOMPARE(host.monitor.GetMonitorSettings().LogMode, 1);
}

// With logging on, the log opens without a question. With it off, No and Cancel both end the
// command, and Yes leads to the log settings, where logging must be turned on before the log
// opens.
void SettingsDialogsTest::viewLogAsksWhenLoggingIsOff_data() {
    QTest::addColumn<int>("logMode");
    // Carried as an int, which Qt Test can store in a column without registering a type; the test
    // converts it back.
    QTest::addColumn<int>("answer");  // PromptAnswer
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("opened");
    QTest::newRow("logging on opens at once") << 2 << int(PromptAnswer::Ok) << false << true;
    QTest::newRow("logging off, No") << 0 << int(PromptAnswer::No) << true << false;
    QTest::newRow("logging off, Cancel") << 0 << int(PromptAnswer::Cancel) << true << false;
    QTest::newRow("logging off, Yes and turned on") << 0 << int(PromptAnswer::Yes) << true << true;
}

void SettingsDialogsTest::viewLogAsksWhenLoggingIsOff() {
    QFETCH(int, logMode);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, opened);
    TestHost host;
    // Names a profile inside the temporary folder, so that the log path derived from it lands
    // there as well.
    host.monitor.SetLogProfile(environment_.Path(QStringLiteral("viewed.vtrl")).toStdString(), false);
    MonitorSettings s = host.monitor.GetMonitorSettings();
    s.LogMode = logMode;
    host.monitor.SetMonitorSettings(s);
    AnsweringPrompter& prompter = host.prompter;
    prompter.answers = {PromptAnswer(answer)};
    // Answers the log settings dialog that follows Yes. In the other rows no dialog opens, and the
    // watch is deleted unused at the end of the test.
    const ModalWatch watch = WhenModal([](QWidget* dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "stateChanges"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    RunViewLog(host, host.prompter, nullptr);
    // Checked in both directions: a question where one is due, and none while logging is on.
    QCOMPARE(prompter.texts.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(prompter.texts[0], Message(kMsgLoggingOff));
        QCOMPARE(prompter.asked[0].buttons, PromptButtons::YesNoCancel);
        QCOMPARE(prompter.asked[0].icon, PromptIcon::Question);
        QVERIFY(prompter.asked[0].systemModal);
    }
    if (opened) {
        QCOMPARE(prompter.opened, QStringList({QString::fromStdString(host.monitor.GetLogPath())}));
        // The log belongs in a "Logs" folder next to the profile and begins with the profile's
        // name.
        QVERIFY(prompter.opened[0].startsWith(environment_.Path(QStringLiteral("Logs/viewed"))));
    } else {
        QCOMPARE(prompter.opened, QStringList());
    }
}

void SettingsDialogsTest::remoteHostOpensEmptyAndRefusesOddNames() {
    TestHost host;
    // The only axis reads from another machine, yet the field below must open empty and not show
    // that name.
    host.SetAxes({{"m", "\\\\somewhere" + kMemory}});
    AnsweringPrompter& prompter = host.prompter;
    CRemoteHostDlg dialog(host, host.prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Monitor Remote Host - Vantrel"));
    QCOMPARE(Child<QLineEdit>(&dialog, "computer")->text(), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A backslash or a parenthesis has a meaning in a counter path, so such a name would change
    // the path it is put in front of.
    Child<QLineEdit>(&dialog, "computer")->setText(QStringLiteral("evil\\Memory(x)"));
    QTest::mouseClick(Child<QPushButton>(&dialog, "ok"), Qt::LeftButton);
    // Refused with one message, and the dialog stays open for a correction.
    QCOMPARE(prompter.texts.size(), 1);
    QVERIFY(dialog.isVisible());
    // Two leading backslashes are accepted and removed, so the result is the bare name. Capitals,
    // digits, a dash and a dot are kept.
    Child<QLineEdit>(&dialog, "computer")->setText(QStringLiteral("\\\\Server-7.example"));
    QTest::mouseClick(Child<QPushButton>(&dialog, "ok"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.ComputerName(), std::string("Server-7.example"));
}

// Runs the command four times on the same host: with an unreachable machine, this machine, an
// empty name, and Cancel. Each run starts from the paths the one before it left, and the counts
// carry over too.
void SettingsDialogsTest::connectToGivesEveryPathTheMachine() {
    TestHost host;
    // One local path and one that already names a machine, to show that the name is added to the
    // first and replaced in the second.
    host.SetAxes({{"Memory", kMemory}, {"Processes", "\\\\old" + kProcesses}});
    QVERIFY(host.StartMonitoring());
    AnsweringPrompter& prompter = host.prompter;
    // Chosen for the failure message, so that the help request it leads to can be checked below.
    prompter.answers = {PromptAnswer::Help};
    const ModalWatch watch = WhenModal([](QWidget* dialog) {
        // The top-level domain "invalid" is reserved and does not resolve, so the connection fails
        // on every network.
        Child<QLineEdit>(dialog, "computer")->setText(QStringLiteral("unreachable.invalid"));
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    host.monitor.SetModified(false);
    QCOMPARE(RunConnectTo(host, host.prompter, nullptr), 1);
    // The new paths are kept although the connection failed; the failure is reported but does not
    // undo the change.
    QCOMPARE(host.AxisPaths(), std::vector<std::string>({"\\\\unreachable.invalid" + kMemory,
                                                         "\\\\unreachable.invalid" + kProcesses}));
    // Labels are left alone; only the paths change.
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"Memory", "Processes"}));
    // One start by the test above and one by the command after it changed the paths.
    QCOMPARE(host.starts, 2);
    QVERIFY(host.monitor.IsModified());
    QCOMPARE(prompter.waits.size(), 1);
    QVERIFY(prompter.waits[0].startsWith(QStringLiteral("Connecting to unreachable.invalid\n")));
    QCOMPARE(prompter.texts, QStringList({Message(kMsgConnectionFailed) + "unreachable.invalid\n"}));
    QCOMPARE(host.helpContexts, std::vector<unsigned>({kHelpConnectionFailed}));

    // This machine's own name reads locally: nothing to report.
    const ModalWatch localWatch = WhenModal([](QWidget* dialog) {
        Child<QLineEdit>(dialog, "computer")->setText(QStringLiteral("localhost"));
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    QCOMPARE(RunConnectTo(host, host.prompter, nullptr), 1);
    // The name is still written into the path, even though it means this machine.
    QCOMPARE(host.AxisPaths()[0], "\\\\localhost" + kMemory);
    // Still the one message from the failed connection, so this run reported nothing.
    QCOMPARE(prompter.texts.size(), 1);

    // An empty name: every path local again.
    const ModalWatch emptyWatch = WhenModal(
        [](QWidget* dialog) { QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton); });
    QCOMPARE(RunConnectTo(host, host.prompter, nullptr), 1);
    // The machine part is removed entirely, which gives back the bare paths.
    QCOMPARE(host.AxisPaths(), std::vector<std::string>({kMemory, kProcesses}));
    QCOMPARE(prompter.texts.size(), 1);

    // Cancel changes nothing.
    const int starts = host.starts;
    const ModalWatch cancelWatch = WhenModal([](QWidget* dialog) {
        Child<QLineEdit>(dialog, "computer")->setText(QStringLiteral("other"));
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    QCOMPARE(RunConnectTo(host, host.prompter, nullptr), 0);
    QCOMPARE(host.AxisPaths(), std::vector<std::string>({kMemory, kProcesses}));
    QCOMPARE(host.starts, starts);
}

void SettingsDialogsTest::helpButtonsOpenTheirTopics() {
    // One host serves all three dialogs, so their help requests gather in one list in the order of
    // the clicks. Each dialog has its own block and is gone before the next one is made.
    TestHost host;
    {
        CPreferencesDlg dialog(host, host.prompter);
        QTest::mouseClick(Child<QPushButton>(&dialog, "help"), Qt::LeftButton);
    }
    {
        CLogSettingsDlg dialog(host, host.prompter, 2, 0, 16);
        QTest::mouseClick(Child<QPushButton>(&dialog, "help"), Qt::LeftButton);
    }
    {
        CRemoteHostDlg dialog(host, host.prompter);
        QTest::mouseClick(Child<QPushButton>(&dialog, "help"), Qt::LeftButton);
    }
    // Comparing the whole list checks the topics, their order, and that each click asked once.
    QCOMPARE(host.helpContexts, std::vector<unsigned>({0x20000u + 133, 0x20000u + 146, 0x20000u + 132}));
}

// Creates the QApplication first and then runs the private slots of the class. The moc file below
// has to be included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(SettingsDialogsTest)
#include "settings_dialogs_test.moc"
