/*
 * Checks how the saver's arguments and the text of $XSCREENSAVER_WINDOW together become a mode, a
 * window id and an error text. Rows of one table run as separate tests through
 * ParseSaverCommandLine, which gets both inputs as parameters, so the tests set no environment
 * variable. The table only asks whether there is an error text; a separate test looks at what it
 * says.
 */
#include "saver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::saver {
namespace {

// Rows that expect Invalid also expect window id 0, so a refused command must not leave a
// half-read id behind.
struct CommandRow {
    const char* name;
    std::vector<std::string> args;
    const char* environment;  // $XSCREENSAVER_WINDOW, null when unset
    SaverMode mode;
    // 0 where no window is given or used: PasswordWithParent passes 1234 and still expects 0.
    std::uint64_t windowId;
};

// GoogleTest finds this by the type of its argument and prints the row's name instead of its
// bytes.
void PrintTo(const CommandRow& row, std::ostream* os) { *os << row.name; }

class CommandLineTest : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLineTest, GivesModeAndWindow) {
    const CommandRow& row = GetParam();
    const SaverCommand command = ParseSaverCommandLine(row.args, row.environment);
    EXPECT_EQ(command.mode, row.mode) << command.error;
    EXPECT_EQ(command.windowId, row.windowId);
    // Works in both directions: Invalid needs an error text, and any other mode must leave it
    // empty.
    EXPECT_EQ(command.error.empty(), row.mode != SaverMode::Invalid) << command.error;
}

// Ids are read as decimal or, after 0x, as hexadecimal: "-C:0x10" gives 16. Arguments rank above
// the environment: "/c" keeps id 0 although a window is set there, and "--window-id 123" wins over
// 0x5. "-root" does use the environment, and "nonsense" there is Invalid instead of falling back
// to full screen.
const CommandRow kRows[] = {
    {"NoArgumentsConfigures", {}, nullptr, SaverMode::Configure, 0},
    {"EmptyEnvironmentIsUnset", {}, "", SaverMode::Configure, 0},
    {"DashS", {"-s"}, nullptr, SaverMode::FullScreen, 0},
    {"SlashCapitalS", {"/S"}, nullptr, SaverMode::FullScreen, 0},
    {"FullScreenIgnoresLaterArguments", {"/s", "extra"}, nullptr, SaverMode::FullScreen, 0},
    {"SLetterWithTextIsUnknown", {"-save"}, nullptr, SaverMode::Invalid, 0},
    {"PreviewIdAsNextArgument", {"/p", "1234"}, nullptr, SaverMode::Preview, 1234},
    {"PreviewIdAfterColon", {"-P:1234"}, nullptr, SaverMode::Preview, 1234},
    {"PreviewIdRunTogether", {"/p1234"}, nullptr, SaverMode::Preview, 1234},
    {"PreviewHexadecimalId", {"-p", "0x3a00007"}, nullptr, SaverMode::Preview, 0x3a00007},
    {"LetterLIsPreview", {"/l", "77"}, nullptr, SaverMode::Preview, 77},
    {"PreviewWithoutId", {"/p"}, nullptr, SaverMode::Invalid, 0},
    {"PreviewWithColonOnly", {"/p:"}, nullptr, SaverMode::Invalid, 0},
    {"PreviewZeroId", {"/p", "0"}, nullptr, SaverMode::Invalid, 0},
    {"PreviewIdWithJunk", {"/p", "12ab"}, nullptr, SaverMode::Invalid, 0},
    {"PreviewIdTooLarge", {"/p", "99999999999999999999999"}, nullptr, SaverMode::Invalid, 0},
    {"PreviewNegativeId", {"/p", "-5"}, nullptr, SaverMode::Invalid, 0},
    {"ConfigureAlone", {"/c"}, nullptr, SaverMode::Configure, 0},
    {"ConfigureWithParentAfterColon", {"/c:4242"}, nullptr, SaverMode::Configure, 4242},
    {"ConfigureCapitalWithParent", {"-C:0x10"}, nullptr, SaverMode::Configure, 16},
    {"ConfigureParentAsNextArgument", {"/c", "99"}, nullptr, SaverMode::Configure, 99},
    {"ConfigureBadParent", {"/c:window"}, nullptr, SaverMode::Invalid, 0},
    {"Password", {"/a"}, nullptr, SaverMode::ChangePassword, 0},
    {"PasswordWithParent", {"-A", "1234"}, nullptr, SaverMode::ChangePassword, 0},
    {"RootAloneIsFullScreen", {"-root"}, nullptr, SaverMode::FullScreen, 0},
    {"RootWithEnvironmentEmbeds", {"-root"}, "0x1c00003", SaverMode::Preview, 0x1c00003},
    {"DoubleDashRoot", {"--root"}, "4711", SaverMode::Preview, 4711},
    {"RootWithBadEnvironment", {"-root"}, "nonsense", SaverMode::Invalid, 0},
    {"EnvironmentAloneEmbeds", {}, "0x200000a", SaverMode::Preview, 0x200000a},
    {"LettersWinOverEnvironment", {"/c"}, "0x200000a", SaverMode::Configure, 0},
    {"WindowId", {"-window-id", "0x4a00001"}, nullptr, SaverMode::Preview, 0x4a00001},
    {"WindowIdDecimalLongForm", {"--window-id", "123"}, "0x5", SaverMode::Preview, 123},
    {"WindowIdMissing", {"-window-id"}, nullptr, SaverMode::Invalid, 0},
    {"WindowIdNotANumber", {"-window-id", "root"}, nullptr, SaverMode::Invalid, 0},
    {"Help", {"--help"}, nullptr, SaverMode::Help, 0},
    {"Version", {"--version"}, nullptr, SaverMode::Version, 0},
    {"UnknownLetter", {"/x"}, nullptr, SaverMode::Invalid, 0},
    {"BareWord", {"s"}, nullptr, SaverMode::Invalid, 0},
    {"LoneDash", {"-"}, nullptr, SaverMode::Invalid, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<CommandRow>& row) { return row.param.name; });

// The table's tests are registered as Rows/CommandLineTest, so this plain suite can share the
// name.
TEST(CommandLineTest, ErrorNamesTheArgument) {
    const std::vector<std::string> args = {"--frobnicate"};
    const SaverCommand command = ParseSaverCommandLine(args, nullptr);
    EXPECT_EQ(command.mode, SaverMode::Invalid);
    EXPECT_NE(command.error.find("--frobnicate"), std::string::npos) << command.error;
}

}  // namespace
}  // namespace vantrel::saver
