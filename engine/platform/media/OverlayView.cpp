/*
 * Keeps a tree of views and answers where a view lies in the root's points and which view lies
 * under a point. A superview owns its subviews through shared pointers, while a subview holds only
 * a plain pointer back, so adding, removing and destroying keep both sides in step. The root above
 * the GL view is held weakly, so it reads as null once its owner lets go.
 */
#include "engine/platform/media/OverlayView.h"

#include <algorithm>

namespace engine {
namespace platform {

namespace {
std::weak_ptr<OverlayView>& glViewRoot() {
    static std::weak_ptr<OverlayView> root;
    return root;
}
} // namespace

void OverlayView::setGLViewOverlays(const std::shared_ptr<OverlayView>& root) { glViewRoot() = root; }

std::shared_ptr<OverlayView> OverlayView::glViewOverlays() { return glViewRoot().lock(); }

// Subviews that are also held elsewhere outlive this view, so their back pointers must not go on
// pointing here.
OverlayView::~OverlayView() {
    for (auto& view : _subviews) view->_superview = nullptr;
}

void OverlayView::setCenter(float x, float y) {
    OverlayRect f = _frame;
    f.x = x - f.width / 2;
    f.y = y - f.height / 2;
    setFrame(f);
}

void OverlayView::addSubview(const std::shared_ptr<OverlayView>& view) {
    if (!view || view.get() == this) return;
    // `view` may refer to the very entry in the old superview's list that the removal erases, so a
    // copy holds the view until it is pushed here.
    const std::shared_ptr<OverlayView> keep = view;
    keep->removeFromSuperview();
    keep->_superview = this;
    _subviews.push_back(keep);
}

void OverlayView::removeFromSuperview() {
    if (!_superview) return;
    auto& siblings = _superview->_subviews;
    _superview = nullptr;
    // Erasing may release the last reference to this view: nothing of it is used after.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const std::shared_ptr<OverlayView>& v) { return v.get() == this; }),
                   siblings.end());
}

void OverlayView::originInRoot(float* x, float* y) const {
    *x = 0;
    *y = 0;
    // The root's own frame is left out: a view at (10, 5) in a box at (100, 200) under the root
    // gives (110, 205).
    for (const OverlayView* v = this; v && v->_superview; v = v->_superview) {
        *x += v->_frame.x;
        *y += v->_frame.y;
    }
}

std::shared_ptr<OverlayView> OverlayView::hitTest(float x, float y) {
    // Later subviews lie on top, so they are asked first. A subview reaching outside its
    // superview's frame is not hit there, since the superview must contain the point before its
    // own subviews are asked.
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it) {
        const std::shared_ptr<OverlayView>& view = *it;
        if (view->_hidden || !view->_frame.contains(x, y)) continue;
        std::shared_ptr<OverlayView> inner = view->hitTest(x - view->_frame.x, y - view->_frame.y);
        return inner ? inner : view;
    }
    return nullptr;
}

} // namespace platform
} // namespace engine
