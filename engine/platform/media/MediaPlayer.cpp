#include "engine/platform/media/MediaPlayer.h"

#include "engine/foundation/Liveness.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/ffmpeg/FfmpegLibraries.h"
#include "engine/platform/loop/RunLoop.h"
#include "engine/platform/net/HttpTransfer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace engine {
namespace platform {

namespace {

std::function<double()>& clock() {
    static std::function<double()> fn;
    return fn;
}

// create() joins its probe's worker (tests; main thread only).
bool& waitForProbes() {
    static bool wait = false;
    return wait;
}

// Players that exist, for the per-frame end check (main thread only).
std::set<MediaPlayer*>& players() {
    static std::set<MediaPlayer*> set;
    return set;
}

struct Opened {
    bool ready = false;
    double duration = 0;
    std::string failure;
};

// What libavformat may open for a location: a file URL or path reads the
// file alone; a web address speaks http(s) alone, so a location cannot reach
// other protocols (or local files through a playlist).
bool sourceOf(const std::string& location, bool isURL, std::string* target, std::string* protocols) {
    if (!isURL) {
        *target = location;
        *protocols = "file";
        return !location.empty();
    }
    const size_t colon = location.find("://");
    std::string scheme = location.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme == "file") {
        // file://host/path: the path, percent-decoded.
        const size_t slash = location.find('/', colon + 3);
        *target = slash == std::string::npos ? "" : StringUtils::percentDecoded(location.substr(slash));
        *protocols = "file";
        return !target->empty();
    }
    if (scheme != "http" && scheme != "https") return false;
    *target = location;
    *protocols = "http,https,tcp,tls,crypto";
    return true;
}

// True for a path that opens but holds no regular file (a FIFO, a device, a
// folder). Opened without blocking: the library's own open of a FIFO would
// hold the probe out of reach of the cancel flag, and the host's exit waits
// for it. A path that does not open is left to the library's message.
bool holdsOtherThanAFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool other = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    ::close(fd);
    return other;
}

Opened openLocation(const std::string& location, bool isURL, const Liveness::Token* wanted) {
    // A failed probe is reported through the player's own message; the
    // library's diagnostics would land on stderr from the worker thread.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    Opened result;
    std::string target, protocols;
    if (!sourceOf(location, isURL, &target, &protocols)) {
        result.failure = "unsupported location";
        return result;
    }
    if (protocols == "file" && holdsOtherThanAFile(target)) {
        result.failure = "not a regular file";
        return result;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        result.failure = "out of memory";
        return result;
    }
    format->interrupt_callback.callback = [](void* token) -> int {
        return static_cast<const Liveness::Token*>(token)->alive() ? 0 : 1;
    };
    format->interrupt_callback.opaque = const_cast<Liveness::Token*>(wanted);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols.c_str(), 0);
    av_dict_set(&options, "rw_timeout", "15000000", 0);
    // Servers are checked against the host's trust bundle, as every other
    // transfer is (the TLS layer would take any certificate otherwise).
    av_dict_set(&options, "tls_verify", "1", 0);
    av_dict_set(&options, "ca_file", httpTrustBundle().c_str(), 0);
    int status = avformat_open_input(&format, target.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, text, sizeof(text));
        result.failure = text;
        return result; // avformat_open_input freed the context
    }
    status = avformat_find_stream_info(format, nullptr);
    bool decodable = false;
    double streamDuration = 0;
    for (unsigned i = 0; status >= 0 && i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        if (!avcodec_find_decoder(stream->codecpar->codec_id)) continue;
        decodable = true;
        if (stream->duration != AV_NOPTS_VALUE)
            streamDuration = std::max(streamDuration, stream->duration * av_q2d(stream->time_base));
    }
    if (status < 0 || !decodable) {
        result.failure = status < 0 ? "no stream information" : "no decodable stream";
    } else {
        result.ready = true;
        result.duration =
            format->duration != AV_NOPTS_VALUE ? static_cast<double>(format->duration) / AV_TIME_BASE : streamDuration;
    }
    avformat_close_input(&format);
    return result;
}

} // namespace

// What the worker shares with its player. Its result is wanted while
// `wanted` lives: the player's destruction and cancelProbes end it, which
// also interrupts the open.
struct MediaPlayer::Probe {
    Liveness wanted;
    // The worker is about to end: joining it does not wait.
    std::atomic<bool> ended{false};
};

namespace {
// Every probe's thread, joined by the next create once it ended or by
// cancelProbes; never destroyed, since a worker may finish while the process
// exits.
struct ProbeThreads {
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<MediaPlayer::Probe>, std::thread>> threads;

    // Joins the threads taken out under the lock.
    void join(bool endedOnly) {
        std::vector<std::thread> leaving;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto it = threads.begin(); it != threads.end();) {
                if (endedOnly && !it->first->ended) {
                    ++it;
                    continue;
                }
                if (!endedOnly) it->first->wanted.end();
                leaving.push_back(std::move(it->second));
                it = threads.erase(it);
            }
        }
        for (std::thread& thread : leaving) thread.join();
    }
};

ProbeThreads& probeThreads() {
    static ProbeThreads* threads = new ProbeThreads();
    return *threads;
}
} // namespace

std::shared_ptr<MediaPlayer> MediaPlayer::create(const std::string& location, bool isURL) {
    probeThreads().join(true);
    // A process that exits with a worker still running would take down the
    // run loop the worker posts to and the libraries it is inside; handlers
    // registered after the loop was made run before it goes.
    static const bool endedAtExit = [] {
        RunLoop::main();
        return std::atexit(cancelProbes) == 0;
    }();
    (void)endedAtExit;
    // The libraries load here, not in the worker: a process that exits while
    // a worker is inside the loader can abort in a library's constructor
    // (libavcodec pulls in libgomp). Without them the probe fails on its own.
    platform::ffmpegAvailable();
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    players().insert(player.get());
    player->_since = now();
    player->_probe = std::make_shared<Probe>();
    std::shared_ptr<Probe> probe = player->_probe;
    // Players end on the main thread, where the token is read: a live token
    // means the player is still there.
    std::thread thread([target = player.get(), wanted = probe->wanted.token(), probe, location, isURL] {
        const Opened opened = openLocation(location, isURL, &wanted);
        if (wanted.alive()) {
            RunLoop::main().performLater([target, wanted, opened] {
                if (wanted.alive()) target->probeFinished(opened.ready, opened.duration, opened.failure);
            });
        }
        probe->ended = true;
    });
    if (waitForProbes()) {
        thread.join();
        return player;
    }
    std::lock_guard<std::mutex> lock(probeThreads().mutex);
    probeThreads().threads.emplace_back(probe, std::move(thread));
    return player;
}

void MediaPlayer::cancelProbes() { probeThreads().join(false); }

void MediaPlayer::setWaitForProbes(bool wait) { waitForProbes() = wait; }

MediaPlayer::~MediaPlayer() {
    players().erase(this);
    if (_probe) _probe->wanted.end();
}

void MediaPlayer::probeFinished(bool ready, double duration, const std::string& failure) {
    _probe.reset();
    _status = ready ? Status::ReadyToPlay : Status::Failed;
    _duration = ready ? duration : 0;
    _failure = failure;
    // A player told to play before it was ready starts from here.
    _since = now();
    const std::function<void()> observer = _statusObserver;
    if (observer) observer();
}

double MediaPlayer::currentTime() const {
    if (!_playing) return _position;
    const double at = _position + (now() - _since);
    return _status == Status::ReadyToPlay ? std::min(at, _duration) : 0.0;
}

void MediaPlayer::play() {
    if (_playing) return;
    _since = now();
    _playing = true;
}

void MediaPlayer::pause() {
    if (!_playing) return;
    _position = currentTime();
    _playing = false;
}

void MediaPlayer::seekTo(int64_t value, int32_t timescale) {
    _lastSeekValue = value;
    const double to = timescale > 0 ? static_cast<double>(value) / timescale : 0.0;
    _position = std::max(0.0, _status == Status::ReadyToPlay ? std::min(to, _duration) : 0.0);
    _since = now();
}

void MediaPlayer::deliverDue() {
    std::vector<std::weak_ptr<MediaPlayer>> due;
    for (MediaPlayer* p : players()) {
        if (p->_playing && p->_status == Status::ReadyToPlay && p->currentTime() >= p->_duration)
            due.push_back(p->weak_from_this());
    }
    for (const auto& weak : due) {
        std::shared_ptr<MediaPlayer> p = weak.lock();
        if (!p) continue;
        // The item stops at its end.
        p->_position = p->_duration;
        p->_playing = false;
        const std::function<void()> observer = p->_endObserver;
        if (observer) observer();
    }
}

void MediaPlayer::setClock(const std::function<double()>& nowSeconds) { clock() = nowSeconds; }

double MediaPlayer::now() {
    if (clock()) return clock()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace platform
} // namespace engine
