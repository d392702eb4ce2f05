#pragma once
// The private record of a Windrose. Only the Windrose's own operations include this header: those in
// engine/ and the ones whose bodies live with their subsystem (Draw in diagram/, Save and Load in
// profile/). Every access happens with `lock` held.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/windrose.h"

namespace vantrel {

struct AxisData {
    std::optional<std::string> name;         // unset only when a profile's axis block had no "Name"
    std::optional<std::string> description;  // likewise for "Desc"
    std::string composedLabel;               // written only by Draw, at most 55 characters
    double minValue = 0.0;
    double maxValue = 0.0;
    double criticalValue = 0.0;
    double multiplier = 1.0;
    bool inverse = false;
    AxisExtra extra = nullptr;
};

struct CellData {
    double value = 0.0;
    CellState state = CellState::Normal;
};

struct LineData {
    bool visible = true;
    std::string name;
    std::string description;
    std::optional<PenDesc> pen;
    std::vector<CellData> cells;  // axis capacity entries
    std::vector<Point> points;    // axis capacity + 1 entries, scratch for Draw
    Color textColor = ColorNone;
    Color backColor = ColorNone;
};

struct DisplaySettings {
    int gridStep = 20;
    int criticalBorder = 80;
    int showNames = 1;
    int showValues = 1;
    int showNumbers = 0;
    int labelTrunc = TruncFront;
};

struct DrawingTools {
    std::optional<PenDesc> axesPen;
    std::optional<PenDesc> gridPen;
    std::optional<PenDesc> criticalPen;
    std::optional<FontDesc> font;
    Color textColor = ColorNone;
    Color backColor = ColorNone;
};

class Surface;  // diagram/surface.h; the model only keeps the pointer

// Where the last drawing went, kept by the drawing for those who look at it afterwards.
struct DrawingState {
    Surface* surface = nullptr;
    Rect rect;
    int cx = 0;
    int cy = 0;
    int radius = 0;
};

// The instance lock: recursive, since operations call one another.
using InstanceLock = std::recursive_mutex;

struct WindroseData {
    WindroseError lastError = WindroseError::None;
    bool modified = false;
    std::vector<AxisData> axes;  // axisCapacity slots, allocated once
    int axisCount = 0;
    int axisCapacity = 32;
    std::vector<LineData> lines;  // lineCapacity slots, allocated once
    int lineCount = 0;
    int lineCapacity = 4;
    DisplaySettings display;
    DrawingTools tools;
    DrawingState drawing;
    mutable InstanceLock lock;
};

}  // namespace vantrel
