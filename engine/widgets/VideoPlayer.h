#pragma once
// One video over the GL view at a rectangle given in pixels, from a URL or a
// local file, with its events raised by name to the listeners scripts add.
// The platform side is the wrapper; on this host it probes the location and
// plays a clock (engine/platform/MediaPlayer.h). Main thread only.

#include "engine/foundation/Ref.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class UIVideoViewWrapperIos;

class VideoPlayer : public Ref {
public:
    enum class EventType { PLAYING = 0, PAUSED, STOPPED, COMPLETED, META_LOADED, CLICKED, READY_TO_PLAY };
    using ccVideoPlayerCallback = std::function<void()>;

    VideoPlayer();
    ~VideoPlayer() override;

    virtual void setURL(const std::string& url);
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void seekTo(float sec);
    virtual void setKeepAspectRatioEnabled(bool enable);
    virtual bool isKeepAspectRatioEnabled() const { return _keepAspectRatioEnabled; }
    // No full-screen mode on this platform.
    virtual void setFullScreenEnabled(bool fullscreen);
    virtual void addEventListener(const std::string& name, const ccVideoPlayerCallback& callback);
    virtual void onPlayEvent(int event);
    virtual void setVisible(bool visible);
    // Pixels of the GL view.
    virtual void setFrame(float x, float y, float width, float height);

    float currentTime() const;
    float duration() const;

    // The stored location and whether it is a URL (1) or a file path (0).
    const std::string& location() const { return _videoURL; }
    int sourceKind() const { return _videoSource; }
    bool isVisible() const { return _isVisible; }
    UIVideoViewWrapperIos* wrapper() const { return _videoView.get(); }

private:
    // The platform view starts shown.
    bool _isVisible = true;
    bool _keepAspectRatioEnabled = false;
    std::string _videoURL;
    int _videoSource = 0;
    std::map<std::string, ccVideoPlayerCallback> _eventCallback;
    std::unique_ptr<UIVideoViewWrapperIos> _videoView;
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
    bool raise(VideoPlayer::EventType event);

    int _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = false;
    int _state = Fresh;
    VideoPlayer* _videoPlayer;
    std::unique_ptr<platform::PlayerViewController> _playerController;
};

} // namespace engine
