#pragma once
// "Preferences - Vantrel": update interval, history length, critical range, grid step and label
// truncation of the open profile. It applies its values itself, on Apply and after OK.
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vantrel::app {

class DialogHost;
class Prompter;
class SpinArrows;

class CPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    CPreferencesDlg(DialogHost& host, Prompter& prompter, QWidget* parent = nullptr);

    // Writes the controls' values into the profile; a value whose edit holds no valid number is left
    // as the profile has it.
    void ApplyPreferences();

    SpinArrows* IntervalSpin() const { return intervalSpin_; }
    SpinArrows* HistorySpin() const { return historySpin_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads and checks the edits and the truncation; shows the message of the first failed check.
    bool ReadControls();
    void OnChange();
    void OnApply();

    DialogHost& host_;
    Prompter& prompter_;
    int truncation_ = -1;
    bool initialising_ = true;
    bool centred_ = false;

    QLineEdit* intervalEdit_ = nullptr;
    QLineEdit* historyEdit_ = nullptr;
    SpinArrows* intervalSpin_ = nullptr;
    SpinArrows* historySpin_ = nullptr;
    QComboBox* criticalList_ = nullptr;
    QComboBox* gridList_ = nullptr;
    QButtonGroup* truncationGroup_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

}  // namespace vantrel::app
