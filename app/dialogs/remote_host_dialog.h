#pragma once
// "Monitor Remote Host - Vantrel": asks for the computer whose counters the profile reads, and the
// check that tells the user which computers cannot be reached.
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;

namespace vantrel::perf {
class CounterSource;
}

namespace vantrel::app {

class DialogHost;
class Prompter;

class CRemoteHostDlg : public QDialog {
    Q_OBJECT
public:
    CRemoteHostDlg(DialogHost& host, Prompter& prompter, QWidget* parent = nullptr);
    // The name after OK: blanks and leading backslashes removed; empty for the local computer.
    const std::string& ComputerName() const { return computer_; }

    void accept() override;

private:
    DialogHost& host_;
    Prompter& prompter_;
    QLineEdit* edit_ = nullptr;
    std::string computer_;
};

// Tries every remote machine of the paths while the notice 62000 is shown; then reports the ones that
// cannot be read with 61213 (its Help opens the connection-failure page). Returns them.
std::vector<std::string> CheckRemoteHosts(DialogHost& host, Prompter& prompter, QWidget* parent,
                                          perf::CounterSource& source, const std::vector<std::string>& paths);

// Gives every counter path of the monitor the machine part of the name (none for an empty name):
// stops collecting, rebuilds the axes with their values and restarts. False when the collector did not
// stop (61210 was shown) or nothing was to change.
bool ApplyComputerToProfile(DialogHost& host, Prompter& prompter, QWidget* parent,
                            const std::string& computer);

}  // namespace vantrel::app
