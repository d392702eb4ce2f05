#pragma once
// A host window between the collector and the real one: it passes a repaint request on only when the
// monitor's cells (value and state of every line's cell) or its status text differ from what they were
// at the last request it passed on. A sample that leaves all of them as they were changes nothing the
// diagram shows, and costs no wake-up of the window's thread and no paint. Any other repaint (a
// setting, an expose, a resize) goes to the window as before and draws the same cells.
#include <mutex>
#include <string>
#include <vector>

#include "engine/host.h"
#include "model/windrose.h"

namespace vantrel {

class Monitor;

class SampleChangeHostWindow final : public HostWindow {
public:
    // The monitor must outlive this object; window may be null.
    SampleChangeHostWindow(const Monitor& monitor, HostWindowPtr window);
    void RequestRepaint() override;

private:
    struct Shown {
        int axes = -1;  // no request passed on yet
        std::vector<CellSample> cells;  // line by line, one per axis
        std::string statusText;
    };
    void Take(Shown* out) const;

    const Monitor& monitor_;
    const HostWindowPtr window_;
    std::mutex lock_;  // one collector at a time, but a run's thread follows another's
    Shown last_;
    Shown next_;  // kept to reuse its storage
};

}  // namespace vantrel
