/*
 * Drives the saver's options dialog by filling fields and clicking buttons, then looks at the
 * messages, the dialog's result and the stored settings. Messages and file choices go through a
 * prompter that the test controls, and settings go to a temporary store held by the fixture. The
 * tests expect OK to check profile, area and timeout in that order and to stop at the first fault.
 * Only then are the user's own settings written, followed by those of the logon desktop if the box
 * is ticked. Numbers are kept as typed text, so leading zeros must survive.
 */
#include "saver/saver_config_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "platform/product_info.h"
#include "saver/saver_prompter.h"
#include "tests/support/temp_store.h"
#include "tests/support/qt_application.h"

namespace vantrel::saver {
namespace {

using platform::kRecentFileListKey;
using platform::Root;
using settings::kLogonDesktopKey;
using settings::kLogonSaverKey;
using settings::kMaxNumberText;
using settings::kSaverKey;
using test_support::TempStore;

// Answers every message box at once and remembers it; the file dialog returns what the test chose.
class RecordingPrompter : public SaverPrompter {
public:
    void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    QString ChooseProfile(QWidget*, const QString& startPath) override {
        browseStarts.push_back(startPath);
        return choice;
    }
    std::vector<QString> messages;
    std::vector<QString> browseStarts;
    // Left empty, it stands for a file dialog that was cancelled.
    QString choice;
};

class SaverConfigDialogTest : public testing::Test {
protected:
    // Qt needs a QApplication before the first widget is made, so it is set up before a test body
    // can create a dialog.
    SaverConfigDialogTest() { test_support::OffscreenApplication(); }

    // Gives "<missing>" when no area is stored, which the failed checks below rely on.
    std::string SavedArea() const { return TempStore::Get(Root::CurrentUser, kSaverKey, "AreaSize"); }

    TempStore store_;
    // The dialogs refer to this object but are locals of the test bodies, so they are gone before
    // it is destroyed.
    RecordingPrompter prompter_;
};

TEST_F(SaverConfigDialogTest, ShowsTitleAndControls) {
    SaverConfigDialog dialog(prompter_);
    EXPECT_EQ(dialog.windowTitle(), "Screensaver Options for Vantrel");
    EXPECT_EQ(dialog.BrowseButton()->text(), "Browse...");
    EXPECT_EQ(dialog.LogonCheck()->text(), "Apply the same setting for the screensaver at logon");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
    // The labels are looked up by objectName, so renaming one in the dialog makes this pointer
    // null and stops the test.
    auto* area = dialog.findChild<QLabel*>("areaSizeLabel");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->text(), "Percentage of screen area used by graph (1-100):");
    EXPECT_TRUE(area->alignment() & Qt::AlignRight);
    auto* timeout = dialog.findChild<QLabel*>("timeoutLabel");
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->text(), "Time interval in seconds for changing position (1-100):");
    // The system's face is wider than the layout's own: no fixed text may be cut off.
    for (QWidget* text : {static_cast<QWidget*>(area), static_cast<QWidget*>(timeout),
                          static_cast<QWidget*>(dialog.LogonCheck())}) {
        EXPECT_LE(text->sizeHint().width(), text->width()) << text->objectName().toStdString();
    }
    auto* version = dialog.findChild<QLabel*>("versionText");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), SaverVersionText());
    EXPECT_TRUE(version->text().contains(QString::fromStdString(platform::ProductVersion())));
}

TEST_F(SaverConfigDialogTest, StartsWithRecentProfileAndDefaults) {
    // Stored before the dialog is made, since the fields must be filled as soon as it is
    // constructed. Nothing is stored for the saver itself, so the profile comes from the recent
    // files and the numbers are the defaults.
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File1", "/srv/profiles/db.vtrl");
    SaverConfigDialog dialog(prompter_);
    EXPECT_EQ(dialog.ProfileEdit()->text(), "/srv/profiles/db.vtrl");
    EXPECT_EQ(dialog.AreaSizeEdit()->text(), "40");
    EXPECT_EQ(dialog.TimeoutEdit()->text(), "20");
    EXPECT_FALSE(dialog.LogonCheck()->isChecked());
    EXPECT_EQ(dialog.focusWidget(), dialog.ProfileEdit());
}

TEST_F(SaverConfigDialogTest, StartsWithStoredTextsAsStored) {
    store_.Set(Root::CurrentUser, kSaverKey, "Profile", "/p/a.vtrl");
    store_.Set(Root::CurrentUser, kSaverKey, "AreaSize", "075");
    // A stored 0 is outside 1 to 100 and the field shows the default 20 instead, while "075" is in
    // range and keeps its leading zero.
    store_.Set(Root::CurrentUser, kSaverKey, "Timeout", "0");
    SaverConfigDialog dialog(prompter_);
    EXPECT_EQ(dialog.ProfileEdit()->text(), "/p/a.vtrl");
    EXPECT_EQ(dialog.AreaSizeEdit()->text(), "075");
    EXPECT_EQ(dialog.TimeoutEdit()->text(), "20");
}

TEST_F(SaverConfigDialogTest, NumberFieldsTakeDigitsOnly) {
    SaverConfigDialog dialog(prompter_);
    dialog.AreaSizeEdit()->clear();
    // Sent as key presses because QLineEdit applies its input rules to typing, whereas setText
    // would go past a validator. The letter, the minus and the point are dropped, which leaves
    // 425.
    QTest::keyClicks(dialog.AreaSizeEdit(), "4a-2.5");
    EXPECT_EQ(dialog.AreaSizeEdit()->text(), "425");
    dialog.TimeoutEdit()->clear();
    QTest::keyClicks(dialog.TimeoutEdit(), "x 1");
    EXPECT_EQ(dialog.TimeoutEdit()->text(), "1");
    // Text set from code is still cut to the field's maximum length, so 40 digits shrink to
    // kMaxNumberText.
    dialog.TimeoutEdit()->setText(QString(40, '9'));
    EXPECT_EQ(dialog.TimeoutEdit()->text().size(), kMaxNumberText);
}

// The row says only whether the profile exists, because the temporary folder's path is not known
// until the test runs.
struct CheckRow {
    const char* name;
    bool profileExists;
    const char* area;
    const char* timeout;
    const char* message;  // null: accepted
    const char* focus;    // objectName of the field at fault
};

void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in
// testing::Test a second time.
class OkChecksTest : public SaverConfigDialogTest, public testing::WithParamInterface<CheckRow> {};

TEST_P(OkChecksTest, FirstFailedCheckOnly) {
    const CheckRow& row = GetParam();
    const std::string existing = store_.MakeFile("existing.vtrl");
    const QString path = QString::fromStdString(row.profileExists ? existing : store_.Folder() + "/gone.vtrl");
    SaverConfigDialog dialog(prompter_);
    // Shown first, because isVisible can tell that the dialog stayed open only if it was open
    // before.
    dialog.show();
    dialog.ProfileEdit()->setText(path);
    dialog.AreaSizeEdit()->setText(row.area);
    dialog.TimeoutEdit()->setText(row.timeout);
    // Puts the focus on a widget that no row expects, so the focus found later must have been set
    // by the failed check.
    dialog.CancelButton()->setFocus();
    dialog.OkButton()->click();

    if (row.message == nullptr) {
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(prompter_.messages.empty()) << prompter_.messages.front().toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Compared as text: the row with "040" must store "040" and not "40".
        EXPECT_EQ(SavedArea(), row.area);
        return;
    }
    ASSERT_EQ(prompter_.messages.size(), 1u);
    QString expected = QString::fromUtf8(row.message);
    // A message that ends in a line break is followed by the path, which the table cannot hold.
    if (expected.endsWith('\n')) expected += path;
    EXPECT_EQ(prompter_.messages[0], expected);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(dialog.focusWidget()->objectName(), row.focus);
    EXPECT_EQ(SavedArea(), "<missing>") << "nothing is written on a failed check";
    // Goes further than the line above: a failed check must not even create the user's store file.
    EXPECT_FALSE(std::filesystem::exists(store_.UserFile()));
}

// Rows with several faults fix the order of the checks: MissingProfileBeforeBadArea has all three
// fields wrong and expects only the profile message, and AreaBeforeTimeout expects only the one
// for the area. 1 and 100 are accepted while 0 and 101 are not. AreaHuge does not fit in a 32-bit
// int and must still give the ordinary range message.
const CheckRow kCheckRows[] = {
    {"AllValid", true, "40", "20", nullptr, nullptr},
    {"LowestValues", true, "1", "1", nullptr, nullptr},
    {"HighestValues", true, "100", "100", nullptr, nullptr},
    {"LeadingZeroAccepted", true, "040", "20", nullptr, nullptr},
    {"MissingProfile", false, "40", "20", "Invalid path for the profile:\n", "profileEdit"},
    {"MissingProfileBeforeBadArea", false, "0", "0", "Invalid path for the profile:\n", "profileEdit"},
    {"AreaZero", true, "0", "20", "Graph gArea should be between 1 and 100 percent.", "areaSizeEdit"},
    {"AreaAboveRange", true, "101", "20", "Graph gArea should be between 1 and 100 percent.", "areaSizeEdit"},
    {"AreaEmpty", true, "", "20", "Graph gArea should be between 1 and 100 percent.", "areaSizeEdit"},
    {"AreaHuge", true, "99999999999", "20", "Graph gArea should be between 1 and 100 percent.",
     "areaSizeEdit"},
    {"AreaBeforeTimeout", true, "0", "0", "Graph gArea should be between 1 and 100 percent.", "areaSizeEdit"},
    {"TimeoutZero", true, "40", "0", "Time interval should be between 1 and 100 seconds.", "timeoutEdit"},
    {"TimeoutAboveRange", true, "40", "101", "Time interval should be between 1 and 100 seconds.",
     "timeoutEdit"},
};

INSTANTIATE_TEST_SUITE_P(Rows, OkChecksTest, testing::ValuesIn(kCheckRows),
                         [](const testing::TestParamInfo<CheckRow>& row) { return row.param.name; });

TEST_F(SaverConfigDialogTest, EmptyProfilePathIsInvalid) {
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->clear();
    dialog.OkButton()->click();
    ASSERT_EQ(prompter_.messages.size(), 1u);
    // There is no path to add, so the message ends at its line break.
    EXPECT_EQ(prompter_.messages[0], "Invalid path for the profile:\n");
}

TEST_F(SaverConfigDialogTest, OkWritesTheCurrentUserOnlyWhenNotTicked) {
    const std::string profile = store_.MakeFile("web.vtrl");
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText(QString::fromStdString(profile));
    dialog.AreaSizeEdit()->setText("040");
    dialog.TimeoutEdit()->setText("7");
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "Profile"), profile);
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "AreaSize"), "040");
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "Timeout"), "7");
    // Without the tick the system store must stay untouched, to the point that its file does not
    // exist.
    EXPECT_FALSE(std::filesystem::exists(store_.SystemFile()));
}

TEST_F(SaverConfigDialogTest, OkTickedWritesBothRootsAndTheLogonSaver) {
    const std::string profile = store_.MakeFile("web.vtrl");
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText(QString::fromStdString(profile));
    dialog.AreaSizeEdit()->setText("60");
    dialog.TimeoutEdit()->setText("15");
    dialog.LogonCheck()->setChecked(true);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The same three values are expected in two places: under the saver key for the current user
    // and under the logon saver key for Users.
    for (const auto& [root, key] : {std::pair{Root::CurrentUser, kSaverKey}, std::pair{Root::Users, kLogonSaverKey}}) {
        EXPECT_EQ(TempStore::Get(root, key, "Profile"), profile) << key;
        EXPECT_EQ(TempStore::Get(root, key, "AreaSize"), "60") << key;
        EXPECT_EQ(TempStore::Get(root, key, "Timeout"), "15") << key;
    }
    // The logon desktop also needs to be told which saver to run and that it is switched on; the
    // three settings alone would not start it.
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonDesktopKey, "SCRNSAVE.EXE"), "lumidra.scr");
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonDesktopKey, "ScreenSaveActive"), "1");
}

// A plain file where a store's folder should be: nothing can be written to that root.
void MakeRootUnwritable(TempStore& store, const char* variable) {
    ::setenv(variable, (store.MakeFile(std::string("plain-") + variable) + "/registry.ini").c_str(), 1);
}

TEST_F(SaverConfigDialogTest, LogonDesktopThatCannotBeWrittenIsSaidButOwnSettingsAreKept) {
    const std::string profile = store_.MakeFile("web.vtrl");
    // The store's path now leads through a plain file, so opening it fails even for root, whom
    // file permissions would not stop. It has to be in place before OK is clicked.
    MakeRootUnwritable(store_, "VANTREL_SYSTEM_REGISTRY");
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText(QString::fromStdString(profile));
    dialog.LogonCheck()->setChecked(true);
    dialog.OkButton()->click();
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_TRUE(prompter_.messages[0].startsWith(kLogonFailedMessage + "\n")) << prompter_.messages[0].toStdString();
    EXPECT_TRUE(prompter_.messages[0].contains("plain-VANTREL_SYSTEM_REGISTRY/registry.ini"));
    // A failure on the logon side is reported but does not undo or hold back the rest: the dialog
    // closes as accepted and the user's own settings stay stored.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "Profile"), profile);
}

TEST_F(SaverConfigDialogTest, OwnSettingsThatCannotBeWrittenKeepTheDialogOpen) {
    const std::string profile = store_.MakeFile("web.vtrl");
    MakeRootUnwritable(store_, "VANTREL_USER_REGISTRY");
    SaverConfigDialog dialog(prompter_);
    dialog.show();
    dialog.ProfileEdit()->setText(QString::fromStdString(profile));
    // Ticked so that the last check means something: a failure on the user's own settings must end
    // OK before the logon desktop is written.
    dialog.LogonCheck()->setChecked(true);
    dialog.OkButton()->click();
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_TRUE(prompter_.messages[0].startsWith(kSaveFailedMessage + "\n")) << prompter_.messages[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(std::filesystem::exists(store_.SystemFile())) << "nothing for the logon desktop either";
}

// The check asks only whether the path exists, not whether it is a file, so tightening it to files
// would break this test.
TEST_F(SaverConfigDialogTest, FolderCountsAsAnExistingPath) {
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText(QString::fromStdString(store_.Folder()));
    dialog.OkButton()->click();
    EXPECT_TRUE(prompter_.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SaverConfigDialogTest, CancelWritesNothing) {
    const std::string profile = store_.MakeFile("web.vtrl");
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText(QString::fromStdString(profile));
    // Path and tick are both changed first, so that Cancel has something it could wrongly save to
    // either store.
    dialog.LogonCheck()->setChecked(true);
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(store_.UserFile()));
    EXPECT_FALSE(std::filesystem::exists(store_.SystemFile()));
}

TEST_F(SaverConfigDialogTest, BrowseStartsAtTheFieldAndReplacesItOnConfirm) {
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText("/p/start.vtrl");
    // Set before the click, because the prompter returns it while the click is still being
    // handled.
    prompter_.choice = "/p/chosen.vtrl";
    dialog.BrowseButton()->click();
    ASSERT_EQ(prompter_.browseStarts.size(), 1u);
    EXPECT_EQ(prompter_.browseStarts[0], "/p/start.vtrl");
    EXPECT_EQ(dialog.ProfileEdit()->text(), "/p/chosen.vtrl");
}

TEST_F(SaverConfigDialogTest, BrowseCancelledKeepsThePath) {
    SaverConfigDialog dialog(prompter_);
    dialog.ProfileEdit()->setText("/p/start.vtrl");
    prompter_.choice.clear();
    dialog.BrowseButton()->click();
    EXPECT_EQ(dialog.ProfileEdit()->text(), "/p/start.vtrl");
    // The path in the field need not exist here: it is checked on OK, so Browse by itself gives no
    // message.
    EXPECT_TRUE(prompter_.messages.empty());
}

}  // namespace
}  // namespace vantrel::saver
