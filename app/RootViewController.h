#pragma once
// Hosts the GL view as the window's content and fixes rotation behaviour.

#include "engine/platform/media/OverlayView.h"

#include <functional>
#include <memory>

namespace engine {
class EngineEAGLView;
}

class RootViewController {
public:
    RootViewController();
    ~RootViewController();

    // The controller's view is the application's GL view.
    void loadView();
    engine::EngineEAGLView* view() const { return _view; }
    // The native views above the GL view; its frame is the window's bounds.
    const std::shared_ptr<engine::platform::OverlayView>& overlays() const { return _overlays; }
    // Sizes the view to the window (points) and lays it out.
    void layoutView(float width, float height);
    // Runs a change of the device orientation or of the allowed ones; when
    // the window turned, the view takes the new bounds first, then the
    // orientation-change observers hear of it.
    void rotate(const std::function<void()>& change);

    // Portrait, upside down, landscape left and right; the window narrows it.
    int supportedInterfaceOrientations() const { return 30; }
    bool shouldAutorotate() const { return true; }
    bool prefersStatusBarHidden() const { return true; }
    bool prefersHomeIndicatorAutoHidden() const { return true; }

private:
    engine::EngineEAGLView* _view = nullptr;
    std::shared_ptr<engine::platform::OverlayView> _overlays;
};
