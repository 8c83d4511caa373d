/*
 * Creates an OpenGL ES context without a window and ties its lifetime to an object. create() runs
 * in a fixed order: check the client extension, open and initialise the display, bind the ES API,
 * pick a config, create the context, make it current, then load the GL table. Until the object
 * exists, failures release the handles by hand; afterwards the destructor destroys the context.
 */
#include "engine/platform/gl/EGLContext.h"

#include "engine/platform/gl/GLDispatch.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

// EGL_NO_CONTEXT names the EGL type unqualified, which our class shadows below.
static const ::EGLContext kNoContext = EGL_NO_CONTEXT;

namespace engine {
namespace platform {

namespace {
// eglGetError returns the calling thread's last error and resets it, so this must run before any
// further EGL call. If EGL itself recorded no error, the code printed is 0x3000, EGL_SUCCESS.
void report(const char* what) {
    std::printf("E/egl: %s (0x%x)\n", what, static_cast<unsigned>(eglGetError()));
    std::fflush(stdout);
}

// Matches whole words only: "EGL_KHR_image" is not found in "EGL_KHR_image_base", because the
// character after the match is "_". The name must not be empty, as the search advances by its
// length.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayEntry() {
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
}
} // namespace

bool EGLContext::initializeDisplay() {
    // The display of a platform and native display is one per process, so
    // create() initialises this one again, which costs nothing.
    auto getPlatformDisplay = platformDisplayEntry();
    if (!getPlatformDisplay) return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE;
}

std::unique_ptr<EGLContext> EGLContext::create(int esMajorVersion) {
    // Asking without a display gives the client extensions, or null where EGL does not support
    // that query; hasExtension takes null as absent.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
        std::printf("E/egl: EGL_MESA_platform_surfaceless is not available\n");
        std::fflush(stdout);
        return nullptr;
    }
    auto getPlatformDisplay = platformDisplayEntry();
    if (!getPlatformDisplay) {
        report("eglGetPlatformDisplayEXT is missing");
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        report("no surfaceless display");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        report("eglInitialize failed");
        return nullptr;
    }
    // The bound API is per thread and decides which kind of context eglCreateContext makes, so it
    // has to come first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        report("eglBindAPI failed");
        eglTerminate(display);
        return nullptr;
    }

    // Surfaceless contexts need no config when the display offers
    // EGL_KHR_no_config_context; otherwise take any ES-capable config.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    const char* displayExts = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(displayExts, "EGL_KHR_no_config_context")) {
        // The surface type is given because its default asks for window support, which a
        // surfaceless display need not offer.
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig also succeeds with zero matches, hence the test of count.
        if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) {
            report("no ES config");
            eglTerminate(display);
            return nullptr;
        }
    }

    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, esMajorVersion, EGL_NONE};
    ::EGLContext context = eglCreateContext(display, config, kNoContext, contextAttribs);
    if (context == kNoContext) {
        report("eglCreateContext failed");
        eglTerminate(display);
        return nullptr;
    }

    std::unique_ptr<EGLContext> result(new (std::nothrow) EGLContext());
    if (!result) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    result->_display = display;
    result->_context = context;
    // From here an early return destroys `result`, and its destructor unbinds and destroys the
    // context.
    if (!result->makeCurrent()) return nullptr;
    if (!gl::load()) return nullptr;
    return result;
}

EGLContext::~EGLContext() {
    if (!_display) return;
    // EGL keeps a destroyed context alive while it is current, so it is unbound first.
    if (isCurrent()) eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoContext);
    if (_context) eglDestroyContext(_display, _context);
    // The display is shared by every context of the process; terminating it
    // here would pull it from under another live context.
}

bool EGLContext::makeCurrent() {
    if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context)) {
        report("eglMakeCurrent failed");
        return false;
    }
    return true;
}

void EGLContext::doneCurrent() {
    // Does nothing when another context is current, so that one stays bound.
    if (isCurrent()) eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoContext);
}

// Answers for the calling thread only; a context current on another thread gives false.
bool EGLContext::isCurrent() const { return _context && eglGetCurrentContext() == _context; }

} // namespace platform
} // namespace engine
