#pragma once
// Table rows carry their own name, which becomes the test's name:
// INSTANTIATE_TEST_SUITE_P(Rows, SomeTest, ::testing::ValuesIn(kRows), vantrel::test_support::RowName());
#include <gtest/gtest.h>

#include <string>

namespace vantrel::test_support {

struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace vantrel::test_support
