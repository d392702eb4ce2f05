#pragma once
// Where the saver draws its diagram and when: the square laid out from the screen size and AreaSize,
// moved to a random place every Timeout seconds after one second of black. A plain class, touched
// only by the saver window's thread, so that the layout and the move sequence are tested without one.
#include <cstdint>

#include "model/display_types.h"
#include "saver/saver_random.h"

namespace vantrel::saver {

// AreaSize and Timeout are valid in 1..100; a hand-edited store may hold anything, and these bring such
// values into range rather than let a room turn zero or negative.
int ClampAreaSize(int areaSize);
int ClampTimeout(int timeout);

// Below this width (a preview) the diagram carries neither names nor value texts.
inline constexpr int kPreviewWidth = 400;

struct SquareLayout {
    int side = 0;
    int horizontalRoom = 0;  // width minus side: left lies in 0 .. horizontalRoom - 1
    int verticalRoom = 0;    // height minus side
    Rect square;             // centred
};

// The side is min(trunc(W * f) - 1, trunc(H * f) - 1) with f = sqrt(areaSize / 100), never below 0.
SquareLayout LayOutSquare(int width, int height, int areaSize);

class SaverAnimation {
public:
    // The start-up's layout, seeding and Timeout; shown, tick count 0.
    void Start(int width, int height, int areaSize, int timeout, std::uint32_t seed);

    // One tick of the 1-second timer. True when the whole screen is to be erased and repainted.
    bool Tick();
    // How many ticks from now until Tick next answers true: the rest of the Timeout while the diagram
    // is shown, one while the screen is black.
    int TicksUntilChange() const;
    // Draws top from the first number and left from the second.
    void MoveDiagram();

    const SquareLayout& Layout() const { return layout_; }
    const Rect& Square() const { return layout_.square; }
    bool IsShown() const { return shown_; }
    int Timeout() const { return timeout_; }
    int TickCount() const { return tickCount_; }

private:
    SquareLayout layout_;
    SaverRandom random_;
    int tickCount_ = 0;
    bool shown_ = true;
    int timeout_ = 20;
};

}  // namespace vantrel::saver
