/*
 * Shows one draggable image button, tells taps from drags and slides the button to a side edge on
 * release. create and remove manage the single shared instance. touchesBegan notes where finger
 * and button start, touchesMoved shifts the button, and touchesEnded checks for a tap and starts
 * the slide. During a slide the frame already holds the end position, while a scheduled callback
 * moves _presentation towards it until stopSlide makes the two equal.
 */
#include "app/services/ButtonMgarCore.h"

#include "app/RootViewController.h"
#include "app/services/GM.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/Scheduler.h"
#include "engine/host/Image.h"
#include "engine/platform/system/Platform.h"

#include <cmath>
#include <fstream>
#include <iterator>

using engine::platform::OverlayRect;
using engine::platform::OverlayTouch;
using engine::platform::Platform;

namespace {
std::shared_ptr<ButtonMgarCore>& currentButton() {
    static std::shared_ptr<ButtonMgarCore> button;
    return button;
}

const char* const kSlideKey = "ButtonMgarCore.slide";
const float kSlideSeconds = 0.5f;
} // namespace

void ButtonMgarCore::create(const std::string& imagePath, int32_t x, int32_t y, int32_t width, int32_t height) {
    remove();
    currentButton() = std::make_shared<ButtonMgarCore>(imagePath, x, y, width, height);
    // Without a view controller the button still becomes the current one but is attached to no
    // view.
    if (RootViewController* controller = GM::viewController()) controller->overlays()->addSubview(currentButton());
}

void ButtonMgarCore::remove() {
    if (!currentButton()) return;
    // The slide stops and the view is detached while the shared pointer still holds the button.
    currentButton()->stopSlide();
    currentButton()->removeFromSuperview();
    currentButton().reset();
}

std::shared_ptr<ButtonMgarCore> ButtonMgarCore::current() { return currentButton(); }

ButtonMgarCore::ButtonMgarCore(const std::string& imagePath, int32_t x, int32_t y, int32_t width, int32_t height)
    : _height(height), _width(width) {
    // A full path, read directly.
    std::ifstream in(imagePath, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!data.empty()) {
        auto* image = new engine::Image();
        // The decoded image is released straight away; what stays is whether decoding worked. An
        // unreadable or empty file leaves _hasImage false.
        _hasImage = image->initWithImageData(reinterpret_cast<const unsigned char*>(data.data()),
                                             static_cast<ssize_t>(data.size()));
        image->release();
    }
    setFrame({static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)});
}

// The scheduled callback captures a plain this, so it must be unscheduled before the object goes.
ButtonMgarCore::~ButtonMgarCore() { stopSlide(); }

void ButtonMgarCore::setFrame(const OverlayRect& frame) {
    OverlayView::setFrame(frame);
    // Outside a slide the drawn position follows the frame. During one the scheduled callback owns
    // it, and copying here would jump to the end.
    if (!_sliding) _presentation = frame;
}

void ButtonMgarCore::touchesBegan(const std::vector<OverlayTouch>& touches) {
    // A slide still running lands at once.
    stopSlide();
    float originX = 0, originY = 0;
    originInRoot(&originX, &originY);
    // The finger's offset from the button's origin. touchesMoved keeps this offset constant, so
    // the button does not jump to the finger.
    _touchposX = touches.front().x - originX;
    _touchposY = touches.front().y - originY;
    _touchButX = frame().x;
    _touchButY = frame().y;
}

void ButtonMgarCore::touchesMoved(const std::vector<OverlayTouch>& touches) {
    float originX = 0, originY = 0;
    originInRoot(&originX, &originY);
    // Adds how far the finger has moved within the button: with the origin at 100 and an offset of
    // 10, a finger at 130 shifts the centre by 130 - 100 - 10 = 20.
    const double cx = centerX() + (touches.front().x - originX - _touchposX);
    const double cy = centerY() + (touches.front().y - originY - _touchposY);
    setCenter(static_cast<float>(cx), static_cast<float>(cy));
    const double W = Platform::screenWidth(), H = Platform::screenHeight();
    const OverlayRect f = frame();
    if (f.x + f.width > W) {
        // On a screen 375 wide, a button 60 wide at x 330 would end at 390, so its centre goes to
        // 345 and its left edge to 315.
        setCenter(static_cast<float>(W - f.width / 2), static_cast<float>(cy));
    } else if (f.x < 0) {
        setCenter(f.width / 2, static_cast<float>(cy));
    }
    // With the dragged x: where both corrections apply, x is the finger's again.
    if (f.y <= 0) {
        setCenter(static_cast<float>(cx), f.height / 2);
    } else if (f.y + f.height > H) {
        setCenter(static_cast<float>(cx), static_cast<float>(H - f.height / 2));
    }
}

void ButtonMgarCore::touchesEnded(const std::vector<OverlayTouch>& /*touches*/) {
    const double x = frame().x, y = frame().y;
    // Compares the button's start and end positions, not the path: 100 to 102 is a tap, 100 to 103
    // is not, and a drag that returns to its start is one. The slide below follows in either case.
    if (std::fabs(x - _touchButX) <= 2 && std::fabs(y - _touchButY) <= 2) OCVJSInvokeEval("ts.floatButton.callback()");
    setMovingDirection(x, y);
}

void ButtonMgarCore::setMovingDirection(double /*btnX*/, double btnY) {
    const float W = Platform::screenWidth();
    // On a screen 375 wide, a centre at 200 is past 187.5, so a button 60 wide goes to x 315; a
    // centre at 150 sends it to 0.
    const float x = centerX() >= W / 2 ? W - static_cast<float>(_width) : 0.0f;
    stopSlide();
    // The start is saved and _sliding set before setFrame, so the frame jumps to the end while
    // _presentation stays at the start.
    _slideFrom = _presentation;
    _slideElapsed = 0;
    _sliding = true;
    setFrame({x, static_cast<float>(btnY), static_cast<float>(_width), static_cast<float>(_height)});
    const std::shared_ptr<engine::Scheduler> scheduler = engine::MainThread::scheduler();
    if (!scheduler) {
        // With no scheduler nothing could move the button, so it lands at its end position at
        // once.
        stopSlide();
        return;
    }
    scheduler->schedule(
        [this](float dt) {
            _slideElapsed += dt;
            // Capped at 1, so a long frame cannot carry the button past its end.
            const float t = std::min(1.0f, _slideElapsed / kSlideSeconds);
            // Ease in and out, as the view animations do by default.
            const float k = t * t * (3 - 2 * t);
            const OverlayRect& to = frame();
            _presentation = {_slideFrom.x + (to.x - _slideFrom.x) * k, _slideFrom.y + (to.y - _slideFrom.y) * k,
                             to.width, to.height};
            if (t >= 1.0f) stopSlide();
        },
        this, 0.0f, false, kSlideKey);
}

void ButtonMgarCore::stopSlide() {
    // Unschedules with the same key and target that setMovingDirection used. With no slide running
    // it just sets _presentation to the frame, so calling it again does no harm.
    if (_sliding) {
        if (const std::shared_ptr<engine::Scheduler> scheduler = engine::MainThread::scheduler())
            scheduler->unschedule(kSlideKey, this);
    }
    _sliding = false;
    _presentation = frame();
}
