// render-profile: a profile's diagram with sample values as a PNG, drawn on the offscreen platform.
#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/profile_renderer.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    vantrel::ParsedRenderOptions parsed = vantrel::ParseRenderOptions(args);
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        if (!parsed.message.empty() && parsed.message.back() != '\n') std::fputc('\n', stderr);
        return parsed.exitCode;
    }
    // No display is needed: the image is drawn off screen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A picture is the same whatever the user's screen scaling: Qt turns font hinting off under a
    // scale factor, which moves the labels' pixels.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCALE_FACTOR_ROUNDING_POLICY",
                             "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI", "QT_DEVICE_PIXEL_RATIO"})
        qunsetenv(name);
    QGuiApplication app(argc, argv);
    return vantrel::RunRenderProfile(*parsed.options);
}
