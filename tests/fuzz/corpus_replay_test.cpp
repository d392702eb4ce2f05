// The fuzzers' seed corpora, replayed as ordinary tests (and so under the sanitizers): every file
// keeps the property its fuzzer checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "tests/fuzz/counter_path_check.h"
#include "tests/fuzz/load_check.h"
#include "tests/fuzz/log_read_check.h"
#include "tests/fuzz/settings_check.h"
#include "tests/profile/profile_test_support.h"

namespace vantrel {
namespace {

std::string CorpusPath(const std::string& corpus) {
    return testing_support::SourcePath("tests/fuzz/corpus/" + corpus);
}

// Lists the plain files of one corpus, so a new seed becomes a test without a change here.
// Directory order is unspecified; sorting keeps the order of the tests stable.
std::vector<std::string> CorpusFiles(const std::string& corpus) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(corpus))) {
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "a-b.csv"
// becomes "a_b_csv". Seeds that differ only in punctuation would collide, and duplicate names are
// refused.
std::string RowName(const ::testing::TestParamInfo<std::string>& row) {
    std::string name = row.param;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // above 0x7F can be.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::string Seed(const std::string& corpus, const std::string& file) {
    return testing_support::ReadFile(CorpusPath(corpus) + "/" + file);
}

class LoadCorpus : public ::testing::TestWithParam<std::string> {};

// Each seed gets its own folder and two new monitors, so no seed depends on one loaded earlier.
// The fuzzer, in contrast, reuses its pair across inputs.
TEST_P(LoadCorpus, LoadsAndRoundTrips) {
    testing_support::TempFolder dir;
    Monitor first(false);
    Monitor second(false);
    EXPECT_EQ(fuzz::CheckLoadRoundTrip(first, second, dir.Path(), Seed("load", GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(Load, LoadCorpus, ::testing::ValuesIn(CorpusFiles("load")), RowName);

class LogCorpus : public ::testing::TestWithParam<std::string> {};

// The check returns its complaint as text; comparing with "" makes GoogleTest print that text on
// failure.
TEST_P(LogCorpus, ReadsConsistently) {
    EXPECT_EQ(fuzz::CheckLogRead(Seed("log", GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(Log, LogCorpus, ::testing::ValuesIn(CorpusFiles("log")), RowName);

class SettingsCorpus : public ::testing::TestWithParam<std::string> {};

// A seed that is refused as damaged passes too, provided the store gives a reason.
TEST_P(SettingsCorpus, ReadsAndRoundTrips) {
    EXPECT_EQ(fuzz::CheckSettingsRoundTrip(Seed("settings", GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsCorpus, ::testing::ValuesIn(CorpusFiles("settings")), RowName);

class CounterPathCorpus : public ::testing::TestWithParam<std::string> {};

// Seeds that are no valid path belong here as well: a clean refusal counts as success.
TEST_P(CounterPathCorpus, ParsesIntoPartsThatMakeItAgain) {
    EXPECT_EQ(fuzz::CheckCounterPath(Seed("counter_path", GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(CounterPath, CounterPathCorpus, ::testing::ValuesIn(CorpusFiles("counter_path")),
                         RowName);

}  // namespace
}  // namespace vantrel
