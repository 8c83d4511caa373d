#pragma once
// One video over the GL view at a rectangle given in pixels, from a URL or a
// local file, with its events raised by name to the listeners scripts add.
// The platform side is the wrapper; on this host it probes the location and
// plays a clock (engine/platform/media/MediaPlayer.h). Main thread only.

#include "engine/foundation/Ref.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class UIVideoViewWrapperIos;

class VideoPlayer : public Ref {
public:
    // Event numbers; the listeners are named "play", "pause", "stoped", "ended",
    // "loadedmetadata", "click" and "suspend".
    enum class Event { Play = 0, Pause, Stopped, Ended, LoadedMetadata, Click, Suspend };
    using Listener = std::function<void()>;

    VideoPlayer();
    ~VideoPlayer() override;

    virtual void setURL(const std::string& url);
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void seekTo(float sec);
    virtual void setKeepAspectRatioEnabled(bool enable);
    virtual bool isKeepAspectRatioEnabled() const { return _keepAspectRatio; }
    // No full-screen mode on this platform.
    virtual void setFullScreenEnabled(bool fullscreen);
    virtual void addEventListener(const std::string& name, const Listener& callback);
    virtual void onPlayEvent(int event);
    virtual void setVisible(bool visible);
    // Pixels of the GL view.
    virtual void setFrame(float x, float y, float width, float height);

    float currentTime() const;
    float duration() const;

    // The stored location and whether it is a URL (1) or a file path (0).
    const std::string& location() const { return _location; }
    int sourceKind() const { return _sourceKind; }
    bool isVisible() const { return _visible; }
    UIVideoViewWrapperIos* wrapper() const { return _view.get(); }

private:
    // The platform view starts shown.
    bool _visible = true;
    bool _keepAspectRatio = false;
    std::string _location;
    int _sourceKind = 0;
    std::map<std::string, Listener> _listeners;
    std::unique_ptr<UIVideoViewWrapperIos> _view;
};

namespace platform {
class PlayerViewController;
}

// The platform view of a video player: a player view controller over the GL
// view, rebuilt at every location, and the playback state.
class UIVideoViewWrapperIos {
public:
    enum State { Fresh = 0, Paused = 1, Stopped = 2, Playing = 3, Completed = 4 };

    explicit UIVideoViewWrapperIos(VideoPlayer* videoPlayer);
    ~UIVideoViewWrapperIos();

    void setURL(int sourceKind, const std::string& location);
    void setFrame(int left, int top, int width, int height);
    void play();
    void pause();
    void stop();
    void seekTo(float sec);
    bool isPlaying() const;
    float currentTime() const;
    float duration() const;
    void setVisible(bool visible);
    void setKeepRatioEnabled(bool enabled);
    void setFullScreenEnabled(bool enabled);
    void showPlaybackControls(bool show);

    int state() const { return _state; }
    platform::PlayerViewController* playerController() const { return _playerController.get(); }

private:
    void initPlayerController();
    void cleanup();
    void registerPlayerEventListener();
    void removePlayerEventListener();
    void videoFinished();
    void statusChanged();
    void addPlayerControllerSubView();
    // False when a listener released the video player (and so this wrapper).
    bool raise(VideoPlayer::Event event);

    int _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = false;
    int _state = Fresh;
    VideoPlayer* _videoPlayer;
    std::unique_ptr<platform::PlayerViewController> _playerController;
};

} // namespace engine
