#pragma once
// Descriptions of the drawing tools a Windrose owns. A drawing surface realises them when it draws;
// the engine only validates and stores them, so it needs no GUI library.
#include <cstdint>
#include <string>

namespace vantrel {

// Red in the lowest byte, green in the second, blue in the third; the top byte 0.
using Color = std::int32_t;
inline constexpr Color ColorNone = -1;

constexpr Color MakeColor(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }
constexpr int RedOf(Color c) { return c & 0xff; }
constexpr int GreenOf(Color c) { return (c >> 8) & 0xff; }
constexpr int BlueOf(Color c) { return (c >> 16) & 0xff; }

enum class PenStyle : int { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6 };

struct PenDesc {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    Color color = 0;
    bool operator==(const PenDesc&) const = default;
};

// The attributes of a platform font description; zero means "the platform default".
struct FontDesc {
    int height = 0;  // cell height in pixels (a negative value: character height)
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;  // 0 default, 100..900
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    std::string faceName;
    bool operator==(const FontDesc&) const = default;
};

inline constexpr int kMaxFaceNameLength = 31;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

}  // namespace vantrel
