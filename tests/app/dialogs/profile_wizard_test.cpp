// The profile wizard: every click changes the open profile at once.
#include "app/dialogs/profile_wizard.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "dialog_test_support.h"
#include "engine/standard_counter_set.h"

using namespace vantrel;
using namespace vantrel::app;
using namespace vantrel::app::test;

namespace {

// The position is the bit number in the wizard's selection mask, so the order must not change. For
// example "registry" at index 6 stands for 1 << 6 = 64.
const char* const kCounterBoxes[] = {"cpu",     "eachDiskSpace", "network",   "eachDriveTime",
                                     "memory",  "processes",     "registry",  "sessions",
                                     "threads", "virtualMemory", "diskSpace", "driveTime"};

}  // namespace

// Qt Test runs each private slot as a test, and one ending in _data supplies the rows for the slot
// it is named after. Each test makes its own TestHost, so counts and settings start fresh.
class ProfileWizardTest : public QObject {
    Q_OBJECT

private:
    // A member rather than a local, so that it is in place before the first test makes a host and
    // outlives them all.
    TestEnvironment environment_;

private slots:
    void opensWithTheDefaultsOfANewProfile();
    void okAtOnceChangesNothing();
    void clearingEveryCounterBoxLeavesNoAxes();
    void tickingACounterRebuildsAtOnce();
    void gridCirclesGiveZeroOrTwenty();
    void effectsReachTheSettings_data();
    void effectsReachTheSettings();
    void unstoppableCollectorSpringsTheBoxBack();
    void countersButtonOpensTheCountersDialog();
    void closeBoxKeepsWhatWasChosen();
    void helpOpensTheWizardTopic();
    void opensBesideTheDiagram();
};

// Checks the selection twice, once as the wizard reports it and once rebuilt from the boxes, so
// that a box wired to the wrong bit is noticed. The effect boxes are compared with a
// default-constructed MonitorSettings, not with literals.
void ProfileWizardTest::opensWithTheDefaultsOfANewProfile() {
    TestHost host;
    CProfileWizardDlg wizard(host);
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Create Monitoring Profile - Vantrel Wizard"));
    QCOMPARE(wizard.Selection(), kDefaultCounterSelection);
    unsigned ticked = 0;
    for (int bit = 0; bit < 12; ++bit)
        if (Child<QCheckBox>(&wizard, kCounterBoxes[bit])->isChecked()) ticked |= 1u << bit;
    QCOMPARE(ticked, kDefaultCounterSelection);
    const MonitorSettings defaults;
    QCOMPARE(Child<QCheckBox>(&wizard, "showCurrent")->isChecked(), defaults.ShowCurrent == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "showAverage")->isChecked(), defaults.ShowAverage == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "showMax")->isChecked(), defaults.ShowMax == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "boldCurrent")->isChecked(), defaults.BoldCur == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "boldAverage")->isChecked(), defaults.BoldAvg == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "boldMax")->isChecked(), defaults.BoldMax == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "axisNames")->isChecked(), host.monitor.GetShowNames() == 1);
    QCOMPARE(Child<QCheckBox>(&wizard, "measuredValues")->isChecked(), host.monitor.GetShowValues() == 1);
    // The box stands for one step, 20, not for just any visible grid.
    QCOMPARE(Child<QCheckBox>(&wizard, "gridCircles")->isChecked(), host.monitor.GetGridStep() == 20);
}

void ProfileWizardTest::okAtOnceChangesNothing() {
    TestHost host;
    const std::vector<std::string> paths = host.AxisPaths();
    const MonitorSettings settings = host.monitor.GetMonitorSettings();
    const int grid = host.monitor.GetGridStep();
    // Armed before the call below, which blocks until the wizard closes. It has to be kept in a
    // variable because destroying the watch deletes its timer.
    const ModalWatch watch = WhenModal(
        [](QWidget* wizard) { QTest::mouseClick(Child<QPushButton>(wizard, "ok"), Qt::LeftButton); });
    QCOMPARE(RunProfileWizard(host, host.prompter, nullptr), 1);
    QCOMPARE(host.AxisPaths(), paths);
    // Without this the comparison above would also pass for two empty lists.
    QVERIFY(!paths.empty());
    QVERIFY(host.monitor.GetMonitorSettings() == settings);
    QCOMPARE(host.monitor.GetGridStep(), grid);
    // OK by itself neither restarts the collector nor repaints the views; the clicks do that.
    QCOMPARE(host.starts, 0);
    QCOMPARE(host.updates, 0);
}

void ProfileWizardTest::clearingEveryCounterBoxLeavesNoAxes() {
    TestHost host;
    CProfileWizardDlg wizard(host);
    int clicks = 0;
    for (const char* name : kCounterBoxes) {
        auto* box = Child<QCheckBox>(&wizard, name);
        // A click would tick an empty box, so the ones already clear are skipped.
        if (!box->isChecked()) continue;
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        ++clicks;
    }
    // Seven of the twelve boxes are ticked in a new profile.
    QCOMPARE(clicks, 7);
    QCOMPARE(wizard.Selection(), 0u);
    QCOMPARE(host.monitor.GetAxisCount(), 0);
    // Every click rebuilds the axes and restarts monitoring once, so seven clicks give seven
    // starts, even the last one that leaves no axis.
    QCOMPARE(host.starts, clicks);
}

void ProfileWizardTest::tickingACounterRebuildsAtOnce() {
    TestHost host;
    CProfileWizardDlg wizard(host);
    // Taken from the host instead of written as a number, so the test holds whatever the default
    // counters add up to on this machine.
    const int before = host.monitor.GetAxisCount();
    QTest::mouseClick(Child<QCheckBox>(&wizard, "registry"), Qt::LeftButton);
    QCOMPARE(host.monitor.GetAxisCount(), before + 1);
    const std::vector<std::string> names = host.AxisNames();
    QVERIFY(std::find(names.begin(), names.end(), "% Registry Used") != names.end());
    QCOMPARE(host.starts, 1);
    // Can be checked right away because the host waits for the thread to begin its run.
    QVERIFY(host.monitor.IsRunning());
}

void ProfileWizardTest::gridCirclesGiveZeroOrTwenty() {
    TestHost host;
    // A step the wizard does not offer. The box shows it as ticked, so the first click clears it
    // to 0 and the second sets 20; the former 50 is not restored.
    host.monitor.SetGridStep(50);
    CProfileWizardDlg wizard(host);
    auto* grid = Child<QCheckBox>(&wizard, "gridCircles");
    QTest::mouseClick(grid, Qt::LeftButton);
    QCOMPARE(host.monitor.GetGridStep(), 0);
    QTest::mouseClick(grid, Qt::LeftButton);
    QCOMPARE(host.monitor.GetGridStep(), 20);
    // Grid changes repaint the views and leave the collector alone, unlike counter changes.
    QCOMPARE(host.updates, 2);
    QCOMPARE(host.starts, 0);
}

// Each row names a box, the setting behind it and the value one click must give, which is the
// opposite of the default. A switch that is on in a new profile therefore expects 0, and one that
// is off expects 1.
void ProfileWizardTest::effectsReachTheSettings_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("after");
    QTest::newRow("current values off") << "showCurrent"
                                        << "ShowCurrent" << 0;
    QTest::newRow("average values off") << "showAverage"
                                        << "ShowAverage" << 0;
    QTest::newRow("maximal values on") << "showMax"
                                       << "ShowMax" << 1;
    QTest::newRow("bold current on") << "boldCurrent"
                                     << "BoldCur" << 1;
    QTest::newRow("bold average off") << "boldAverage"
                                      << "BoldAvg" << 0;
    QTest::newRow("bold maximal on") << "boldMax"
                                     << "BoldMax" << 1;
    QTest::newRow("axis names off") << "axisNames"
                                    << "ShowNames" << 0;
    QTest::newRow("measured values off") << "measuredValues"
                                         << "ShowValues" << 0;
}

void ProfileWizardTest::effectsReachTheSettings() {
    QFETCH(QString, box);
    QFETCH(QString, setting);
    QFETCH(int, after);
    TestHost host;
    CProfileWizardDlg wizard(host);
    QTest::mouseClick(Child<QCheckBox>(&wizard, box.toLatin1().constData()), Qt::LeftButton);
    const MonitorSettings s = host.monitor.GetMonitorSettings();
    // Lets a row pick its setting by name. The lookup with at() throws for a misspelled name,
    // where an inserted zero could pass for a real value. The last two entries come from the
    // monitor's own getters, not from MonitorSettings.
    const std::map<QString, int> values = {{"ShowCurrent", s.ShowCurrent},
                                           {"ShowAverage", s.ShowAverage},
                                           {"ShowMax", s.ShowMax},
                                           {"BoldCur", s.BoldCur},
                                           {"BoldAvg", s.BoldAvg},
                                           {"BoldMax", s.BoldMax},
                                           {"ShowNames", host.monitor.GetShowNames()},
                                           {"ShowValues", host.monitor.GetShowValues()}};
    QCOMPARE(values.at(setting), after);
    QCOMPARE(host.updates, 1);
    // A display switch needs a repaint but no restart.
    QCOMPARE(host.starts, 0);
    // Only the clicked switch changed.
    MonitorSettings expected = MonitorSettings{};
    expected.ShowCurrent = setting == "ShowCurrent" ? after : expected.ShowCurrent;
    expected.ShowAverage = setting == "ShowAverage" ? after : expected.ShowAverage;
    expected.ShowMax = setting == "ShowMax" ? after : expected.ShowMax;
    expected.BoldCur = setting == "BoldCur" ? after : expected.BoldCur;
    expected.BoldAvg = setting == "BoldAvg" ? after : expected.BoldAvg;
    expected.BoldMax = setting == "BoldMax" ? after : expected.BoldMax;
    QCOMPARE(s.ShowCurrent, expected.ShowCurrent);
    QCOMPARE(s.ShowAverage, expected.ShowAverage);
    QCOMPARE(s.ShowMax, expected.ShowMax);
    QCOMPARE(s.BoldCur, expected.BoldCur);
    QCOMPARE(s.BoldAvg, expected.BoldAvg);
    QCOMPARE(s.BoldMax, expected.BoldMax);
}

// Holds the collector thread at the gate so that it cannot be stopped, and then clicks one box
// that is clear and one that is ticked. Both must return to their former state, with the
// selection, the axes and the number of starts as they were.
void ProfileWizardTest::unstoppableCollectorSpringsTheBoxBack() {
    StuckCollector stuck;
    TestHost host(stuck.Options());
    const std::vector<std::string> paths = host.AxisPaths();
    CProfileWizardDlg wizard(host);
    {
        // The held thread cannot begin its run, so waiting for it would use up the host's full ten
        // seconds.
        host.awaitRun = false;
        // Succeeds although nothing is sampled yet, because the launch hook reports true as soon
        // as the thread exists.
        QVERIFY(host.StartMonitoring());
        auto* registry = Child<QCheckBox>(&wizard, "registry");
        QTest::mouseClick(registry, Qt::LeftButton);
        QVERIFY(!registry->isChecked());
        auto* cpu = Child<QCheckBox>(&wizard, "cpu");
        QTest::mouseClick(cpu, Qt::LeftButton);
        QVERIFY(cpu->isChecked());
        QCOMPARE(wizard.Selection(), kDefaultCounterSelection);
        QCOMPARE(host.AxisPaths(), paths);
        // Still the one start made above; a refused change does not start monitoring again.
        QCOMPARE(host.starts, 1);
        // Must happen here. The host is destroyed before the StuckCollector, so the release in
        // that destructor would come too late for the host's own stop.
        stuck.Release();
        // Retried because the released thread needs a moment before a stop can succeed.
        QTRY_VERIFY(host.monitor.StopCollector());
        host.awaitRun = true;
    }
}

void ProfileWizardTest::countersButtonOpensTheCountersDialog() {
    TestHost host;
    // Stays at -1 if the counters dialog never opens, which no list count can equal.
    int listed = -1;
    // Lives outside the callback, because a watch local to it would be destroyed on return and
    // could miss the second dialog.
    ModalWatch countersWatch;
    const ModalWatch wizardWatch = WhenModal([&](QWidget* wizard) {
        QTest::mouseClick(Child<QCheckBox>(wizard, "registry"), Qt::LeftButton);
        // Armed before the button is clicked, so it is ready whenever the counters dialog comes
        // up.
        countersWatch = WhenModal([&](QWidget* counters) {
            listed = Child<QListWidget>(counters, "list")->count();
            QTest::mouseClick(Child<QPushButton>(counters, "cancel"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(wizard, "counters"), Qt::LeftButton);
    });
    QCOMPARE(RunProfileWizard(host, host.prompter, nullptr), CProfileWizardDlg::kCountersResult);
    // The list already shows the axis added in the wizard, and cancelling the counters dialog does
    // not take it back.
    QCOMPARE(listed, host.monitor.GetAxisCount());
    const std::vector<std::string> names = host.AxisNames();
    QVERIFY(std::find(names.begin(), names.end(), "% Registry Used") != names.end());
}

// Closing returns 0 like a cancel, yet both clicks stay in force: the threads axis is gone and the
// maximal values are shown.
void ProfileWizardTest::closeBoxKeepsWhatWasChosen() {
    TestHost host;
    const ModalWatch watch = WhenModal([](QWidget* wizard) {
        QTest::mouseClick(Child<QCheckBox>(wizard, "threads"), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(wizard, "showMax"), Qt::LeftButton);
        wizard->close();
    });
    QCOMPARE(RunProfileWizard(host, host.prompter, nullptr), 0);
    const std::vector<std::string> names = host.AxisNames();
    QVERIFY(std::find(names.begin(), names.end(), "# Threads") == names.end());
    QCOMPARE(host.monitor.GetMonitorSettings().ShowMax, 1);
}

void ProfileWizardTest::helpOpensTheWizardTopic() {
    TestHost host;
    CProfileWizardDlg wizard(host);
    QTest::mouseClick(Child<QPushButton>(&wizard, "help"), Qt::LeftButton);
    // Comparing the whole list also proves that one click asks for help exactly once.
    QCOMPARE(host.helpContexts, std::vector<unsigned>({0x20000u + 106}));
}

void ProfileWizardTest::opensBesideTheDiagram() {
    TestHost host;
    QWidget main;
    // A small window near the top left corner, covering x from 20 to 259, so there is free space
    // on its right.
    main.setGeometry(20, 30, 240, 220);
    main.show();
    // Frame geometry is dependable only once the window is really on screen, so both windows are
    // waited for.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The host hands this out as its view window, and the wizard gets the same window as its
    // parent.
    host.view = &main;
    CProfileWizardDlg wizard(host, &main);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // The screen has room to its right, so every change can be watched while choosing.
    QVERIFY2(!wizard.frameGeometry().intersects(main.frameGeometry()), "the wizard covers the diagram");
    // Rules out a wizard that avoids the diagram by hanging over the edge of the screen.
    QVERIFY(wizard.screen()->availableGeometry().contains(wizard.frameGeometry()));
}

// Creates the QApplication before the test object, as widgets require. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ProfileWizardTest)
#include "profile_wizard_test.moc"
