#pragma once
// Video playback on a headless machine: nothing is decoded or shown. A player
// opens its location with libavformat on a worker thread; a container with a
// decodable stream becomes ready to play, with the container's duration, and
// anything else fails. Playback is a clock that moves while the player plays
// and stops at the end, where the end observer is told. Observers run on the
// main thread; a probe that ends after its player went delivers nothing.

#include "engine/platform/media/OverlayView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
namespace platform {

class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

    // A player for a URL (http, https or file) or a file path; the probe
    // starts at once.
    static std::shared_ptr<MediaPlayer> create(const std::string& location, bool isURL);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    Status status() const { return _status; }
    // Why the probe failed (for the log), empty otherwise.
    const std::string& failure() const { return _failure; }
    // 1 while playing, else 0.
    float rate() const { return _playing ? 1.0f : 0.0f; }
    void play();
    void pause();
    // Seconds from the start; 0 until ready.
    double currentTime() const;
    // The container's duration in seconds; 0 until ready.
    double duration() const { return _duration; }
    // Exact seek to value / timescale seconds (clamped to the item).
    void seekTo(int64_t value, int32_t timescale);
    int64_t lastSeekValue() const { return _lastSeekValue; }

    // Told on the main thread when the status changes / the end is reached.
    void setStatusObserver(const std::function<void()>& observer) { _statusObserver = observer; }
    void setEndObserver(const std::function<void()>& observer) { _endObserver = observer; }

    // Ends every playing player whose clock reached its duration; the host
    // calls it once per frame.
    static void deliverDue();
    // Seconds of a monotonic clock; null puts back the steady clock (tests).
    static void setClock(const std::function<double()>& nowSeconds);
    static double now();
    // Ends every probe still running and waits for their workers; their
    // players learn nothing (the host, before it ends; and at exit, so no
    // worker runs while the process takes down what it uses).
    static void cancelProbes();
    // Tests that count frames: create() returns once its probe ended, and
    // the answer comes on the main thread's next turn, before the next frame,
    // however long the probe took. Off: probes run beside the main thread.
    static void setWaitForProbes(bool wait);

    struct Probe;

private:
    MediaPlayer() = default;
    void probeFinished(bool ready, double duration, const std::string& failure);

    Status _status = Status::Unknown;
    std::string _failure;
    bool _playing = false;
    double _duration = 0;
    // Position when the clock was last read into it, and when.
    double _position = 0;
    double _since = 0;
    int64_t _lastSeekValue = 0;
    std::shared_ptr<Probe> _probe;
    std::function<void()> _statusObserver;
    std::function<void()> _endObserver;
};

// The view controller of a player: its view over the game, how the picture
// fills it, and whether the playback controls show.
class PlayerViewController {
public:
    static constexpr const char* GravityResize = "AVLayerVideoGravityResize";
    static constexpr const char* GravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

    PlayerViewController() : _view(std::make_shared<OverlayView>()) {}
    const std::shared_ptr<OverlayView>& view() const { return _view; }
    const std::shared_ptr<MediaPlayer>& player() const { return _player; }
    void setPlayer(const std::shared_ptr<MediaPlayer>& player) { _player = player; }
    const std::string& videoGravity() const { return _gravity; }
    void setVideoGravity(const std::string& gravity) { _gravity = gravity; }
    bool showsPlaybackControls() const { return _showsControls; }
    void setShowsPlaybackControls(bool shows) { _showsControls = shows; }

private:
    std::shared_ptr<OverlayView> _view;
    std::shared_ptr<MediaPlayer> _player;
    std::string _gravity = GravityResizeAspectFill;
    bool _showsControls = true;
};

} // namespace platform
} // namespace engine
