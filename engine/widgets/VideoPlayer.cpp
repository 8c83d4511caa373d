/*
 * Plays a video in a native player view over the GL view and reports its progress to named
 * listeners. VideoPlayer resolves the source, keeps the listeners and forwards commands to
 * UIVideoViewWrapperIos, which owns the player controller and builds a new one for each URL.
 * Events travel back through raise() to onPlayEvent, which finds the listener by name. A listener
 * may destroy the player or change its video, so code that goes on after an event must first check
 * what is left.
 */
#include "engine/widgets/VideoPlayer.h"

#include "engine/foundation/Log.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/host/FileUtils.h"
#include "engine/platform/media/MediaPlayer.h"
#include "engine/platform/system/Platform.h"

#include <cstdint>

namespace engine {

using platform::MediaPlayer;
using platform::PlayerViewController;

namespace {
// Indexed by the number of the event, so the order must match the Event enum. Listeners register
// under exactly these strings, "stoped" included.
const char* const kEventNames[] = {"play", "pause", "stoped", "ended", "loadedmetadata", "click", "suspend"};

EngineEAGLView* glView() { return EngineEAGLView::main(); }
} // namespace

// ---- VideoPlayer

VideoPlayer::VideoPlayer() : _view(new UIVideoViewWrapperIos(this)) {}

VideoPlayer::~VideoPlayer() { _view.reset(); }

void VideoPlayer::setURL(const std::string& url) {
    // A location with "://" is passed on as it stands, as kind 1; anything else is resolved to a
    // file path, as kind 0.
    if (url.find("://") != std::string::npos) {
        _location = url;
        _sourceKind = 1;
    } else {
        _location = FileUtils::getInstance()->fullPathForFilename(url);
        _sourceKind = 0;
    }
    // A "stoped" listener of the old video may destroy this player: it lives
    // to the end of the call.
    retain();
    _view->setURL(_sourceKind, _location);
    // May destroy this player, so nothing may follow it.
    release();
}

void VideoPlayer::play() {
    // A call on a hidden player is dropped, and showing the player later does not make up for it.
    if (!_location.empty() && _visible) _view->play();
}

void VideoPlayer::pause() {
    if (!_location.empty()) _view->pause();
}

void VideoPlayer::stop() {
    if (!_location.empty()) _view->stop();
}

void VideoPlayer::seekTo(float sec) {
    if (!_location.empty()) _view->seekTo(sec);
}

float VideoPlayer::currentTime() const { return _view->currentTime(); }

float VideoPlayer::duration() const { return _view->duration(); }

void VideoPlayer::setKeepAspectRatioEnabled(bool enable) {
    // Only a change is forwarded.
    if (_keepAspectRatio == enable) return;
    _keepAspectRatio = enable;
    _view->setKeepRatioEnabled(enable);
}

void VideoPlayer::setFullScreenEnabled(bool fullscreen) { _view->setFullScreenEnabled(fullscreen); }

// One listener per name: a second one replaces the first.
void VideoPlayer::addEventListener(const std::string& name, const Listener& callback) { _listeners[name] = callback; }

void VideoPlayer::onPlayEvent(int event) {
    // Keeps the index inside the name table.
    if (event < 0 || event > static_cast<int>(Event::Suspend)) return;
    auto it = _listeners.find(kEventNames[event]);
    if (it == _listeners.end() || !it->second) return;
    // The listener may replace itself.
    const Listener callback = it->second;
    callback();
}

void VideoPlayer::setVisible(bool visible) {
    // Remembered here because play() depends on it.
    _visible = visible;
    _view->setVisible(visible);
}

void VideoPlayer::setFrame(float x, float y, float width, float height) {
    EngineEAGLView* view = glView();
    const double scale = view ? view->getContentScaleFactor() : platform::Platform::screenScale();
    // Turns pixels into view points and drops the fraction: at scale 2 an x of 101 becomes 50.
    _view->setFrame(static_cast<int>(x / scale), static_cast<int>(y / scale), static_cast<int>(width / scale),
                    static_cast<int>(height / scale));
}

// ---- UIVideoViewWrapperIos

UIVideoViewWrapperIos::UIVideoViewWrapperIos(VideoPlayer* videoPlayer) : _videoPlayer(nullptr) {
    initPlayerController();
    // A plain pointer back to the owner, not retained: the owner holds this wrapper, and a
    // reference back would keep both alive for ever.
    _videoPlayer = videoPlayer;
}

UIVideoViewWrapperIos::~UIVideoViewWrapperIos() {
    // Nothing is raised from here on.
    _videoPlayer = nullptr;
    // Its stop() would normally raise the stopped event; with the owner cleared, raise() returns
    // without calling anyone.
    cleanup();
}

// A new controller knows nothing of the old one, so the saved frame and ratio are applied again.
void UIVideoViewWrapperIos::initPlayerController() {
    _playerController = std::make_unique<PlayerViewController>();
    _playerController->view()->setFrame(platform::OverlayRect{static_cast<float>(_left), static_cast<float>(_top),
                                                              static_cast<float>(_width), static_cast<float>(_height)});
    showPlaybackControls(true);
    setKeepRatioEnabled(_keepRatioEnabled);
    _state = Fresh;
}

void UIVideoViewWrapperIos::setURL(int sourceKind, const std::string& location) {
    // Ends the old video first, which raises "stoped" unless it was already stopped, even if it
    // never played. Before the first URL there is no player and so no event.
    cleanup();
    initPlayerController();
    _playerController->setPlayer(MediaPlayer::create(location, sourceKind == 1));
    // Must follow setPlayer, as the observers are set on the player itself.
    registerPlayerEventListener();
}

void UIVideoViewWrapperIos::setFrame(int left, int top, int width, int height) {
    if (left == _left && top == _top && width == _width && height == _height) return;
    // Saved as well as applied, for the controller the next URL creates.
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    _playerController->view()->setFrame(platform::OverlayRect{static_cast<float>(left), static_cast<float>(top),
                                                              static_cast<float>(width), static_cast<float>(height)});
}

void UIVideoViewWrapperIos::play() {
    MediaPlayer* player = _playerController->player().get();
    if (!player || isPlaying()) return;
    player->play();
    // The state is set before the event so that a listener calling back sees the new one. The
    // event comes last because this wrapper may be gone after it; pause() and stop() keep the same
    // order.
    _state = Playing;
    raise(VideoPlayer::Event::Play);
}

void UIVideoViewWrapperIos::pause() {
    if (!isPlaying()) return;
    _playerController->player()->pause();
    _state = Paused;
    raise(VideoPlayer::Event::Pause);
}

void UIVideoViewWrapperIos::stop() {
    MediaPlayer* player = _playerController->player().get();
    // A second stop raises no event, while a fresh, paused or completed video still does.
    if (!player || _state == Stopped) return;
    seekTo(0);
    player->pause();
    _state = Stopped;
    raise(VideoPlayer::Event::Stopped);
}

void UIVideoViewWrapperIos::seekTo(float sec) {
    MediaPlayer* player = _playerController->player().get();
    if (!player) return;
    // Ticks of a 600 timescale, truncated toward zero.
    const float ticks = sec * 600.0f;
    // 1.5 seconds become 900 ticks; 1.001 seconds give about 600.6 and are cut to 600.
    player->seekTo(static_cast<int64_t>(ticks), 600);
}

bool UIVideoViewWrapperIos::isPlaying() const {
    const MediaPlayer* player = _playerController->player().get();
    // Asks the player for its rate instead of trusting _state, which only this class's own methods
    // update.
    return player && player->rate() != 0.0f;
}

float UIVideoViewWrapperIos::currentTime() const {
    const MediaPlayer* player = _playerController->player().get();
    // -1 means that no video is loaded; duration() does the same.
    return player ? static_cast<float>(player->currentTime()) : -1.0f;
}

float UIVideoViewWrapperIos::duration() const {
    const MediaPlayer* player = _playerController->player().get();
    return player ? static_cast<float>(player->duration()) : -1.0f;
}

void UIVideoViewWrapperIos::setVisible(bool visible) {
    _playerController->view()->setHidden(!visible);
    // Raises "pause" only if the video was playing. Becoming visible again does not resume it.
    if (!visible) pause();
}

void UIVideoViewWrapperIos::setKeepRatioEnabled(bool enabled) {
    _keepRatioEnabled = enabled;
    // Aspect fill keeps the proportions and crops what overflows; plain resize stretches the
    // picture to the frame.
    _playerController->setVideoGravity(enabled ? PlayerViewController::GravityResizeAspectFill
                                               : PlayerViewController::GravityResize);
}

void UIVideoViewWrapperIos::setFullScreenEnabled(bool /*enabled*/) {}

void UIVideoViewWrapperIos::showPlaybackControls(bool show) { _playerController->setShowsPlaybackControls(show); }

// The player is stopped and its observers removed while the controller still exists. Afterwards
// the controller is null, and since the other methods use it unchecked, a new one must follow
// unless the wrapper is being destroyed.
void UIVideoViewWrapperIos::cleanup() {
    stop();
    removePlayerEventListener();
    _playerController->view()->removeFromSuperview();
    _playerController.reset();
}

void UIVideoViewWrapperIos::registerPlayerEventListener() {
    MediaPlayer* player = _playerController->player().get();
    if (!player) return;
    // The observers capture this wrapper unretained, so they must be removed before it goes.
    player->setEndObserver([this] { videoFinished(); });
    player->setStatusObserver([this] { statusChanged(); });
}

void UIVideoViewWrapperIos::removePlayerEventListener() {
    MediaPlayer* player = _playerController->player().get();
    if (!player) return;
    player->setEndObserver(nullptr);
    player->setStatusObserver(nullptr);
}

// Returns false when the listener dropped the last outside reference; the caller must then touch
// no member. Without an owner nothing is called and the result is true.
bool UIVideoViewWrapperIos::raise(VideoPlayer::Event event) {
    VideoPlayer* owner = _videoPlayer;
    if (!owner) return true;
    // A listener may destroy the video player: it lives to the end of the call.
    owner->retain();
    owner->onPlayEvent(static_cast<int>(event));
    // One reference is the one taken above. An owner held once goes to 2 during the call; if the
    // listener releases it, 1 is left, the result is false and the release below destroys it
    // together with this wrapper.
    const bool alive = owner->getReferenceCount() > 1;
    owner->release();
    return alive;
}

void UIVideoViewWrapperIos::videoFinished() {
    if (!_videoPlayer) return;
    const MediaPlayer* player = _playerController->player().get();
    // The order matters: the controller may be read only if the owner survived. A different player
    // means that the listener set another video, which must not be rewound.
    if (!raise(VideoPlayer::Event::Ended) || _playerController->player().get() != player) return;
    _state = Completed;
    // Back to the start, so the next play() begins there.
    seekTo(0);
}

void UIVideoViewWrapperIos::statusChanged() {
    MediaPlayer* player = _playerController->player().get();
    if (!player) return;
    switch (player->status()) {
        case MediaPlayer::Status::ReadyToPlay:
            // The view joins the overlays only now, when the video can be shown.
            addPlayerControllerSubView();
            // "suspend" follows "loadedmetadata" only if the listener kept both the owner and this
            // video.
            if (!raise(VideoPlayer::Event::LoadedMetadata) || _playerController->player().get() != player) return;
            raise(VideoPlayer::Event::Suspend);
            break;
        // Only logged: listeners get no event for a failed load.
        case MediaPlayer::Status::Failed: log("Failed to load video"); break;
        default: break;
    }
}

void UIVideoViewWrapperIos::addPlayerControllerSubView() {
    EngineEAGLView* view = glView();
    // Without a GL view or its overlays the player view stays unattached.
    if (view && view->overlays()) view->overlays()->addSubview(_playerController->view());
}

} // namespace engine
