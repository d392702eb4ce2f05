// The files an installation adds beside the programs, checked with the tools that read them: the
// service unit with systemd-analyze, the manual pages with man, the completions with bash.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "service/service_install.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;
using test_support::WriteFile;

const std::string kBuild = VANTREL_BINARY_DIR;
const std::string kSource = VANTREL_SOURCE_DIR;

// Runs a program with its standard error folded into the output that is returned.
platform::ProgramResult RunWithErrors(std::vector<std::string> argv) {
    // The caller's first word becomes $0 and the rest "$@", so no argument is pasted into the
    // script and none needs quoting. The exec replaces the shell, so the exit status is that of
    // the program.
    argv.insert(argv.begin(), {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
    return platform::RunProgram(argv, true);
}

// Writes a fresh unit file, with the program path of this build, into a temporary folder for each
// test, so nothing has to be installed.
class ServiceUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit_ = temp_ / service::kUnitFileName;
        WriteFile(unit_, service::UnitText(kBuild + "/service/kestovar"));
    }
    TempFolder temp_;
    std::string unit_;
    // Documentation=man:kestovar(8) is checked against the pages of this build.
    ScopedEnv manPath_{"MANPATH", kBuild + "/man"};
};

// Empty output is required besides status 0: a warning that leaves the status at 0 would otherwise
// go unnoticed.
TEST_F(ServiceUnitTest, SystemdFindsNothingToComplainAbout) {
    platform::ProgramResult result = RunWithErrors({"systemd-analyze", "verify", unit_});
    ASSERT_EQ(result.spawnError, 0) << "systemd-analyze is missing: scripts/install-deps installs it";
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

// Works on the file alone because of --offline, and reads the score from the summary line. The
// pattern spells out the unit's name, so it has to change together with kUnitFileName. A score of
// 3.0 passes and 3.1 fails.
TEST_F(ServiceUnitTest, ExposureIsAtMostThree) {
    platform::ProgramResult result =
        RunWithErrors({"systemd-analyze", "security", "--offline=true", "--no-pager", unit_});
    ASSERT_EQ(result.spawnError, 0);
    std::smatch match;
    const std::regex overall("Overall exposure level for Vantrel\\.service: ([0-9]+\\.[0-9])");
    ASSERT_TRUE(std::regex_search(result.output, match, overall)) << result.output;
    const double exposure = std::strtod(match[1].str().c_str(), nullptr);
    // Printed on success too, so a score creeping towards the limit can be seen in the test log.
    std::printf("systemd-analyze security exposure of the unit: %.1f\n", exposure);
    EXPECT_LE(exposure, 3.0) << result.output;
}

struct PageRow {
    const char* name;
    const char* page;  // below <build>/man
};

class ManualPageTest : public ::testing::TestWithParam<PageRow> {};

TEST_P(ManualPageTest, FormatsWithoutWarnings) {
    const std::string page = kBuild + "/man/" + GetParam().page;
    struct stat st;
    // Checked first so that a page that was not built is reported as such and not as a man error.
    ASSERT_EQ(::stat(page.c_str(), &st), 0) << page << " was not built";
    // A fixed width keeps line-breaking warnings independent of the terminal the tests run in.
    ScopedEnv width("MANWIDTH", "80");
    // The order of the redirections matters: errors go to the captured output first, then the
    // formatted page is discarded. The other way round, the warnings would vanish too.
    platform::ProgramResult result =
        platform::RunProgram({"sh", "-c", "man --warnings -l \"$0\" 2>&1 >/dev/null", page}, true);
    ASSERT_EQ(result.spawnError, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "") << page;
}

// The two pages under the #ifdef are expected only in a build with the GUI; listing them otherwise
// would fail at the stat check.
std::vector<PageRow> Pages() {
    std::vector<PageRow> pages{{"Kestovar", "man8/kestovar.8.gz"}, {"Profile", "man5/vantrel-profile.5.gz"}};
#ifdef VANTREL_HAS_GUI
    pages.push_back({"Vantrel", "man1/Vantrel.1.gz"});
    pages.push_back({"Lumidra", "man6/lumidra.6.gz"});
#endif
    return pages;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPageTest, ::testing::ValuesIn(Pages()),
                         [](const ::testing::TestParamInfo<PageRow>& p) { return p.param.name; });

struct CompletionRow {
    const char* name;
    const char* program;
    std::vector<std::string> words;  // the command line so far, the word being completed last
    std::string expected;            // the sorted candidates, one per line
};

class CompletionTest : public ::testing::TestWithParam<CompletionRow> {};

// Sources the completion script in a clean bash, sets the variables bash would set, calls the
// function named after the program with a leading underscore and prints its candidates. It changes
// into the folder first, so file candidates come out as bare names.
TEST_P(CompletionTest, OffersTheRightWords) {
    const CompletionRow& row = GetParam();
    TempFolder folder;
    // Includes files that must not be offered, such as notes.txt and index.html.
    for (const char* file : {"web.vtrl", "notes.txt", "web-log.csv", "web-log-bkup.html", "index.html"})
        WriteFile(folder / file, "");
    ASSERT_EQ(::mkdir((folder / "Logs").c_str(), 0755), 0);

    std::string words;
    // The quotes keep an empty last word as an array element; without them, completing a new word
    // could not be expressed. A word must not contain a single quote itself.
    for (const std::string& word : row.words) words += " '" + word + "'";
    // For the words "kestovar" and "-r" this gives COMP_CWORD=1, the index of the last word.
    // Sorting in the C locale puts capitals first and "-" before ".", so the expected order is
    // Logs, web-log-bkup.html, web-log.csv, web.vtrl on any machine.
    const std::string script = "cd \"$1\" && . \"$0\" && COMP_WORDS=(" + words + ") && COMP_CWORD=" +
                               std::to_string(row.words.size() - 1) + " && _" + row.program +
                               " && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
    platform::ProgramResult result = platform::RunProgram(
        {"bash", "--norc", "--noprofile", "-c", script, kSource + "/data/bash-completion/" + row.program,
         folder.Path()},
        true);
    ASSERT_EQ(result.spawnError, 0);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, row.expected);
}

// A lone newline stands for no candidates, because printf applies its format once even when the
// array is empty.
INSTANTIATE_TEST_SUITE_P(
    Programs, CompletionTest,
    ::testing::Values(
        CompletionRow{"KestovarWords", "kestovar", {"kestovar", "-r"}, "-remove\n-run\n"},
        CompletionRow{"KestovarLongOptions", "kestovar", {"kestovar", "--"}, "--help\n--version\n"},
        CompletionRow{"KestovarProfilesAfterRun", "kestovar", {"kestovar", "-run", ""}, "Logs\nweb.vtrl\n"},
        CompletionRow{"KestovarProfilesAfterUpperCaseRun", "kestovar", {"kestovar", "-RUN", "w"}, "web.vtrl\n"},
        CompletionRow{"KestovarNothingAfterInstall", "kestovar", {"kestovar", "-install", ""}, "\n"},
        CompletionRow{"VantrelProfilesAndLogs", "Vantrel", {"Vantrel", ""},
                      "Logs\nweb-log-bkup.html\nweb-log.csv\nweb.vtrl\n"},
        CompletionRow{"VantrelOptions", "Vantrel", {"Vantrel", "--"}, "--help\n--version\n"},
        CompletionRow{"LumidraWords", "lumidra", {"lumidra", "-r"}, "-root\n"},
        CompletionRow{"LumidraNoFiles", "lumidra", {"lumidra", "-s", ""}, "\n"}),
    [](const ::testing::TestParamInfo<CompletionRow>& p) { return p.param.name; });

}  // namespace
}  // namespace vantrel
