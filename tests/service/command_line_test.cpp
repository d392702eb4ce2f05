/*
 * Runs ParseCommandLine over a table of argument vectors, checks the action and the arguments it
 * returns, and compares the usage text character by character. The table feeds one parameterized
 * test, so a failing row is reported under its own name and the other rows still run. Accepted
 * spellings stand beside near misses, such as a missing dash or a suffix, which come out as
 * Dispatch.
 */
#include "service/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::service {
namespace {

struct CommandRow {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* rowName;
    // Index 0 is the program's own name and index 1 the word that decides. The EmptyVector row has
    // neither, so the parser cannot assume that either exists.
    std::vector<std::string> argv;
    Action expected;
};

class CommandLineTest : public ::testing::TestWithParam<CommandRow> {};

TEST_P(CommandLineTest, ChoosesTheAction) {
    const CommandRow& row = GetParam();
    Command command = ParseCommandLine(row.argv);
    EXPECT_EQ(command.action, row.expected);
    // The run needs the whole vector: the profile is the word at index 2.
    EXPECT_EQ(command.arguments, row.argv);
}

// Case is ignored and a slash can replace the dash. A double dash works for version and help,
// while --run is Dispatch. The whole word has to match, so -running is not -run.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(
        CommandRow{"Install", {"kestovar", "-install"}, Action::Install},
        CommandRow{"Remove", {"kestovar", "-remove"}, Action::Remove},
        CommandRow{"RunWithoutProfile", {"kestovar", "-run"}, Action::Run},
        CommandRow{"RunWithProfile", {"kestovar", "-run", "/srv/web.vtrl"}, Action::Run},
        CommandRow{"UpperCaseRun", {"kestovar", "-RUN"}, Action::Run},
        CommandRow{"MixedCaseInstall", {"kestovar", "-InStAlL"}, Action::Install},
        CommandRow{"SlashRun", {"kestovar", "/run"}, Action::Run},
        CommandRow{"SlashRemove", {"kestovar", "/remove"}, Action::Remove},
        CommandRow{"Version", {"kestovar", "--version"}, Action::Version},
        CommandRow{"SingleDashVersion", {"kestovar", "-VERSION"}, Action::Version},
        CommandRow{"ListAll", {"kestovar", "-list"}, Action::List},
        CommandRow{"ListOneObject", {"kestovar", "/LIST", "Sensor"}, Action::List},
        CommandRow{"DoubleDashHelp", {"kestovar", "--help"}, Action::Help},
        CommandRow{"DashHelp", {"kestovar", "-help"}, Action::Help},
        CommandRow{"DashH", {"kestovar", "-h"}, Action::Help},
        CommandRow{"DashQuestionMark", {"kestovar", "-?"}, Action::Help},
        CommandRow{"SlashQuestionMark", {"kestovar", "/?"}, Action::Help},
        CommandRow{"HelpWithoutDash", {"kestovar", "help"}, Action::Dispatch},
        CommandRow{"DashHelpWithSuffix", {"kestovar", "-helpme"}, Action::Dispatch},
        CommandRow{"UnknownWord", {"kestovar", "-start"}, Action::Dispatch},
        CommandRow{"WordWithoutDash", {"kestovar", "run"}, Action::Dispatch},
        CommandRow{"DoubleDash", {"kestovar", "--run"}, Action::Dispatch},
        CommandRow{"WordWithSuffix", {"kestovar", "-running"}, Action::Dispatch},
        CommandRow{"DashAlone", {"kestovar", "-"}, Action::Dispatch},
        CommandRow{"EmptyArgument", {"kestovar", ""}, Action::Dispatch},
        CommandRow{"NoArguments", {"kestovar"}, Action::Dispatch},
        CommandRow{"EmptyVector", {}, Action::Dispatch}),
    [](const ::testing::TestParamInfo<CommandRow>& p) { return p.param.rowName; });

// Compared whole, so a shifted column or a lost final newline fails too.
TEST(UsageTextTest, HasTheFiveLinesWithTheProgramName) {
    EXPECT_EQ(UsageText(),
              "Usage:\n"
              "  kestovar -install        to install the service\n"
              "  kestovar -remove         to remove the service\n"
              "  kestovar -run [profile]  to start as a console app\n"
              "  kestovar -list [object]  to list the counter paths of this machine\n");
}

}  // namespace
}  // namespace vantrel::service
