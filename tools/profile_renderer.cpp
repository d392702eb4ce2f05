/*
 * Draws a diagram into a PNG file from command line options. ParseRenderOptions turns the
 * arguments into options, or into a message and a code. RunRenderProfile then fills a Monitor in
 * one of two ways, with sample values or with one row of a log, and hands it to RenderDiagram. The
 * monitor carries everything between these steps, so it must be fully prepared before it is
 * painted.
 */
#include "tools/profile_renderer.h"

#include <QPainter>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/monitor.h"
#include "platform/c_format.h"
#include "profile/log_reader.h"
#include "profile/profile_file.h"
#include "profile/profile_start.h"
#include "profile/replay_model.h"

namespace vantrel {

namespace {

// Accepts exactly digits, an x and digits: 400x300 passes, while x300, 400x and 400x300x2 do not.
// The limit of five digits is checked before the conversion, so a huge number never reaches
// ParseInt.
bool ParseSize(const std::string& text, int* width, int* height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    const std::string w = text.substr(0, x);
    const std::string h = text.substr(x + 1);
    auto digits = [](const std::string& s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); };
    if (!digits(w) || !digits(h) || w.size() > 5 || h.size() > 5) return false;
    *width = platform::ParseInt(w);
    *height = platform::ParseInt(h);
    return *width >= 1 && *height >= 1 && *width <= 16384 && *height <= 16384;
}

bool ParseValues(const std::string& text, std::vector<double>* values) {
    values->clear();
    std::size_t start = 0;
    // The comparison includes the end of the text so that a trailing comma is noticed: for "1,"
    // the second pass starts at 2, finds an empty item and refuses the list. An empty text fails
    // the same way.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        // Letters other than e and E are refused, which keeps out nan, inf and hexadecimal; at
        // least one digit is required, so a lone sign or e fails too.
        const bool numeric = !item.empty() && item.find_first_not_of("0123456789.-+eE") == std::string::npos &&
                             item.find_first_of("0123456789") != std::string::npos;
        if (!numeric) return false;
        values->push_back(platform::ParseReal(item));
        start = comma + 1;
    }
    return !values->empty();
}

// Code 2 marks a bad command line, 0 is used for the help text, and RunRenderProfile returns 1
// when the work itself fails.
ParsedRenderOptions Error(const std::string& message) { return {std::nullopt, "render-profile: " + message, 2}; }

}  // namespace

// Also appended to the message about a missing output file. The defaults and limits named here are
// plain text, so they must be changed along with the parser.
std::string RenderUsage() {
    return "Usage: render-profile [--size WxH] [--profile FILE] [--values V1,V2,...] [--seed N]\n"
           "                      [--status TEXT] out.png\n"
           "       render-profile [--size WxH] [--profile FILE] --log FILE (--row N | --at TIME) out.png\n"
           "Draws the diagram of a profile (the default diagram without --profile) with sample values\n"
           "into a PNG image of the given size (default 400x400).\n"
           "  --values  current value of each axis in the axis's units, in axis order\n"
           "  --seed    seed of the sampled values when --values is not given (default 1)\n"
           "  --status  paint this status text instead of the diagram\n"
           "  --log     draw a moment of this HTML or CSV log as its replay shows it, with the look\n"
           "            of --profile or of the profile beside the log\n"
           "  --row     the log's row N, counted from 1 over the whole file\n"
           "  --at      the first row dated \"MM/DD HH:MM:SS\" as the log shows it\n";
}

// Stops at the first bad argument. Rules between options are checked only after the loop, so their
// order on the command line does not matter. An option given twice keeps its last value, but a
// second output file is an error.
ParsedRenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the following argument as it stands, even one with a leading dash, so that
        // --values -5,3 works. It advances the loop's own index, which keeps the value from being
        // read as an option.
        auto next = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string value;
        if (arg == "--help" || arg == "-h") {
            return {std::nullopt, RenderUsage(), 0};
        } else if (arg == "--size") {
            if (!next(&value) || !ParseSize(value, &options.width, &options.height)) {
                return Error("--size needs WIDTHxHEIGHT, each 1 to 16384");
            }
        } else if (arg == "--profile") {
            if (!next(&options.profilePath) || options.profilePath.empty()) return Error("--profile needs a file");
        } else if (arg == "--values") {
            if (!next(&value) || !ParseValues(value, &options.values)) {
                return Error("--values needs numbers separated by commas");
            }
        } else if (arg == "--seed") {
            // Nine digits at most keep the number below the limit of a 32-bit int.
            if (!next(&value) || value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                return Error("--seed needs a number");
            }
            options.seed = static_cast<unsigned>(platform::ParseInt(value));
        } else if (arg == "--status") {
            if (!next(&options.statusText)) return Error("--status needs a text");
        } else if (arg == "--log") {
            if (!next(&options.logPath) || options.logPath.empty()) return Error("--log needs a file");
        } else if (arg == "--row") {
            // Zero is refused because the checks after the loop take a row above 0 as the sign
            // that --row was given.
            if (!next(&value) || value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string::npos || platform::ParseInt(value) < 1) {
                return Error("--row needs a row number from 1");
            }
            options.logRow = platform::ParseInt(value);
        } else if (arg == "--at") {
            if (!next(&options.logTime) || options.logTime.empty()) return Error("--at needs \"MM/DD HH:MM:SS\"");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Error("unknown option " + arg);
        } else if (options.outputPath.empty()) {
            options.outputPath = arg;
        } else {
            return Error("only one output file can be given");
        }
    }
    if (options.outputPath.empty()) return {std::nullopt, "render-profile: no output file\n" + RenderUsage(), 2};
    const bool byRow = options.logRow > 0;
    const bool byTime = !options.logTime.empty();
    if (options.logPath.empty() && (byRow || byTime)) return Error("--row and --at need --log");
    if (!options.logPath.empty()) {
        // Equal flags mean that neither or both were given, so one comparison catches the two
        // mistakes.
        if (byRow == byTime) return Error("--log needs one of --row and --at");
        if (!options.values.empty()) return Error("--values cannot be combined with --log");
    }
    return {options, "", 0};
}

// Fills the lines of each axis with a maximum, an average and a current value, in that order.
// Limits, multiplier and inversion are read from the monitor, so the profile must be loaded first.
void PutSampleValues(Monitor& monitor, const std::vector<double>& values, unsigned seed) {
    std::minstd_rand random(seed);
    // The range runs a little past 1 so that some samples can lie beyond the end of their axis.
    std::uniform_real_distribution<double> share(0.05, 1.05);
    monitor.Lock();
    const int axes = monitor.GetAxisCount();
    for (int i = 0; i < axes; ++i) {
        double minValue = 0.0, maxValue = 100.0, multiplier = 1.0;
        bool inverse = false;
        monitor.GetMinValue(i, &minValue);
        monitor.GetMaxValue(i, &maxValue);
        monitor.GetMultiplier(i, &multiplier);
        monitor.GetInverse(i, &inverse);
        const double span = maxValue - minValue;
        // Fewer values than axes are repeated from the start: two values on five axes go a, b, a,
        // b, a. The random draws are made current first, then average, axis by axis; changing that
        // order changes the picture a seed gives.
        const double current = values.empty() ? minValue + span * share(random) : values[i % values.size()];
        const double average = values.empty() ? minValue + span * share(random) * 0.8 : current * 0.8;
        // On an axis from 0 to 100, draws of 0.5 and 0.4 give a current value of 50, an average of
        // 32 and a maximum of 57.5.
        const double maximum = std::max(current, average) * 1.15;
        double shown[3] = {maximum, average, current};
        // Counts such as processes and threads read as whole numbers.
        if (values.empty() && span >= 200.0) {
            for (double& v : shown) v = std::round(v);
        }
        for (int line = 0; line < 3 && line < monitor.GetLineCount(); ++line) {
            // The cell divides by the multiplier and folds inverse axes: hand it the raw sample
            // that shows as the wanted value.
            const double v = inverse ? maxValue - shown[line] : shown[line];
            // To show 30 on an inverse axis with maximum 100 and multiplier 1000, v is 70 and the
            // cell receives 70000.
            monitor.SetCellValue(i, v * multiplier, line);
        }
    }
    monitor.Unlock();
}

// Prepares the monitor without a log. On failure it returns with the default diagram already
// cleared, so the monitor must not be drawn then.
bool PrepareMonitor(Monitor& monitor, const RenderOptions& options, std::string* error) {
    monitor.InitDiagram();
    if (!options.profilePath.empty()) {
        ClearProfile(monitor);
        // The base reader only: the monitor's own Load would also open the profile's log.
        if (!LoadProfile(static_cast<Windrose&>(monitor), options.profilePath)) {
            *error = "render-profile: cannot read the profile " + options.profilePath;
            return false;
        }
        monitor.ApplyAppearance();
    }
    monitor.SetStatusText(options.statusText);
    // Comes last because the samples are scaled to the limits of the axes as the profile has just
    // set them.
    PutSampleValues(monitor, options.values, options.seed);
    return true;
}

// Prepares the monitor with one row of a log. The look comes from --profile, else from a profile
// beside the log, else from the log's own headings.
bool PrepareLogMonitor(Monitor& monitor, const RenderOptions& options, std::string* error) {
    LogFile log;
    std::string why;
    if (ReadLog(options.logPath, &log, &why) != LogReadResult::Ok) {
        *error = "render-profile: " + why;
        return false;
    }
    // Damaged rows are left out; say so, the rest still draws.
    for (const std::string& message : log.messages) std::fprintf(stderr, "render-profile: %s\n", message.c_str());
    std::string profilePath = options.profilePath;
    if (profilePath.empty()) {
        const std::string beside = ProfileBesideLog(options.logPath);
        // A missing neighbour is normal and passes silently; only one that exists but cannot be
        // read leads to the warning below.
        if (!beside.empty() && access(beside.c_str(), F_OK) == 0) profilePath = beside;
    }
    ReplayProfile profile;
    bool haveProfile = false;
    if (!profilePath.empty()) {
        haveProfile = ReadReplayProfile(profilePath, monitor, &profile);
        // A profile the user named must be readable, so this ends the run. One merely found beside
        // the log is optional, and drawing goes on without it.
        if (!haveProfile && !options.profilePath.empty()) {
            *error = "render-profile: cannot read the profile " + profilePath;
            return false;
        }
        if (!haveProfile) {
            std::fprintf(stderr, "render-profile: cannot read the profile %s beside the log; using the log's headings\n",
                         profilePath.c_str());
        }
    }
    if (!haveProfile) monitor.InitDiagram();
    // The log is moved into the model, so its messages had to be printed before this point.
    // Without a profile the model gets a null pointer.
    const ReplayModel model(std::move(log), haveProfile ? &profile : nullptr);
    int row = -1;
    if (options.logRow > 0) {
        if (options.logRow > model.RowCount()) {
            *error = "render-profile: " + options.logPath + " has " + std::to_string(model.RowCount()) +
                     " rows; there is no row " + std::to_string(options.logRow);
            return false;
        }
        // The option counts from 1 and the model from 0: in a log of 10 rows, --row 10 becomes
        // index 9 and --row 11 has been refused above.
        row = options.logRow - 1;
    } else {
        row = model.FindTime(options.logTime);
        if (row < 0) {
            *error = "render-profile: no row of " + options.logPath + " is dated \"" + options.logTime +
                     "\" (give MM/DD HH:MM:SS as the log shows it)";
            return false;
        }
    }
    ShowReplayRun(monitor, model, model.RunOfRow(row));
    ShowReplayFrame(monitor, model.Frame(row));
    monitor.SetStatusText(options.statusText);
    return true;
}

QImage RenderDiagram(Monitor& monitor, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill must come before painting; whatever
    // PaintMonitor leaves uncovered then shows the monitor's background colour.
    image.fill(ToQColor(monitor.GetMonitorSettings().BackColor));
    QPainter painter(&image);
    QPainterSurface surface(painter);
    PaintMonitor(monitor, surface, {0, 0, width, height});
    return image;
}

// Returns 0 once the image is written and 1 on failure, with the reason on stderr. An empty log
// path selects the sample values.
int RunRenderProfile(const RenderOptions& options) {
    Monitor monitor(false);
    std::string error;
    const bool ready = options.logPath.empty() ? PrepareMonitor(monitor, options, &error)
                                               : PrepareLogMonitor(monitor, options, &error);
    if (!ready) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QImage image = RenderDiagram(monitor, options.width, options.height);
    // The format is fixed, so the file holds PNG data whatever ending its name has.
    if (!image.save(QString::fromStdString(options.outputPath), "PNG")) {
        std::fprintf(stderr, "render-profile: cannot write %s\n", options.outputPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vantrel
