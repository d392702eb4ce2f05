#pragma once
// "Select Counters": browses the computer's performance objects, their counters and instances through
// the counter source's listings, and hands the chosen counter paths to a callback at every Add.
#include <QDialog>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "engine/perfdata/counter_source.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vantrel::app {

class Prompter;

struct CounterBrowserOptions {
    bool includeCostly = false;  // list objects that are costly to collect (the per-process object)
    std::string startPath;       // machine, object, counter and instance to show first
    QRect keepVisible;           // in screen coordinates: what the browser opens beside, not over
};

class CounterBrowserDlg : public QDialog {
    Q_OBJECT
public:
    // Returns how many of the paths were taken, which the browser then shows.
    using AddCallback = std::function<int(const std::vector<std::string>& paths)>;

    CounterBrowserDlg(perf::CounterSource& source, Prompter& prompter, CounterBrowserOptions options,
                      AddCallback onAdd, QWidget* parent = nullptr);

    // The paths the present choice gives (what Add hands over); *problem tells why there are none.
    std::vector<std::string> ChosenPaths(QString* problem) const;
    // The machine typed or the empty text for the local computer.
    std::string Machine() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReloadObjects();
    void ReloadObject();
    void ShowExplanation();
    void OnAdd();

    perf::CounterSource& source_;
    Prompter& prompter_;
    CounterBrowserOptions options_;
    AddCallback onAdd_;
    std::vector<perf::ObjectInfo> objects_;
    std::vector<perf::CounterInfo> counters_;
    std::vector<perf::InstanceInfo> instances_;

    QRadioButton* localRadio_ = nullptr;
    QRadioButton* remoteRadio_ = nullptr;
    QLineEdit* machineEdit_ = nullptr;
    QComboBox* objectCombo_ = nullptr;
    QListWidget* counterList_ = nullptr;
    QRadioButton* allInstancesRadio_ = nullptr;
    QRadioButton* chosenInstancesRadio_ = nullptr;
    QListWidget* instanceList_ = nullptr;
    QPlainTextEdit* explanation_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* addButton_ = nullptr;
    bool placed_ = false;
};

}  // namespace vantrel::app
