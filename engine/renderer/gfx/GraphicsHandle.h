#pragma once

#include "engine/foundation/Ref.h"
#include "engine/platform/gl/GLDispatch.h"

#include <atomic>
#include <cstdint>

namespace engine {
namespace renderer {

class DeviceGraphics;

// Reference-counted owner of one GL object name; 0 means no GL object.
class GraphicsHandle : public Ref {
public:
    GLuint getHandle() const { return _glID; }
    // A number no other handle of the process has, never 0: what scripts see
    // in place of the object's address.
    uint64_t getSerial() const { return _serial; }

protected:
    GraphicsHandle() = default;
    ~GraphicsHandle() override = default;

    GLuint _glID = 0;

private:
    inline static std::atomic<uint64_t> s_lastSerial{0};
    const uint64_t _serial = ++s_lastSerial;
};

} // namespace renderer
} // namespace engine
