#include "model/windrose.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "model/profile_writer.h"
#include "model/windrose_data.h"

namespace vantrel {

namespace {

using Guard = std::lock_guard<InstanceLock>;

constexpr int kDefaultAxisCapacity = 32;
constexpr int kDefaultLineCapacity = 4;
constexpr int kMaxPenWidth = 64;
constexpr int kMaxFontHeight = 4096;
constexpr int kMaxFontWeight = 1000;

bool ValidPen(PenStyle style, int width) {
    const int s = static_cast<int>(style);
    return s >= static_cast<int>(PenStyle::Solid) && s <= static_cast<int>(PenStyle::InsideFrame) && width >= 0 &&
           width <= kMaxPenWidth;
}

bool ValidFont(const FontDesc& font) {
    return !font.faceName.empty() && font.faceName.size() <= static_cast<std::size_t>(kMaxFaceNameLength) &&
           std::abs(font.height) <= kMaxFontHeight && font.weight >= 0 && font.weight <= kMaxFontWeight;
}

}  // namespace

// Every operation below follows one pattern: take the lock, check in the documented order, and on
// failure set the code and return false without touching anything else.

Windrose::Windrose(int axisCapacity, int lineCapacity) : data_(std::make_unique<WindroseData>()) {
    WindroseData& d = *data_;
    if (axisCapacity < 0 || lineCapacity < 0) {
        d.lastError = WindroseError::BadIndex;
        if (axisCapacity < 0) axisCapacity = kDefaultAxisCapacity;
        if (lineCapacity < 0) lineCapacity = kDefaultLineCapacity;
    }
    try {
        d.axes.resize(static_cast<std::size_t>(axisCapacity));
        d.lines.resize(static_cast<std::size_t>(lineCapacity));
        d.axisCapacity = axisCapacity;
        d.lineCapacity = lineCapacity;
    } catch (const std::bad_alloc&) {
        d.axes.clear();
        d.lines.clear();
        d.axisCapacity = 0;
        d.lineCapacity = 0;
        d.lastError = WindroseError::NoMemory;
    }
}

Windrose::~Windrose() = default;

void Windrose::FreeAxisExtra(AxisExtra) {}

void Windrose::Lock() const { data_->lock.lock(); }

void Windrose::Unlock() const { data_->lock.unlock(); }

WindroseError Windrose::GetLastError() const {
    Guard g(data_->lock);
    return data_->lastError;
}

void Windrose::SetLastError(WindroseError code) {
    Guard g(data_->lock);
    data_->lastError = code;
}

bool Windrose::IsModified() const {
    Guard g(data_->lock);
    return data_->modified;
}

void Windrose::SetModified(bool flag) {
    Guard g(data_->lock);
    data_->modified = flag;
}

void Windrose::SetModified(bool flag, bool takeLock) {
    if (takeLock) {
        SetModified(flag);
    } else {
        data_->modified = flag;
    }
}

// ---- Axis table ----

namespace {

bool Fail(WindroseData& d, WindroseError code) {
    d.lastError = code;
    return false;
}

bool Succeed(WindroseData& d) {
    d.lastError = WindroseError::None;
    return true;
}

bool BadAxis(const WindroseData& d, int index) { return index < 0 || index >= d.axisCount; }
bool BadLine(const WindroseData& d, int index) { return index < 0 || index >= d.lineCount; }

}  // namespace

bool Windrose::AddAxis(const char* name, const char* description, bool inverse, double minValue, double maxValue,
                       double criticalValue, double multiplier, AxisExtra extra) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (d.axisCount >= d.axisCapacity) return Fail(d, WindroseError::TableFull);
    // A NaN would pass every comparison and break the range invariant for good.
    if (minValue > maxValue || criticalValue > maxValue || criticalValue < minValue || std::isnan(minValue) ||
        std::isnan(maxValue) || std::isnan(criticalValue)) {
        return Fail(d, WindroseError::BadRange);
    }
    if (name == nullptr || description == nullptr) return Fail(d, WindroseError::NullArgument);
    AxisData axis;
    try {
        axis.name = std::string(name);
        axis.description = std::string(description);
    } catch (const std::bad_alloc&) {
        return Fail(d, WindroseError::NoMemory);
    }
    axis.inverse = inverse;
    axis.minValue = minValue;
    axis.maxValue = maxValue;
    axis.criticalValue = criticalValue;
    axis.multiplier = multiplier;
    axis.extra = extra;
    d.axes[static_cast<std::size_t>(d.axisCount)] = std::move(axis);
    ++d.axisCount;
    d.modified = true;
    return Succeed(d);
}

bool Windrose::RemoveAxis(int index) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, index)) return Fail(d, WindroseError::BadIndex);
    --d.axisCount;
    AxisExtra extra = d.axes[static_cast<std::size_t>(index)].extra;
    d.axes[static_cast<std::size_t>(index)].extra = nullptr;
    FreeAxisExtra(extra);
    for (int i = index; i < d.axisCount; ++i) {
        d.axes[static_cast<std::size_t>(i)] = std::move(d.axes[static_cast<std::size_t>(i) + 1]);
    }
    d.axes[static_cast<std::size_t>(d.axisCount)] = AxisData{};
    for (int l = 0; l < d.lineCount; ++l) {
        std::vector<CellData>& cells = d.lines[static_cast<std::size_t>(l)].cells;
        for (int i = index; i < d.axisCount; ++i) {
            cells[static_cast<std::size_t>(i)] = cells[static_cast<std::size_t>(i) + 1];
        }
        cells[static_cast<std::size_t>(d.axisCount)] = CellData{};
    }
    d.modified = true;
    return Succeed(d);
}

bool Windrose::RemoveAllAxes() {
    WindroseData& d = *data_;
    Guard g(d.lock);
    for (int i = 0; i < d.axisCount; ++i) {
        AxisData& axis = d.axes[static_cast<std::size_t>(i)];
        AxisExtra extra = axis.extra;
        axis = AxisData{};
        FreeAxisExtra(extra);
        for (int l = 0; l < d.lineCount; ++l) {
            d.lines[static_cast<std::size_t>(l)].cells[static_cast<std::size_t>(i)].value = 0.0;
        }
    }
    d.axisCount = 0;
    d.modified = true;
    return Succeed(d);
}

int Windrose::GetAxisCount() const {
    Guard g(data_->lock);
    return data_->axisCount;
}

int Windrose::GetAxisCapacity() const {
    Guard g(data_->lock);
    return data_->axisCapacity;
}

namespace {

// The shared shape of the per-axis getters.
template <typename T, typename Read>
bool GetAxisField(WindroseData& d, int index, T* out, Read read) {
    Guard g(d.lock);
    if (BadAxis(d, index)) return Fail(d, WindroseError::BadIndex);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    *out = read(d.axes[static_cast<std::size_t>(index)]);
    return Succeed(d);
}

}  // namespace

// A text that a hand-edited profile left out reads as empty.
bool Windrose::GetAxisName(int index, std::string* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.name.value_or(std::string()); });
}

bool Windrose::GetAxisDescription(int index, std::string* out) const {
    return GetAxisField(*data_, index, out,
                        [](const AxisData& a) { return a.description.value_or(std::string()); });
}

bool Windrose::GetMinValue(int index, double* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.minValue; });
}

bool Windrose::GetMaxValue(int index, double* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.maxValue; });
}

bool Windrose::GetCriticalValue(int index, double* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.criticalValue; });
}

bool Windrose::GetMultiplier(int index, double* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.multiplier; });
}

bool Windrose::GetInverse(int index, bool* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.inverse; });
}

bool Windrose::GetAxisExtra(int index, AxisExtra* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.extra; });
}

bool Windrose::GetComposedLabel(int index, std::string* out) const {
    return GetAxisField(*data_, index, out, [](const AxisData& a) { return a.composedLabel; });
}

bool Windrose::SetAxisName(int index, const char* text) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, index)) return Fail(d, WindroseError::BadIndex);
    if (text == nullptr) return Fail(d, WindroseError::NullArgument);
    AxisData& axis = d.axes[static_cast<std::size_t>(index)];
    if (!axis.name || *axis.name != text) {
        try {
            std::string copy(text);
            axis.name = std::move(copy);
        } catch (const std::bad_alloc&) {
            return Fail(d, WindroseError::NoMemory);
        }
        d.modified = true;
    }
    return Succeed(d);
}

namespace {

// The four range setters: check, then store and raise the modified flag only on a real change.
template <typename Accept>
bool SetAxisNumber(WindroseData& d, int index, double x, double AxisData::*field, Accept accept) {
    Guard g(d.lock);
    if (BadAxis(d, index)) return Fail(d, WindroseError::BadIndex);
    AxisData& axis = d.axes[static_cast<std::size_t>(index)];
    if (std::isnan(x) || !accept(axis)) return Fail(d, WindroseError::BadRange);
    if (axis.*field != x) {
        axis.*field = x;
        d.modified = true;
    }
    return Succeed(d);
}

}  // namespace

bool Windrose::SetMinValue(int index, double x) {
    return SetAxisNumber(*data_, index, x, &AxisData::minValue,
                         [x](const AxisData& a) { return !(x > a.maxValue || x > a.criticalValue); });
}

bool Windrose::SetMaxValue(int index, double x) {
    return SetAxisNumber(*data_, index, x, &AxisData::maxValue,
                         [x](const AxisData& a) { return x >= a.minValue && x >= a.criticalValue; });
}

bool Windrose::SetCriticalValue(int index, double x) {
    return SetAxisNumber(*data_, index, x, &AxisData::criticalValue,
                         [x](const AxisData& a) { return x <= a.maxValue && x >= a.minValue; });
}

bool Windrose::SetMultiplier(int index, double x) {
    return SetAxisNumber(*data_, index, x, &AxisData::multiplier, [x](const AxisData&) { return x != 0.0; });
}

bool Windrose::SetInverse(int index, bool flag) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, index)) return Fail(d, WindroseError::BadIndex);
    AxisData& axis = d.axes[static_cast<std::size_t>(index)];
    if (axis.inverse != flag) {
        axis.inverse = flag;
        d.modified = true;
        // The cells already shown are folded at once so the diagram does not wait for the next sample.
        for (int l = 0; l < d.lineCount; ++l) {
            CellData& cell = d.lines[static_cast<std::size_t>(l)].cells[static_cast<std::size_t>(index)];
            if (cell.state == CellState::Failed || cell.value >= axis.maxValue) {
                cell.value = 0.0;
            } else {
                cell.value = axis.maxValue - cell.value;
            }
        }
    }
    return Succeed(d);
}

// ---- Lines ----

bool Windrose::AddLine(const char* name, const char* description) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (d.lineCount >= d.lineCapacity) return Fail(d, WindroseError::TableFull);
    if (name == nullptr || description == nullptr) return Fail(d, WindroseError::NullArgument);
    LineData line;
    try {
        line.name = name;
        line.description = description;
        line.cells.resize(static_cast<std::size_t>(d.axisCapacity));
        line.points.resize(static_cast<std::size_t>(d.axisCapacity) + 1);
    } catch (const std::bad_alloc&) {
        return Fail(d, WindroseError::NoMemory);
    }
    d.lines[static_cast<std::size_t>(d.lineCount)] = std::move(line);
    ++d.lineCount;
    d.modified = true;
    return Succeed(d);
}

int Windrose::GetLineCount() const {
    Guard g(data_->lock);
    return data_->lineCount;
}

bool Windrose::GetLineName(int index, std::string* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    *out = d.lines[static_cast<std::size_t>(index)].name;
    return Succeed(d);
}

bool Windrose::GetLineVisible(int index, bool* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    *out = d.lines[static_cast<std::size_t>(index)].visible;
    return Succeed(d);
}

bool Windrose::SetLineVisible(int index, bool flag) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    d.lines[static_cast<std::size_t>(index)].visible = flag;
    return Succeed(d);
}

bool Windrose::RemoveAllLines() {
    WindroseData& d = *data_;
    Guard g(d.lock);
    for (int l = 0; l < d.lineCount; ++l) d.lines[static_cast<std::size_t>(l)] = LineData{};
    d.lineCount = 0;
    d.modified = true;
    return Succeed(d);
}

// ---- Cells ----

namespace {

CellSample Scaled(const AxisData& a, double rawValue) {
    // A multiplier of 0 only arrives through a hand-edited profile; dividing by it would put an
    // infinity or NaN into the diagram, so the value counts as one that cannot be shown.
    if (a.multiplier == 0.0 || !std::isfinite(a.multiplier)) return {0.0, CellState::Failed};
    double v = rawValue / a.multiplier;
    if (a.inverse) v = v >= a.maxValue ? 0.0 : a.maxValue - v;
    return {v, v > a.criticalValue ? CellState::Critical : CellState::Normal};
}

}  // namespace

bool Windrose::SetCellValue(int axis, double rawValue, int line) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, axis) || BadLine(d, line)) return Fail(d, WindroseError::BadIndex);
    const CellSample scaled = Scaled(d.axes[static_cast<std::size_t>(axis)], rawValue);
    CellData& cell = d.lines[static_cast<std::size_t>(line)].cells[static_cast<std::size_t>(axis)];
    cell.value = scaled.value;
    cell.state = scaled.state;
    return Succeed(d);
}

bool Windrose::ScaleValue(int axis, double rawValue, CellSample* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, axis)) return Fail(d, WindroseError::BadIndex);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    *out = Scaled(d.axes[static_cast<std::size_t>(axis)], rawValue);
    return Succeed(d);
}

bool Windrose::GetCellValue(int axis, int line, double* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, axis) || BadLine(d, line)) return Fail(d, WindroseError::BadIndex);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    *out = d.lines[static_cast<std::size_t>(line)].cells[static_cast<std::size_t>(axis)].value;
    return Succeed(d);
}

bool Windrose::GetCellState(int axis, int line, CellState* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, axis) || BadLine(d, line)) return Fail(d, WindroseError::BadIndex);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    *out = d.lines[static_cast<std::size_t>(line)].cells[static_cast<std::size_t>(axis)].state;
    return Succeed(d);
}

bool Windrose::SetCellState(int axis, CellState state, int line) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadAxis(d, axis) || BadLine(d, line)) return Fail(d, WindroseError::BadIndex);
    CellData& cell = d.lines[static_cast<std::size_t>(line)].cells[static_cast<std::size_t>(axis)];
    if (d.axes[static_cast<std::size_t>(axis)].inverse && state == CellState::Failed) cell.value = 0.0;
    cell.state = state;
    return Succeed(d);
}

// ---- Display settings ----

namespace {

bool SetPercent(WindroseData& d, int DisplaySettings::*field, int percent) {
    Guard g(d.lock);
    if (percent < 0 || percent > 100) return Fail(d, WindroseError::BadPercent);
    if (d.display.*field != percent) {
        d.display.*field = percent;
        d.modified = true;
    }
    return Succeed(d);
}

// The flag setters check no range and leave the last error alone.
void SetFlag(WindroseData& d, int DisplaySettings::*field, int value) {
    Guard g(d.lock);
    if (d.display.*field != value) {
        d.display.*field = value;
        d.modified = true;
    }
}

int GetDisplay(const WindroseData& d, int DisplaySettings::*field) {
    Guard g(d.lock);
    return d.display.*field;
}

}  // namespace

int Windrose::GetGridStep() const { return GetDisplay(*data_, &DisplaySettings::gridStep); }
bool Windrose::SetGridStep(int percent) { return SetPercent(*data_, &DisplaySettings::gridStep, percent); }
int Windrose::GetCriticalBorder() const { return GetDisplay(*data_, &DisplaySettings::criticalBorder); }
bool Windrose::SetCriticalBorder(int percent) {
    return SetPercent(*data_, &DisplaySettings::criticalBorder, percent);
}
int Windrose::GetShowNames() const { return GetDisplay(*data_, &DisplaySettings::showNames); }
void Windrose::SetShowNames(int flag) { SetFlag(*data_, &DisplaySettings::showNames, flag); }
int Windrose::GetShowValues() const { return GetDisplay(*data_, &DisplaySettings::showValues); }
void Windrose::SetShowValues(int flag) { SetFlag(*data_, &DisplaySettings::showValues, flag); }
int Windrose::GetShowNumbers() const { return GetDisplay(*data_, &DisplaySettings::showNumbers); }
void Windrose::SetShowNumbers(int flag) { SetFlag(*data_, &DisplaySettings::showNumbers, flag); }
int Windrose::GetLabelTrunc() const { return GetDisplay(*data_, &DisplaySettings::labelTrunc); }
void Windrose::SetLabelTrunc(int mode) { SetFlag(*data_, &DisplaySettings::labelTrunc, mode); }

void Windrose::ResetDisplaySettings() {
    Guard g(data_->lock);
    data_->display = DisplaySettings{};
}

// ---- Drawing tools ----

namespace {

bool SetPen(WindroseData& d, std::optional<PenDesc>& slot, PenStyle style, int width, Color color) {
    if (!ValidPen(style, width)) return Fail(d, WindroseError::PenFailed);
    slot = PenDesc{style, width, color};
    return Succeed(d);
}

// An empty tool is not an error of the caller: the result is false and the last error stays.
bool GetPen(WindroseData& d, const std::optional<PenDesc>& slot, PenDesc* out) {
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    if (!slot) return false;
    *out = *slot;
    return Succeed(d);
}

}  // namespace

bool Windrose::SetAxesPen(PenStyle style, int width, Color color) {
    Guard g(data_->lock);
    return SetPen(*data_, data_->tools.axesPen, style, width, color);
}

bool Windrose::SetGridPen(PenStyle style, int width, Color color) {
    Guard g(data_->lock);
    return SetPen(*data_, data_->tools.gridPen, style, width, color);
}

bool Windrose::SetCriticalPen(PenStyle style, int width, Color color) {
    Guard g(data_->lock);
    return SetPen(*data_, data_->tools.criticalPen, style, width, color);
}

bool Windrose::SetLinePen(int index, PenStyle style, int width, Color color) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    return SetPen(d, d.lines[static_cast<std::size_t>(index)].pen, style, width, color);
}

bool Windrose::SetFont(const FontDesc* description) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (description == nullptr) return Fail(d, WindroseError::NullArgument);
    if (!ValidFont(*description)) return Fail(d, WindroseError::FontFailed);
    try {
        d.tools.font = *description;
    } catch (const std::bad_alloc&) {
        return Fail(d, WindroseError::FontFailed);
    }
    return Succeed(d);
}

bool Windrose::SetColors(Color textColor, Color backgroundColor) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    d.tools.textColor = textColor;
    d.tools.backColor = backgroundColor;
    return Succeed(d);
}

bool Windrose::SetLineColors(int index, Color textColor, Color backgroundColor) {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    LineData& line = d.lines[static_cast<std::size_t>(index)];
    line.textColor = textColor;
    line.backColor = backgroundColor;
    return Succeed(d);
}

bool Windrose::GetAxesPen(PenDesc* out) const {
    Guard g(data_->lock);
    return GetPen(*data_, data_->tools.axesPen, out);
}

bool Windrose::GetGridPen(PenDesc* out) const {
    Guard g(data_->lock);
    return GetPen(*data_, data_->tools.gridPen, out);
}

bool Windrose::GetCriticalPen(PenDesc* out) const {
    Guard g(data_->lock);
    return GetPen(*data_, data_->tools.criticalPen, out);
}

bool Windrose::GetLinePen(int index, PenDesc* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    return GetPen(d, d.lines[static_cast<std::size_t>(index)].pen, out);
}

bool Windrose::GetFont(FontDesc* out) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (out == nullptr) return Fail(d, WindroseError::NullArgument);
    if (!d.tools.font) return false;
    *out = *d.tools.font;
    return Succeed(d);
}

void Windrose::GetColors(Color* textColor, Color* backgroundColor) const {
    Guard g(data_->lock);
    if (textColor != nullptr) *textColor = data_->tools.textColor;
    if (backgroundColor != nullptr) *backgroundColor = data_->tools.backColor;
}

bool Windrose::GetLineColors(int index, Color* textColor, Color* backgroundColor) const {
    WindroseData& d = *data_;
    Guard g(d.lock);
    if (BadLine(d, index)) return Fail(d, WindroseError::BadIndex);
    const LineData& line = d.lines[static_cast<std::size_t>(index)];
    if (textColor != nullptr) *textColor = line.textColor;
    if (backgroundColor != nullptr) *backgroundColor = line.backColor;
    return Succeed(d);
}

// ---- File hooks: a plain Windrose has no settings and no extras ----

bool Windrose::WriteAxisExtra(ProfileWriter&, AxisExtra) { return true; }

bool Windrose::WriteSettings(ProfileWriter&) { return true; }

bool Windrose::WriteHeader(ProfileWriter& file) {
    return file.Line("") && file.Line("# WINDROSE CONFIGURATION FILE. DO NOT EDIT!") && file.Line("");
}

AxisExtra Windrose::ReadAxisExtra(const std::string&, const std::string*) { return nullptr; }

void Windrose::ReadSetting(const std::string&, const std::string*) {}

}  // namespace vantrel
