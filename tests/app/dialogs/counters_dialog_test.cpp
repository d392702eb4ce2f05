// The counters dialog driven through its widgets over a real Monitor and the real counter source.
#include "app/dialogs/counters_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cmath>

#include "app/dialogs/extent_list_box.h"
#include "app/dialogs/field_checks.h"
#include "app/dialogs/help_contexts.h"
#include "dialog_test_support.h"
#include "engine/collector.h"
#include "engine/messages.h"
#include "profile/profile_file.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// None of these paths names a machine, so a test can put one in front and compare the result. The
// first two are percentages, the others plain counts, which matters for the ranges that new
// entries get.
const std::string kCpu0 = "\\Processor(0)\\% Processor Time";
const std::string kMemory = "\\Memory\\% Committed Bytes In Use";
const std::string kProcesses = "\\Objects\\Processes";
const std::string kThreads = "\\Objects\\Threads";

// Expected messages come from the program's own message table, so rewording one there does not
// break a test. Texts written out as literals in the tests do have to be changed by hand.
QString Message(int id) {
    return QString::fromStdString(MessageText(id));
}

QStringList ListTexts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Starts from -1, a value the dialog refuses for a range, so a read that stores nothing cannot
// pass for a real maximum.
double MaxOf(const Monitor& m, int i) {
    double v = -1;
    m.GetMaxValue(i, &v);
    return v;
}

double CriticalOf(const Monitor& m, int i) {
    double v = -1;
    m.GetCriticalValue(i, &v);
    return v;
}

// Enters text as key presses, not with setText, because QLineEdit emits textEdited only for input
// by the user. Selecting everything first makes the typing replace the old text. An empty text
// sends no key at all, so Delete has to remove the selection.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
}

}  // namespace

// Each test sets up its own TestHost, which brings the monitor, the prompter and the counters for
// starts, updates and help calls. Most tests compare three places: the fields, the dialog's
// working list and the monitor, which changes only when something is applied.
class CountersDialogTest : public QObject {
    Q_OBJECT

private:
    TestEnvironment environment_;

private slots:
    void threeAxesAreNumberedAndFirstIsSelected();
    void emptyProfileShowsNoSelectionValues();
    void rangeChecks_data();
    void rangeChecks();
    void applyStoresNewMaximumAndCriticalInPlace();
    void labelOnlyApplyKeepsTheRun();
    void upThenApplyRebuildsInNewOrder();
    void descriptionIsShownAsLabelAndBecomesTheName();
    void deleteMovesSelection_data();
    void deleteMovesSelection();
    void addWithFullListRefusesWithoutBrowser();
    void browsedCountersAppendUpToTheLimit();
    void browsedCountersGetLabelsAndRanges();
    void costlyBoxDecidesWhatTheBrowserLists_data();
    void costlyBoxDecidesWhatTheBrowserLists();
    void wrongValueOnSelectionChangeShowsOneMessage();
    void okWithWrongValueStaysOpen();
    void okAppliesThroughTheCommandAndCancelDiscards();
    void unstoppableCollectorKeepsProfileAndFlags();
    void handEditedBrokenRangeIsNotLostOnRebuild();
    void computerButtonMovesEveryPath();
    void horizontalExtentFollowsWidestString();
    void wideLineAddedToScrollingList_data();
    void wideLineAddedToScrollingList();
    void helpOpensTheCountersTopic();
    void browserOpensBesideTheListAndCountsWhatItAdded();
    void fieldsAreDisabledWithoutSelection_data();
    void fieldsAreDisabledWithoutSelection();
};

void CountersDialogTest::threeAxesAreNumberedAndFirstIsSelected() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}, {"Processes", kProcesses}});
    CCountersDlg dialog(host, host.prompter);
    auto* list = Child<QListWidget>(&dialog, "list");
    // A line is the position counted from 1, a dot, a blank and the path, as in "2. \Memory\%
    // Committed Bytes In Use". The axis name is not part of it and shows up only in the label
    // field.
    QCOMPARE(ListTexts(list),
             QStringList({QString::fromStdString("1. " + kCpu0), QString::fromStdString("2. " + kMemory),
                          QString::fromStdString("3. " + kProcesses)}));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), QStringLiteral("CPU"));
    // Filling the fields from the first entry must not count as an edit, or Apply would be enabled
    // before the user has done anything.
    QVERIFY(!Child<QPushButton>(&dialog, "apply")->isEnabled());
    // The first row cannot move further up, but with rows below it can move down.
    QVERIFY(!Child<QPushButton>(&dialog, "up")->isEnabled());
    QVERIFY(Child<QPushButton>(&dialog, "down")->isEnabled());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Performance Counters - Vantrel"));
}

void CountersDialogTest::emptyProfileShowsNoSelectionValues() {
    TestHost host;
    host.SetAxes({});
    CCountersDlg dialog(host, host.prompter);
    // With no entry to show, the fields fall back to the plain range: 0 to 100, critical at 80,
    // scale 1. An entry added from the browser starts with the same numbers if nothing better is
    // known.
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), QString());
    QCOMPARE(Child<QLineEdit>(&dialog, "min")->text(), QStringLiteral("0"));
    QCOMPARE(Child<QLineEdit>(&dialog, "max")->text(), QStringLiteral("100"));
    QCOMPARE(Child<QLineEdit>(&dialog, "critical")->text(), QStringLiteral("80"));
    QCOMPARE(Child<QLineEdit>(&dialog, "scale")->text(), QStringLiteral("1"));
    QVERIFY(!Child<QCheckBox>(&dialog, "inverse")->isChecked());
    // These buttons act on existing entries, so all five are locked while there are none.
    for (const char* name : {"clearAll", "delete", "computer", "up", "down"})
        QVERIFY2(!Child<QPushButton>(&dialog, name)->isEnabled(), name);
    QCOMPARE(dialog.Selection(), -1);
}

// Each row is one full set of field texts. An empty message means that Apply takes them; otherwise
// the message must be the only one shown, and "focused" names the field the cursor is put into.
void CountersDialogTest::rangeChecks_data() {
    QTest::addColumn<QString>("minText");
    QTest::addColumn<QString>("maxText");
    QTest::addColumn<QString>("criticalText");
    QTest::addColumn<QString>("scaleText");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<QString>("focused");

    // Both limits are inclusive: minimum, maximum and critical value may all be 10.
    QTest::newRow("min equal to max") << "10"
                                      << "10"
                                      << "10"
                                      << "1" << QString() << "";
    // The critical value 5 is also below the minimum 10, yet only the maximum is reported: the
    // relation of the two limits is checked before the critical value.
    QTest::newRow("max below min") << "10"
                                   << "5"
                                   << "5"
                                   << "1" << Message(kMsgMaxBelowMin) << "max";
    QTest::newRow("critical equal to max") << "0"
                                           << "100"
                                           << "100"
                                           << "1" << QString() << "";
    // Half a unit too much is enough, so the values are compared as fractions and not rounded to
    // whole numbers first.
    QTest::newRow("critical above max") << "0"
                                        << "100"
                                        << "100.5"
                                        << "1" << Message(kMsgCriticalOutOfRange) << "critical";
    QTest::newRow("critical below min") << "20"
                                        << "100"
                                        << "10"
                                        << "1" << Message(kMsgCriticalOutOfRange) << "critical";
    QTest::newRow("negative min") << "-1"
                                  << "100"
                                  << "80"
                                  << "1" << Message(kMsgRangeNotPositive) << "min";
    QTest::newRow("negative max") << "0"
                                  << "-5"
                                  << "80"
                                  << "1" << Message(kMsgRangeNotPositive) << "max";
    QTest::newRow("negative scale") << "0"
                                    << "100"
                                    << "80"
                                    << "-2" << Message(kMsgRangeNotPositive) << "scale";
    // Zero is refused for the scale, though the message is the one for negative values and a
    // minimum of zero is fine.
    QTest::newRow("zero scale") << "0"
                                << "100"
                                << "80"
                                << "0" << Message(kMsgRangeNotPositive) << "scale";
    QTest::newRow("fractional scale") << "0"
                                      << "100"
                                      << "80"
                                      << "0.5" << QString() << "";
    QTest::newRow("text for max") << "0"
                                  << "lots"
                                  << "80"
                                  << "1" << QStringLiteral("Please enter a number.") << "max";
    // An empty field counts as no number; it is neither read as zero nor filled with the old
    // value.
    QTest::newRow("empty critical") << "0"
                                    << "100"
                                    << ""
                                    << "1" << QStringLiteral("Please enter a number.") << "critical";
    // The comma is refused in every locale, so "1,5" is neither taken as 1.5 nor cut to 1.
    QTest::newRow("comma as decimal point") << "0"
                                            << "1,5"
                                            << "1"
                                            << "1" << QStringLiteral("Please enter a number.") << "max";
    // 1e3 is read as 1000, which is why a critical value of 800 fits below it.
    QTest::newRow("exponent") << "0"
                              << "1e3"
                              << "800"
                              << "1" << QString() << "";
    // Beyond what the diagram and the logs can show: refused as no usable number, in reading order.
    QTest::newRow("max of 1e308 with a scale of 1e-300") << "0"
                                                         << "1e308"
                                                         << "80"
                                                         << "1e-300" << QStringLiteral("Please enter a number.") << "max";
    // The scale on its own, with an ordinary maximum. In the row before, both fields are out of
    // bounds and the maximum is named because it comes first.
    QTest::newRow("scale of 1e-300") << "0"
                                     << "100"
                                     << "80"
                                     << "1e-300" << QStringLiteral("Please enter a number.") << "scale";
    // This row and the next mark the accepted ends: 1e15 for a maximum and 1e-15 for a scale are
    // still taken.
    QTest::newRow("largest max") << "0"
                                 << "1e15"
                                 << "80"
                                 << "1" << QString() << "";
    QTest::newRow("smallest scale") << "0"
                                    << "100"
                                    << "80"
                                    << "1e-15" << QString() << "";
}

void CountersDialogTest::rangeChecks() {
    QFETCH(QString, minText);
    QFETCH(QString, maxText);
    QFETCH(QString, criticalText);
    QFETCH(QString, scaleText);
    QFETCH(QString, message);
    QFETCH(QString, focused);

    TestHost host;
    host.SetAxes({{"CPU", kCpu0}});
    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    // The window has to be on screen because the test asks which widget has the focus after a
    // refusal.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // All four fields are filled before the single click on Apply, so just the final combination
    // is judged. Halfway through, the values may contradict each other: in the row "max below min"
    // the minimum is already 10 before the maximum becomes 5.
    Type(Child<QLineEdit>(&dialog, "min"), minText);
    Type(Child<QLineEdit>(&dialog, "max"), maxText);
    Type(Child<QLineEdit>(&dialog, "critical"), criticalText);
    Type(Child<QLineEdit>(&dialog, "scale"), scaleText);
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);

    const CounterEntry& entry = dialog.WorkingList().at(0);
    if (message.isEmpty()) {
        QCOMPARE(prompter.texts, QStringList());
        // The field is parsed with the function the dialog's checks share, so "1e3" has to arrive
        // as 1000 in the entry, and the next line wants the same number in the monitor.
        QCOMPARE(entry.maxValue, ParseNumberField(maxText).value());
        QCOMPARE(MaxOf(host.monitor, 0), entry.maxValue);
    } else {
        // Exactly one message, even for a row with two bad fields.
        QCOMPARE(prompter.texts, QStringList({message}));
        QCOMPARE(QApplication::focusWidget(), Child<QLineEdit>(&dialog, focused.toLatin1().constData()));
        // The entry keeps what it had.
        QCOMPARE(entry.minValue, 0.0);
        // A refused Apply takes over nothing, not even the fields that were right: in the row "max
        // below min" the entry's minimum stays 0 although 10 was typed.
        QCOMPARE(entry.maxValue, 100.0);
        QCOMPARE(entry.criticalValue, 80.0);
        QCOMPARE(entry.scale, 1.0);
        QCOMPARE(MaxOf(host.monitor, 0), 100.0);
    }
}

void CountersDialogTest::applyStoresNewMaximumAndCriticalInPlace() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}});
    QVERIFY(host.StartMonitoring());
    // Remembered so that the check after Apply can tell a change made in place from a stop and a
    // new start, after which the collector would be running as well.
    const int starts = host.starts;
    CCountersDlg dialog(host, host.prompter);
    Type(Child<QLineEdit>(&dialog, "max"), "50");
    Type(Child<QLineEdit>(&dialog, "critical"), "40");
    QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    QCOMPARE(MaxOf(host.monitor, 0), 50.0);
    QCOMPARE(CriticalOf(host.monitor, 0), 40.0);
    QCOMPARE(host.starts, starts);
    QVERIFY(Collector::IsRunning());
    // Apply is locked again once the change has been stored.
    QVERIFY(!Child<QPushButton>(&dialog, "apply")->isEnabled());

    // And back up past the old maximum: the order of the setters lets every sound range through.
    Type(Child<QLineEdit>(&dialog, "max"), "500");
    Type(Child<QLineEdit>(&dialog, "critical"), "450");
    // The new minimum 200 lies above the old maximum 50 and the old critical value 40. If the
    // minimum were stored first, the axis would pass through a state with its minimum above its
    // maximum, so the limits have to be raised from the top.
    Type(Child<QLineEdit>(&dialog, "min"), "200");
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    double minValue = -1;
    host.monitor.GetMinValue(0, &minValue);
    QCOMPARE(minValue, 200.0);
    QCOMPARE(MaxOf(host.monitor, 0), 500.0);
    QCOMPARE(CriticalOf(host.monitor, 0), 450.0);
}

void CountersDialogTest::labelOnlyApplyKeepsTheRun() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}});
    QVERIFY(host.StartMonitoring());
    const int starts = host.starts;
    CCountersDlg dialog(host, host.prompter);
    Type(Child<QLineEdit>(&dialog, "label"), "Processor 0");
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    // Only the first name changes, and the monitor has it without a new start of the collector.
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"Processor 0", "Memory"}));
    QCOMPARE(host.starts, starts);
    QVERIFY(Collector::IsRunning());
}

void CountersDialogTest::upThenApplyRebuildsInNewOrder() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}, {"Processes", kProcesses}});
    // This axis has a name and a different description, and a maximum of 1000, so the checks below
    // can see what a rebuild does with the description and whether it keeps the range.
    host.monitor.AddAxis("Threads", "Thread count", false, 0, 1000, 800, 1, new std::string(kThreads));
    QVERIFY(host.StartMonitoring());
    const int starts = host.starts;
    CCountersDlg dialog(host, host.prompter);
    auto* list = Child<QListWidget>(&dialog, "list");
    list->setCurrentRow(2);
    QTest::mouseClick(Child<QPushButton>(&dialog, "up"), Qt::LeftButton);
    QCOMPARE(list->currentRow(), 1);
    // The text changes along with the position: the entry moved from row 2 to row 1 now reads "2."
    // in place of "3.".
    QCOMPARE(list->item(1)->text(), QString::fromStdString("2. " + kProcesses));
    QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);

    // A new order cannot be stored in place, so the axes are built again from the working list.
    // The fourth comes back named "Thread count", its former description, as the dialog keeps a
    // single label for both.
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"CPU", "Processes", "Memory", "Thread count"}));
    QCOMPARE(host.AxisPaths(), std::vector<std::string>({kCpu0, kProcesses, kMemory, kThreads}));
    for (int i = 0; i < host.monitor.GetAxisCount(); ++i) {
        // Starts from a text no axis has, so an empty result shows that the description really was
        // read and is empty.
        std::string description = "unset";
        host.monitor.GetAxisDescription(i, &description);
        QCOMPARE(description, std::string());
    }
    QCOMPARE(MaxOf(host.monitor, 3), 1000.0);
    // Exactly one new start: the rebuild stops the collector once and brings it back once, however
    // many axes have moved.
    QCOMPARE(host.starts, starts + 1);
    QVERIFY(Collector::IsRunning());
}

void CountersDialogTest::descriptionIsShownAsLabelAndBecomesTheName() {
    TestHost host;
    host.SetAxes({});
    host.monitor.AddAxis("mem", "Committed memory", false, 0, 100, 80, 1, new std::string(kMemory));
    CCountersDlg dialog(host, host.prompter);
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), QStringLiteral("Committed memory"));
    // Only the maximum is edited, yet the axis is renamed from "mem" to "Committed memory". The
    // label shown comes from the description, and Apply writes it back as the name.
    Type(Child<QLineEdit>(&dialog, "max"), "90");
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"Committed memory"}));
}

// The selection keeps its index, so the next entry moves into it; only when the last row goes does
// it step back by one. Indices count from 0 and labels from 1: deleting index 3 of four leaves
// index 2 selected, which is "axis 3". With nothing left the index is -1 and the label empty.
void CountersDialogTest::deleteMovesSelection_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selectionAfter");
    QTest::addColumn<QString>("labelAfter");
    QTest::newRow("last of four") << 4 << 3 << 2 << "axis 3";
    QTest::newRow("first of four") << 4 << 0 << 0 << "axis 2";
    QTest::newRow("middle of four") << 4 << 1 << 1 << "axis 3";
    QTest::newRow("the only one") << 1 << 0 << -1 << "";
}

void CountersDialogTest::deleteMovesSelection() {
    QFETCH(int, entries);
    QFETCH(int, selected);
    QFETCH(int, selectionAfter);
    QFETCH(QString, labelAfter);
    TestHost host;
    std::vector<std::pair<std::string, std::string>> axes;
    // All entries share one path, since only the labels are needed to tell them apart.
    for (int i = 1; i <= entries; ++i) axes.emplace_back("axis " + std::to_string(i), kMemory);
    host.SetAxes(axes);
    CCountersDlg dialog(host, host.prompter);
    Child<QListWidget>(&dialog, "list")->setCurrentRow(selected);
    QTest::mouseClick(Child<QPushButton>(&dialog, "delete"), Qt::LeftButton);
    QCOMPARE(static_cast<int>(dialog.WorkingList().size()), entries - 1);
    // The dialog's own idea of the selection and the row marked in the list are checked apart,
    // because they have to move together.
    QCOMPARE(dialog.Selection(), selectionAfter);
    QCOMPARE(Child<QListWidget>(&dialog, "list")->currentRow(), selectionAfter);
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), labelAfter);
    // Numbers follow the new order.
    if (entries > 1)
        QVERIFY(Child<QListWidget>(&dialog, "list")
                    ->item(entries - 2)
                    ->text()
                    .startsWith(QString::number(entries - 1) + ". "));
}

void CountersDialogTest::addWithFullListRefusesWithoutBrowser() {
    TestHost host;
    // 32 axes are the most the list takes, so this profile leaves no room.
    std::vector<std::pair<std::string, std::string>> axes(32, {"m", kMemory});
    host.SetAxes(axes);
    QCOMPARE(host.monitor.GetAxisCount(), 32);
    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    bool browserOpened = false;
    // Set up before the click, because a modal dialog would keep mouseClick from returning.
    // Closing it in the callback keeps the test from hanging should a browser open after all.
    const ModalWatch watch1 = WhenModal([&](QWidget* modal) {
        browserOpened = true;
        modal->close();
    });
    QTest::mouseClick(Child<QPushButton>(&dialog, "add"), Qt::LeftButton);
    QCOMPARE(prompter.texts, QStringList({Message(kMsgTooManyCounters)}));
    // Lets events that are still waiting run first, so a browser opened late would be noticed by
    // the next check.
    QCoreApplication::processEvents();
    QVERIFY(!browserOpened);
}

void CountersDialogTest::browsedCountersAppendUpToTheLimit() {
    TestHost host;
    std::vector<std::pair<std::string, std::string>> axes(30, {"m", kMemory});
    host.SetAxes(axes);
    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    // 30 entries and three new ones would make 33. The first two are taken as numbers 31 and 32,
    // the third is dropped, and there is one message, not one per counter left out.
    dialog.AddBrowsedCounters({kProcesses, kThreads, kCpu0});
    QCOMPARE(static_cast<int>(dialog.WorkingList().size()), 32);
    QCOMPARE(dialog.WorkingList()[30].path, kProcesses);
    QCOMPARE(dialog.WorkingList()[31].path, kThreads);
    QCOMPARE(prompter.texts, QStringList({Message(kMsgTooManyCounters)}));
    QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());
    QCOMPARE(Child<QListWidget>(&dialog, "list")->item(31)->text(),
             QString::fromStdString("32. " + kThreads));
}

void CountersDialogTest::browsedCountersGetLabelsAndRanges() {
    TestHost host;
    host.SetAxes({});
    CCountersDlg dialog(host, host.prompter);
    dialog.AddBrowsedCounters({kCpu0, kProcesses, "\\\\unreachable.invalid\\Objects\\Threads"});
    const auto& added = dialog.WorkingList();
    QCOMPARE(added.size(), std::size_t{3});
    // The label is made from the path: the counter's name, followed by the instance in parentheses
    // if there is one. The object's name is left out, so \Objects\Processes becomes just
    // "Processes".
    QCOMPARE(added[0].label, std::string("% Processor Time (0)"));
    // A percentage has its natural end at 100, so its present value plays no part.
    QCOMPARE(added[0].maxValue, 100.0);
    QCOMPARE(added[0].criticalValue, 80.0);
    QCOMPARE(added[1].label, std::string("Processes"));
    // A count gets a round maximum above twice its present value.
    QVERIFY(added[1].maxValue >= 2);
    // The critical value follows the maximum at four fifths. With 340 processes, twice the value
    // is 680, the next round number is 1000 and the critical value 800.
    QCOMPARE(added[1].criticalValue, 0.8 * added[1].maxValue);
    // Splits the maximum into a power of ten and a leading factor to test for roundness. For 500,
    // log10 is about 2.7, rounded down 2, so the decade is 100 and the factor 5; 1, 2 and 5 are
    // the factors allowed.
    const double decade = std::pow(10.0, std::floor(std::log10(added[1].maxValue)));
    const double mantissa = added[1].maxValue / decade;
    QVERIFY2(mantissa == 1 || mantissa == 2 || mantissa == 5, qPrintable(QString::number(added[1].maxValue)));
    // Nothing to read: the plain range.
    QCOMPARE(added[2].maxValue, 100.0);
    // An unreachable machine does not keep the counter out of the list; it only leaves the range
    // at 0 to 100 with 80 as critical.
    QCOMPARE(added[2].criticalValue, 80.0);
    for (const CounterEntry& e : added) {
        QCOMPARE(e.minValue, 0.0);
        QCOMPARE(e.scale, 1.0);
        QVERIFY(!e.inverse);
    }
    // The list was empty, so the first new entry is shown.
    QCOMPARE(dialog.Selection(), 0);
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), QStringLiteral("% Processor Time (0)"));
    QVERIFY(Child<QPushButton>(&dialog, "delete")->isEnabled());
}

void CountersDialogTest::costlyBoxDecidesWhatTheBrowserLists_data() {
    QTest::addColumn<bool>("costly");
    QTest::newRow("costly objects included") << true;
    QTest::newRow("costly objects left out") << false;
}

void CountersDialogTest::costlyBoxDecidesWhatTheBrowserLists() {
    QFETCH(bool, costly);
    TestHost host;
    host.SetAxes({});
    CCountersDlg dialog(host, host.prompter);
    Child<QCheckBox>(&dialog, "costly")->setChecked(costly);
    QStringList objects;
    QString title;
    // Everything of interest is copied out inside the callback, because the browser is gone by the
    // time the click returns.
    const ModalWatch watch2 = WhenModal([&](QWidget* browser) {
        title = browser->windowTitle();
        auto* combo = Child<QComboBox>(browser, "object");
        for (int i = 0; i < combo->count(); ++i) objects << combo->itemText(i);
        browser->close();
    });
    QTest::mouseClick(Child<QPushButton>(&dialog, "add"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Select Counters"));
    QVERIFY(objects.contains(QStringLiteral("Processor")));
    // QStringList::contains compares whole strings, so "Processor" cannot pass for "Process",
    // which is the costly object here. It must be listed exactly when the box is checked.
    QCOMPARE(objects.contains(QStringLiteral("Process")), costly);
    // The dialog never changes the box by itself.
    QCOMPARE(Child<QCheckBox>(&dialog, "costly")->isChecked(), costly);
}

void CountersDialogTest::wrongValueOnSelectionChangeShowsOneMessage() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}});
    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    Type(Child<QLineEdit>(&dialog, "min"), "10");
    Type(Child<QLineEdit>(&dialog, "max"), "5");
    // Moving to another row first checks the entry being left. Its minimum 10 is above its maximum
    // 5, so the edits are dropped with one message, but the selection still moves.
    Child<QListWidget>(&dialog, "list")->setCurrentRow(1);
    QCOMPARE(prompter.texts, QStringList({Message(kMsgMaxBelowMin)}));
    QCOMPARE(dialog.Selection(), 1);
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), QStringLiteral("Memory"));
    // The fields now belong to the second entry; none of the refused texts may remain in them.
    QCOMPARE(Child<QLineEdit>(&dialog, "max")->text(), QStringLiteral("100"));
    // The first entry in the working list has kept its old range.
    QCOMPARE(dialog.WorkingList()[0].minValue, 0.0);
    QCOMPARE(dialog.WorkingList()[0].maxValue, 100.0);
}

void CountersDialogTest::okWithWrongValueStaysOpen() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}});
    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Type(Child<QLineEdit>(&dialog, "critical"), "100.5");
    QTest::mouseClick(Child<QPushButton>(&dialog, "ok"), Qt::LeftButton);
    QCOMPARE(prompter.texts, QStringList({Message(kMsgCriticalOutOfRange)}));
    // Visibility is the check that counts: result() is 0 for a dialog that is still open as well
    // as for a cancelled one.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

void CountersDialogTest::okAppliesThroughTheCommandAndCancelDiscards() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}});
    // RunCountersDialog returns only after its dialog is closed, so the user's actions are
    // prepared beforehand and run from inside its event loop.
    const ModalWatch watch3 = WhenModal([](QWidget* dialog) {
        Type(Child<QLineEdit>(dialog, "label"), "Changed then cancelled");
        Child<QListWidget>(dialog, "list")->setCurrentRow(1);
        QTest::mouseClick(Child<QPushButton>(dialog, "delete"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    // The label and the deletion had reached the working list only. Cancel throws that copy away,
    // so the monitor keeps both axes and the host is told of no update.
    QCOMPARE(RunCountersDialog(host, host.prompter, nullptr), 0);
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"CPU", "Memory"}));
    QCOMPARE(host.updates, 0);

    const ModalWatch watch4 = WhenModal([](QWidget* dialog) {
        // This label is never confirmed with Apply. Moving to row 1 takes it over into the working
        // list, and OK then stores it together with the deletion.
        Type(Child<QLineEdit>(dialog, "label"), "Processor");
        Child<QListWidget>(dialog, "list")->setCurrentRow(1);
        QTest::mouseClick(Child<QPushButton>(dialog, "delete"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    // Cleared just before the run, so the flag found set below can only come from this OK.
    host.monitor.SetModified(false);
    QCOMPARE(RunCountersDialog(host, host.prompter, nullptr), 1);
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"Processor"}));
    QCOMPARE(host.updates, 1);
    QVERIFY(host.monitor.IsModified());
}

void CountersDialogTest::unstoppableCollectorKeepsProfileAndFlags() {
    // Declared before the host, which gets its options, and so destroyed after it.
    StuckCollector stuck;
    TestHost host(stuck.Options());
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}});
    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    // The reordering is prepared while nothing is running. It needs a rebuild, and a rebuild needs
    // a stopped collector, which this one will refuse.
    Child<QListWidget>(&dialog, "list")->setCurrentRow(1);
    QTest::mouseClick(Child<QPushButton>(&dialog, "up"), Qt::LeftButton);
    {
        // Switched off only for the time the collector is stuck, and set back once it has been
        // stopped.
        host.awaitRun = false;
        QVERIFY(host.StartMonitoring());
        // The stop fails before any axis is touched: the monitor keeps its order, the user gets
        // one message, and Apply stays enabled because the change is still pending.
        QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
        QCOMPARE(prompter.texts, QStringList({Message(kMsgCannotStop)}));
        QCOMPARE(host.AxisNames(), std::vector<std::string>({"CPU", "Memory"}));
        QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());
        stuck.Release();
        // After the release the collector may need a moment to end, so the stop is tried again
        // until it succeeds or the time limit of QTRY_VERIFY runs out.
        QTRY_VERIFY(host.monitor.StopCollector());
        host.awaitRun = true;
    }
    // The flags stayed set: the next Apply tries again.
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    // The same click now goes through without the order having to be changed again, and the
    // message count below shows no second complaint.
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"Memory", "CPU"}));
    QCOMPARE(prompter.texts.size(), 1);
}

void CountersDialogTest::handEditedBrokenRangeIsNotLostOnRebuild() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}, {"Memory", kMemory}});
    const QString path = environment_.Path(QStringLiteral("broken.vtrl"));
    // A sound profile is saved and then damaged as text, since the dialog itself would refuse to
    // store such a range.
    QVERIFY(SaveProfile(host.monitor, path.toStdString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The second axis, edited by hand: a maximum below its critical value.
    const int second = text.lastIndexOf(QStringLiteral("MaxValue=100.000000"));
    QVERIFY(second > 0);
    // Replaces only the occurrence found last, which belongs to the second axis; the first axis
    // has the same line and must stay as it is. The second now has a maximum of 50 below its
    // critical value of 80.
    text.replace(second, QStringLiteral("MaxValue=100.000000").size(), QStringLiteral("MaxValue=50.000000"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    host.monitor.RemoveAllAxes();
    QVERIFY(LoadProfile(host.monitor, path.toStdString()));
    // Loading takes the range as it stands, so the dialog is the place where it gets noticed.
    QCOMPARE(MaxOf(host.monitor, 1), 50.0);

    AnsweringPrompter& prompter = host.prompter;
    CCountersDlg dialog(host, host.prompter);
    // Moves "CPU" below "Memory", so the damaged entry is now first in the working list while
    // "CPU" stays selected. The damaged entry has never been shown in the fields, so only a check
    // of the whole list at Apply can find it.
    QTest::mouseClick(Child<QPushButton>(&dialog, "down"), Qt::LeftButton);  // a structural change
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    QCOMPARE(prompter.texts, QStringList({Message(kMsgCriticalOutOfRange)}));
    // The profile is untouched and the offending entry is shown for correcting.
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"CPU", "Memory"}));
    // The selection jumps from "CPU" to the damaged entry at index 0, so that its fields can be
    // corrected at once.
    QCOMPARE(dialog.Selection(), 0);
    QCOMPARE(Child<QLineEdit>(&dialog, "label")->text(), QStringLiteral("Memory"));
    // 40 fits below the maximum of 50, so the waiting rebuild can now go through with the
    // corrected value and the new order.
    Type(Child<QLineEdit>(&dialog, "critical"), "40");
    QTest::mouseClick(Child<QPushButton>(&dialog, "apply"), Qt::LeftButton);
    QCOMPARE(prompter.texts.size(), 1);
    QCOMPARE(host.AxisNames(), std::vector<std::string>({"Memory", "CPU"}));
    QCOMPARE(CriticalOf(host.monitor, 0), 40.0);
}

void CountersDialogTest::computerButtonMovesEveryPath() {
    TestHost host;
    // One path is local and the other already names a machine, so the test covers both adding a
    // name and replacing one.
    host.SetAxes({{"CPU", kCpu0}, {"Memory", "\\\\old-host" + kMemory}});
    AnsweringPrompter& prompter = host.prompter;
    // Answers the message about the failed connection with Help, which has to lead to the matching
    // help topic.
    prompter.answers = {PromptAnswer::Help};
    CCountersDlg dialog(host, host.prompter);
    QString shownName = QStringLiteral("unset");
    const ModalWatch watch5 = WhenModal([&](QWidget* remote) {
        shownName = Child<QLineEdit>(remote, "computer")->text();
        // The blanks around the name must be gone in the paths, the waiting text and the message.
        Child<QLineEdit>(remote, "computer")->setText(QStringLiteral("  far-away.invalid "));
        QTest::mouseClick(Child<QPushButton>(remote, "ok"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(&dialog, "computer"), Qt::LeftButton);
    QCOMPARE(shownName, QString());
    // The paths are changed although the connection fails: the user is warned, but may name a
    // machine that is down at the moment. The old machine name is replaced and not kept behind the
    // new one.
    QCOMPARE(dialog.WorkingList()[0].path, "\\\\far-away.invalid" + kCpu0);
    QCOMPARE(dialog.WorkingList()[1].path, "\\\\far-away.invalid" + kMemory);
    QCOMPARE(prompter.waits.size(), 1);
    QVERIFY(prompter.waits[0].startsWith(QStringLiteral("Connecting to far-away.invalid\n")));
    // The waiting notice is taken down after a failure too; one that stayed would cover the
    // dialog.
    QCOMPARE(prompter.waitsEnded, 1);
    QCOMPARE(prompter.texts,
             QStringList({Message(kMsgConnectionFailed) + QStringLiteral("far-away.invalid\n")}));
    QCOMPARE(prompter.asked[0].buttons, PromptButtons::OkHelp);
    QCOMPARE(host.helpContexts, std::vector<unsigned>({kHelpConnectionFailed}));
    QVERIFY(Child<QPushButton>(&dialog, "apply")->isEnabled());

    // An empty name makes every path local again, with nothing to connect to.
    const ModalWatch watch6 = WhenModal(
        [](QWidget* remote) { QTest::mouseClick(Child<QPushButton>(remote, "ok"), Qt::LeftButton); });
    QTest::mouseClick(Child<QPushButton>(&dialog, "computer"), Qt::LeftButton);
    QCOMPARE(dialog.WorkingList()[1].path, kMemory);
    // Still the one from the first round: going back to local paths shows no waiting notice.
    QCOMPARE(prompter.waits.size(), 1);
}

void CountersDialogTest::horizontalExtentFollowsWidestString() {
    TestHost host;
    const std::string longPath = "\\Process(" + std::string(120, 'x') + ")\\% Processor Time";
    host.SetAxes({{"CPU", kCpu0}, {"Long", longPath}});
    CCountersDlg dialog(host, host.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = Child<CExtentListBox>(&dialog, "list");
    const QString widest = QString::fromStdString("2. " + longPath);
    // The extent is the width of the widest line, number included, plus 3 pixels. It is worked out
    // by hand here, while the checks further down rely on the list's own StringWidth.
    QCOMPARE(list->HorizontalExtent(), list->fontMetrics().horizontalAdvance(widest) + 3);
    // The scroll range is the part that does not fit: an extent of 900 pixels in a viewport of 400
    // gives 500. The value is awaited, as the layout may follow later.
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(),
                 list->HorizontalExtent() - list->viewport()->width());
    QVERIFY(list->horizontalScrollBar()->maximum() > 0);

    list->setCurrentRow(1);
    QTest::mouseClick(Child<QPushButton>(&dialog, "delete"), Qt::LeftButton);
    // With the widest line deleted the extent has to shrink to the widest one left; a maximum that
    // only ever grows would leave empty room to scroll into.
    QCOMPARE(list->HorizontalExtent(), list->StringWidth(QString::fromStdString("1. " + kCpu0)));

    QTest::mouseClick(Child<QPushButton>(&dialog, "clearAll"), Qt::LeftButton);
    QCOMPARE(list->HorizontalExtent(), 0);
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
}

// "lines" is how many narrow lines the list holds beforehand, "wideChars" how many letters go into
// the wide line added at the end.
void CountersDialogTest::wideLineAddedToScrollingList_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("wideChars");
    // Lines that just scroll, and lines a little or far wider than the list: each once toggled the
    // scroll bars on every layout pass until the stack ran out.
    QTest::newRow("20 lines, a kernel worker") << 20 << 60;
    QTest::newRow("32 lines, a slightly wider line") << 32 << 30;
    QTest::newRow("20 lines, a very wide line") << 20 << 400;
}

void CountersDialogTest::wideLineAddedToScrollingList() {
    QFETCH(int, lines);
    QFETCH(int, wideChars);
    // The list is tested on its own in a fixed small size, so the layout of a dialog around it has
    // no influence.
    CExtentListBox list;
    list.resize(220, 120);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < lines; ++i) list.AddString(QStringLiteral("%1. \\Memory\\x").arg(i + 1));
    // The vertical scroll bar has to be there already, because it takes width from the viewport
    // and so decides whether a line still fits.
    QTRY_VERIFY(list.verticalScrollBar()->maximum() > 0);
    // Widths around the list's own, so that one of them lands where a scroll bar changes the room.
    for (int extra = -40; extra <= 40; ++extra) {
        // Tries 81 widths, from 40 pixels narrower than the viewport to 40 wider. The viewport is
        // measured anew each time, since its width depends on the scroll bars.
        const int target = list.viewport()->width() + extra;
        QString wide = QStringLiteral("\\Process(kworker/");
        while (list.StringWidth(wide) < target) wide += QLatin1Char('w');
        // Events are processed after adding and again after deleting, so the layout settles both
        // with and without the wide line. Deleting the last line puts the list back for the next
        // width.
        list.AddString(wide);
        QCoreApplication::processEvents();
        list.DeleteString(list.count() - 1);
        QCoreApplication::processEvents();
    }
    const QString widest = QStringLiteral("\\Process(kworker/") + QString(wideChars, QLatin1Char('u')) + ")";
    list.AddString(widest);
    QCOMPARE(list.HorizontalExtent(), list.StringWidth(widest));
    QTRY_COMPARE(list.horizontalScrollBar()->maximum(), list.HorizontalExtent() - list.viewport()->width());
    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    // Scrolled fully to the right, the visible part must end exactly where the text ends: nothing
    // is cut off and no empty strip is left.
    QCOMPARE(list.horizontalScrollBar()->value() + list.viewport()->width(), list.StringWidth(widest));
}

void CountersDialogTest::helpOpensTheCountersTopic() {
    TestHost host;
    CCountersDlg dialog(host, host.prompter);
    QTest::mouseClick(Child<QPushButton>(&dialog, "help"), Qt::LeftButton);
    // The context number is written out, 0x20000 + 130 or 131202, so a change of the dialog's help
    // number is noticed here.
    QCOMPARE(host.helpContexts, std::vector<unsigned>({0x20000u + 130}));
}

void CountersDialogTest::browserOpensBesideTheListAndCountsWhatItAdded() {
    TestHost host;
    host.SetAxes({{"CPU", kCpu0}});
    CCountersDlg dialog(host, host.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = Child<CExtentListBox>(&dialog, "list");
    QRect firstLine = list->visualItemRect(list->item(0));
    // visualItemRect works in viewport coordinates while the frame of the browser is given in
    // screen coordinates. The corner is mapped before the two are compared; the size stays the
    // same.
    firstLine.moveTopLeft(list->viewport()->mapToGlobal(firstLine.topLeft()));
    QRect browserFrame;
    QString status;
    const ModalWatch watch = WhenModal([&](QWidget* browser) {
        browserFrame = browser->frameGeometry();
        auto* objects = Child<QComboBox>(browser, "object");
        objects->setCurrentIndex(objects->findText(QStringLiteral("Memory")));
        // No counter is chosen by hand: picking the object is enough for Add to find one, which
        // the two checks on the count at the end confirm.
        QTest::mouseClick(Child<QPushButton>(browser, "add"), Qt::LeftButton);
        // Read before the browser is closed, as its label cannot be asked afterwards.
        status = Child<QLabel>(browser, "status")->text();
        QTest::mouseClick(Child<QPushButton>(browser, "close"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(&dialog, "add"), Qt::LeftButton);
    // Keeps the next check honest: a QRect that was never set intersects nothing, so without this
    // the test would pass even if no browser had opened.
    QVERIFY(browserFrame.isValid());
    QVERIFY2(!browserFrame.intersects(firstLine), "the browser hides the list's first line");
    QCOMPARE(static_cast<int>(dialog.WorkingList().size()), 2);
    QCOMPARE(status, QStringLiteral("1 counter added to the list."));
}

// Three ways to end up without an entry: starting with none, clearing the list, and deleting the
// last one. "press" names the button to click, and is empty if there is nothing to do.
void CountersDialogTest::fieldsAreDisabledWithoutSelection_data() {
    QTest::addColumn<int>("axes");
    QTest::addColumn<QString>("press");
    QTest::newRow("empty profile") << 0 << QString();
    QTest::newRow("after Clear All") << 2 << QStringLiteral("clearAll");
    QTest::newRow("after deleting the only entry") << 1 << QStringLiteral("delete");
}

void CountersDialogTest::fieldsAreDisabledWithoutSelection() {
    QFETCH(int, axes);
    QFETCH(QString, press);
    TestHost host;
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < axes; ++i) list.push_back({"CPU", kCpu0});
    host.SetAxes(list);
    CCountersDlg dialog(host, host.prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (!press.isEmpty()) QTest::mouseClick(Child<QPushButton>(&dialog, press.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(dialog.Selection(), -1);
    auto* apply = Child<QPushButton>(&dialog, "apply");
    // Clear All and Delete are changes themselves and may have enabled Apply already. So the test
    // compares with the state before typing and does not insist that Apply is disabled.
    const bool applyBefore = apply->isEnabled();
    for (const char* name : {"label", "min", "max", "critical", "scale"}) {
        auto* edit = Child<QLineEdit>(&dialog, name);
        QVERIFY2(!edit->isEnabled(), name);
        // Keys sent to a locked field must not count as an edit, as there is no entry they could
        // belong to.
        QTest::keyClicks(edit, QStringLiteral("7"));
    }
    QVERIFY(!Child<QCheckBox>(&dialog, "inverse")->isEnabled());
    QTest::mouseClick(Child<QCheckBox>(&dialog, "inverse"), Qt::LeftButton);
    QCOMPARE(apply->isEnabled(), applyBefore);

    // An entry added from the browser is selected and editable again.
    dialog.AddBrowsedCounters({kMemory});
    // The first entry added to an empty list becomes the selection by itself, and that is what
    // unlocks the fields again.
    QCOMPARE(dialog.Selection(), 0);
    for (const char* name : {"label", "min", "max", "critical", "scale"})
        QVERIFY2(Child<QLineEdit>(&dialog, name)->isEnabled(), name);
    QVERIFY(Child<QCheckBox>(&dialog, "inverse")->isEnabled());
}

// Supplies main with an application object and runs the slots in the order they are declared. The
// .moc include has to follow the class, since the generated code needs its full definition.
QTEST_MAIN(CountersDialogTest)
#include "counters_dialog_test.moc"
