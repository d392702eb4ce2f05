/*
 * Filters repaint requests by snapshot: RequestRepaint has Take copy the monitor's cells and
 * status text into next_, compares that with last_, and on a difference swaps the two before
 * asking the window. lock_ guards both snapshots through the compare and swap and is released
 * before the window is called.
 */
#include "diagram/sample_change_host_window.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "engine/monitor.h"

namespace vantrel {

SampleChangeHostWindow::SampleChangeHostWindow(const Monitor& monitor, HostWindowPtr window)
    : monitor_(monitor), window_(std::move(window)) {}

void SampleChangeHostWindow::Take(Shown* out) const {
    monitor_.Lock();
    const int axes = monitor_.GetAxisCount();
    const int lines = monitor_.GetLineCount();
    out->axes = axes;
    out->cells.resize(static_cast<std::size_t>(axes) * static_cast<std::size_t>(lines > 0 ? lines : 0));
    std::size_t i = 0;
    for (int line = 0; line < lines; ++line) {
        for (int axis = 0; axis < axes; ++axis, ++i) {
            CellSample& cell = out->cells[i];
            // The vector is reused between snapshots, so each cell is reset rather than left with
            // an older value.
            cell = CellSample{};
            monitor_.GetCellValue(axis, line, &cell.value);
            monitor_.GetCellState(axis, line, &cell.state);
        }
    }
    out->statusText = monitor_.GetStatusText();
    monitor_.Unlock();
}

namespace {
// Bit for bit, so that a NaN that stays a NaN counts as unchanged and -0.0 beside 0.0 as changed.
bool SameCells(const std::vector<CellSample>& a, const std::vector<CellSample>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].state != b[i].state) return false;
        if (std::bit_cast<std::uint64_t>(a[i].value) != std::bit_cast<std::uint64_t>(b[i].value)) return false;
    }
    return true;
}
}  // namespace

void SampleChangeHostWindow::RequestRepaint() {
    {
        std::lock_guard<std::mutex> g(lock_);
        Take(&next_);
        // The axis count is compared separately because 2 axes by 3 lines and 3 by 2 both give 6
        // cells.
        if (next_.axes == last_.axes && next_.statusText == last_.statusText && SameCells(next_.cells, last_.cells))
            return;
        std::swap(last_, next_);
    }
    if (window_) window_->RequestRepaint();
}

}  // namespace vantrel
