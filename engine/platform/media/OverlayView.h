#pragma once
// Native views above the GL view (a floating button, later video and web
// views): a small tree of frames in points, each frame in its superview's
// coordinates, later subviews on top. The views are state only: frames render
// nothing. A touch that begins on a visible view goes to the topmost one for
// its whole sequence instead of to the GL view.

#include <memory>
#include <vector>

namespace engine {
namespace platform {

struct OverlayRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A finger on an overlay: its id and where it is, in the root's points.
struct OverlayTouch {
    int id = 0;
    float x = 0;
    float y = 0;
};

class OverlayView : public std::enable_shared_from_this<OverlayView> {
public:
    OverlayView() = default;
    virtual ~OverlayView();
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;

    const OverlayRect& frame() const { return _frame; }
    virtual void setFrame(const OverlayRect& frame) { _frame = frame; }
    float centerX() const { return _frame.x + _frame.width / 2; }
    float centerY() const { return _frame.y + _frame.height / 2; }
    void setCenter(float x, float y);
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }

    // Adds the view on top of the others (moving it from any other superview).
    void addSubview(const std::shared_ptr<OverlayView>& view);
    void removeFromSuperview();
    OverlayView* superview() const { return _superview; }
    const std::vector<std::shared_ptr<OverlayView>>& subviews() const { return _subviews; }
    // The frame's origin in the root's coordinates.
    void originInRoot(float* x, float* y) const;

    // The topmost visible subview (at any depth) containing the point, given
    // in this view's coordinates; null when none does.
    std::shared_ptr<OverlayView> hitTest(float x, float y);

    virtual void touchesBegan(const std::vector<OverlayTouch>& /*touches*/) {}
    virtual void touchesMoved(const std::vector<OverlayTouch>& /*touches*/) {}
    virtual void touchesEnded(const std::vector<OverlayTouch>& /*touches*/) {}
    virtual void touchesCancelled(const std::vector<OverlayTouch>& /*touches*/) {}

    // The views above the application's GL view, for engine views that add
    // themselves there (the root view controller sets it; null when none).
    static void setGLViewOverlays(const std::shared_ptr<OverlayView>& root);
    static std::shared_ptr<OverlayView> glViewOverlays();

private:
    OverlayRect _frame;
    bool _hidden = false;
    OverlayView* _superview = nullptr;
    std::vector<std::shared_ptr<OverlayView>> _subviews;
};

} // namespace platform
} // namespace engine
