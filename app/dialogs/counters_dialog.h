#pragma once
// "Performance Counters - Vantrel": edits a working copy of the profile's axes and applies it to the
// monitor, in place when only labels and values changed, by stopping, rebuilding and restarting when
// entries were added, removed, moved or re-pointed to another computer.
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vantrel {
class Monitor;
}

namespace vantrel::app {

class DialogHost;
class CExtentListBox;
class Prompter;

// One line of the working list.
struct CounterEntry {
    std::string path;
    std::string label;
    double minValue = 0;
    double maxValue = 100;
    double criticalValue = 80;
    double scale = 1;
    bool inverse = false;
};

inline constexpr int kMaxCounters = 32;

class CCountersDlg : public QDialog {
    Q_OBJECT
public:
    CCountersDlg(DialogHost& host, Prompter& prompter, QWidget* parent = nullptr);

    // Writes the working list into the profile; false when nothing could be applied (the collector
    // did not stop, or an entry's range is unsound: its message was shown).
    bool ApplyWorkingList();

    const std::vector<CounterEntry>& WorkingList() const { return entries_; }
    int Selection() const { return selection_; }
    // Appends counters chosen in the browser, never beyond kMaxCounters entries.
    // Returns how many were appended (none beyond the limit of entries).
    int AddBrowsedCounters(const std::vector<std::string>& paths);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void LoadWorkingList();
    void RefillList();
    bool ExchangeEntry(bool load);
    void ShowFields();
    bool ReadFields();
    void OnSelectionChanged();
    // Shows the first entry whose range is unsound with its message; false when there is one.
    bool CheckWorkingList();

    void OnAdd();
    void OnDelete();
    void OnClearAll();
    void OnUp();
    void OnDown();
    void OnApply();
    void OnComputer();
    void OnOk();
    void EnableApply();

    DialogHost& host_;
    Prompter& prompter_;
    Monitor& monitor_;

    std::vector<CounterEntry> entries_;
    int selection_ = 0;
    bool firstSelection_ = true;
    bool structureChanged_ = false;
    bool valuesChanged_ = false;
    bool centred_ = false;
    // The current fields, as exchanged with the edits.
    CounterEntry fields_;
    std::string browsePath_;

    CExtentListBox* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QCheckBox* costlyBox_ = nullptr;
    QLineEdit* labelEdit_ = nullptr;
    QLineEdit* minEdit_ = nullptr;
    QLineEdit* maxEdit_ = nullptr;
    QLineEdit* criticalEdit_ = nullptr;
    QLineEdit* scaleEdit_ = nullptr;
    QCheckBox* inverseBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* computerButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

// The profile's axes as entries: the label is the axis's description when it has one, else its name.
std::vector<CounterEntry> ReadCounterEntries(const Monitor& monitor);
// The first entry whose range the axis table would refuse, with the number of its message in
// *messageId; -1 when every entry is sound.
int FindUnsoundEntry(const std::vector<CounterEntry>& entries, int* messageId);
// Replaces the monitor's axes by the entries; the collector must be stopped.
void RebuildAxes(Monitor& monitor, const std::vector<CounterEntry>& entries);

// The range a counter added through the browser starts with: 0 to 100 with 80 critical for a
// percentage; otherwise a round maximum above twice the value it reads now (80 % of it critical),
// and 0 to 100 when it gives no value yet.
void SuggestRanges(Monitor& monitor, std::vector<CounterEntry>* entries);

}  // namespace vantrel::app
