#pragma once

#include "engine/foundation/Ref.h"
#include "engine/platform/GLDispatch.h"

namespace engine {
namespace renderer {

class DeviceGraphics;

// Reference-counted owner of one GL object name; 0 means no GL object.
class GraphicsHandle : public Ref {
public:
    GLuint getHandle() const { return _glID; }

protected:
    GraphicsHandle() = default;
    ~GraphicsHandle() override = default;

    GLuint _glID = 0;
};

} // namespace renderer
} // namespace engine
