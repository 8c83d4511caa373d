// Alone in its file so that a static link pulls it in only when nothing else
// defines the factory.
#include "engine/spine/runtime/Extension.h"

namespace spine {

__attribute__((weak)) SpineExtension* getDefaultExtension() { return new DefaultSpineExtension(); }

} // namespace spine
