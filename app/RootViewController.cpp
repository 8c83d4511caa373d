/*
 * Keeps the GL view and the layer of native overlays at the same size and passes on rotations. The
 * overlay layer exists from construction and is shared through a global setter, while the GL view
 * arrives with loadView, so layout has to work without one.
 */
#include "app/RootViewController.h"

#include "engine/host/Application.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/platform/system/Platform.h"

RootViewController::RootViewController() : _overlays(std::make_shared<engine::platform::OverlayView>()) {
    _overlays->setFrame({0, 0, engine::platform::Platform::screenWidth(), engine::platform::Platform::screenHeight()});
    engine::platform::OverlayView::setGLViewOverlays(_overlays);
}

RootViewController::~RootViewController() {
    if (_view) _view->release();
}

void RootViewController::loadView() {
    engine::Application* app = engine::Application::getInstance();
    engine::EngineEAGLView* view = app ? app->getView() : nullptr;
    if (view) {
        // Retained before the old view is released: if both are the same object, its count cannot
        // reach zero in between.
        view->retain();
        view->setOverlays(_overlays);
    }
    if (_view) _view->release();
    _view = view;
}

void RootViewController::layoutView(float width, float height) {
    _overlays->setFrame({0, 0, width, height});
    if (!_view) return;
    _view->setFrame(width, height);
    _view->layoutSubviews();
}

// Compares the state before and after the change. An unchanged orientation ends the call without
// layout or notification. Going from 390 x 844 to 844 x 390 does both, while turning from portrait
// to upside down keeps the width and so just notifies.
void RootViewController::rotate(const std::function<void()>& change) {
    using engine::platform::Platform;
    const int before = Platform::statusBarOrientation();
    const float width = Platform::screenWidth();
    change();
    if (Platform::statusBarOrientation() == before) return;
    if (Platform::screenWidth() != width) layoutView(Platform::screenWidth(), Platform::screenHeight());
    Platform::postNotification(engine::platform::DidChangeStatusBarOrientationNotification);
}
