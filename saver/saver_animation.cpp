/*
 * Lays out a centred square, then alternates between showing it and one black tick, after which it
 * reappears at a random place. Start supplies the layout, seed and timeout that the later calls
 * rely on. Tick drives the rest: past the timeout it hides and moves the square, and the next call
 * shows it.
 */
#include "saver/saver_animation.h"

#include <algorithm>
#include <cmath>

namespace vantrel::saver {

int ClampAreaSize(int areaSize) { return std::clamp(areaSize, 1, 100); }
int ClampTimeout(int timeout) { return std::clamp(timeout, 1, 100); }

SquareLayout LayOutSquare(int width, int height, int areaSize) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // areaSize is a percentage of area, hence the root: 25 gives f = 0.5, so 1920 by 1080 yields
    // min(959, 539) = 539.
    const double f = std::sqrt(ClampAreaSize(areaSize) * 0.01);
    // Conversion to int cuts toward zero, as the side's rule asks.
    const int side = std::max(0, std::min(static_cast<int>(width * f) - 1, static_cast<int>(height * f) - 1));
    SquareLayout layout;
    layout.side = side;
    layout.horizontalRoom = width - side;
    layout.verticalRoom = height - side;
    layout.square.left = (width - side) / 2;
    layout.square.top = (height - side) / 2;
    layout.square.right = layout.square.left + side;
    layout.square.bottom = layout.square.top + side;
    return layout;
}

void SaverAnimation::Start(int width, int height, int areaSize, int timeout, std::uint32_t seed) {
    layout_ = LayOutSquare(width, height, areaSize);
    random_.Seed(seed);
    timeout_ = ClampTimeout(timeout);
    tickCount_ = 0;
    shown_ = true;
}

bool SaverAnimation::Tick() {
    ++tickCount_;
    if (tickCount_ > timeout_) {
        // The tick that ends the black already counts as 1, so with a timeout of 20 the first
        // showing lasts 21 ticks and later ones 20.
        tickCount_ = 0;
        shown_ = false;
        MoveDiagram();
        return true;
    }
    if (!shown_) {
        shown_ = true;
        return true;
    }
    return false;
}

int SaverAnimation::TicksUntilChange() const { return shown_ ? std::max(timeout_ - tickCount_ + 1, 1) : 1; }

void SaverAnimation::MoveDiagram() {
    const int r1 = random_.Next();
    const int r2 = random_.Next();
    // An empty window leaves no room at all; the square then stays at the corner.
    const int top = layout_.verticalRoom > 0 ? r1 % layout_.verticalRoom : 0;
    const int left = layout_.horizontalRoom > 0 ? r2 % layout_.horizontalRoom : 0;
    layout_.square = {left, top, left + layout_.side, top + layout_.side};
}

}  // namespace vantrel::saver
