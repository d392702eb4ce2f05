#pragma once
// Table rows carry their own name, which becomes the test's name.
#include <gtest/gtest.h>

#include <string>

namespace vantrel::testing {

struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace vantrel::testing
