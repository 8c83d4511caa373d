#include "app/RootViewController.h"

#include "engine/host/Application.h"
#include "engine/host/EngineEAGLView.h"

RootViewController::~RootViewController() {
    if (_view) _view->release();
}

void RootViewController::loadView() {
    engine::Application* app = engine::Application::getInstance();
    engine::EngineEAGLView* view = app ? app->getView() : nullptr;
    if (view) view->retain();
    if (_view) _view->release();
    _view = view;
}

void RootViewController::layoutView(float width, float height) {
    if (!_view) return;
    _view->setFrame(width, height);
    _view->layoutSubviews();
}
