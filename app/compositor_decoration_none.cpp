// Built without the Wayland client library: no window can ask its compositor for a title bar.
#include "app/compositor_decoration.h"

namespace vantrel::app {

bool CompositorDecoration::Offered() { return false; }

std::unique_ptr<CompositorDecoration> CompositorDecoration::Create(QWindow*, Answered) { return nullptr; }

}  // namespace vantrel::app
