#pragma once
// render-profile: draws a profile's diagram, with sample values, into a PNG. The options are parsed
// by a pure function and the rendering works on any QImage, so both are tested without the program.
#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class Monitor;

struct RenderOptions {
    int width = 400;
    int height = 400;
    std::string profilePath;          // empty: the default diagram of a new profile
    std::vector<double> values;       // current value per axis, in the axis's units; empty: sampled
    unsigned seed = 1;                // for the sampled values
    std::string statusText;           // when set, painted instead of the diagram
    std::string logPath;              // a recorded log: draw one of its rows instead of sample values
    int logRow = 0;                   // the row, counted from 1 over the whole file; 0: by logTime
    std::string logTime;              // "MM/DD HH:MM:SS": the first row with this date and time
    std::string outputPath;
};

struct ParsedRenderOptions {
    std::optional<RenderOptions> options;  // empty on error or after --help
    std::string message;                   // the error, or the usage text for --help
    int exitCode = 0;
};

ParsedRenderOptions ParseRenderOptions(const std::vector<std::string>& args);
std::string RenderUsage();

// Fills a monitor's three lines with values: the given current values (missing axes repeat the
// pattern), or deterministic ones from the seed spread over each axis's range, with an average a
// little below and a maximum above.
void PutSampleValues(Monitor& monitor, const std::vector<double>& values, unsigned seed);

// Sets up the monitor as a new profile or from the profile file; false with a message when the
// profile cannot be read. Reading a profile here never opens its log.
bool PrepareMonitor(Monitor& monitor, const RenderOptions& options, std::string* error);

// Sets up the monitor to show one row of a recorded log, with the look of the profile given or the
// one beside the log; false with a message when the log cannot be read or has no such row.
bool PrepareLogMonitor(Monitor& monitor, const RenderOptions& options, std::string* error);

// Erases to the profile's background colour and paints the monitor over it.
QImage RenderDiagram(Monitor& monitor, int width, int height);

// The whole program after QGuiApplication exists: returns the exit code, messages on stderr.
int RunRenderProfile(const RenderOptions& options);

}  // namespace vantrel
