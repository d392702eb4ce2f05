#pragma once
// The axes of a monitor as lists, for comparing a whole diagram in one assertion. Header only: the
// suites that use it link the engine themselves.
#include <string>
#include <vector>

#include "engine/monitor.h"

namespace vantrel::test_support {

inline std::vector<std::string> AxisNames(const Monitor& monitor) {
    std::vector<std::string> names;
    for (int i = 0; i < monitor.GetAxisCount(); ++i) {
        std::string name;
        monitor.GetAxisName(i, &name);
        names.push_back(name);
    }
    return names;
}

inline std::vector<std::string> AxisPaths(const Monitor& monitor) {
    std::vector<std::string> paths;
    for (int i = 0; i < monitor.GetAxisCount(); ++i) {
        std::string path;
        monitor.GetCounterPath(i, &path);
        paths.push_back(path);
    }
    return paths;
}

}  // namespace vantrel::test_support
