#pragma once
// What a monitor hands to its consumers. The collector stores raw values; CompleteSample builds one
// SampleRecord under the monitor's lock, releases the lock, and then passes the record to every sink
// (the HTML and CSV logs, the network endpoint, a replay recorder, a test probe). A sink sees only
// these records: it never reaches into the monitor, and it may take its time (a slow disk) without
// holding up painting.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "model/windrose.h"

namespace vantrel {

// An axis as it stood when the run began: the parts a consumer needs to label and judge a value.
struct AxisHeading {
    std::string label;        // the axis name as shown (empty when the profile gave none)
    std::string counterPath;  // empty for an axis without a counter
    double minValue = 0.0;
    double maxValue = 0.0;
    double criticalValue = 0.0;
    double multiplier = 1.0;
    bool inverse = false;
};

// The start of a run: every sink learns the axes once, before the first sample of the run.
struct RunRecord {
    std::uint64_t runId = 0;  // counts the runs of one monitor from 1
    std::chrono::system_clock::time_point started;
    int interval = 0;  // seconds
    int history = 0;   // samples in the average
    std::vector<AxisHeading> axes;
};

struct AxisSample {
    // The value the collector stored, before the multiplier; NaN when the counter failed.
    double raw = 0.0;
    CellSample current;
    CellSample average;
    CellSample maximum;
};

// One completed sample, in the order of the run's axes.
struct SampleRecord {
    std::uint64_t runId = 0;
    int sampleNumber = 0;  // from 1 within the run
    std::chrono::system_clock::time_point time;
    std::vector<AxisSample> axes;
};

// A consumer of samples. Called on the thread that completed the sample (the collector thread),
// never under the monitor's lock, one call at a time per monitor, in the order BeginRun, any number
// of WriteSample, EndRun. An implementation keeps its own lock for what other threads read.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void BeginRun(const RunRecord& run) = 0;
    virtual void WriteSample(const SampleRecord& sample) = 0;
    virtual void EndRun() = 0;
};

}  // namespace vantrel
