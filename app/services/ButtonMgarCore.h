#pragma once
// The floating button: one draggable image button above the game's view. A
// touch that ends with the button at most 2 points from where it started is
// a tap and evaluates "ts.floatButton.callback()"; a drag moves the button
// with the finger inside the screen, and the release slides it to the nearer
// side edge over 0.5 seconds.

#include "engine/platform/media/OverlayView.h"

#include <memory>
#include <string>

class ButtonMgarCore : public engine::platform::OverlayView {
public:
    // Replaces any current button with a new one on the presenting view
    // controller's view.
    static void create(const std::string& imagePath, int32_t x, int32_t y, int32_t width, int32_t height);
    static void remove();
    // The current button, if any.
    static std::shared_ptr<ButtonMgarCore> current();

    ButtonMgarCore(const std::string& imagePath, int32_t x, int32_t y, int32_t width, int32_t height);
    ~ButtonMgarCore() override;

    int32_t width() const { return _width; }
    int32_t height() const { return _height; }
    // Whether the file made an image; a button without one still takes touches.
    bool hasImage() const { return _hasImage; }
    // Where the button is drawn while it slides; its frame is already the
    // slide's end, as a view's model frame is during an animation.
    const engine::platform::OverlayRect& presentationFrame() const { return _presentation; }

    void setFrame(const engine::platform::OverlayRect& frame) override;
    void touchesBegan(const std::vector<engine::platform::OverlayTouch>& touches) override;
    void touchesMoved(const std::vector<engine::platform::OverlayTouch>& touches) override;
    void touchesEnded(const std::vector<engine::platform::OverlayTouch>& touches) override;

    // Slides to the side edge nearer the button's centre; x does not matter.
    void setMovingDirection(double btnX, double btnY);

private:
    void stopSlide();

    double _touchposX = 0, _touchposY = 0;
    double _touchButX = 0, _touchButY = 0;
    int32_t _height = 0;
    int32_t _width = 0;
    bool _hasImage = false;
    engine::platform::OverlayRect _presentation;
    engine::platform::OverlayRect _slideFrom;
    float _slideElapsed = 0;
    bool _sliding = false;
};
