#pragma once
// "Log Settings - Vantrel": what the log reports, its format and its size limit. The dialog touches no
// profile: its caller fills the three values before it runs and reads them back after OK.
#include <QDialog>

class QButtonGroup;
class QLineEdit;

namespace vantrel::app {

class DialogHost;
class Prompter;

class CLogSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CLogSettingsDlg(DialogHost& host, Prompter& prompter, int logMode, int logFormat, int fileSize,
                    QWidget* parent = nullptr);

    // After OK. A group without a selected button keeps the value it was given.
    int LogMode() const { return logMode_; }
    int LogFormat() const { return logFormat_; }
    int FileSize() const { return fileSize_; }

    void accept() override;

private:
    DialogHost& host_;
    Prompter& prompter_;
    int logMode_;
    int logFormat_;
    int fileSize_;
    QButtonGroup* modeGroup_ = nullptr;
    QButtonGroup* formatGroup_ = nullptr;
    QLineEdit* sizeEdit_ = nullptr;
};

}  // namespace vantrel::app
