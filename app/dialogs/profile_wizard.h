#pragma once
// "Create Monitoring Profile - Vantrel Wizard": twelve standard counter choices and nine look switches,
// each applied to the open profile the moment it is clicked.
#include <QDialog>
#include <array>

class QCheckBox;

namespace vantrel::app {

class DialogHost;

class CProfileWizardDlg : public QDialog {
    Q_OBJECT
public:
    // The result of the Counters... button.
    static constexpr int kCountersResult = 18;

    CProfileWizardDlg(DialogHost& host, QWidget* parent = nullptr);

    // Rebuilds the axes from the twelve boxes; false when the collector did not stop.
    bool RebuildCounters();
    void ApplyEffects();
    // The twelve-bit standard counter selection the boxes give.
    unsigned Selection() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnCounterClicked(int bit);

    DialogHost& host_;
    std::array<QCheckBox*, 12> counterBoxes_{};  // by selection bit
    std::array<bool, 12> counterStates_{};
    QCheckBox* showCurrent_ = nullptr;
    QCheckBox* showAverage_ = nullptr;
    QCheckBox* showMax_ = nullptr;
    QCheckBox* boldCurrent_ = nullptr;
    QCheckBox* boldAverage_ = nullptr;
    QCheckBox* boldMax_ = nullptr;
    QCheckBox* axisNames_ = nullptr;
    QCheckBox* measuredValues_ = nullptr;
    QCheckBox* gridCircles_ = nullptr;
    bool placed_ = false;
};

}  // namespace vantrel::app
