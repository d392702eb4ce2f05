/*
 * Checks how counter paths such as \Memory\Free MBytes are split and built, which bytes count as
 * UTF-8, and which machine names mean this host. Nearly all cases are rows of value-parameterized
 * tables: INSTANTIATE_TEST_SUITE_P supplies a row, and the matching TEST_P reads it through
 * GetParam(). Parsing is tested first on literal text, then on text built by MakeCounterPathText.
 * The last table sends rewritten names through the same build-and-parse pair. The tests share no
 * state, but the host rows depend on the machine that runs them.
 */
#include "engine/perfdata/counter_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>

#include "engine/perfdata/linux/snapshot.h"

namespace vantrel::perf {
namespace {

struct ParseRow {
    // Becomes the end of the test's name, so googletest needs it unique within its table and made
    // of ASCII letters, digits or underscores.
    const char* name;
    std::string text;
    std::string machine, object, instance;
    // Compared separately, because an empty instance string alone would not show whether the
    // parser reported an instance.
    bool hasInstance;
    std::string counter;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the row type's namespace;
// without it, failures would print the struct as raw bytes.
void PrintTo(const ParseRow& row, std::ostream* out) {
    *out << row.name;
}

class ParseTable : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParseTable, SplitsThePathIntoItsParts) {
    const ParseRow& row = GetParam();
    CounterPath path;
    // ASSERT ends the test here, since the parts mean nothing after a failed parse.
    ASSERT_EQ(ParseCounterPath(row.text, &path), kOk);
    EXPECT_EQ(path.machine, row.machine);
    EXPECT_EQ(path.object, row.object);
    EXPECT_EQ(path.instance, row.instance);
    EXPECT_EQ(path.hasInstance, row.hasInstance);
    EXPECT_EQ(path.counter, row.counter);
}

// After C++ unescaping, two leading backslashes introduce a machine (\\server7\Processor(0)\...),
// while one leads straight to the object. Slashes, spaces and square brackets inside the
// parentheses belong to the instance. A hex escape swallows every hex digit after it; in the last
// row the # ends \xA9.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParseTable,
    ::testing::Values(ParseRow{"NoInstance", "\\Memory\\% Committed Bytes In Use", "", "Memory", "", false,
                               "% Committed Bytes In Use"},
                      ParseRow{"Instance", "\\LogicalDisk(_Total)\\% Free Space", "", "LogicalDisk", "_Total",
                               true, "% Free Space"},
                      ParseRow{"Machine", "\\\\server7\\Processor(0)\\% Processor Time", "server7",
                               "Processor", "0", true, "% Processor Time"},
                      ParseRow{"SlashesInNames", "\\Network Interface(eth0)\\Bytes Total/sec", "",
                               "Network Interface", "eth0", true, "Bytes Total/sec"},
                      ParseRow{"MountPointInstance", "\\LogicalDisk(/media/usb [1])\\% Free Space", "",
                               "LogicalDisk", "/media/usb [1]", true, "% Free Space"},
                      ParseRow{"Utf8Instance", "\\Process(caf\xC3\xA9#12)\\Thread Count", "", "Process",
                               "caf\xC3\xA9#12", true, "Thread Count"}),
    [](const ::testing::TestParamInfo<ParseRow>& row) { return std::string(row.param.name); });

TEST(CounterPath, MadeTextParsesBackToTheSameParts) {
    CounterPath path;
    ASSERT_EQ(ParseCounterPath(MakeCounterPathText("PhysicalDisk", "_Total", "% Disk Time"), &path), kOk);
    EXPECT_EQ(path.object, "PhysicalDisk");
    EXPECT_EQ(path.instance, "_Total");
    EXPECT_EQ(path.counter, "% Disk Time");
    // An empty instance drops the parentheses too: the result is not \Memory()\Free MBytes.
    EXPECT_EQ(MakeCounterPathText("Memory", "", "Free MBytes"), "\\Memory\\Free MBytes");
}

struct Utf8Row {
    const char* name;
    std::string text;
    bool valid;
};

void PrintTo(const Utf8Row& row, std::ostream* out) {
    *out << row.name;
}

class Utf8Table : public ::testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8Table, TellsUtf8FromOtherBytes) {
    EXPECT_EQ(IsValidUtf8(GetParam().text), GetParam().valid);
}

// The rejected rows each break a different rule: E2 82 lacks its third byte, C0 AF spells the
// one-byte character 2F in two bytes, ED A0 80 decodes to the surrogate U+D800, and F4 90 80 80 to
// U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Table,
    ::testing::Values(Utf8Row{"Ascii", "abc", true}, Utf8Row{"TwoBytes", "\xC3\xA9", true},
                      Utf8Row{"FourBytes", "\xF0\x9F\x98\x80", true},
                      Utf8Row{"LoneContinuation", "\x80", false}, Utf8Row{"Latin1Byte", "caf\xE9", false},
                      Utf8Row{"CutShort", "\xE2\x82", false}, Utf8Row{"Overlong", "\xC0\xAF", false},
                      Utf8Row{"Surrogate", "\xED\xA0\x80", false},
                      Utf8Row{"BeyondUnicode", "\xF4\x90\x80\x80", false}),
    [](const ::testing::TestParamInfo<Utf8Row>& row) { return std::string(row.param.name); });

struct MachineRow {
    const char* name;
    std::string machine;
    bool local;
};

void PrintTo(const MachineRow& row, std::ostream* out) {
    *out << row.name;
}

class MachineTable : public ::testing::TestWithParam<MachineRow> {};

TEST_P(MachineTable, KnowsThisHost) {
    EXPECT_EQ(IsLocalMachine(GetParam().machine), GetParam().local);
}

std::string HostName() {
    // HOST_NAME_MAX leaves out the terminator. The zeroed array and the size passed one short keep
    // the last byte zero, as POSIX does not promise termination for a truncated name.
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineTable,
                         ::testing::Values(MachineRow{"None", "", true},
                                           MachineRow{"Localhost", "localhost", true},
                                           MachineRow{"LocalhostCapitals", "LocalHost", true},
                                           MachineRow{"LoopbackAddress", "127.0.0.1", true},
                                           MachineRow{"HostName", HostName(), true},
                                           MachineRow{"HostNameWithSlashes", "\\\\" + HostName(), true},
                                           MachineRow{"OtherMachine", "elsewhere.invalid", false},
                                           MachineRow{"OtherAddress", "10.1.2.3", false},
                                           MachineRow{"Ipv6Loopback", "::1", true},
                                           MachineRow{"Ipv6LoopbackInBrackets", "[::1]", true},
                                           MachineRow{"LocalhostWithPort", "localhost:9740", false},
                                           MachineRow{"OtherLoopbackAddress", "127.0.0.2", false}),
                         [](const ::testing::TestParamInfo<MachineRow>& row) {
                             return std::string(row.param.name);
                         });

struct InstanceNameRow {
    const char* name;
    std::string raw;
    std::string expected;
};

void PrintTo(const InstanceNameRow& row, std::ostream* out) {
    *out << row.name;
}

class InstanceNameTable : public ::testing::TestWithParam<InstanceNameRow> {};

// Whatever a device, mount or command is called, its instance must fit a counter path.
TEST_P(InstanceNameTable, FitsACounterPath) {
    // A copy, because GetParam() is const and MakeInstanceName rewrites its argument in place.
    std::string name = GetParam().raw;
    procfs::MakeInstanceName(&name);
    EXPECT_EQ(name, GetParam().expected);
    CounterPath path;
    EXPECT_EQ(ParseCounterPath(MakeCounterPathText("Process", name, "Thread Count"), &path), kOk);
    // Compares with the rewritten name, not the raw one: the rewriting may lose characters, the
    // path may not.
    EXPECT_EQ(path.instance, name);
}

// Characters that delimit a path get lookalikes: ( ) become [ ] and a backslash becomes a slash.
// Control characters and invalid bytes each become one question mark, so the tab in the Control
// row gives a?b, while the valid pair C3 A9 stays.
INSTANTIATE_TEST_SUITE_P(
    Names, InstanceNameTable,
    ::testing::Values(InstanceNameRow{"Plain", "eth0", "eth0"},
                      InstanceNameRow{"Parentheses", "Web Content (x)", "Web Content [x]"},
                      InstanceNameRow{"Backslash", "a\\b", "a/b"}, InstanceNameRow{"Control", "a\tb", "a?b"},
                      InstanceNameRow{"Utf8Kept", "caf\xC3\xA9", "caf\xC3\xA9"},
                      InstanceNameRow{"BadByteReplaced", "caf\xE9", "caf?"}),
    [](const ::testing::TestParamInfo<InstanceNameRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vantrel::perf
