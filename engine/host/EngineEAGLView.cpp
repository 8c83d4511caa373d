/*
 * Renders offscreen into renderbuffers and treats a flush as the presentation. Construction
 * creates the context, the framebuffers and their attachments, but the attachments have no storage
 * until layoutSubviews sizes them and marks the view ready. Drawing then goes to the framebuffer
 * left bound, which is the multisample one when that is in use, and swapBuffers resolves it into
 * the default framebuffer, from which readPresentedFrame reads. Touches take a separate path: each
 * finger holds a numbered slot from its start to its end, recorded both in the _touchIds bit mask
 * and in the _touches pointers, which must change together.
 */
#include "engine/host/EngineEAGLView.h"

#include "engine/events/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StartupTimes.h"
#include "engine/host/Application.h"
#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/gl/HostFramebuffer.h"
#include "engine/platform/system/Platform.h"

#include <cmath>
#include <cstdio>

namespace engine {

namespace {
constexpr GLenum kRGBA8 = 0x8058;           // GL_RGBA8_OES
constexpr GLenum kDepthStencilOES = 0x84F9; // GL_DEPTH_STENCIL_OES
// A plain pointer that keeps no reference: whoever registers a view must replace it or set null
// before that view is destroyed.
EngineEAGLView* g_mainView = nullptr;
} // namespace

EngineEAGLView* EngineEAGLView::main() { return g_mainView; }
void EngineEAGLView::setMain(EngineEAGLView* view) { g_mainView = view; }

const char* const EngineEAGLView::ColorFormatRGB565 = "RGB565";
const char* const EngineEAGLView::ColorFormatRGBA8 = "RGBA8";

EngineEAGLView* EngineEAGLView::viewWithFrame(float width, float height, const std::string& pixelFormat,
                                              uint32_t depthFormat, bool preserveBackbuffer, void* sharegroup,
                                              bool multiSampling, unsigned int numberOfSamples) {
    // Null only means that memory ran out. A view whose GL setup failed is still returned, so
    // callers should look at getContext() and, after layout, isReady() as well.
    return new (std::nothrow) EngineEAGLView(width, height, pixelFormat, depthFormat, preserveBackbuffer, sharegroup,
                                             multiSampling, numberOfSamples);
}

// The format is compared by its text: "RGB565" selects the 16-bit format, and any other string,
// even a misspelt one, selects RGBA8.
EngineEAGLView::EngineEAGLView(float width, float height, const std::string& pixelFormat, uint32_t depthFormat,
                               bool /*preserveBackbuffer*/, void* /*sharegroup*/, bool multiSampling,
                               unsigned int numberOfSamples)
    : _multisampling(multiSampling), _requestedSamples(static_cast<int32_t>(numberOfSamples)),
      _pixelformatString(pixelFormat), _pixelformat(pixelFormat == ColorFormatRGB565 ? GL_RGB565 : kRGBA8),
      _depthFormat(depthFormat), _frameWidth(width), _frameHeight(height) {
    // One offscreen context: no retained backing to keep, no share group to join.
    _contentScaleFactor = platform::Platform::screenScale();
    // Failure isn't reported from here. It leaves a null context or a zero framebuffer name, and
    // layoutSubviews returns early on either, so the view never becomes ready.
    setupGLContext();
}

EngineEAGLView::~EngineEAGLView() {
    // The names belong to this view's context: make it current to delete them.
    const bool haveContext = _context && _context->makeCurrent();
    // The name is zeroed even when no context can be made current; no GL call is made in that
    // case, since a delete would have no context to act on.
    auto drop = [haveContext](uint32_t& name, void (*del)(GLsizei, const GLuint*)) {
        if (name && haveContext) del(1, &name);
        name = 0;
    };
    // Lambdas without captures convert to the plain function pointer that drop takes.
    auto deleteRenderbuffers = [](GLsizei n, const GLuint* names) { gl::DeleteRenderbuffers(n, names); };
    auto deleteFramebuffers = [](GLsizei n, const GLuint* names) { gl::DeleteFramebuffers(n, names); };
    drop(_defaultColorBuffer, deleteRenderbuffers);
    drop(_defaultDepthBuffer, deleteRenderbuffers);
    drop(_defaultFramebuffer, deleteFramebuffers);
    drop(_msaaColorBuffer, deleteRenderbuffers);
    drop(_msaaDepthBuffer, deleteRenderbuffers);
    drop(_msaaFramebuffer, deleteFramebuffers);
    // EGL puts off destroying a context while it is current on a thread, so it is released before
    // the reset.
    if (_context && _context->isCurrent()) _context->doneCurrent();
    _context.reset();
}

// Only records the size in points; the buffers keep their old storage until the next
// layoutSubviews.
void EngineEAGLView::setFrame(float width, float height) {
    _frameWidth = width;
    _frameHeight = height;
}

void EngineEAGLView::checkGLError(const char* method, int number) {
    // GL keeps an error until it is asked for, so what is reported may stem from a call well
    // before this check. The method and number only label the message.
    const GLenum error = gl::GetError();
    if (error) {
        std::printf("OpenGL error 0x%04X in %s %d\n", error, method, number);
        std::fflush(stdout);
    }
}

void EngineEAGLView::setupGLContext() {
    {
        // The inner block ends the timer before the framebuffer work, so that phase covers context
        // creation alone.
        startup::Timer timer(startup::Phase::EGLContext);
        // Version 3 is tried first, then 2. A version 2 context doesn't have blit, invalidate and
        // multisample storage in its core, hence the gl::has... checks before those calls.
        _context = platform::EGLContext::create(3);
        if (!_context) _context = platform::EGLContext::create(2);
    }
    if (!_context || !_context->makeCurrent()) {
        // A context that can't be made current is dropped, so later null checks on _context cover
        // this failure too.
        _context.reset();
        engine::log("Can not crate GL context.");
        return;
    }
    if (!createFrameBuffer()) return;
    if (createAndAttachColorBuffer()) createAndAttachDepthBuffer();
}

bool EngineEAGLView::createFrameBuffer() {
    // This only reserves a name; GL creates the framebuffer object when the name is first bound.
    gl::GenFramebuffers(1, &_defaultFramebuffer);
    if (!_defaultFramebuffer) {
        engine::log("Can not create default frame buffer.");
        return false;
    }
    if (_multisampling) {
        gl::GenFramebuffers(1, &_msaaFramebuffer);
        if (!_msaaFramebuffer) {
            engine::log("Can not create multi sampling frame buffer");
            // Falls back to single sampling. Clearing the flag here, before any attachment is
            // made, makes the later steps skip their multisample halves.
            _multisampling = false;
        }
    }
    return true;
}

bool EngineEAGLView::createAndAttachColorBuffer() {
    gl::BindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    gl::GenRenderbuffers(1, &_defaultColorBuffer);
    if (!_defaultColorBuffer) {
        engine::log("Can not create default color buffer.");
        return false;
    }
    // Binding creates the renderbuffer object behind the name, and GL refuses to attach a name
    // that has no object yet. It has no storage so far, so the framebuffer stays incomplete until
    // layout.
    gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _defaultColorBuffer);
    checkGLError("-[EngineEAGLView createAndAttachColorBuffer]", 337);

    if (_multisampling) {
        gl::BindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        gl::GenRenderbuffers(1, &_msaaColorBuffer);
        if (!_msaaColorBuffer) {
            engine::log("Can not create multi sampling color buffer.");
        } else {
            gl::BindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _msaaColorBuffer);
            checkGLError("-[EngineEAGLView createAndAttachColorBuffer]", 353);
        }
    }
    return true;
}

bool EngineEAGLView::createAndAttachDepthBuffer() {
    // Zero asks for no depth buffer, which counts as success; the depth name stays 0 and layout
    // skips it.
    if (_depthFormat == 0) return true;
    // These two formats pack depth and stencil into one buffer, which is then attached at both
    // points. A depth-only format such as GL_DEPTH_COMPONENT16 gets the depth attachment alone.
    const bool withStencil = _depthFormat == GL_DEPTH24_STENCIL8 || _depthFormat == kDepthStencilOES;

    gl::BindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    gl::GenRenderbuffers(1, &_defaultDepthBuffer);
    if (!_defaultDepthBuffer) {
        engine::log("Can not create default depth buffer.");
        return false;
    }
    gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _defaultDepthBuffer);
    checkGLError("-[EngineEAGLView createAndAttachDepthBuffer]", 372);
    if (withStencil)
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _defaultDepthBuffer);
    checkGLError("-[EngineEAGLView createAndAttachDepthBuffer]", 378);

    if (_multisampling) {
        // The multisample framebuffer needs its own depth buffer, because the attachments of one
        // framebuffer must agree in sample count.
        gl::BindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        gl::GenRenderbuffers(1, &_msaaDepthBuffer);
        if (!_msaaDepthBuffer) {
            engine::log("Can not create multi sampling depth buffer.");
            return false;
        }
        gl::BindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
        checkGLError("-[EngineEAGLView createAndAttachDepthBuffer]", 392);
        if (withStencil)
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
        checkGLError("-[EngineEAGLView createAndAttachDepthBuffer]", 398);
    }
    return true;
}

// Gives the attachments their storage at the current frame size. It must run once before drawing
// and again after setFrame, and it leaves bound the framebuffer that drawing should go to.
void EngineEAGLView::layoutSubviews() {
    if (platform::Platform::applicationState() == platform::ApplicationState::Background) return;
    if (!_context || !_defaultFramebuffer) return;
    startup::Timer timer(startup::Phase::ViewLayout);
    _context->makeCurrent();

    gl::BindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    if (_defaultColorBuffer) {
        // The drawable's storage: the view's size in pixels.
        const GLsizei width = static_cast<GLsizei>(std::lround(_frameWidth * _contentScaleFactor));
        // Rounds to the nearest pixel rather than cutting off: 333.5 points at scale 3 is 1000.5,
        // which becomes 1001.
        const GLsizei height = static_cast<GLsizei>(std::lround(_frameHeight * _contentScaleFactor));
        if (width <= 0 || height <= 0) {
            engine::log("failed to call context");
            return;
        }
        gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
        gl::RenderbufferStorage(GL_RENDERBUFFER, _pixelformat, width, height);
    }
    // Asks the colour buffer, still bound here, for the size it really got, and uses that for the
    // other buffers so that the attachments match.
    GLint width = 0, height = 0;
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);

    if (_defaultDepthBuffer) {
        gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
        gl::RenderbufferStorage(GL_RENDERBUFFER, _depthFormat, width, height);
    }
    if (_multisampling && gl::hasRenderbufferStorageMultisample()) {
        // The multisample framebuffer stays bound after this branch, so the status check below and
        // the next frame's drawing both apply to it. Without multisampling the default framebuffer
        // is still bound from above.
        gl::BindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        if (_msaaColorBuffer) {
            gl::BindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, _requestedSamples, _pixelformat, width, height);
        }
        if (_msaaDepthBuffer) {
            gl::BindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, _requestedSamples, _depthFormat, width, height);
        }
    } else {
        gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    }

    checkGLError("-[EngineEAGLView layoutSubviews]", 237);
    const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        engine::log("Failed to make complete framebuffer object 0x%X", status);
        // Nothing could be drawn into it: the view stays not ready.
        return;
    }
    // Set after the first complete layout and not cleared again.
    _isReady = true;
}

// Finishes a frame. The order matters: resolve the samples, discard what is no longer needed,
// flush, then bind the drawing target for the next frame.
void EngineEAGLView::swapBuffers() {
    GLint width = 0, height = 0;
    if (_multisampling && gl::hasBlitFramebuffer()) {
        gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
        gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, _msaaFramebuffer);
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, _defaultFramebuffer);
        // Resolves the samples into the default colour buffer. Only colour is copied, as depth
        // isn't needed once the frame is drawn. Both rectangles are the same because GL ES allows
        // no scaling or offset when the source is multisampled.
        gl::BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    checkGLError("-[EngineEAGLView swapBuffers]", 419);

    // Tells the driver that these contents need not be kept, which can save memory traffic. It
    // must come after the blit, which still reads the multisample colour.
    if (_discardFramebufferSupported && gl::hasInvalidateFramebuffer()) {
        if (_multisampling) {
            const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
            // The blit left the multisample framebuffer bound for reading. Its colour goes too,
            // now that it is resolved; the count of 2 adds depth, while 1 stops after colour when
            // there is no depth buffer.
            gl::InvalidateFramebuffer(GL_READ_FRAMEBUFFER, _depthFormat ? 2 : 1, attachments);
        } else if (_depthFormat) {
            // Colour is left out on purpose: here the drawn buffer is itself the presented frame,
            // and readPresentedFrame must still find it.
            const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
            gl::InvalidateFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
        checkGLError("-[EngineEAGLView swapBuffers]", 445);
    }

    // Presenting is a flush: there is no window to show the frame in.
    gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    gl::Flush();

    // The blit left the default framebuffer bound for drawing; without this, the next frame would
    // bypass the multisample buffers.
    if (_multisampling) gl::BindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
}

// The view's context must be current, and both pointers must be valid because they are written
// without a check.
std::vector<uint8_t> EngineEAGLView::readPresentedFrame(int* width, int* height) {
    GLint previous = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLint w = 0, h = 0;
    gl::BindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    gl::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    // Reads the default framebuffer even with multisampling, since GL ES can't read pixels
    // directly from a multisampled one.
    gl::BindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    std::vector<uint8_t> pixels = platform::HostFramebuffer::readPixels(0, 0, w, h);
    // Restores the earlier binding, so a capture between frames doesn't redirect the next frame's
    // drawing.
    gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    *width = w;
    *height = h;
    return pixels;
}

namespace {
// Converts a platform touch to window coordinates: x = 300 with a divisor of 2 becomes 150. The
// index is the slot number, which stays the same while the finger is down. Without an application,
// the location is passed on undivided.
TouchInfo touchRecord(const PlatformTouch* touch, int slot) {
    const Application* app = Application::getInstance();
    const float divisor = app ? static_cast<float>(app->getWindowSizeDivisor()) : 1.0f;
    TouchInfo info;
    info.x = touch->x / divisor;
    info.y = touch->y / divisor;
    info.index = slot;
    return info;
}
} // namespace

void EngineEAGLView::touchesBegan(const std::vector<const PlatformTouch*>& touches) {
    // A touch refused here gets no slot, so its later moves and its end match nothing and are
    // dropped as well, even if prevention has been lifted by then.
    if (_needToPreventTouch) {
        // A copy: the listener may clear it.
        const std::function<void()> listener = _onPreventedTouch;
        if (listener) listener();
        return;
    }
    TouchEvent event;
    event.type = TouchEvent::Type::BEGAN;
    for (const PlatformTouch* touch : touches) {
        // Finds the lowest free slot: with _touchIds at binary 101, slots 0 and 2 are taken and
        // the new finger gets 1.
        int slot = 0;
        while (slot < MAX_TOUCHES && (_touchIds & (1u << slot))) ++slot;
        // All slots taken: this call delivers nothing; slots taken above stay taken.
        if (slot == MAX_TOUCHES) return;
        _touchIds |= 1u << slot;
        _touches[slot] = touch;
        event.touches.push_back(touchRecord(touch, slot));
    }
    if (!event.touches.empty()) EventDispatcher::dispatchTouchEvent(event);
}

// Touches are matched by object address, which relies on the platform reusing one object per
// finger. A touch without a slot is skipped, and if none match, no event is sent.
void EngineEAGLView::touchesMoved(const std::vector<const PlatformTouch*>& touches) {
    TouchEvent event;
    event.type = TouchEvent::Type::MOVED;
    for (const PlatformTouch* touch : touches) {
        for (int slot = 0; slot < MAX_TOUCHES; ++slot) {
            if (_touches[slot] == touch) {
                event.touches.push_back(touchRecord(touch, slot));
                break;
            }
        }
    }
    if (!event.touches.empty()) EventDispatcher::dispatchTouchEvent(event);
}

// Shared by ending and cancelling, which differ only in the event type passed as kind. Slots are
// freed before the event is dispatched, so a listener already sees them as available.
void EngineEAGLView::endTouches(const std::vector<const PlatformTouch*>& touches, int kind) {
    TouchEvent event;
    event.type = static_cast<TouchEvent::Type>(kind);
    for (const PlatformTouch* touch : touches) {
        for (int slot = 0; slot < MAX_TOUCHES; ++slot) {
            if (_touches[slot] == touch) {
                _touches[slot] = nullptr;
                // The freed number can be reused while other fingers keep theirs: if slot 0 lifts
                // while slot 1 stays down, the next finger gets 0.
                _touchIds &= ~(1u << slot);
                event.touches.push_back(touchRecord(touch, slot));
                break;
            }
        }
    }
    if (!event.touches.empty()) EventDispatcher::dispatchTouchEvent(event);
}

void EngineEAGLView::touchesEnded(const std::vector<const PlatformTouch*>& touches) {
    endTouches(touches, static_cast<int>(TouchEvent::Type::ENDED));
}

void EngineEAGLView::touchesCancelled(const std::vector<const PlatformTouch*>& touches) {
    endTouches(touches, static_cast<int>(TouchEvent::Type::CANCELLED));
}

} // namespace engine
