#pragma once
// The whole desktop program behind main(): the Qt application, the hand-over to a running instance,
// the start-up and the event loop.

namespace vantrel::app {

int RunVantrel(int argc, char** argv);

}  // namespace vantrel::app
