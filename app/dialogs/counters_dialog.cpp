/*
 * Edits a copy of the monitor's axes and writes it back only on apply. entries_ holds the copy,
 * selection_ names the row shown in the edits, and fields_ carries the values between the two;
 * ExchangeEntry moves them either way. Handlers that change the list first store the edits, then
 * alter entries_ and call RefillList. RefillList marks the structure as changed, ExchangeEntry
 * marks changed values, and from these two flags ApplyWorkingList picks a full rebuild or the
 * in-place setters.
 */
#include "app/dialogs/counters_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/dialogs/counter_browser.h"
#include "app/dialogs/counter_path.h"
#include "app/dialogs/dialog_placement.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/extent_list_box.h"
#include "app/dialogs/field_checks.h"
#include "app/dialogs/help_contexts.h"
#include "app/dialogs/prompter.h"
#include "app/dialogs/remote_host_dialog.h"
#include "engine/messages.h"
#include "engine/monitor.h"
#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/counter_source.h"

namespace vantrel::app {
namespace {

// Fifteen significant digits hide the binary rounding of a double: 0.1 shows as 0.1, not as
// 0.10000000000000001, and 100 shows without decimals.
QString FormatValue(double value) {
    return QString::number(value, 'g', 15);
}

QString MessageString(int id) {
    return QString::fromStdString(MessageText(id));
}

// 1, 2 or 5 times a power of ten, at least value.
double RoundMaximum(double value) {
    // Written as a negation, so that NaN, 0 and everything else not above 1 give 1 and never reach
    // the logarithm.
    if (!(value > 1)) return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    // For 240 the decade is 100; 100 and 200 are too small, so 500 is returned. For 600 the search
    // goes on to 1000.
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * decade >= value) return step * decade;
    // Reached only if rounding in log10 or pow leaves the decade too small for the value.
    return 10 * decade;
}

}  // namespace

// Entry i is read from axis i. The in-place branch of ApplyWorkingList relies on this match when
// it writes entry i back.
std::vector<CounterEntry> ReadCounterEntries(const Monitor& monitor) {
    std::vector<CounterEntry> entries;
    for (int i = 0; i < monitor.GetAxisCount(); ++i) {
        CounterEntry entry;
        monitor.GetCounterPath(i, &entry.path);
        std::string description;
        if (monitor.GetAxisDescription(i, &description) && !description.empty())
            entry.label = description;
        else
            monitor.GetAxisName(i, &entry.label);
        monitor.GetMinValue(i, &entry.minValue);
        monitor.GetMaxValue(i, &entry.maxValue);
        monitor.GetCriticalValue(i, &entry.criticalValue);
        monitor.GetMultiplier(i, &entry.scale);
        monitor.GetInverse(i, &entry.inverse);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// CheckAxisRange answers 0 for a sound range, otherwise the number of a message. The search stops
// at the first unsound entry, and *messageId stays untouched when -1 is returned.
int FindUnsoundEntry(const std::vector<CounterEntry>& entries, int* messageId) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CounterEntry& e = entries[i];
        const int id = CheckAxisRange(e.minValue, e.maxValue, e.criticalValue, e.scale);
        if (id != 0) {
            *messageId = id;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Removing everything first and adding in list order makes the axes follow the entries, also after
// Up and Down.
void RebuildAxes(Monitor& monitor, const std::vector<CounterEntry>& entries) {
    monitor.RemoveAllAxes();
    for (const CounterEntry& e : entries)
        monitor.AddCounterAxis(e.label, e.inverse, e.minValue, e.maxValue, e.criticalValue, e.scale, e.path);
}

// One query serves all entries and is collected once. An entry that cannot be read, or whose
// counter name holds a percent sign, keeps the range it came with. minValue is not touched, so
// entries should arrive with a minimum of 0, as freshly made ones do.
void SuggestRanges(Monitor& monitor, std::vector<CounterEntry>* entries) {
    perf::CounterSource& source = monitor.GetCounterSource();
    perf::QueryHandle query = 0;
    const bool queried = source.OpenQuery(&query) == perf::kOk;
    // Handle 0 stands for a counter that was not added; its entry is passed over in the second
    // loop.
    std::vector<perf::CounterHandle> counters(entries->size(), 0);
    if (queried) {
        for (std::size_t i = 0; i < entries->size(); ++i)
            source.AddCounter(query, (*entries)[i].path, &counters[i]);
    }
    const bool collected = queried && source.CollectQuery(query) == perf::kOk;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        CounterEntry& entry = (*entries)[i];
        perf::CounterPath parts;
        double value = 0;
        // A rate gives no value from one collection and keeps the plain range.
        if (perf::ParseCounterPath(entry.path, &parts) == perf::kOk &&
            parts.counter.find('%') == std::string::npos && collected && counters[i] != 0 &&
            source.ReadCounterValue(counters[i], &value) == perf::kOk && std::isfinite(value) && value >= 0) {
            // The maximum is at least twice the reading, which so starts in the lower half of the
            // axis: a reading of 120 gives RoundMaximum(240) = 500 with 400 critical, a reading of
            // 0 gives 1 with 0.8.
            entry.maxValue = RoundMaximum(2 * value);
            entry.criticalValue = 0.8 * entry.maxValue;
        }
    }
    // Runs whenever the query was opened, also when the collection failed; an earlier return from
    // this function would leave the query open.
    if (queried) source.CloseQuery(query);
}

CCountersDlg::CCountersDlg(DialogHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), host_(host), prompter_(prompter), monitor_(host.GetMonitor()) {
    setWindowTitle(QStringLiteral("Performance Counters - Vantrel"));
    BuildControls();

    // The fields show their initial values, then the profile's first entry.
    fields_ = CounterEntry{{}, {}, 0, 0, 0, 0, false};
    ShowFields();
    LoadWorkingList();
    selection_ = 0;
    // Makes the first OnSelectionChanged skip its store. Otherwise it would read the initial zeros
    // back from the edits, and the scale of 0 among them would be refused with a message.
    firstSelection_ = true;
    if (list_->count() > 0) {
        // Blocked, so that OnSelectionChanged runs once, by the explicit call below. An empty list
        // needs that call too: it sets selection_ to -1 and disables the fields.
        QSignalBlocker block(list_);
        list_->setCurrentRow(0);
    }
    OnSelectionChanged();
    // Has to come after the loading, because RefillList enables Apply although nothing has been
    // changed yet.
    applyButton_->setEnabled(false);
}

void CCountersDlg::BuildControls() {
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto button = [&](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // Qt makes the push buttons of a dialog auto-default, so the focused one would take the
        // Enter key; with this off, Enter stays with OK.
        b->setAutoDefault(false);
        named(b, name);
        return b;
    };
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(this);
        named(e, name);
        return e;
    };

    list_ = new CExtentListBox(this);
    named(list_, "list");
    addButton_ = button(" Add...", "add");
    deleteButton_ = button("Delete", "delete");
    clearButton_ = button("Clear All", "clearAll");
    upButton_ = button(" Up ", "up");
    downButton_ = button(" Down ", "down");
    costlyBox_ = new QCheckBox(
        QStringLiteral("Include costly objects when browsing performance counters on adding"), this);
    named(costlyBox_, "costly");
    labelEdit_ = edit("label");
    minEdit_ = edit("min");
    maxEdit_ = edit("max");
    criticalEdit_ = edit("critical");
    scaleEdit_ = edit("scale");
    inverseBox_ = new QCheckBox(QStringLiteral("Inverse"), this);
    named(inverseBox_, "inverse");
    okButton_ = button("OK", "ok");
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    QPushButton* cancel = button("Cancel", "cancel");
    computerButton_ = button("Computer...", "computer");
    applyButton_ = button("Apply", "apply");
    QPushButton* help = button("Help", "help");

    auto* listFrame = new QGroupBox(QStringLiteral(" List of monitoring counters "), this);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {addButton_, deleteButton_, clearButton_, upButton_, downButton_})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(list_, 1);
    listRow->addLayout(listButtons);
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->addLayout(listRow);
    listLayout->addWidget(costlyBox_);

    auto* entryFrame = new QGroupBox(QStringLiteral(" Selected counter "), this);
    auto* entryGrid = new QGridLayout(entryFrame);
    entryGrid->addWidget(new QLabel(QStringLiteral("Axis label: "), entryFrame), 0, 0);
    entryGrid->addWidget(labelEdit_, 0, 1, 1, 4);
    const char* captions[] = {"Min value: ", "Max value: ", "Critical value: ", "Scale: "};
    QLineEdit* values[] = {minEdit_, maxEdit_, criticalEdit_, scaleEdit_};
    for (int i = 0; i < 4; ++i) {
        entryGrid->addWidget(new QLabel(QString::fromLatin1(captions[i]), entryFrame), 1, i);
        entryGrid->addWidget(values[i], 2, i);
    }
    entryGrid->addWidget(inverseBox_, 2, 4);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(computerButton_);
    bottom->addStretch(1);
    for (QPushButton* b : {okButton_, cancel, applyButton_, help}) bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listFrame, 1);
    layout->addWidget(entryFrame);
    layout->addLayout(bottom);
    resize(560, 420);

    // Fires for the user's clicks and for setCurrentRow alike, so code that moves the row itself
    // blocks the list's signals and calls OnSelectionChanged where the fields must follow.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { OnSelectionChanged(); });
    connect(addButton_, &QPushButton::clicked, this, &CCountersDlg::OnAdd);
    connect(deleteButton_, &QPushButton::clicked, this, &CCountersDlg::OnDelete);
    connect(clearButton_, &QPushButton::clicked, this, &CCountersDlg::OnClearAll);
    connect(upButton_, &QPushButton::clicked, this, &CCountersDlg::OnUp);
    connect(downButton_, &QPushButton::clicked, this, &CCountersDlg::OnDown);
    connect(applyButton_, &QPushButton::clicked, this, &CCountersDlg::OnApply);
    connect(computerButton_, &QPushButton::clicked, this, &CCountersDlg::OnComputer);
    connect(okButton_, &QPushButton::clicked, this, &CCountersDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { host_.ShowHelp(kHelpCounters); });
    // Only what the user types counts as a change; showing an entry is none.
    for (QLineEdit* e : {labelEdit_, minEdit_, maxEdit_, criticalEdit_, scaleEdit_})
        connect(e, &QLineEdit::textEdited, this, [this] { EnableApply(); });
    // clicked, unlike toggled, is not emitted by setChecked, so ShowFields can set the box without
    // enabling Apply.
    connect(inverseBox_, &QCheckBox::clicked, this, [this] { EnableApply(); });
}

void CCountersDlg::EnableApply() {
    applyButton_->setEnabled(true);
}

void CCountersDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event; centring only once keeps
    // the place the user moved it to.
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
}

void CCountersDlg::LoadWorkingList() {
    entries_ = ReadCounterEntries(monitor_);
    RefillList();
    // RefillList has set the flag, but here the list equals the profile, and a set flag would make
    // the next apply stop the collector and rebuild for nothing.
    structureChanged_ = false;
}

void CCountersDlg::RefillList() {
    {
        // Without the blocker, clearing and refilling would run OnSelectionChanged midway, which
        // stores the edits into the entry selection_ names and then replaces selection_ by a
        // passing row.
        QSignalBlocker block(list_);
        list_->ResetContent();
        for (std::size_t i = 0; i < entries_.size(); ++i)
            list_->AddString(QStringLiteral("%1. ").arg(i + 1) + QString::fromStdString(entries_[i].path));
        if (selection_ != -1) list_->setCurrentRow(selection_);
    }
    // Callers come here after changing the paths, order or number of the entries, so a refill
    // counts as a structure change; LoadWorkingList takes that back.
    structureChanged_ = true;
    applyButton_->setEnabled(true);
    const bool any = !entries_.empty();
    clearButton_->setEnabled(any);
    deleteButton_->setEnabled(any);
    computerButton_->setEnabled(any);
    ShowFields();
}

void CCountersDlg::ShowFields() {
    labelEdit_->setText(QString::fromStdString(fields_.label));
    minEdit_->setText(FormatValue(fields_.minValue));
    maxEdit_->setText(FormatValue(fields_.maxValue));
    criticalEdit_->setText(FormatValue(fields_.criticalValue));
    scaleEdit_->setText(FormatValue(fields_.scale));
    inverseBox_->setChecked(fields_.inverse);
}

// Stops at the first bad field, shows its message and puts the focus there. The bounds are
// inclusive: 0 to 100 with 100 critical passes, and so do three equal values.
bool CCountersDlg::ReadFields() {
    auto refuse = [this](QLineEdit* edit, const QString& message) {
        prompter_.ShowMessage(this, message);
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    auto number = [&](QLineEdit* edit, double* out) {
        const std::optional<double> value = ParseNumberField(edit->text());
        if (!value) return refuse(edit, kTextEnterNumber);
        *out = *value;
        return true;
    };
    // The edits are read into a copy, so a refusal halfway leaves fields_ as it was.
    CounterEntry read = fields_;
    if (!number(minEdit_, &read.minValue)) return false;
    if (read.minValue < 0) return refuse(minEdit_, MessageString(kMsgRangeNotPositive));
    if (!number(maxEdit_, &read.maxValue)) return false;
    if (read.maxValue < 0) return refuse(maxEdit_, MessageString(kMsgRangeNotPositive));
    if (read.maxValue < read.minValue) return refuse(maxEdit_, MessageString(kMsgMaxBelowMin));
    if (!number(criticalEdit_, &read.criticalValue)) return false;
    if (read.criticalValue < 0) return refuse(criticalEdit_, MessageString(kMsgRangeNotPositive));
    if (read.criticalValue < read.minValue || read.criticalValue > read.maxValue)
        return refuse(criticalEdit_, MessageString(kMsgCriticalOutOfRange));
    read.label = labelEdit_->text().toStdString();
    if (!number(scaleEdit_, &read.scale)) return false;
    // Every sample is divided by the scale, so 0 is refused like a negative one.
    if (read.scale <= 0) return refuse(scaleEdit_, MessageString(kMsgRangeNotPositive));
    read.inverse = inverseBox_->isChecked();
    fields_ = read;
    return true;
}

// Loading copies the selected entry into fields_ and the edits; storing goes the other way and
// returns false, with the entry unchanged, when a field is refused. Storing without a selection
// succeeds, so an empty list does not block Add.
bool CCountersDlg::ExchangeEntry(bool load) {
    if (load) {
        const bool selected = selection_ >= 0 && selection_ < static_cast<int>(entries_.size());
        fields_ = selected ? entries_[selection_] : CounterEntry{};
        // Without an entry there is nothing the fields could change, as with Delete and the others.
        for (QWidget* field : std::initializer_list<QWidget*>{labelEdit_, minEdit_, maxEdit_, criticalEdit_,
                                                              scaleEdit_, inverseBox_})
            field->setEnabled(selected);
        ShowFields();
        return true;
    }
    if (selection_ < 0 || selection_ >= static_cast<int>(entries_.size())) return true;
    if (!ReadFields()) return false;
    CounterEntry& entry = entries_[selection_];
    // A value that compares equal leaves valuesChanged_ alone; ApplyWorkingList returns at once
    // while neither flag is set.
    auto store = [this](auto& stored, const auto& value) {
        if (stored != value) {
            stored = value;
            valuesChanged_ = true;
        }
    };
    store(entry.label, fields_.label);
    store(entry.minValue, fields_.minValue);
    store(entry.maxValue, fields_.maxValue);
    store(entry.scale, fields_.scale);
    store(entry.inverse, fields_.inverse);
    store(entry.criticalValue, fields_.criticalValue);
    // Rewrites the edits from the parsed numbers, so typed text takes on FormatValue's form.
    ShowFields();
    return true;
}

void CCountersDlg::OnSelectionChanged() {
    // selection_ still names the row being left here and takes the new row only afterwards; in the
    // other order the old row's values would be written into the new entry.
    if (!firstSelection_) ExchangeEntry(false);
    // Works for one call only: code that needs the store skipped sets the flag right before
    // calling.
    firstSelection_ = false;
    selection_ = list_->currentRow();
    const int count = list_->count();
    upButton_->setEnabled(count >= 2 && selection_ > 0);
    downButton_->setEnabled(count >= 2 && selection_ != -1 && selection_ < count - 1);
    ExchangeEntry(true);
}

void CCountersDlg::OnAdd() {
    // Stored first, because the browser's callback refills the list and shows fields_ again; text
    // typed but not yet read would be lost.
    if (!ExchangeEntry(false)) return;
    if (entries_.size() >= static_cast<std::size_t>(kMaxCounters)) {
        prompter_.ShowMessage(this, MessageString(kMsgTooManyCounters));
        return;
    }
    CounterBrowserOptions options;
    options.includeCostly = costlyBox_->isChecked();
    options.startPath = browsePath_;
    options.keepVisible = QRect(list_->mapToGlobal(QPoint(0, 0)), list_->size());
    // The callback can run several times during exec and appends to entries_ each time, so closing
    // the browser takes nothing back.
    CounterBrowserDlg browser(
        monitor_.GetCounterSource(), prompter_, options,
        [this](const std::vector<std::string>& paths) { return AddBrowsedCounters(paths); }, this);
    browser.exec();
}

int CCountersDlg::AddBrowsedCounters(const std::vector<std::string>& paths) {
    if (paths.empty()) return 0;
    std::vector<CounterEntry> added;
    bool dropped = false;
    for (const std::string& path : paths) {
        // Counts the new entries too: with 30 in the list and 5 paths chosen, two are taken, the
        // others are dropped with one message at the end, and 2 is returned.
        if (entries_.size() + added.size() >= static_cast<std::size_t>(kMaxCounters)) {
            dropped = true;
            break;
        }
        CounterEntry entry;
        entry.path = path;
        perf::CounterPath parts;
        // A path that cannot be parsed is still added, with its whole text as the label.
        entry.label = perf::ParseCounterPath(path, &parts) == perf::kOk
                          ? DefaultCounterLabel(parts.counter, parts.instance)
                          : path;
        added.push_back(std::move(entry));
    }
    // Done before the new entries join entries_, so the ranges already set on older ones stay.
    SuggestRanges(monitor_, &added);
    const bool wasEmpty = selection_ == -1;
    const int firstAdded = static_cast<int>(entries_.size());
    // Remembered as the start path, so the next browser opens at the counter added last.
    if (!added.empty()) browsePath_ = added.back().path;
    entries_.insert(entries_.end(), added.begin(), added.end());
    if (wasEmpty && !added.empty()) selection_ = firstAdded;
    RefillList();
    if (wasEmpty && !added.empty()) {
        // The edits belonged to no entry while the list was empty, so the store is skipped and the
        // first new entry is only loaded.
        firstSelection_ = true;
        OnSelectionChanged();
    }
    if (dropped) prompter_.ShowMessage(this, MessageString(kMsgTooManyCounters));
    return static_cast<int>(added.size());
}

void CCountersDlg::OnDelete() {
    if (!ExchangeEntry(false)) return;
    if (selection_ < 0) return;
    const int s = selection_;
    entries_.erase(entries_.begin() + s);
    const int count = static_cast<int>(entries_.size());
    // The entry after the deleted one moves up into its row; only when the last row goes does the
    // selection step back. Of three entries, deleting row 1 keeps 1, deleting row 2 gives 1, and
    // deleting a sole entry gives -1.
    selection_ = count == 0 ? -1 : (s >= count ? s - 1 : s);
    RefillList();
    // Needed before OnSelectionChanged, which begins by storing the edits: they still show the
    // deleted entry, whose values would overwrite the one now selected.
    ExchangeEntry(true);
    OnSelectionChanged();
}

void CCountersDlg::OnClearAll() {
    if (!ExchangeEntry(false)) return;
    entries_.clear();
    // Set before the refill, so that RefillList selects no row. The load then shows a default
    // entry's values in disabled fields, and OnSelectionChanged finds nothing to store.
    selection_ = -1;
    RefillList();
    ExchangeEntry(true);
    OnSelectionChanged();
}

void CCountersDlg::OnUp() {
    if (!ExchangeEntry(false)) return;
    const int s = selection_;
    if (s <= 0) return;
    std::swap(entries_[s], entries_[s - 1]);
    // The selection follows the moved entry, whose values the edits already show, so the store
    // inside OnSelectionChanged writes them back to the same entry.
    selection_ = s - 1;
    RefillList();
    OnSelectionChanged();
    ShowFields();
}

void CCountersDlg::OnDown() {
    if (!ExchangeEntry(false)) return;
    const int s = selection_;
    // Covers a missing selection as well as the last row, which has no neighbour to swap with.
    if (s < 0 || s + 1 >= static_cast<int>(entries_.size())) return;
    std::swap(entries_[s], entries_[s + 1]);
    selection_ = s + 1;
    RefillList();
    OnSelectionChanged();
    ShowFields();
}

void CCountersDlg::OnApply() {
    if (!ExchangeEntry(false)) return;
    // A failed apply leaves Apply enabled, so it can be tried again.
    if (ApplyWorkingList()) applyButton_->setEnabled(false);
}

void CCountersDlg::OnComputer() {
    if (!ExchangeEntry(false)) return;
    CRemoteHostDlg remote(host_, prompter_, this);
    if (remote.exec() != QDialog::Accepted) return;
    bool changed = false;
    std::vector<std::string> paths;
    for (CounterEntry& entry : entries_) {
        // Only the machine part changes; label and range stay. An empty computer name makes the
        // path local.
        std::string moved = WithMachine(entry.path, remote.ComputerName());
        changed = changed || moved != entry.path;
        entry.path = std::move(moved);
        paths.push_back(entry.path);
    }
    // A refill marks the structure as changed, which would make the next apply stop the collector,
    // so it is left out when each path already named this computer.
    if (changed) RefillList();
    CheckRemoteHosts(host_, prompter_, this, monitor_.GetCounterSource(), paths);
}

// Stores, checks and closes; the monitor is not written here, that takes a call of
// ApplyWorkingList.
void CCountersDlg::OnOk() {
    if (!ExchangeEntry(false)) return;
    if (!CheckWorkingList()) return;
    accept();
}

bool CCountersDlg::CheckWorkingList() {
    // A list without changes passes as it was loaded. ReadFields checks only the selected entry,
    // so a changed list needs this pass over the others.
    if (!structureChanged_ && !valuesChanged_) return true;
    int messageId = 0;
    const int unsound = FindUnsoundEntry(entries_, &messageId);
    if (unsound < 0) return true;
    // Show the entry, so the message names what the user must correct.
    {
        QSignalBlocker block(list_);
        list_->setCurrentRow(unsound);
    }
    // The row was set with signals blocked, so the change is finished by hand; the flag skips the
    // store and leaves only the loading of the unsound entry.
    firstSelection_ = true;
    OnSelectionChanged();
    // Two messages name their field directly. The remaining case is shared by several fields, so
    // the first negative value decides, and with none of the three negative the scale is left.
    QLineEdit* edit = messageId == kMsgCriticalOutOfRange   ? criticalEdit_
                      : messageId == kMsgMaxBelowMin        ? maxEdit_
                      : entries_[unsound].minValue < 0      ? minEdit_
                      : entries_[unsound].maxValue < 0      ? maxEdit_
                      : entries_[unsound].criticalValue < 0 ? criticalEdit_
                                                            : scaleEdit_;
    prompter_.ShowMessage(this, MessageString(messageId));
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool CCountersDlg::ApplyWorkingList() {
    if (!structureChanged_ && !valuesChanged_) return true;
    if (!CheckWorkingList()) return false;
    if (structureChanged_) {
        // The collector must stand still before the axes are replaced. A refusal returns with the
        // axes untouched and structureChanged_ still set, so a later try takes this branch again.
        if (!monitor_.StopCollector()) {
            prompter_.ShowMessage(this, MessageString(kMsgCannotStop));
            return false;
        }
        RebuildAxes(monitor_, entries_);
        host_.StartMonitoring();
    } else {
        // No entry was added, removed, moved or re-pointed in this branch, so index i names the
        // same counter in the list and in the monitor.
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
            const CounterEntry& e = entries_[i];
            // Going from 0 to 100 to a range of 200 to 300 with 250 critical, the axis first
            // becomes 0 to 300, then takes 250, and is narrowed to 200 to 300 last. Setting 200 at
            // once would put the minimum above the stored maximum of 100.
            double storedMin = 0, storedMax = 0;
            monitor_.GetMinValue(i, &storedMin);
            monitor_.GetMaxValue(i, &storedMax);
            monitor_.SetAxisName(i, e.label.c_str());
            // Widen first, so that each setter finds the others' values compatible.
            monitor_.SetMinValue(i, std::min(storedMin, e.minValue));
            monitor_.SetMaxValue(i, std::max(storedMax, e.maxValue));
            monitor_.SetCriticalValue(i, e.criticalValue);
            monitor_.SetMinValue(i, e.minValue);
            monitor_.SetMaxValue(i, e.maxValue);
            monitor_.SetMultiplier(i, e.scale);
            monitor_.SetInverse(i, e.inverse);
        }
        monitor_.RequestUpdate();
    }
    structureChanged_ = false;
    return true;
}

}  // namespace vantrel::app
