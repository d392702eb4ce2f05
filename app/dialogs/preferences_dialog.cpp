/*
 * Edits the monitor's update interval, history length, graph percentages and label truncation. The
 * constructor loads the monitor's values into the controls; ReadControls checks the numbers and
 * picks up the truncation choice, and ApplyPreferences writes to the monitor. ReadControls has to
 * run first, because ApplyPreferences takes the truncation from the member it refreshes. Changes
 * made by the user enable Apply, while initialising_ holds back those made by the constructor
 * itself. Apply repaints the views from here, whereas after OK the code that ran the dialog does
 * so.
 */
#include "app/dialogs/preferences_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/dialogs/dialog_placement.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/field_checks.h"
#include "app/dialogs/help_contexts.h"
#include "app/dialogs/prompter.h"
#include "app/dialogs/spin_arrows.h"
#include "engine/monitor.h"

namespace vantrel::app {
namespace {

// Inclusive limits, shared by the spin arrows and the checks in ReadControls so that both agree.
// The interval is in seconds.
constexpr int kIntervalLow = 1, kIntervalHigh = 120;
constexpr int kHistoryLow = 2, kHistoryHigh = 120;

// The index is the percentage divided by ten: "none" is 0, "10" is 1 and "100" is 10. The
// constructor and ApplyPreferences convert by that rule, so entries can't be added, removed or
// reordered without changing both.
QComboBox* PercentList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItem(QStringLiteral("none"));
    for (int percent = 10; percent <= 100; percent += 10) list->addItem(QString::number(percent));
    return list;
}

// The validator only keeps other characters out. An empty edit or a number beyond the limits can
// still be typed, so ReadControls has to check the text again.
QLineEdit* DigitsEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaximumWidth(60);
    return edit;
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(DialogHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), host_(host), prompter_(prompter) {
    setWindowTitle(QStringLiteral("Preferences - Vantrel"));
    Monitor& monitor = host_.GetMonitor();
    truncation_ = monitor.GetLabelTrunc();

    auto* monitoring = new QGroupBox(QStringLiteral(" Monitoring settings "), this);
    auto* monitoringGrid = new QGridLayout(monitoring);
    intervalEdit_ = DigitsEdit(monitoring, "interval");
    intervalSpin_ = new SpinArrows(intervalEdit_, monitoring);
    intervalSpin_->setObjectName(QStringLiteral("intervalSpin"));
    historyEdit_ = DigitsEdit(monitoring, "history");
    historySpin_ = new SpinArrows(historyEdit_, monitoring);
    historySpin_->setObjectName(QStringLiteral("historySpin"));
    // Lays out one line as caption, field and explanation. The spin arrows sit against their edit
    // without spacing, and rows for the lists pass null for them. Labels are parented to the group
    // box that owns the grid.
    auto row = [&](QGridLayout* grid, int r, const char* caption, QWidget* field, QWidget* spin,
                   const char* note) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), grid->parentWidget()), r, 0);
        auto* cell = new QHBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(field);
        if (spin) cell->addWidget(spin);
        cell->addStretch(1);
        grid->addLayout(cell, r, 1);
        auto* text = new QLabel(QString::fromLatin1(note), grid->parentWidget());
        text->setWordWrap(true);
        grid->addWidget(text, r, 2);
    };
    row(monitoringGrid, 0, "Update interval: ", intervalEdit_, intervalSpin_,
        "Timeout in seconds the program will wait between updates of counter values.");
    row(monitoringGrid, 1, "History items: ", historyEdit_, historySpin_,
        "The number of last collected values for evaluating the average counter value.");
    monitoringGrid->setColumnStretch(2, 1);

    auto* graph = new QGroupBox(QStringLiteral(" Graph characteristics "), this);
    auto* graphGrid = new QGridLayout(graph);
    criticalList_ = PercentList(graph, "criticalRange");
    gridList_ = PercentList(graph, "gridStep");
    row(graphGrid, 0, "Critical range: ", criticalList_, nullptr,
        "The border on the graph in percentage to separate normal and critical values.");
    row(graphGrid, 1, "Grid step: ", gridList_, nullptr,
        "The step in percents for centric circles creating a grid in the field of values.");
    graphGrid->setColumnStretch(2, 1);

    auto* truncationFrame = new QGroupBox(QStringLiteral("Truncation of text in labels "), this);
    auto* truncationLayout = new QHBoxLayout(truncationFrame);
    truncationGroup_ = new QButtonGroup(this);
    const char* truncations[][2] = {{"noTruncation", "no truncation"},
                                    {"truncateEnd", "truncate in the end"},
                                    {"truncateFront", "truncate in front"}};
    // The button id is the truncation value handed to SetLabelTrunc, so the order of the table
    // above is part of the stored setting.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(truncations[i][1]), truncationFrame);
        radio->setObjectName(QString::fromLatin1(truncations[i][0]));
        truncationGroup_->addButton(radio, i);
        truncationLayout->addWidget(radio);
    }
    // For a value outside 0 to 2 button() returns null and no choice is shown as selected.
    if (QAbstractButton* selected = truncationGroup_->button(truncation_)) selected->setChecked(true);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    applyButton_ = new QPushButton(QStringLiteral("Apply"), this);
    applyButton_->setObjectName(QStringLiteral("apply"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("help"));
    // Keeps Enter with OK even when one of these buttons has the focus.
    for (QPushButton* b : {cancel, applyButton_, help}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel, applyButton_, help}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(monitoring);
    layout->addWidget(graph);
    layout->addWidget(truncationFrame);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton_, &QPushButton::clicked, this, &CPreferencesDlg::OnApply);
    connect(help, &QPushButton::clicked, this, [this] { host_.ShowHelp(kHelpPreferences); });
    connect(intervalEdit_, &QLineEdit::textChanged, this, &CPreferencesDlg::OnChange);
    connect(historyEdit_, &QLineEdit::textChanged, this, &CPreferencesDlg::OnChange);
    connect(criticalList_, &QComboBox::currentIndexChanged, this, &CPreferencesDlg::OnChange);
    connect(gridList_, &QComboBox::currentIndexChanged, this, &CPreferencesDlg::OnChange);
    // buttonClicked comes from clicks and not from setChecked, so the selection made above doesn't
    // count as a change.
    connect(truncationGroup_, &QButtonGroup::buttonClicked, this, &CPreferencesDlg::OnChange);

    // Initialisation: every change until the end is the dialog's own.
    intervalEdit_->setText(QStringLiteral("0"));
    historyEdit_->setText(QStringLiteral("0"));
    historySpin_->SetRange(kHistoryLow, kHistoryHigh);
    intervalSpin_->SetRange(kIntervalLow, kIntervalHigh);
    // The settings are copied once for the two numbers; the grid step and critical border have
    // getters of their own.
    const MonitorSettings s = monitor.GetMonitorSettings();
    historySpin_->SetPosition(s.History);
    intervalSpin_->SetPosition(s.Interval);
    gridList_->setCurrentIndex(monitor.GetGridStep() / 10);
    // A border of 70 selects index 7, the entry "70", and a border of 0 selects "none".
    criticalList_->setCurrentIndex(monitor.GetCriticalBorder() / 10);
    applyButton_->setEnabled(false);
    // Cleared last: the edits and lists are already connected to OnChange, and filling them would
    // otherwise enable Apply before the user has touched anything.
    initialising_ = false;
}

// Centring waits for the first show because the frame's size is only dependable once the window is
// shown. centred_ limits it to that one time, so a dialog that is hidden and shown again stays
// where the user moved it.
void CPreferencesDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
}

void CPreferencesDlg::OnChange() {
    if (!initialising_) applyButton_->setEnabled(true);
}

// History is checked before the interval, and the first failure ends the check, so the user sees
// one message at a time with the focus on the edit concerned.
bool CPreferencesDlg::ReadControls() {
    QString message;
    if (!ReadIntegerInRange(historyEdit_->text(), kHistoryLow, kHistoryHigh, &message)) {
        prompter_.ShowMessage(this, message, PromptIcon::Warning);
        historyEdit_->setFocus();
        historyEdit_->selectAll();
        return false;
    }
    if (!ReadIntegerInRange(intervalEdit_->text(), kIntervalLow, kIntervalHigh, &message)) {
        prompter_.ShowMessage(this, message, PromptIcon::Warning);
        intervalEdit_->setFocus();
        intervalEdit_->selectAll();
        return false;
    }
    // Reached only when both numbers are valid; until then truncation_ keeps its earlier value.
    // checkedId() gives -1 when nothing is selected.
    truncation_ = truncationGroup_->checkedId();
    return true;
}

void CPreferencesDlg::ApplyPreferences() {
    Monitor& monitor = host_.GetMonitor();
    // Starts from the monitor's current settings so that fields this dialog doesn't show are
    // written back unchanged.
    MonitorSettings s = monitor.GetMonitorSettings();
    // An empty Position() leaves the stored value in place.
    if (const std::optional<int> history = historySpin_->Position()) s.History = *history;
    if (const std::optional<int> interval = intervalSpin_->Position()) s.Interval = *interval;
    monitor.SetMonitorSettings(s);
    // A list without a selection gives -10, which the setters refuse.
    monitor.SetGridStep(gridList_->currentIndex() * 10);
    monitor.SetCriticalBorder(criticalList_->currentIndex() * 10);
    // -1 stands for no selected button, and the monitor's truncation is then left alone.
    if (truncation_ >= 0) monitor.SetLabelTrunc(truncation_);
}

void CPreferencesDlg::OnApply() {
    ReadControls();
    ApplyPreferences();
    host_.UpdateAllViews();
    // Disabled again until OnChange reports the next edit.
    applyButton_->setEnabled(false);
}

void CPreferencesDlg::accept() {
    const bool read = ReadControls();
    ApplyPreferences();
    // The base accept() closes the dialog, and that happens only when both numbers were read
    // successfully; otherwise it stays open at the edit that ReadControls selected.
    if (read) QDialog::accept();
}

}  // namespace vantrel::app
