/*
 * Points a profile's counters at another computer. The dialog takes a name and normalises it,
 * ApplyComputerToProfile writes a name into the counter paths and rebuilds the axes, and
 * CheckRemoteHosts tries the machines that a list of paths mentions. The three share no state: the
 * caller carries the name and the paths between them. The check only reports; it leaves paths and
 * axes alone.
 */
#include "app/dialogs/remote_host_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/counter_path.h"
#include "app/dialogs/counters_dialog.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/help_contexts.h"
#include "app/dialogs/prompter.h"
#include "engine/messages.h"
#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"

namespace vantrel::app {

CRemoteHostDlg::CRemoteHostDlg(DialogHost& host, Prompter& prompter, QWidget* parent)
    : QDialog(parent), host_(host), prompter_(prompter) {
    setWindowTitle(QStringLiteral("Monitor Remote Host - Vantrel"));
    auto* frame = new QGroupBox(QStringLiteral(" Connect to "), this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Computer: "), frame));
    edit_ = new QLineEdit(frame);
    edit_->setObjectName(QStringLiteral("computer"));
    row->addWidget(edit_);
    auto* inner = new QVBoxLayout(frame);
    inner->addLayout(row);
    auto* note = new QLabel(
        QStringLiteral("Specify the name or IP address of computer on the network. It will configure all "
                       "counters of this profile to be taken from that machine. For local host leave this "
                       "field blank and press OK button."),
        frame);
    note->setWordWrap(true);
    inner->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("help"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with the help role raises neither accepted nor rejected, so asking for help leaves
    // the dialog open.
    connect(help, &QPushButton::clicked, this, [this] { host_.ShowHelp(kHelpRemoteHost); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(buttons);
    resize(380, sizeHint().height());
}

// An invalid name returns before QDialog::accept, which keeps the window open with the text
// selected for retyping. computer_ has been overwritten by then, so ComputerName is meaningful
// only after the dialog was accepted.
void CRemoteHostDlg::accept() {
    bool valid = true;
    computer_ = NormaliseComputerName(edit_->text().toStdString(), &valid);
    if (!valid) {
        prompter_.ShowMessage(this, QStringLiteral("Please enter the name or the IP address of a computer."));
        edit_->setFocus();
        edit_->selectAll();
        return;
    }
    QDialog::accept();
}

std::vector<std::string> CheckRemoteHosts(DialogHost& host, Prompter& prompter, QWidget* parent,
                                          perf::CounterSource& source,
                                          const std::vector<std::string>& paths) {
    const std::vector<std::string> machines = RemoteMachines(paths);
    std::vector<std::string> unreachable;
    // Without a remote machine there is nothing to try, so no notice flashes up.
    if (machines.empty()) return unreachable;

    QString names;
    for (const std::string& machine : machines) {
        if (!names.isEmpty()) names += QStringLiteral(", ");
        names += QString::fromStdString(machine);
    }
    // The message text carries a %s that takes the whole list, such as "alpha, beta" for two
    // machines.
    prompter.BeginWait(
        parent, QString::fromStdString(MessageText(kMsgConnecting)).replace(QStringLiteral("%s"), names));
    // The machines are tried one after another on the calling thread, so their delays add up. Only
    // the status counts; the object list is thrown away.
    for (const std::string& machine : machines) {
        std::vector<perf::ObjectInfo> objects;
        if (source.ListObjects(machine, &objects) != perf::kOk) unreachable.push_back(machine);
    }
    // Must come before the question below: the notice is application modal and the wait cursor
    // would still be showing while the user has to answer.
    prompter.EndWait();

    if (!unreachable.empty()) {
        QString text = QString::fromStdString(MessageText(kMsgConnectionFailed));
        for (const std::string& machine : unreachable)
            text += QString::fromStdString(machine) + QLatin1Char('\n');
        const PromptAnswer answer =
            prompter.Ask(parent, PromptRequest{text, PromptIcon::Warning, PromptButtons::OkHelp, false});
        // Help only opens the page; the list returned is the same for either answer.
        if (answer == PromptAnswer::Help) host.ShowHelp(kHelpConnectionFailed);
    }
    return unreachable;
}

// Edits a copy of the entries and leaves the monitor alone until the checks have passed and the
// collector has stopped. Each early return therefore leaves the axes as they were.
bool ApplyComputerToProfile(DialogHost& host, Prompter& prompter, QWidget* parent,
                            const std::string& computer) {
    Monitor& monitor = host.GetMonitor();
    std::vector<CounterEntry> entries = ReadCounterEntries(monitor);
    bool changes = false;
    for (CounterEntry& entry : entries) {
        std::string moved = WithMachine(entry.path, computer);
        // Compared before the move below empties the new string. A profile already on that
        // computer yields equal paths throughout, so the function returns without interrupting
        // collection.
        changes = changes || moved != entry.path;
        entry.path = std::move(moved);
    }
    if (!changes) return false;
    // The rebuild would drop an axis whose range the axis table refuses: keep the profile whole.
    int messageId = 0;
    const int unsound = FindUnsoundEntry(entries, &messageId);
    if (unsound >= 0) {
        // The index counts from 0 and the message from 1, so entry 0 is shown as "Counter 1".
        // Label and reason go in through one arg call, so a "%3" inside a label is not taken for a
        // placeholder.
        prompter.ShowMessage(
            parent, QStringLiteral("Counter %1 (%2): %3\nPlease correct it in the Counters dialog first.")
                        .arg(unsound + 1)
                        .arg(QString::fromStdString(entries[unsound].label),
                             QString::fromStdString(MessageText(messageId))));
        return false;
    }
    if (!monitor.StopCollector()) {
        prompter.ShowMessage(parent, QString::fromStdString(MessageText(kMsgCannotStop)));
        return false;
    }
    // Needs the collector stopped, and monitoring restarts only after the new axes are in place.
    RebuildAxes(monitor, entries);
    host.StartMonitoring();
    return true;
}

}  // namespace vantrel::app
