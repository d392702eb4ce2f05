/*
 * Lets the user pick performance counters of the local or a remote computer and hands them on as
 * counter paths. A choice flows downwards: the computer decides the objects (ReloadObjects), the
 * object decides the counters and instances (ReloadObject), and the current counter decides the
 * explanation. The vectors objects_, counters_ and instances_ hold the same entries in the same
 * order as their widgets, so a row number serves as an index into them; sorting or filtering a
 * widget alone would break that. Add turns the selection into paths and leaves the dialog open for
 * more.
 */
#include "app/dialogs/counter_browser.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "app/dialogs/counter_path.h"
#include "app/dialogs/dialog_placement.h"
#include "app/dialogs/prompter.h"
#include "engine/perfdata/counter_path.h"

namespace vantrel::app {

// The order matters: the widgets are built and the starting computer is set before any signal is
// connected, then one ReloadObjects fills the lists, and only then can the starting object,
// counter and instance be looked up in them.
CounterBrowserDlg::CounterBrowserDlg(perf::CounterSource& source, Prompter& prompter,
                                     CounterBrowserOptions options, AddCallback onAdd, QWidget* parent)
    : QDialog(parent),
      source_(source),
      prompter_(prompter),
      options_(std::move(options)),
      onAdd_(std::move(onAdd)) {
    setWindowTitle(QStringLiteral("Select Counters"));

    localRadio_ = new QRadioButton(QStringLiteral("Use local computer counters"), this);
    localRadio_->setObjectName(QStringLiteral("local"));
    remoteRadio_ = new QRadioButton(QStringLiteral("Select counters from computer:"), this);
    remoteRadio_->setObjectName(QStringLiteral("remote"));
    machineEdit_ = new QLineEdit(this);
    machineEdit_->setObjectName(QStringLiteral("machine"));
    // The placeholder only shows the form of a name; the field's text stays empty until something
    // is typed.
    machineEdit_->setPlaceholderText(QStringLiteral("\\\\") + QSysInfo::machineHostName());

    objectCombo_ = new QComboBox(this);
    objectCombo_->setObjectName(QStringLiteral("object"));

    counterList_ = new QListWidget(this);
    counterList_->setObjectName(QStringLiteral("counters"));
    counterList_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    allInstancesRadio_ = new QRadioButton(QStringLiteral("All instances"), this);
    allInstancesRadio_->setObjectName(QStringLiteral("allInstances"));
    chosenInstancesRadio_ = new QRadioButton(QStringLiteral("Select instances from list:"), this);
    chosenInstancesRadio_->setObjectName(QStringLiteral("chosenInstances"));
    // Radio buttons with the same parent exclude one another. These two need a group of their own,
    // or choosing "All instances" would uncheck the local or remote computer above.
    auto* instanceGroup = new QButtonGroup(this);
    instanceGroup->addButton(allInstancesRadio_);
    instanceGroup->addButton(chosenInstancesRadio_);
    chosenInstancesRadio_->setChecked(true);
    instanceList_ = new QListWidget(this);
    instanceList_->setObjectName(QStringLiteral("instances"));
    instanceList_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    explanation_ = new QPlainTextEdit(this);
    explanation_->setObjectName(QStringLiteral("explanation"));
    explanation_->setReadOnly(true);
    explanation_->setMaximumHeight(70);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);

    addButton_ = new QPushButton(QStringLiteral("Add"), this);
    addButton_->setObjectName(QStringLiteral("add"));
    addButton_->setDefault(true);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("close"));

    auto* machineBox = new QVBoxLayout;
    machineBox->addWidget(localRadio_);
    auto* remoteRow = new QHBoxLayout;
    remoteRow->addWidget(remoteRadio_);
    remoteRow->addWidget(machineEdit_, 1);
    machineBox->addLayout(remoteRow);

    auto* choice = new QGridLayout;
    choice->addWidget(new QLabel(QStringLiteral("Performance object:"), this), 0, 0, 1, 2);
    choice->addWidget(objectCombo_, 1, 0, 1, 2);
    choice->addWidget(new QLabel(QStringLiteral("Counters:"), this), 2, 0);
    // The counter list spans rows 3 and 4, so it ends level with the instance list, which shares
    // its height with the radio button above it.
    choice->addWidget(counterList_, 3, 0, 2, 1);
    choice->addWidget(allInstancesRadio_, 2, 1);
    choice->addWidget(chosenInstancesRadio_, 3, 1);
    choice->addWidget(instanceList_, 4, 1);
    choice->setColumnStretch(0, 3);
    choice->setColumnStretch(1, 2);

    auto* explainFrame = new QGroupBox(QStringLiteral(" Explanation "), this);
    auto* explainLayout = new QVBoxLayout(explainFrame);
    explainLayout->addWidget(explanation_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(addButton_);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(machineBox);
    layout->addLayout(choice, 1);
    layout->addWidget(explainFrame);
    layout->addLayout(buttons);
    resize(560, 440);

    // Start where the last addition left off.
    perf::CounterPath start;
    // A start path that cannot be parsed leaves the local computer chosen and the first object,
    // counter and instance selected.
    const bool hasStart = perf::ParseCounterPath(options_.startPath, &start) == perf::kOk;
    if (hasStart && !start.machine.empty()) {
        remoteRadio_->setChecked(true);
        machineEdit_->setText(QString::fromStdString(start.machine));
    } else {
        localRadio_->setChecked(true);
    }
    // Set by hand, because the toggled handler that normally does this is not connected yet.
    machineEdit_->setEnabled(remoteRadio_->isChecked());

    // One connection covers both directions: choosing the local computer unchecks this button,
    // which also emits toggled.
    connect(remoteRadio_, &QRadioButton::toggled, this, [this](bool remote) {
        machineEdit_->setEnabled(remote);
        ReloadObjects();
    });
    // Waits until the name is finished with Return or by leaving the field, so the source is not
    // asked about half-typed names.
    connect(machineEdit_, &QLineEdit::editingFinished, this, [this] {
        if (remoteRadio_->isChecked()) ReloadObjects();
    });
    connect(objectCombo_, &QComboBox::currentIndexChanged, this, [this] { ReloadObject(); });
    connect(counterList_, &QListWidget::currentRowChanged, this, [this] { ShowExplanation(); });
    connect(allInstancesRadio_, &QRadioButton::toggled, this,
            [this](bool all) { instanceList_->setEnabled(!all && !instances_.empty()); });
    connect(addButton_, &QPushButton::clicked, this, &CounterBrowserDlg::OnAdd);
    // Closing takes nothing back, since each Add has already passed its paths on.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    ReloadObjects();
    if (hasStart) {
        const int object = objectCombo_->findText(QString::fromStdString(start.object));
        // The object comes first: changing the index runs ReloadObject, which refills the two
        // lists searched below. If it is already the current one no signal comes, but the lists
        // are then already the right ones.
        if (object >= 0) objectCombo_->setCurrentIndex(object);
        const auto counters =
            counterList_->findItems(QString::fromStdString(start.counter), Qt::MatchExactly);
        if (!counters.isEmpty()) counterList_->setCurrentItem(counters.front());
        const auto instances =
            instanceList_->findItems(QString::fromStdString(start.instance), Qt::MatchExactly);
        if (!instances.isEmpty()) instanceList_->setCurrentItem(instances.front());
    }
}

// An empty name stands for the local computer. Whether the typed name is valid is dropped here,
// because ReloadObjects makes that check itself and lists no objects for an invalid one.
std::string CounterBrowserDlg::Machine() const {
    if (!remoteRadio_->isChecked()) return {};
    bool valid = true;
    return NormaliseComputerName(machineEdit_->text().toStdString(), &valid);
}

void CounterBrowserDlg::ReloadObjects() {
    // Read before the box is cleared, so that the chosen object stays chosen when the new computer
    // has one of the same name.
    const QString previous = objectCombo_->currentText();
    std::vector<perf::ObjectInfo> listed;
    status_->clear();
    bool valid = true;
    // The field is checked in either mode, but the result counts only while the remote computer is
    // chosen; a bad name left in the disabled field does no harm.
    NormaliseComputerName(machineEdit_->text().toStdString(), &valid);
    if (remoteRadio_->isChecked() && !valid) {
        status_->setText(QStringLiteral("This is not a computer name."));
    } else if (source_.ListObjects(Machine(), &listed) != perf::kOk) {
        status_->setText(QStringLiteral("The counters of this computer cannot be read."));
        // Whatever a failed call may have left in the list is dropped, so the dialog shows either
        // a full answer or none.
        listed.clear();
    }
    objects_.clear();
    for (perf::ObjectInfo& object : listed) {
        // Costly objects are left out here, before the box is filled from objects_, so the indexes
        // of the two still match.
        if (object.costly && !options_.includeCostly) continue;
        objects_.push_back(std::move(object));
    }
    // Clearing and refilling the box changes its current index, and each change would run
    // ReloadObject and question the source again. The signals are held back, and the call at the
    // end does that work once.
    QSignalBlocker block(objectCombo_);
    objectCombo_->clear();
    for (const perf::ObjectInfo& object : objects_)
        objectCombo_->addItem(QString::fromStdString(object.name));
    const int keep = objectCombo_->findText(previous);
    // Falls back to the first object when the previous one is gone, and to -1, no choice, when
    // there are none.
    objectCombo_->setCurrentIndex(keep >= 0 ? keep : (objects_.empty() ? -1 : 0));
    ReloadObject();
}

void CounterBrowserDlg::ReloadObject() {
    // The vectors are emptied before the widgets, whose signals can call ShowExplanation halfway
    // through. It checks the row against counters_, so at that moment it falls back to the
    // object's explanation.
    counters_.clear();
    instances_.clear();
    counterList_->clear();
    instanceList_->clear();
    const int index = objectCombo_->currentIndex();
    if (index >= 0 && index < static_cast<int>(objects_.size())) {
        const perf::ObjectInfo& object = objects_[index];
        const std::string machine = Machine();
        if (source_.ListCounters(machine, object.name, &counters_) != perf::kOk) counters_.clear();
        // Instances are asked for only where the object has them. Otherwise instances_ stays
        // empty, which greys out the instance controls below and makes ChosenPaths leave the
        // instance name empty.
        if (object.hasInstances && source_.ListInstances(machine, object.name, &instances_) != perf::kOk)
            instances_.clear();
    }
    for (const perf::CounterInfo& counter : counters_)
        counterList_->addItem(QString::fromStdString(counter.name));
    for (const perf::InstanceInfo& instance : instances_)
        instanceList_->addItem(QString::fromStdString(instance.name));
    // Selecting the first rows means Add has something to work on at once.
    if (!counters_.empty()) counterList_->setCurrentRow(0);
    if (!instances_.empty()) instanceList_->setCurrentRow(0);
    allInstancesRadio_->setEnabled(!instances_.empty());
    chosenInstancesRadio_->setEnabled(!instances_.empty());
    // The same rule as in the toggled handler of "All instances"; the two must be changed
    // together.
    instanceList_->setEnabled(!instances_.empty() && !allInstancesRadio_->isChecked());
    addButton_->setEnabled(!counters_.empty());
    ShowExplanation();
}

// Follows the current row, not the selection, so with several counters selected the text belongs
// to the one last moved to. With no current counter the object's explanation is shown, and with no
// object the box is empty.
void CounterBrowserDlg::ShowExplanation() {
    const int row = counterList_->currentRow();
    if (row >= 0 && row < static_cast<int>(counters_.size())) {
        explanation_->setPlainText(QString::fromStdString(counters_[row].explanation));
        return;
    }
    const int object = objectCombo_->currentIndex();
    explanation_->setPlainText(object >= 0 && object < static_cast<int>(objects_.size())
                                   ? QString::fromStdString(objects_[object].explanation)
                                   : QString());
}

// Returns an empty list exactly when it has set problem, and OnAdd relies on that to have a
// message to show. Checks run from object to counter to instance, and the first gap found is the
// one reported.
std::vector<std::string> CounterBrowserDlg::ChosenPaths(QString* problem) const {
    std::vector<std::string> paths;
    const int object = objectCombo_->currentIndex();
    if (object < 0 || object >= static_cast<int>(objects_.size())) {
        *problem = QStringLiteral("Please choose a performance object.");
        return paths;
    }
    std::vector<std::string> counters;
    for (int i = 0; i < counterList_->count(); ++i)
        if (counterList_->item(i)->isSelected()) counters.push_back(counters_[i].name);
    if (counters.empty()) {
        *problem = QStringLiteral("Please choose a counter.");
        return paths;
    }
    std::vector<std::string> instances;
    // With "All instances" checked every listed instance is taken, whatever is selected in the
    // greyed-out list.
    if (!instances_.empty()) {
        for (int i = 0; i < instanceList_->count(); ++i)
            if (allInstancesRadio_->isChecked() || instanceList_->item(i)->isSelected())
                instances.push_back(instances_[i].name);
        if (instances.empty()) {
            *problem = QStringLiteral("Please choose an instance.");
            return paths;
        }
    } else {
        // One empty name keeps the inner loop below running once per counter; with no entry at
        // all, no path would be made.
        instances.emplace_back();
    }
    const std::string machine = Machine();
    // Every counter is paired with every instance: 2 counters and 3 instances give 6 paths, the
    // first counter's three coming first.
    for (const std::string& counter : counters)
        for (const std::string& instance : instances)
            paths.push_back(ComposeCounterPath(machine, objects_[object].name, instance, counter));
    return paths;
}

void CounterBrowserDlg::OnAdd() {
    QString problem;
    const std::vector<std::string> paths = ChosenPaths(&problem);
    if (paths.empty()) {
        prompter_.ShowMessage(this, problem, PromptIcon::Information);
        return;
    }
    if (!onAdd_) return;
    // The callback reports how many paths it took, and that number, not paths.size(), is shown. At
    // zero the status line keeps its earlier text.
    const int added = onAdd_(paths);
    // The list it went to may be hidden; this says the Add was taken.
    if (added > 0)
        status_->setText(added == 1 ? QStringLiteral("1 counter added to the list.")
                                    : QStringLiteral("%1 counters added to the list.").arg(added));
}

void CounterBrowserDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed only at the first showing; a dialog hidden and shown again is not placed anew. The
    // base class has run by then, so its own positioning does not override this one.
    if (placed_) return;
    placed_ = true;
    PlaceBeside(this, options_.keepVisible);
}

}  // namespace vantrel::app
