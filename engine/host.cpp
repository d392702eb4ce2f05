/*
 * Keeps the primary screen's size in two atomics, so one thread may set it while others read it.
 */
#include "engine/host.h"

#include <atomic>

namespace vantrel {

namespace {
std::atomic<int> screenWidth{1024};
std::atomic<int> screenHeight{768};
}  // namespace

void SetPrimaryScreenSize(ScreenSize size) {
    screenWidth = size.width;
    screenHeight = size.height;
}

ScreenSize PrimaryScreenSize() { return {screenWidth.load(), screenHeight.load()}; }

}  // namespace vantrel
