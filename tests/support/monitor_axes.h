#pragma once
// The axes of a monitor as lists, for comparing a whole diagram in one assertion, and the diagram the
// paint suite and the paint benchmark draw. Header only: whoever uses it links the engine itself.
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "platform/c_format.h"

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

// `axes` axes of 0 to 100 with a critical value of 80, the maximum line shown.
inline void BuildProcessorDiagram(Monitor& m, int axes) {
    m.InitDiagram();
    m.RemoveAllAxes();
    for (int i = 0; i < axes; ++i) {
        const std::string name = "Processor " + platform::FormatInt(i) + " Time";
        m.AddAxis(name.c_str(), "", false, 0.0, 100.0, 80.0, 1.0, nullptr);
    }
    MonitorSettings settings = m.GetMonitorSettings();
    settings.ShowMax = 1;
    m.SetMonitorSettings(settings);
    m.ApplyAppearance();
}

}  // namespace vantrel::test_support
