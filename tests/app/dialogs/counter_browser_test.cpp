// The counter browser over the real counter source of this machine.
#include "app/dialogs/counter_browser.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "dialog_test_support.h"
#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/linux/linux_counter_source.h"
#include "service/endpoint/endpoint.h"
#include "service/endpoint/http_server.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// Picks an entry of the "object" combo box by its exact, case-sensitive text. A missing name gives
// index -1; QVERIFY2 then records the failure but returns from this helper only, so the calling
// test runs on and may report further failures after the first.
void ChooseObject(QWidget* browser, const char* object) {
    auto* combo = Child<QComboBox>(browser, "object");
    const int index = combo->findText(QString::fromLatin1(object));
    QVERIFY2(index >= 0, object);
    combo->setCurrentIndex(index);
}

// Leaves one row both selected and current. The old selection is cleared first because these lists
// can hold several selected rows, and a leftover one would add paths to the result. The row is
// also made current since the explanation text goes by the current row, as the last test shows by
// setting it to -1.
void ChooseOnly(QListWidget* list, const QString& text) {
    list->clearSelection();
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    items.front()->setSelected(true);
    list->setCurrentItem(items.front());
}

// Row texts from top to bottom, so a comparison can check the order as well as the content.
QStringList Texts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// The instance names the source itself reports for an object of this machine, in the source's
// order. The call's own result is not looked at, so a failed listing may look like an empty one;
// the caller has to check the size before relying on it.
std::vector<std::string> Instances(const char* object) {
    std::vector<perf::InstanceInfo> listed;
    perf::DefaultCounterSource().ListInstances("", object, &listed);
    std::vector<std::string> names;
    for (const auto& i : listed) names.push_back(i.name);
    return names;
}

}  // namespace

// Each test builds a dialog of its own and reaches its widgets through Child by name, so names
// such as "counters" or "allInstances" are a contract between the dialog and these tests: renaming
// one in the dialog breaks them.
class CounterBrowserTest : public QObject {
    Q_OBJECT

private:
    // Qt Test runs all the slots on one object of this class, so both members live through the
    // whole run and outlast every dialog built inside a test.
    TestEnvironment environment_;
    // Answers the messages of the tests that do not look at them.
    AnsweringPrompter prompter_;

private slots:
    void chosenInstanceGivesOnePath();
    void allInstancesGiveOnePathEach();
    void objectWithoutInstancesHasNoInstanceChoice();
    void addHandsThePathsToTheCallback();
    void explanationFollowsTheCounter();
    void unreachableComputerListsNothing();
    void remoteComputerListsItsCatalogue();
    void startsFromTheRememberedPath();
    void machineObjectsShowTheirExplanations_data();
    void machineObjectsShowTheirExplanations();
};

void CounterBrowserTest::chosenInstanceGivesOnePath() {
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, {}, nullptr);
    QCOMPARE(browser.windowTitle(), QStringLiteral("Select Counters"));
    ChooseObject(&browser, "Processor");
    ChooseOnly(Child<QListWidget>(&browser, "counters"), QStringLiteral("% Processor Time"));
    ChooseOnly(Child<QListWidget>(&browser, "instances"), QStringLiteral("0"));
    QString problem;
    // Object, instance and counter are joined as \Processor(0)\% Processor Time; the backslashes
    // are doubled only for the C++ literal. Without a machine chosen the path starts with a single
    // backslash.
    QCOMPARE(browser.ChosenPaths(&problem), std::vector<std::string>({"\\Processor(0)\\% Processor Time"}));
}

void CounterBrowserTest::allInstancesGiveOnePathEach() {
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, {}, nullptr);
    ChooseObject(&browser, "Processor");
    ChooseOnly(Child<QListWidget>(&browser, "counters"), QStringLiteral("% Processor Time"));
    Child<QRadioButton>(&browser, "allInstances")->setChecked(true);
    // With all instances asked for, picking single rows has no meaning, so the list is locked.
    QVERIFY(!Child<QListWidget>(&browser, "instances")->isEnabled());
    std::vector<std::string> expected;
    // QCOMPARE on vectors also compares the order, so the browser has to give its paths in the
    // order in which the source lists the instances. On a machine with instances 0, 1 and _Total,
    // three paths are expected.
    for (const std::string& instance : Instances("Processor"))
        expected.push_back("\\Processor(" + instance + ")\\% Processor Time");
    // Guards the comparison below: with an empty listing, an empty result would match and prove
    // nothing.
    QVERIFY(expected.size() >= 2);  // one processor and "_Total" at least
    QString problem;
    QCOMPARE(browser.ChosenPaths(&problem), expected);
}

void CounterBrowserTest::objectWithoutInstancesHasNoInstanceChoice() {
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, {}, nullptr);
    ChooseObject(&browser, "Objects");
    QCOMPARE(Child<QListWidget>(&browser, "instances")->count(), 0);
    QVERIFY(!Child<QRadioButton>(&browser, "allInstances")->isEnabled());
    auto* counters = Child<QListWidget>(&browser, "counters");
    QVERIFY(Texts(counters).contains(QStringLiteral("Processes")));
    QVERIFY(Texts(counters).contains(QStringLiteral("Threads")));
    // ChooseOnly would clear the first row when choosing the second, so both rows are selected by
    // hand here. Calling front() on the search results relies on the two contains checks above,
    // which end the test if a counter is not listed.
    counters->clearSelection();
    counters->findItems(QStringLiteral("Processes"), Qt::MatchExactly).front()->setSelected(true);
    counters->findItems(QStringLiteral("Threads"), Qt::MatchExactly).front()->setSelected(true);
    QString problem;
    std::vector<std::string> paths = browser.ChosenPaths(&problem);
    // The order of the two paths is not what this test is about, so it is taken out before
    // comparing. The expected paths have no parentheses, as the object has no instances.
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, std::vector<std::string>({"\\Objects\\Processes", "\\Objects\\Threads"}));

    counters->clearSelection();
    // Without a counter the result is empty and the reason comes back through the out parameter;
    // no message box is involved at this level.
    QVERIFY(browser.ChosenPaths(&problem).empty());
    QCOMPARE(problem, QStringLiteral("Please choose a counter."));
}

void CounterBrowserTest::addHandsThePathsToTheCallback() {
    // A prompter of its own, because the shared one may still hold messages of earlier tests and
    // the exact list of texts is compared below.
    AnsweringPrompter prompter;
    std::vector<std::vector<std::string>> handed;
    // The callback receives all chosen paths in one call and returns how many it took, here all of
    // them. It captures handed by reference, which is sound because handed is declared before the
    // browser and so outlives it.
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter, {},
                              [&](const std::vector<std::string>& paths) {
                                  handed.push_back(paths);
                                  return static_cast<int>(paths.size());
                              });
    ChooseObject(&browser, "Memory");
    ChooseOnly(Child<QListWidget>(&browser, "counters"), QStringLiteral("% Committed Bytes In Use"));
    QTest::mouseClick(Child<QPushButton>(&browser, "add"), Qt::LeftButton);
    // The second click without a new choice shows that Add keeps the selection and stays usable,
    // and that the browser does not filter out a path it has already handed over.
    QTest::mouseClick(Child<QPushButton>(&browser, "add"), Qt::LeftButton);
    QCOMPARE(handed.size(), std::size_t{2});
    QCOMPARE(handed[0], std::vector<std::string>({"\\Memory\\% Committed Bytes In Use"}));
    QCOMPARE(prompter.texts, QStringList());

    // Nothing chosen: a message instead of an empty hand-over.
    ChooseObject(&browser, "Processor");
    // The rows are cleared by hand so that the outcome does not depend on a row the dialog may
    // select by itself when the object changes.
    Child<QListWidget>(&browser, "instances")->clearSelection();
    QTest::mouseClick(Child<QPushButton>(&browser, "add"), Qt::LeftButton);
    // The count is still two: the callback is not called with an empty list, and the user gets the
    // reason as a message.
    QCOMPARE(handed.size(), std::size_t{2});
    QCOMPARE(prompter.texts, QStringList({QStringLiteral("Please choose an instance.")}));
}

void CounterBrowserTest::explanationFollowsTheCounter() {
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, {}, nullptr);
    ChooseObject(&browser, "Objects");
    auto* counters = Child<QListWidget>(&browser, "counters");
    auto* explanation = Child<QPlainTextEdit>(&browser, "explanation");
    ChooseOnly(counters, QStringLiteral("Processes"));
    const QString first = explanation->toPlainText();
    ChooseOnly(counters, QStringLiteral("Threads"));
    // Both texts must have content. The difference checked below would also hold if one of them
    // were empty.
    QVERIFY(!first.isEmpty());
    QVERIFY(!explanation->toPlainText().isEmpty());
    QVERIFY(explanation->toPlainText() != first);
}

void CounterBrowserTest::unreachableComputerListsNothing() {
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, {}, nullptr);
    Child<QRadioButton>(&browser, "remote")->setChecked(true);
    // Names under .invalid are reserved and never resolve, so the failure does not depend on the
    // network the test runs in.
    Child<QLineEdit>(&browser, "machine")->setText(QStringLiteral("unreachable.invalid"));
    // setText does not emit editingFinished; in real use that comes with Return or with leaving
    // the field. The signal is sent by hand, as it is what makes the dialog list the typed
    // machine.
    emit Child<QLineEdit>(&browser, "machine")->editingFinished();
    // A failed listing leaves no objects behind, gives a reason in the status line and locks Add,
    // so no path can be made for a machine that did not answer.
    QCOMPARE(Child<QComboBox>(&browser, "object")->count(), 0);
    QVERIFY(!Child<QLabel>(&browser, "status")->text().isEmpty());
    QVERIFY(!Child<QPushButton>(&browser, "add")->isEnabled());

    // This machine by name lists as the local one, and its paths carry the name.
    Child<QLineEdit>(&browser, "machine")->setText(QStringLiteral("localhost"));
    // The same dialog is used again, so this also shows that a failed machine does not block a
    // later one.
    emit Child<QLineEdit>(&browser, "machine")->editingFinished();
    ChooseObject(&browser, "Memory");
    ChooseOnly(Child<QListWidget>(&browser, "counters"), QStringLiteral("% Committed Bytes In Use"));
    QString problem;
    QCOMPARE(browser.ChosenPaths(&problem),
             std::vector<std::string>({"\\\\localhost\\Memory\\% Committed Bytes In Use"}));
}

void CounterBrowserTest::remoteComputerListsItsCatalogue() {
    // Another machine: an endpoint on a loopback address of its own.
    service::Endpoint endpoint(perf::DefaultCounterSource(), {});
    // Declared after the endpoint and therefore destroyed before it, which matters because the
    // request handler below keeps a reference to the endpoint.
    service::HttpServer server;
    std::string error;
    QVERIFY2(server.Start({"127.0.0.2", 0, true},
                          [&endpoint](const service::ServerRequest& r) { return endpoint.Handle(r); },
                          service::ServerLimits{}, &error),
             error.c_str());
    // The address is read back only after Start has succeeded. It is both what the user would type
    // and what the expected path at the end has to contain.
    const QString machine = QString::fromStdString(server.BoundAddress());

    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, {}, nullptr);
    Child<QRadioButton>(&browser, "remote")->setChecked(true);
    Child<QLineEdit>(&browser, "machine")->setText(machine);
    emit Child<QLineEdit>(&browser, "machine")->editingFinished();
    std::vector<perf::ObjectInfo> local;
    perf::DefaultCounterSource().ListObjects("", &local);
    // The browser was opened with default options, which leave costly objects out. So only the
    // others are counted: with ten objects, one of them costly, the combo box must hold nine.
    const auto cheap = std::count_if(local.begin(), local.end(), [](const auto& o) { return !o.costly; });
    QCOMPARE(Child<QComboBox>(&browser, "object")->count(), static_cast<int>(cheap));
    ChooseObject(&browser, "Processor");
    ChooseOnly(Child<QListWidget>(&browser, "counters"), QStringLiteral("% Processor Time"));
    // The explanation has to come over the connection too, not just the names.
    QVERIFY(!Child<QPlainTextEdit>(&browser, "explanation")->toPlainText().isEmpty());
    Child<QRadioButton>(&browser, "chosenInstances")->setChecked(true);
    ChooseOnly(Child<QListWidget>(&browser, "instances"), QStringLiteral("_Total"));
    QString problem;
    // The machine part is the typed text itself, between two leading backslashes and the object,
    // so the path leads back to the same server.
    QCOMPARE(browser.ChosenPaths(&problem),
             std::vector<std::string>({"\\\\" + machine.toStdString() + "\\Processor(_Total)\\% Processor Time"}));
}

void CounterBrowserTest::startsFromTheRememberedPath() {
    CounterBrowserOptions options;
    // The path names no machine, so the dialog has to open on the local computer with object,
    // counter and instance already found.
    options.startPath = "\\Processor(_Total)\\% Processor Time";
    CounterBrowserDlg browser(perf::DefaultCounterSource(), prompter_, options, nullptr);
    // No widget has been touched yet: everything checked here was set by the constructor from the
    // start path.
    QCOMPARE(Child<QComboBox>(&browser, "object")->currentText(), QStringLiteral("Processor"));
    QCOMPARE(Child<QListWidget>(&browser, "counters")->currentItem()->text(),
             QStringLiteral("% Processor Time"));
    QCOMPARE(Child<QListWidget>(&browser, "instances")->currentItem()->text(), QStringLiteral("_Total"));
    QVERIFY(Child<QRadioButton>(&browser, "local")->isChecked());
}

// "fixture" names a directory of recorded files. "objectSays" must appear in the explanation while
// no counter is current, "counterSays" once the counter is. An empty "instance" stands for an
// object that has none.
void CounterBrowserTest::machineObjectsShowTheirExplanations_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("objectSays");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("counterSays");
    QTest::addColumn<QString>("instance");
    QTest::newRow("Sensor") << "laptop"
                            << "Sensor"
                            << "/sys/class/hwmon"
                            << "Critical Temperature"
                            << "critical"
                            << "nvme#2/Composite";
    QTest::newRow("PowerSupply") << "laptop"
                                 << "Power Supply"
                                 << "/sys/class/power_supply"
                                 << "Minutes To Empty"
                                 << "discharges"
                                 << "BAT1";
    // The instance is a nested group's whole path, slashes included, and has to match one row of
    // the list exactly.
    QTest::newRow("ControlGroup") << "laptop"
                                  << "Control Group"
                                  << "cgroup v2"
                                  << "% Memory Pressure"
                                  << "memory"
                                  << "user.slice/user-1000.slice/session-2.scope";
    QTest::newRow("Pressure") << "vm"
                              << "Pressure"
                              << "/proc/pressure"
                              << "% Full 60 Seconds"
                              << "minute"
                              << "io";
    QTest::newRow("TCP") << "vm"
                         << "TCP"
                         << "/proc/net/snmp"
                         << "% Segments Retransmitted"
                         << "share"
                         << "";
    QTest::newRow("UDP") << "vm"
                         << "UDP"
                         << "/proc/net/snmp6"
                         << "Receive Errors/sec"
                         << "delivered"
                         << "";
    QTest::newRow("Sockets") << "vm"
                             << "Sockets"
                             << "/proc/net/sockstat"
                             << "TCP Sockets In Time Wait"
                             << "remembers"
                             << "";
    QTest::newRow("FileHandles") << "vm"
                                 << "File Handles"
                                 << "/proc/sys/fs/file-nr"
                                 << "Maximum"
                                 << "file-max"
                                 << "";
}

// The objects beyond the standard ones, over fixture copies of a laptop's and this machine's files.
void CounterBrowserTest::machineObjectsShowTheirExplanations() {
    QFETCH(QString, fixture);
    QFETCH(QString, object);
    QFETCH(QString, objectSays);
    QFETCH(QString, counter);
    QFETCH(QString, counterSays);
    QFETCH(QString, instance);
    // The source reads a recorded file tree instead of the running system, so a battery or a
    // temperature sensor is there on whatever machine the test runs.
    perf::LinuxSourceOptions machine;
    machine.root =
        std::string(VANTREL_SOURCE_DIR) + "/tests/engine/perfdata/fixtures/" + fixture.toStdString() + "/t0";
    // Declared before the browser, so the source outlives the dialog that reads from it.
    perf::LinuxCounterSource source(machine);
    CounterBrowserOptions options;
    options.includeCostly = true;  // the control groups are costly to list
    CounterBrowserDlg browser(source, prompter_, options, nullptr);
    ChooseObject(&browser, qPrintable(object));
    auto* counters = Child<QListWidget>(&browser, "counters");
    auto* explanation = Child<QPlainTextEdit>(&browser, "explanation");
    // Dropping the current row brings up the text for the object itself. It must happen before
    // ChooseOnly, which makes a counter current and so replaces that text.
    counters->setCurrentRow(-1);
    QVERIFY2(explanation->toPlainText().contains(objectSays), qPrintable(explanation->toPlainText()));
    ChooseOnly(counters, counter);
    QVERIFY2(explanation->toPlainText().contains(counterSays), qPrintable(explanation->toPlainText()));
    auto* instances = Child<QListWidget>(&browser, "instances");
    // For these objects the empty list is the whole check; going on would make ChooseOnly search
    // for a row with no text.
    if (instance.isEmpty()) {
        QCOMPARE(instances->count(), 0);
        return;
    }
    ChooseOnly(instances, instance);
    QString problem;
    // The expected text is built with the engine's own path function, so the browser must agree
    // with the engine on how a path is written. For the Pressure row the parts are "Pressure",
    // "io" and "% Full 60 Seconds".
    QCOMPARE(browser.ChosenPaths(&problem),
             std::vector<std::string>({perf::MakeCounterPathText(object.toStdString(), instance.toStdString(),
                                                                 counter.toStdString())}));
}

// Creates the application object and runs every private slot as a test; a slot ending in _data is
// called first to supply the rows of its partner. The .moc include below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CounterBrowserTest)
#include "counter_browser_test.moc"
