#pragma once
// The GL view: owns the GL context and the view's framebuffer object (colour,
// depth-stencil and optional multisample render buffers), sizes them on layout,
// presents once per frame, and turns the platform's touches into touch events.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace platform {
class EGLContext;
class OverlayView;
} // namespace platform

// A finger as the platform reports it: the same object from its first contact
// to its end, with its location in the view in points.
struct PlatformTouch {
    float x = 0.0f;
    float y = 0.0f;
};

class EngineEAGLView : public Ref {
public:
    static constexpr int MAX_TOUCHES = 10;

    // Colour formats of the drawable.
    static const char* const ColorFormatRGB565;
    static const char* const ColorFormatRGBA8;

    // A retained view; the caller releases it. The frame is in points.
    static EngineEAGLView* viewWithFrame(float width, float height, const std::string& pixelFormat,
                                         uint32_t depthFormat, bool preserveBackbuffer, void* sharegroup,
                                         bool multiSampling, unsigned int numberOfSamples);

    EngineEAGLView(float width, float height, const std::string& pixelFormat, uint32_t depthFormat,
                   bool preserveBackbuffer, void* sharegroup, bool multiSampling, unsigned int numberOfSamples);
    ~EngineEAGLView() override;

    // The application's view (null when none); the application sets it.
    static EngineEAGLView* main();
    static void setMain(EngineEAGLView* view);

    bool isReady() const { return _isReady; }
    platform::EGLContext* getContext() const { return _context.get(); }
    // While set, a touch that begins on the view reaches no script: it calls
    // `onPreventedTouch` instead (the text box ends its input).
    void setPreventTouchEvent(bool flag, const std::function<void()>& onPreventedTouch = nullptr) {
        _needToPreventTouch = flag;
        _onPreventedTouch = flag ? onPreventedTouch : nullptr;
    }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }

    void setFrame(float width, float height);
    float frameWidth() const { return _frameWidth; }
    float frameHeight() const { return _frameHeight; }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    uint32_t defaultFramebuffer() const { return _defaultFramebuffer; }
    // The native views laid over this view (text box, video, web pages), in
    // its coordinates; null while nothing hosts them.
    void setOverlays(const std::shared_ptr<platform::OverlayView>& overlays) { _overlays = overlays; }
    const std::shared_ptr<platform::OverlayView>& overlays() const { return _overlays; }

    void layoutSubviews();
    void swapBuffers();

    void touchesBegan(const std::vector<const PlatformTouch*>& touches);
    void touchesMoved(const std::vector<const PlatformTouch*>& touches);
    void touchesEnded(const std::vector<const PlatformTouch*>& touches);
    void touchesCancelled(const std::vector<const PlatformTouch*>& touches);

    // The view's colour buffer as RGBA8 rows, bottom row first: nothing draws
    // into it after a present until the next frame, so between frames this
    // is the last presented frame (for --screenshot).
    std::vector<uint8_t> readPresentedFrame(int* width, int* height);

private:
    void setupGLContext();
    bool createFrameBuffer();
    bool createAndAttachColorBuffer();
    bool createAndAttachDepthBuffer();
    void checkGLError(const char* method, int number);
    void endTouches(const std::vector<const PlatformTouch*>& touches, int kind);

    std::unique_ptr<platform::EGLContext> _context;
    std::shared_ptr<platform::OverlayView> _overlays;
    uint32_t _defaultFramebuffer = 0;
    uint32_t _defaultColorBuffer = 0;
    uint32_t _defaultDepthBuffer = 0;
    bool _multisampling = false;
    int32_t _requestedSamples = 0;
    uint32_t _msaaFramebuffer = 0;
    uint32_t _msaaColorBuffer = 0;
    uint32_t _msaaDepthBuffer = 0;
    std::string _pixelformatString;
    uint32_t _pixelformat = 0;
    uint32_t _depthFormat = 0;
    bool _discardFramebufferSupported = true;
    uint32_t _touchIds = 0;
    const PlatformTouch* _touches[MAX_TOUCHES] = {};
    bool _isReady = false;
    bool _needToPreventTouch = false;
    std::function<void()> _onPreventedTouch;
    bool _multipleTouchEnabled = false;

    float _frameWidth = 0.0f;
    float _frameHeight = 0.0f;
    float _contentScaleFactor = 1.0f;
};

} // namespace engine
