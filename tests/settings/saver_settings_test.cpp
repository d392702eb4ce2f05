/*
 * Checks how the saver settings are read from and written to the settings store, and how the saver
 * is entered for the logon desktop. Each test plants values through its TempStore, calls the
 * function under test, and compares the resulting struct or the values that TempStore::Get finds.
 * The reading tests fix the order of fallback for the profile: the saver key's own, then File1 of
 * the recent-file list, then empty. A number and its text are checked apart, because the text is
 * kept as stored while the number is what could be parsed from it.
 */
#include "settings/saver_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_store.h"

namespace vantrel::settings {
namespace {

using platform::kRecentFileListKey;
using platform::Root;
using test_support::TempStore;

class SaverSettingsTest : public testing::Test {
protected:
    TempStore store_;
};

// A missing saver key alone is no failure: the read still returns true because File1 supplies the
// profile. The numbers then come from the defaults, 40 and 20.
TEST_F(SaverSettingsTest, NoSaverKeyTakesTheRecentProfileAndDefaults) {
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File1", "/home/ann/profiles/web.vtrl");
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File2", "/home/ann/profiles/old.vtrl");
    SaverSettings settings;
    EXPECT_TRUE(ReadSaverSettings(&settings));
    EXPECT_EQ(settings.profilePath, "/home/ann/profiles/web.vtrl");
    EXPECT_EQ(settings.areaSize, 40);
    EXPECT_EQ(settings.areaSizeText, "40");
    EXPECT_EQ(settings.timeout, 20);
    EXPECT_EQ(settings.timeoutText, "20");
    EXPECT_FALSE(settings.applyAtLogon);
}

TEST_F(SaverSettingsTest, EmptyStoreGivesDefaultsAndReportsTheFailedRead) {
    SaverSettings settings;
    // The old path must be gone afterwards, which shows that even a read returning false resets
    // the whole struct to its defaults.
    settings.profilePath = "left over";
    EXPECT_FALSE(ReadSaverSettings(&settings));
    EXPECT_EQ(settings, SaverSettings{});
    EXPECT_FALSE(std::filesystem::exists(store_.UserFile())) << "reading must not create the store";
}

TEST_F(SaverSettingsTest, SaverKeyWithoutProfileFallsBackToRecentFile) {
    store_.Set(Root::CurrentUser, kSaverKey, "AreaSize", "55");
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File1", "/p/recent.vtrl");
    SaverSettings settings;
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.profilePath, "/p/recent.vtrl");
    EXPECT_EQ(settings.areaSize, 55);
}

TEST_F(SaverSettingsTest, SaverProfileWinsOverRecentFile) {
    store_.Set(Root::CurrentUser, kSaverKey, "Profile", "/p/saver.vtrl");
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File1", "/p/recent.vtrl");
    SaverSettings settings;
    EXPECT_TRUE(ReadSaverSettings(&settings));
    EXPECT_EQ(settings.profilePath, "/p/saver.vtrl");
}

TEST_F(SaverSettingsTest, ValueNamesCompareWithoutCase) {
    // The key path is written in odd case as well as the value name. If either were compared
    // exactly, the value would not be found and the default 40 would come back.
    store_.Set(Root::CurrentUser, "SOFTWARE\\haldorn\\Vantrel\\screen saver", "areasize", "70");
    SaverSettings settings;
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.areaSize, 70);
}

// One stored text with the number and the text expected from it. The name also becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct NumberRow {
    const char* name;
    const char* stored;  // null: value absent
    int value;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumberRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const NumberRow& row, std::ostream* os) { *os << row.name; }

class StoredAreaSizeTest : public testing::TestWithParam<NumberRow> {
protected:
    TempStore store_;
};

TEST_P(StoredAreaSizeTest, ReadsAs) {
    const NumberRow& row = GetParam();
    // Makes the saver key exist in every row, so that "Absent" tests a missing value and not a
    // missing key.
    store_.Set(Root::CurrentUser, kSaverKey, "Profile", "/p/x.vtrl");
    if (row.stored) store_.Set(Root::CurrentUser, kSaverKey, "AreaSize", row.stored);
    SaverSettings settings;
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.areaSize, row.value);
    EXPECT_EQ(settings.areaSizeText, row.text);
}

// A text that gives zero or no number is replaced as a whole, value and text: "0" reads as 40 with
// the text "40". Any other number keeps its text, so "75%" reads as 75 and stays "75%". The last
// two rows both spell 60 and mark the length limit: 23 characters are read, 24 count as unreadable
// and give the default.
const NumberRow kAreaRows[] = {
    {"Absent", nullptr, 40, "40"},
    {"Zero", "0", 40, "40"},
    {"NotADigit", "x", 40, "40"},
    {"Empty", "", 40, "40"},
    {"LeadingZeroKeepsText", "040", 40, "040"},
    {"TrailingTextKeepsText", "75%", 75, "75%"},
    {"LeadingBlank", " 30", 30, " 30"},
    // No range check on reading: the saver window and the dialog deal with these.
    {"AboveRange", "250", 250, "250"},
    {"Negative", "-5", -5, "-5"},
    {"TwentyThreeCharacters", "00000000000000000000060", 60, "00000000000000000000060"},
    {"TooLongForItsRoom", "000000000000000000000060", 40, "40"},
};

// Names each test after its row, as in Rows/StoredAreaSizeTest.ReadsAs/Zero, in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Rows, StoredAreaSizeTest, testing::ValuesIn(kAreaRows),
                         [](const testing::TestParamInfo<NumberRow>& row) { return row.param.name; });

TEST_F(SaverSettingsTest, TimeoutZeroOrTextReadsAsTwenty) {
    store_.Set(Root::CurrentUser, kSaverKey, "Timeout", "0");
    SaverSettings settings;
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.timeout, 20);
    EXPECT_EQ(settings.timeoutText, "20");
    store_.Set(Root::CurrentUser, kSaverKey, "Timeout", "soon");
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.timeout, 20);
    // Both results so far equal the default, so this step shows that a stored time-out is used at
    // all, and that each call reads the store afresh.
    store_.Set(Root::CurrentUser, kSaverKey, "Timeout", "7");
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.timeout, 7);
}

TEST_F(SaverSettingsTest, ProfilePathLimitCountsCharactersNotBytes) {
    // 259 characters, most of them two bytes long in UTF-8.
    std::string path = "/";
    // With the slash this comes to 517 bytes. A limit of 259 bytes would turn the path down and
    // yield /p/recent.vtrl instead.
    for (int i = 0; i < 258; ++i) path += "\xc3\xa9";
    store_.Set(Root::CurrentUser, kSaverKey, "Profile", path);
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File1", "/p/recent.vtrl");
    SaverSettings settings;
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.profilePath, path);
}

// At 260 characters the path is one over the limit. It is treated as if it were absent, not cut
// short, since a cut path would name another file.
TEST_F(SaverSettingsTest, ProfilePathTooLongFallsBackToRecentFile) {
    store_.Set(Root::CurrentUser, kSaverKey, "Profile", "/" + std::string(259, 'a'));
    store_.Set(Root::CurrentUser, kRecentFileListKey, "File1", "/p/recent.vtrl");
    SaverSettings settings;
    ReadSaverSettings(&settings);
    EXPECT_EQ(settings.profilePath, "/p/recent.vtrl");
}

TEST_F(SaverSettingsTest, WriteBuildsTheKeyInAnEmptyStoreAndKeepsTextsAsTyped) {
    SaverSettings settings;
    settings.profilePath = "/p/mine.vtrl";
    // The text and the number differ in form on purpose: "040" in the store shows that the text is
    // what gets written, not the number printed anew.
    settings.areaSizeText = "040";
    settings.areaSize = 40;
    settings.timeoutText = "9";
    settings.timeout = 9;
    EXPECT_EQ(WriteSaverSettings(Root::CurrentUser, kSaverKey, settings), platform::kStoreOk);
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "Profile"), "/p/mine.vtrl");
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "AreaSize"), "040");
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "Timeout"), "9");

    // Reading "040" gives 40 again and keeps the text, so the round trip must reproduce the struct
    // as a whole.
    SaverSettings back;
    ReadSaverSettings(&back);
    EXPECT_EQ(back, settings);
}

TEST_F(SaverSettingsTest, WriteUnderExistingParentAddsOnlyTheMissingParts) {
    // A value in a neighbouring key under the same parent; building the saver key beside it must
    // not disturb it.
    store_.Set(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Settings", "NewFileNum", "3");
    SaverSettings settings;
    settings.profilePath = "/p/a.vtrl";
    EXPECT_EQ(WriteSaverSettings(Root::CurrentUser, kSaverKey, settings), platform::kStoreOk);
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, "Software\\Haldorn\\Vantrel\\Settings", "NewFileNum"), "3");
    // The texts were not set here, so this is the default text that a new SaverSettings carries.
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kSaverKey, "AreaSize"), "40");
}

// Root::Users lives in the file named by VANTREL_SYSTEM_REGISTRY. A path below a plain file cannot
// be created by root either, whereas a folder closed by its mode bits would not stop root.
TEST_F(SaverSettingsTest, WriteIntoAnUnwritableStoreFailsAndWritesNothing) {
    // A plain file where the store's folder should be: nothing can be created below it.
    ::setenv("VANTREL_SYSTEM_REGISTRY", (store_.MakeFile("plain") + "/system.ini").c_str(), 1);
    SaverSettings settings;
    settings.profilePath = "/p/a.vtrl";
    EXPECT_NE(WriteSaverSettings(Root::Users, kLogonSaverKey, settings), platform::kStoreOk);
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonSaverKey, "Profile"), "<missing>");
}

TEST_F(SaverSettingsTest, SetLogonSaverNamesThisSaverForTheLogonDesktop) {
    EXPECT_EQ(SetLogonSaver(), platform::kStoreOk);
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonDesktopKey, "SCRNSAVE.EXE"), "lumidra.scr");
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonDesktopKey, "ScreenSaveActive"), "1");
    // The entry belongs under Root::Users only; the current user's own desktop settings must stay
    // as they were.
    EXPECT_EQ(TempStore::Get(Root::CurrentUser, kLogonDesktopKey, "SCRNSAVE.EXE"), "<missing>");
}

TEST_F(SaverSettingsTest, SetLogonSaverReportsAnUnwritableStore) {
    ::setenv("VANTREL_SYSTEM_REGISTRY", (store_.MakeFile("plain") + "/system.ini").c_str(), 1);
    EXPECT_NE(SetLogonSaver(), platform::kStoreOk);
}

// One value that must be replaced and one that must survive, so neither skipping an existing entry
// nor rewriting the whole key would pass.
TEST_F(SaverSettingsTest, SetLogonSaverKeepsOtherDesktopValues) {
    store_.Set(Root::Users, kLogonDesktopKey, "Wallpaper", "/usr/share/backgrounds/x.png");
    store_.Set(Root::Users, kLogonDesktopKey, "SCRNSAVE.EXE", "other.scr");
    SetLogonSaver();
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonDesktopKey, "SCRNSAVE.EXE"), "lumidra.scr");
    EXPECT_EQ(TempStore::Get(Root::Users, kLogonDesktopKey, "Wallpaper"), "/usr/share/backgrounds/x.png");
}

}  // namespace
}  // namespace vantrel::settings
