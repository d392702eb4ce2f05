// The entry points the frame and the document call.
#include <QMessageBox>

#include "app/dialogs/dialogs.h"

namespace vantrel::app {
namespace {

int NotAvailable(QWidget* parent)
{
    QMessageBox::information(parent, QStringLiteral("Vantrel"), QStringLiteral("This dialog is not available yet."));
    return 0;
}

}  // namespace

int RunCountersDialog(DialogHost&, QWidget* parent) { return NotAvailable(parent); }
int RunProfileWizard(DialogHost&, QWidget* parent) { return NotAvailable(parent); }
int RunPreferencesDialog(DialogHost&, QWidget* parent) { return NotAvailable(parent); }
int RunLogSettingsDialog(DialogHost&, QWidget* parent) { return NotAvailable(parent); }
void RunViewLog(DialogHost&, QWidget* parent) { NotAvailable(parent); }
int RunConnectTo(DialogHost&, QWidget* parent) { return NotAvailable(parent); }
int RunSystemConfigDialog(DialogHost&, QWidget* parent) { return NotAvailable(parent); }

}  // namespace vantrel::app
