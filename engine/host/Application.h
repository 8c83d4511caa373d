#pragma once
// The root object of the engine host: one per process. It builds the
// scheduler, the GL view, the GL configuration, the script engine and the
// event dispatcher, and owns the main loop that drives the frames.

#include "engine/foundation/math/Vec2.h"
#include "engine/host/ApplicationServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class EngineEAGLView;
class MainLoop;
class RenderTexture;

class Application : public ApplicationServices {
public:
    // Pixel formats of onCreateView.
    static constexpr int PIXEL_FORMAT_RGB565 = 1;
    static constexpr int PIXEL_FORMAT_RGBA8 = 2;

    // The name is not used; width and height are pixels.
    Application(const std::string& name, int width, int height);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool applicationDidFinishLaunching();
    virtual void onPause();
    virtual void onResume();
    // Writes 1 (RGB565), 4 (depth 24 / stencil 8) and 0 (no multisampling).
    virtual void onCreateView(int& pixelformat, int& depthFormat, int& multisamplingCount);

    static Application* getInstance();

    // First start of the scripts on a later run-loop turn, once the view is ready.
    void start();
    // Stops the frames and starts the scripts afresh on a later turn.
    void restart() override;
    // Ends the program with status 0. Called from inside a script call, so
    // the request is recorded: the current frame finishes, then the main loop
    // destroys the application and the process exits. Without an application
    // the process exits at once.
    static void end();
    // True once end() asked for the program to finish.
    static bool isEndRequested();

    void setPreferredFramesPerSecond(int fps) override;
    void setMultitouch(bool enabled);
    const Vec2& getViewSize() const { return _viewSize; }
    // Stores the size (pixels) and sends the resize event.
    void updateViewSize(int width, int height);
    int32_t getMainFBO() const { return _mainFBO; }
    float getContentScaleFactor() const;

    std::string getCurrentLanguageCode() const override;
    // Index into the engine's language table; unknown languages give 0.
    int getCurrentLanguage() const override;
    // 4 phone, 5 pad.
    int getPlatform() const override;
    std::string getSystemVersion() const override;
    // Hands a "scheme:..." URL to the desktop's opener (xdg-open, as one
    // argument, no shell) when DISPLAY or WAYLAND_DISPLAY is set; headless it
    // only logs the URL and returns false.
    bool openURL(const std::string& url) override;
    void copyTextToClipboard(const std::string& text) override;

    EngineEAGLView* getView() const { return _view; }
    MainLoop* getMainLoop() const { return _mainLoop; }
    uint8_t getWindowSizeDivisor() const { return _windowSizeDivisor; }
    bool isOffscreenRender() const { return _offscreenRender; }
    RenderTexture* getRenderTexture() const { return _renderTexture; }

protected:
    friend class MainLoop;

    // The size the frames are drawn at, also told to the renderer.
    void setViewSize(int width, int height);

    EngineEAGLView* _view = nullptr;
    MainLoop* _mainLoop = nullptr;
    RenderTexture* _renderTexture = nullptr;
    int32_t _fps = 60;
    int32_t _mainFBO = 0;
    uint8_t _windowSizeDivisor = 1;
    bool _multiTouch = false;
    bool _offscreenRender = false;
    Vec2 _viewSize;
};

} // namespace engine
