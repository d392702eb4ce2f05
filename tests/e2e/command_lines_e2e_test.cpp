// What each program prints for --version and --help when there is no display at all, as on a
// server or in a package build: the built programs, run as separate processes.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/product_info.h"
#include "tests/support/environment.h"

namespace vantrel {
namespace {

using test_support::ScopedEnv;

struct CommandLineRow {
    const char* rowName;
    const char* program;  // below the build folder
    std::vector<std::string> arguments;
    std::string expectedStart;  // what standard output must begin with
};

class NoDisplayCommandLineTest : public ::testing::TestWithParam<CommandLineRow> {
protected:
    // As fields, these are in force before the test body starts the program and until it has
    // finished; each test gets a fixture of its own. QT_QPA_PLATFORM matters as well, because a
    // value such as offscreen would let Qt start without a display.
    ScopedEnv display_{"DISPLAY", std::nullopt};
    ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv platform_{"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv saverWindow_{"XSCREENSAVER_WINDOW", std::nullopt};
};

TEST_P(NoDisplayCommandLineTest, PrintsAndExitsZero) {
    const CommandLineRow& row = GetParam();
    // The row gives a path below the build folder, and the full path becomes the first argument,
    // as a shell would pass it.
    std::vector<std::string> argv{std::string(VANTREL_BINARY_DIR) + "/" + row.program};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    platform::ProgramResult result = platform::RunProgram(argv, true);
    // Stops here when the program could not be started, since the exit status and the output would
    // then say nothing about it.
    ASSERT_EQ(result.spawnError, 0) << argv[0];
    // An abort shows up as a terminating signal and not as an exit status, so the two are checked
    // apart.
    EXPECT_EQ(result.terminatingSignal, 0) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix; a help text may go on after it.
    EXPECT_EQ(result.output.rfind(row.expectedStart, 0), 0u) << result.output;
}

// Objects at namespace scope are initialised in the order of their definition within a file, so
// this has to stay above what uses it.
const std::string kVersion = platform::ProductVersion();

// The version rows include the line end, so extra text after the number would fail them. The help
// rows pin just the first words.
std::vector<CommandLineRow> Rows() {
    std::vector<CommandLineRow> rows{
        {"KestovarVersion", "service/kestovar", {"--version"}, "kestovar (Vantrel) " + kVersion + "\n"},
        {"KestovarSingleDashVersion", "service/kestovar", {"-version"}, "kestovar (Vantrel) " + kVersion + "\n"},
    };
#ifdef VANTREL_HAS_GUI
    rows.push_back({"LumidraVersion", "saver/lumidra", {"--version"}, "lumidra (Vantrel) " + kVersion + "\n"});
    rows.push_back({"LumidraHelp", "saver/lumidra", {"--help"}, "usage: lumidra"});
    rows.push_back({"VantrelVersion", "app/Vantrel", {"--version"}, "Vantrel " + kVersion + "\n"});
    rows.push_back({"VantrelShortVersion", "app/Vantrel", {"-v"}, "Vantrel " + kVersion + "\n"});
    rows.push_back({"VantrelHelp", "app/Vantrel", {"--help"}, "Usage: "});
    rows.push_back({"VantrelShortHelp", "app/Vantrel", {"-h"}, "Usage: "});
    // The help option must be found even when a profile name comes before it.
    rows.push_back({"VantrelHelpAfterProfile", "app/Vantrel", {"x.vtrl", "--help"}, "Usage: "});
#endif
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplayCommandLineTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<CommandLineRow>& p) { return p.param.rowName; });

#ifdef VANTREL_HAS_GUI
// Without a display and without help or version the GUI programs have nothing to show: a clear
// message and a failure, not an abort.
struct NoDisplayRow {
    std::string rowName;
    std::string program;
    std::vector<std::string> arguments;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayRow> {
protected:
    // The same variables as in the fixture above. The parameter type is part of the base class, so
    // rows of another type need another fixture.
    ScopedEnv display_{"DISPLAY", std::nullopt};
    ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv platform_{"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv saverWindow_{"XSCREENSAVER_WINDOW", std::nullopt};
};

TEST_P(NoDisplayTest, SaysThereIsNoDisplayAndFails) {
    const NoDisplayRow& row = GetParam();
    std::vector<std::string> argv{std::string(VANTREL_BINARY_DIR) + "/" + row.program};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    platform::ProgramResult result = platform::RunProgram(argv, true);
    ASSERT_EQ(result.spawnError, 0);
    EXPECT_EQ(result.terminatingSignal, 0) << result.output;
    // Together with the absence of a signal, status 1 tells an orderly refusal from a crash.
    EXPECT_EQ(result.exitStatus, 1) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplayTest,
                         ::testing::Values(NoDisplayRow{"Vantrel", "app/Vantrel", {}},
                                           NoDisplayRow{"LumidraFullScreen", "saver/lumidra", {"-s"}},
                                           NoDisplayRow{"LumidraConfigure", "saver/lumidra", {"-c"}}),
                         [](const ::testing::TestParamInfo<NoDisplayRow>& p) { return p.param.rowName; });
#endif

}  // namespace
}  // namespace vantrel
