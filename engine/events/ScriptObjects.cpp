#include "engine/events/ScriptObjects.h"

namespace engine {

se::Object* jsbObject = nullptr;
se::Object* glObject = nullptr;

} // namespace engine
