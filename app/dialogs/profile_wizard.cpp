/*
 * Shows a window of counter boxes and look boxes that act on the open profile while it stays
 * visible. A counter click runs OnCounterClicked and RebuildCounters, which stops the collector,
 * builds the axes from the selection bits and starts monitoring again. A look click runs
 * ApplyEffects, which needs no stop and ends by updating the views. counterStates_ mirrors the
 * counter boxes by bit, and Selection reads that mirror, so it has to be refreshed before a
 * rebuild. The constructor only sets up the boxes; it does not touch the profile.
 */
#include "app/dialogs/profile_wizard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_placement.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/help_contexts.h"
#include "engine/monitor.h"
#include "engine/standard_counter_set.h"

namespace vantrel::app {
namespace {

// One row of the box table. The bit is both the index into counterBoxes_ and counterStates_ and
// the bit position in Selection, so it must stay unique and within 0 to 11. Moving a row only
// moves its box on screen.
struct CounterChoice {
    const char* name;  // object name, for tests and accessibility
    const char* text;
    int bit;
    bool ticked;
};

// In the order the boxes are shown.
constexpr CounterChoice kCounterChoices[] = {
    {"cpu", "CPU utilization", 0, true},
    {"eachDiskSpace", "Each disk space usage", 1, false},
    {"network", "Network utilization", 2, false},
    {"eachDriveTime", "Each hard drive accessing time", 3, false},
    {"memory", "Physical memory usage", 4, true},
    {"processes", "Total number of processes", 5, true},
    {"registry", "Registry space usage", 6, false},
    {"sessions", "Total number of server sessions", 7, false},
    {"threads", "Total number of threads", 8, true},
    {"virtualMemory", "Virtual memory usage", 9, true},
    {"diskSpace", "Total disk space usage", 10, true},
    {"driveTime", "Total hard drive accessing time", 11, true},
};

}  // namespace

void CProfileWizardDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event also comes when a hidden window is shown again; the flag keeps the place the
    // user has since moved it to.
    if (placed_) return;
    placed_ = true;
    // Every click changes the diagram at once; that is only seen when the wizard does not cover it.
    if (QWidget* view = host_.GetViewWindow()) PlaceBeside(this, view->window()->frameGeometry());
}

CProfileWizardDlg::CProfileWizardDlg(DialogHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setWindowTitle(QStringLiteral("Create Monitoring Profile - Vantrel Wizard"));

    auto* counterFrame = new QGroupBox(
        QStringLiteral("Select what to to monitor. For more options press Counters button."), this);
    auto* counterGrid = new QGridLayout(counterFrame);
    int position = 0;
    for (const CounterChoice& choice : kCounterChoices) {
        auto* box = new QCheckBox(QString::fromLatin1(choice.text), counterFrame);
        box->setObjectName(QString::fromLatin1(choice.name));
        box->setChecked(choice.ticked);
        counterBoxes_[choice.bit] = box;
        counterStates_[choice.bit] = choice.ticked;
        // Fills columns of six from top to bottom: position 7, the server sessions box, lands in
        // row 1 of column 1.
        counterGrid->addWidget(box, position % 6, position / 6);
        ++position;
        const int bit = choice.bit;
        // clicked is emitted for the user's clicks but not for setChecked, so OnCounterClicked can
        // put the boxes back without starting another rebuild.
        connect(box, &QCheckBox::clicked, this, [this, bit] { OnCounterClicked(bit); });
    }

    auto* effectFrame = new QGroupBox(QStringLiteral("Visual effects to begin with"), this);
    auto* effectGrid = new QGridLayout(effectFrame);
    // Takes the address of the member pointer because it creates the box and stores it there. The
    // lambda captures locals by reference, so it may only be used inside this constructor.
    auto effect = [&](QCheckBox** box, const char* name, const char* text, bool ticked, int row, int column) {
        *box = new QCheckBox(QString::fromLatin1(text), effectFrame);
        (*box)->setObjectName(QString::fromLatin1(name));
        (*box)->setChecked(ticked);
        effectGrid->addWidget(*box, row, column);
        connect(*box, &QCheckBox::clicked, this, &CProfileWizardDlg::ApplyEffects);
    };
    effect(&showCurrent_, "showCurrent", "Current values (yellow)", true, 0, 0);
    effect(&showAverage_, "showAverage", "Average values (green)", true, 1, 0);
    effect(&showMax_, "showMax", "Maximal values (cyan)", false, 2, 0);
    effect(&boldCurrent_, "boldCurrent", "Bold current line", false, 0, 1);
    effect(&boldAverage_, "boldAverage", "Bold average line", true, 1, 1);
    effect(&boldMax_, "boldMax", "Bold maximal line", false, 2, 1);
    effect(&axisNames_, "axisNames", "Axis names", true, 0, 2);
    effect(&measuredValues_, "measuredValues", "Measured values", true, 1, 2);
    effect(&gridCircles_, "gridCircles", "Grid circles", true, 2, 2);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* counters = new QPushButton(QStringLiteral("Counters..."), this);
    counters->setObjectName(QStringLiteral("counters"));
    // Qt makes push buttons in a dialog auto-default, so a focused one would take the Enter key.
    // Switching that off here and for Help leaves Enter to OK.
    counters->setAutoDefault(false);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("help"));
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Closes the window with a result that differs from both Accepted (1) and Rejected (0), so
    // whoever ran the dialog can tell this button from OK and from closing it.
    connect(counters, &QPushButton::clicked, this, [this] { done(kCountersResult); });
    connect(help, &QPushButton::clicked, this, [this] { host_.ShowHelp(kHelpProfileWizard); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(counters);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counterFrame);
    layout->addWidget(effectFrame);
    layout->addLayout(buttons);
}

// Sets bit n for each true counterStates_[n]. The boxes ticked at the start are bits 0, 4, 5, 8,
// 9, 10 and 11, which gives 0xF31.
unsigned CProfileWizardDlg::Selection() const {
    unsigned selection = 0;
    for (int bit = 0; bit < 12; ++bit)
        if (counterStates_[bit]) selection |= 1u << bit;
    return selection;
}

// The mirror is refreshed first because Selection reads it and not the boxes. On false the axes
// are untouched, but the mirror already holds the new ticks, so the caller has to undo them.
bool CProfileWizardDlg::RebuildCounters() {
    for (int bit = 0; bit < 12; ++bit) counterStates_[bit] = counterBoxes_[bit]->isChecked();
    Monitor& monitor = host_.GetMonitor();
    // The axes are replaced only once the collector has stopped; giving up here leaves the profile
    // as it was.
    if (!monitor.StopCollector()) return false;
    BuildStandardCounterSet(false, Selection(), monitor);
    host_.StartMonitoring();
    return true;
}

// After a failed rebuild the mirror equals the boxes, including the new tick, so flipping the
// clicked bit alone restores the state before the click. Ticking box 2 sets its state to true; the
// flip makes it false and the loop unticks the box.
void CProfileWizardDlg::OnCounterClicked(int bit) {
    if (RebuildCounters()) return;
    // The profile keeps its axes and its run: the box springs back without a word.
    counterStates_[bit] = !counterStates_[bit];
    for (int b = 0; b < 12; ++b) counterBoxes_[b]->setChecked(counterStates_[b]);
}

void CProfileWizardDlg::ApplyEffects() {
    Monitor& monitor = host_.GetMonitor();
    // Works on a copy of the current settings and writes it back whole, so the fields that have no
    // box here keep their values.
    MonitorSettings s = monitor.GetMonitorSettings();
    s.ShowCurrent = showCurrent_->isChecked() ? 1 : 0;
    s.ShowAverage = showAverage_->isChecked() ? 1 : 0;
    s.ShowMax = showMax_->isChecked() ? 1 : 0;
    s.BoldCur = boldCurrent_->isChecked() ? 1 : 0;
    s.BoldAvg = boldAverage_->isChecked() ? 1 : 0;
    s.BoldMax = boldMax_->isChecked() ? 1 : 0;
    monitor.SetMonitorSettings(s);
    monitor.ApplyAppearance();
    monitor.SetShowNames(axisNames_->isChecked() ? 1 : 0);
    monitor.SetShowValues(measuredValues_->isChecked() ? 1 : 0);
    // Written on a click of any look box, not just this one: the step becomes 20 or 0 whatever it
    // was before.
    monitor.SetGridStep(gridCircles_->isChecked() ? 20 : 0);
    host_.UpdateAllViews();
}

}  // namespace vantrel::app
