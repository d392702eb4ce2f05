#pragma once
// The data object behind the radial diagram: an axis table, up to four value series (lines) with one
// cell per axis, the display settings and drawing tools, a last-error slot, a modified flag and one
// recursive instance lock that every operation takes. Operations never throw: they return true or
// false and leave the reason in the last-error slot.
#include <cstdint>
#include <memory>
#include <string>

#include "model/display_types.h"

namespace vantrel {

class ProfileWriter;
struct WindroseData;

enum class CellState : std::int32_t { Normal = 0, Critical = 1, Failed = 2 };

// One cell of a line as the diagram shows it: the scaled value and its state.
struct CellSample {
    double value = 0.0;
    CellState state = CellState::Failed;
};

enum class WindroseError : std::int32_t {
    None = 0,
    BadIndex = 1,
    NoMemory = 2,
    TableFull = 3,
    BadRange = 4,
    NullArgument = 5,
    BadPercent = 6,
    PenFailed = 7,
    FontFailed = 8,
};

// How a label that does not fit is shortened.
enum LabelTruncation : int { TruncNone = 0, TruncEnd = 1, TruncFront = 2 };

// The per-axis item of a derived class; the base class never looks inside and releases it only
// through FreeAxisExtra.
using AxisExtra = void*;

class Windrose {
public:
    Windrose(int axisCapacity = 32, int lineCapacity = 4);
    Windrose(const Windrose&) = delete;
    Windrose& operator=(const Windrose&) = delete;

    // File hooks, called by the profile reader and writer (profile/profile_file.h).
    virtual bool WriteAxisExtra(ProfileWriter& file, AxisExtra extra);
    virtual bool WriteSettings(ProfileWriter& file);
    virtual bool WriteHeader(ProfileWriter& file);
    virtual AxisExtra ReadAxisExtra(const std::string& key, const std::string* value);  // value null: missing
    virtual void ReadSetting(const std::string& key, const std::string* value);
    virtual void FreeAxisExtra(AxisExtra extra);
    // Does not call FreeAxisExtra: a derived class that owns extras removes all axes first.
    virtual ~Windrose();

    void Lock() const;
    void Unlock() const;
    WindroseError GetLastError() const;
    void SetLastError(WindroseError code);
    bool IsModified() const;
    void SetModified(bool flag);
    void SetModified(bool flag, bool takeLock);

    // Axis table.
    bool AddAxis(const char* name, const char* description, bool inverse, double minValue, double maxValue,
                 double criticalValue, double multiplier, AxisExtra extra);
    bool RemoveAxis(int index);
    bool RemoveAllAxes();
    int GetAxisCount() const;
    int GetAxisCapacity() const;
    bool GetAxisName(int index, std::string* out) const;
    bool GetAxisDescription(int index, std::string* out) const;
    bool SetAxisName(int index, const char* text);
    bool GetMinValue(int index, double* out) const;
    bool GetMaxValue(int index, double* out) const;
    bool GetCriticalValue(int index, double* out) const;
    bool GetMultiplier(int index, double* out) const;
    bool GetInverse(int index, bool* out) const;
    bool GetAxisExtra(int index, AxisExtra* out) const;
    bool SetMinValue(int index, double x);
    bool SetMaxValue(int index, double x);
    bool SetCriticalValue(int index, double x);
    bool SetMultiplier(int index, double x);
    bool SetInverse(int index, bool flag);

    // Lines.
    bool AddLine(const char* name, const char* description);
    int GetLineCount() const;
    bool GetLineName(int index, std::string* out) const;
    bool GetLineVisible(int index, bool* out) const;
    bool SetLineVisible(int index, bool flag);
    bool RemoveAllLines();

    // Cells: the collector path; none of these raises the modified flag.
    bool SetCellValue(int axis, double rawValue, int line);
    // The value and state SetCellValue would store for rawValue on this axis.
    bool ScaleValue(int axis, double rawValue, CellSample* out) const;
    bool GetCellValue(int axis, int line, double* out) const;
    bool GetCellState(int axis, int line, CellState* out) const;
    bool SetCellState(int axis, CellState state, int line);

    // Display settings.
    int GetGridStep() const;
    bool SetGridStep(int percent);
    int GetCriticalBorder() const;
    bool SetCriticalBorder(int percent);
    int GetShowNames() const;
    void SetShowNames(int flag);
    int GetShowValues() const;
    void SetShowValues(int flag);
    int GetShowNumbers() const;
    void SetShowNumbers(int flag);
    int GetLabelTrunc() const;
    void SetLabelTrunc(int mode);
    void ResetDisplaySettings();

    // Drawing tools; these never raise the modified flag.
    bool SetAxesPen(PenStyle style, int width, Color color);
    bool SetGridPen(PenStyle style, int width, Color color);
    bool SetCriticalPen(PenStyle style, int width, Color color);
    bool SetLinePen(int index, PenStyle style, int width, Color color);
    bool SetFont(const FontDesc* description);
    bool SetColors(Color textColor, Color backgroundColor);
    bool SetLineColors(int index, Color textColor, Color backgroundColor);
    bool GetAxesPen(PenDesc* out) const;
    bool GetGridPen(PenDesc* out) const;
    bool GetCriticalPen(PenDesc* out) const;
    bool GetLinePen(int index, PenDesc* out) const;
    bool GetFont(FontDesc* out) const;
    void GetColors(Color* textColor, Color* backgroundColor) const;
    bool GetLineColors(int index, Color* textColor, Color* backgroundColor) const;

    // The composed label of an axis as the last Draw made it.
    bool GetComposedLabel(int index, std::string* out) const;

protected:
    // For code of this system that works on the record directly under the lock (profile reader,
    // drawing); see model/windrose_data.h.
    WindroseData& Data() const { return *data_; }
    friend WindroseData& WindroseRecord(const Windrose& w);

private:
    std::unique_ptr<WindroseData> data_;
};

// Access to the private record for the profile reader and the drawing, which work on the whole
// record at once but live in the libraries above this one.
inline WindroseData& WindroseRecord(const Windrose& w) { return *w.data_; }

}  // namespace vantrel
