#pragma once
// A surfaceless EGL display with an OpenGL ES context (Mesa's surfaceless
// platform): there is no window and no usable framebuffer 0, so everything is
// drawn into framebuffer objects such as HostFramebuffer.

#include <memory>

namespace engine {
namespace platform {

class EGLContext {
public:
    // Initialises EGL on the surfaceless platform, creates an ES context of the
    // given major version (2 is answered by Mesa with its newest compatible
    // version), makes it current and loads the GL dispatch table. Returns null
    // and logs the reason on failure.
    static std::unique_ptr<EGLContext> create(int esMajorVersion = 2);
    // Initialises the surfaceless display alone (the driver is loaded), quietly:
    // create() then finds it initialised and reports any failure itself. Any
    // thread may call it.
    static bool initializeDisplay();

    ~EGLContext();
    EGLContext(const EGLContext&) = delete;
    EGLContext& operator=(const EGLContext&) = delete;

    bool makeCurrent();
    void doneCurrent();
    bool isCurrent() const;

    void* display() const { return _display; }
    void* context() const { return _context; }

private:
    EGLContext() = default;

    void* _display = nullptr;
    void* _context = nullptr;
};

} // namespace platform
} // namespace engine
