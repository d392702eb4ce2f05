// The fuzzers' seed corpora, replayed as ordinary tests: each profile loads, and saving what was
// loaded and loading it again gives the same profile; each log is read consistently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "tests/fuzz/load_check.h"
#include "tests/fuzz/log_read_check.h"
#include "tests/profile/profile_test_support.h"

namespace vantrel {
namespace {

std::vector<std::string> CorpusFiles(const std::string& target) {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(testing_support::SourcePath("tests/fuzz/corpus/" + target))) {
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, LoadsAndRoundTrips) {
    testing_support::TempFolder dir;
    Monitor first(false);
    Monitor second(false);
    const std::string bytes = testing_support::ReadFile(testing_support::SourcePath("tests/fuzz/corpus/load/" + GetParam()));
    EXPECT_EQ(fuzz::CheckLoadRoundTrip(first, second, dir.Path(), bytes), "");
}

std::string RowName(const ::testing::TestParamInfo<std::string>& row) {
    std::string name = row.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Load, CorpusReplay, ::testing::ValuesIn(CorpusFiles("load")), RowName);

class LogCorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(LogCorpusReplay, ReadsConsistently) {
    const std::string bytes = testing_support::ReadFile(testing_support::SourcePath("tests/fuzz/corpus/log/" + GetParam()));
    EXPECT_EQ(fuzz::CheckLogRead(bytes), "");
}

INSTANTIATE_TEST_SUITE_P(Log, LogCorpusReplay, ::testing::ValuesIn(CorpusFiles("log")), RowName);

}  // namespace
}  // namespace vantrel
