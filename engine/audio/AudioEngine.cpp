/*
 * Keeps the books for playing sounds and passes the actual work to an audio back end. play2d()
 * checks the limits, starts the sound in the back end and files its id in three places: the
 * instance table, the list for its path and, if it has one, its profile group; removeInstance(),
 * stopAll() and uncache() must undo all of these together. The back end and the worker pool are
 * made on first use by lazyInit() and released by end(), after which a later call can build them
 * again. All state sits in one object reached through st().
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/AudioEngineImpl.h"
#include "engine/events/EventDispatcher.h"
#include "engine/foundation/Liveness.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThread.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/ThreadPool.h"
#include "engine/host/FileUtils.h"

#include <list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// A profile with the ids now playing under it and the time of its last start, from which play2d()
// enforces the profile's two limits.
struct ProfileGroup {
    AudioProfile profile;
    std::list<int> ids;
    double lastPlayTime = 0.0;
};

// Both pointers lead into other tables of EngineState. They hold because unordered_map does not
// move its elements on a rehash, so an entry must not be erased while a record that points to it
// is still in use.
struct AudioInstanceInfo {
    const std::string* filePath = nullptr; // key of the path table's entry
    ProfileGroup* profileGroup = nullptr;
    float volume = 1.0f;
    bool loop = false;
    float duration = AudioEngine::TIME_UNKNOWN;
    int state = AudioEngine::INITIALIZING;
};

constexpr int kDefaultMaxInstances = 24;
constexpr int kWorkerThreads = 4;
// Delays and times at or below this count as zero, that is, as not set.
constexpr double kMinDelayEpsilon = 0.0001;

template <typename Map>
Map makeTable() {
    Map map;
    map.max_load_factor(1.0f);
    return map;
}

struct EngineState {
    bool enabled = true;
    int maxInstances = kDefaultMaxInstances;
    std::unordered_map<int, AudioInstanceInfo> instances = makeTable<std::unordered_map<int, AudioInstanceInfo>>();
    std::unordered_map<std::string, std::list<int>> paths =
        makeTable<std::unordered_map<std::string, std::list<int>>>();
    std::unordered_map<std::string, ProfileGroup> groups = makeTable<std::unordered_map<std::string, ProfileGroup>>();
    std::unique_ptr<ProfileGroup> defaultGroup;
    std::vector<int> interrupted;
    std::unique_ptr<AudioBackend> backend;
    std::unique_ptr<ThreadPool> pool;
    // Ended as the engine ends: a task the pool still holds then gets its drop function instead.
    std::unique_ptr<Liveness> poolLiveness;
    int32_t pauseListener = 0;
    int32_t resumeListener = 0;
    AudioEngine::BackendFactory factory;
    std::function<void(AudioProfile*)> profileDeleted;
};

// Allocated once and never deleted, so the state is still there for calls made while static
// objects are being destroyed.
EngineState& st() {
    static EngineState* state = new EngineState();
    return *state;
}

// Null for an unknown or finished id. A record exists only while the back end does, since play2d()
// adds one after lazyInit() succeeds and end() clears the table before it drops the back end;
// callers therefore use the back end unchecked once they have a record.
AudioInstanceInfo* recordOf(int audioId) {
    auto it = st().instances.find(audioId);
    return it == st().instances.end() ? nullptr : &it->second;
}

// What the engine holds (sound, the default profile) ends with the application.
void endWithTheApplication() {
    MainThread::addEndListener(&st(), [] { AudioEngine::end(); });
}

// The records keep the state PLAYING here. Only the ids in the interrupted list are resumed later,
// so a sound that the application paused by itself stays paused.
void onPause() {
    auto& s = st();
    for (auto& entry : s.instances) {
        if (entry.second.state == AudioEngine::PLAYING) {
            s.backend->pause(entry.first);
            s.interrupted.push_back(entry.first);
        }
    }
}

void onResume() {
    auto& s = st();
    if (s.backend) {
        for (int id : s.interrupted) s.backend->resume(id);
    }
    s.interrupted.clear();
}

} // namespace

bool AudioEngine::lazyInit() {
    auto& s = st();
    if (!s.backend) {
        std::unique_ptr<AudioBackend> backend = s.factory ? s.factory() : makeOpenALBackend();
        if (!backend) return false;
        if (!backend->init()) return false;
        // Stored only after init() succeeds, so a failed attempt leaves nothing behind and the
        // next call tries again.
        s.backend = std::move(backend);
        s.pauseListener =
            EventDispatcher::addCustomEventListener(EventDispatcher::EVENT_ON_PAUSE, [](const CustomEvent&) {
                if (st().backend) onPause();
            });
        s.resumeListener = EventDispatcher::addCustomEventListener(EventDispatcher::EVENT_ON_RESUME,
                                                                   [](const CustomEvent&) { onResume(); });
        endWithTheApplication();
    }
    // Tested apart from the back end, so the pool is made whenever it is absent, not only on the
    // first pass.
    if (s.backend && !s.pool) {
        s.pool.reset(ThreadPool::newFixedThreadPool(kWorkerThreads));
        s.poolLiveness = std::make_unique<Liveness>();
    }
    return true;
}

void AudioEngine::end() {
    auto& s = st();
    MainThread::removeEndListener(&s);
    // Comes before the pool goes, so that tasks still waiting in it run their drop function and
    // not their work.
    if (s.poolLiveness) s.poolLiveness->end();
    // Must come before the back end and the default group are released: it still calls the one,
    // and the records point to the other.
    stopAll();
    s.pool.reset();
    s.poolLiveness.reset();
    s.backend.reset();
    if (s.defaultGroup) {
        if (s.profileDeleted) s.profileDeleted(&s.defaultGroup->profile);
        s.defaultGroup.reset();
    }
    if (s.pauseListener != 0) {
        EventDispatcher::removeCustomEventListener(EventDispatcher::EVENT_ON_PAUSE, s.pauseListener);
        s.pauseListener = 0;
    }
    if (s.resumeListener != 0) {
        EventDispatcher::removeCustomEventListener(EventDispatcher::EVENT_ON_RESUME, s.resumeListener);
        s.resumeListener = 0;
    }
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    auto& s = st();
    if (!s.enabled || !lazyInit() || !FileUtils::getInstance()->isFileExist(filePath)) return INVALID_AUDIO_ID;

    // Without a profile the sound joins the default group, which exists only once
    // getDefaultProfile() has been called; before that it has no group and only the global limit
    // applies.
    ProfileGroup* group = s.defaultGroup.get();
    if (profile != nullptr && (group == nullptr || profile != &group->profile)) {
        // Groups are found by name, and the limits passed in replace the stored ones, so the
        // latest call decides for all sounds of that name.
        group = &s.groups[profile->name];
        group->profile.name = profile->name;
        group->profile.maxInstances = profile->maxInstances;
        group->profile.minDelay = profile->minDelay;
    }

    // Loading and paused sounds count too, as each has a record. With a limit of 24, the 25th is
    // refused.
    if (static_cast<int64_t>(s.instances.size()) >= s.maxInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (group != nullptr) {
        // A profile limit of 0 means no limit.
        if (group->profile.maxInstances != 0 && group->ids.size() >= group->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (group->profile.minDelay > kMinDelayEpsilon) {
            const double now = utils::gettime();
            // A last time of 0 means the group has not played yet. With a delay of 0.5 and a last
            // start at 10.0, a call at 10.3 is refused and one at 10.6 goes through.
            if (group->lastPlayTime > kMinDelayEpsilon && now - group->lastPlayTime <= group->profile.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }

    if (volume < 0.0f) {
        volume = 0.0f;
    } else if (volume > 1.0f) {
        volume = 1.0f;
    }

    // Nothing has been recorded up to here, so a refusal by the back end leaves no id to clean up
    // and does not restart the group's delay.
    const int id = s.backend->play2d(filePath, loop, volume);
    if (id == INVALID_AUDIO_ID) return INVALID_AUDIO_ID;

    auto path = s.paths.try_emplace(filePath).first;
    path->second.push_back(id);
    AudioInstanceInfo& info = s.instances[id];
    info.volume = volume;
    info.loop = loop;
    // Points at the key inside the path table and not at the caller's string, which may be gone
    // after this call.
    info.filePath = &path->first;
    if (group != nullptr) {
        group->lastPlayTime = utils::gettime();
        group->ids.push_back(id);
    }
    info.profileGroup = group;
    return id;
}

void AudioEngine::setLoop(int audioId, bool loop) {
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->loop == loop) return;
    st().backend->setLoop(audioId, loop);
    info->loop = loop;
}

bool AudioEngine::isLoop(int audioId) {
    if (AudioInstanceInfo* info = recordOf(audioId)) return info->loop;
    log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioId);
    return false;
}

// Clamps before comparing, so asking for 1.5 on a sound already at 1.0 does not reach the back
// end.
void AudioEngine::setVolume(int audioId, float volume) {
    if (volume < 0.0f) {
        volume = 0.0f;
    } else if (volume > 1.0f) {
        volume = 1.0f;
    }
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->volume == volume) return;
    st().backend->setVolume(audioId, volume);
    info->volume = volume;
}

float AudioEngine::getVolume(int audioId) {
    if (AudioInstanceInfo* info = recordOf(audioId)) return info->volume;
    log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioId);
    return 0.0f;
}

void AudioEngine::pause(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    // Only a sound that has started can be paused; one still INITIALIZING is left as it is.
    if (info == nullptr || info->state != PLAYING) return;
    st().backend->pause(audioId);
    info->state = PAUSED;
}

void AudioEngine::pauseAll() {
    for (auto& entry : st().instances) {
        if (entry.second.state != PLAYING) continue;
        st().backend->pause(entry.first);
        entry.second.state = PAUSED;
    }
}

void AudioEngine::resume(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->state != PAUSED) return;
    st().backend->resume(audioId);
    info->state = PLAYING;
}

void AudioEngine::resumeAll() {
    for (auto& entry : st().instances) {
        // Takes in sounds paused one by one through pause() as well as those from pauseAll().
        if (entry.second.state != PAUSED) continue;
        st().backend->resume(entry.first);
        entry.second.state = PLAYING;
    }
}

void AudioEngine::stop(int audioId) {
    if (recordOf(audioId) == nullptr) return;
    st().backend->stop(audioId);
    // Does nothing if the back end has already retired the id during its own stop.
    removeInstance(audioId);
}

void AudioEngine::stopAll() {
    auto& s = st();
    if (s.backend) s.backend->stopAll();
    // The groups outlive the instances, so their id lists must be emptied here; ids left behind
    // would go on counting against the profile's limit.
    for (auto& entry : s.instances) {
        if (entry.second.profileGroup != nullptr) entry.second.profileGroup->ids.remove(entry.first);
    }
    s.paths.clear();
    s.instances.clear();
}

void AudioEngine::uncache(const std::string& filePath) {
    auto& s = st();
    auto path = s.paths.find(filePath);
    if (path != s.paths.end()) {
        // A copy, because removeInstance() can take ids out of the original list while this loop
        // runs.
        const std::list<int> ids = path->second;
        for (int id : ids) {
            s.backend->stop(id);
            auto info = s.instances.find(id);
            if (info == s.instances.end()) continue;
            if (info->second.profileGroup != nullptr) info->second.profileGroup->ids.remove(id);
            s.instances.erase(info);
        }
        // The back end's stop may have retired ids through removeInstance,
        // which leaves the entry in place.
        s.paths.erase(filePath);
    }
    if (s.backend) s.backend->uncache(filePath);
}

void AudioEngine::uncacheAll() {
    if (!st().backend) return;
    // Sounds are stopped and their records cleared before the back end gives up the cached audio.
    stopAll();
    st().backend->uncacheAll();
}

float AudioEngine::getDuration(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->state == INITIALIZING) return TIME_UNKNOWN;
    // The back end is asked until it gives a known duration; from then on the record answers.
    if (info->duration == TIME_UNKNOWN) info->duration = st().backend->getDuration(audioId);
    return info->duration;
}

float AudioEngine::getDurationFromFile(const std::string& filePath) {
    // Needs no playing sound, so it may be the call that starts the engine; if that fails the
    // answer is TIME_UNKNOWN.
    lazyInit();
    return st().backend ? st().backend->getDurationFromFile(filePath) : TIME_UNKNOWN;
}

bool AudioEngine::setCurrentTime(int audioId, float seconds) {
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->state == INITIALIZING) return false;
    return st().backend->setCurrentTime(audioId, seconds);
}

float AudioEngine::getCurrentTime(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->state == INITIALIZING) return 0.0f;
    return st().backend->getCurrentTime(audioId);
}

int AudioEngine::getState(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    // An id that has finished or was stopped has no record and so also reports ERROR.
    return info == nullptr ? ERROR : info->state;
}

void AudioEngine::setFinishCallback(int audioId, const AudioFinishCallback& callback) {
    if (recordOf(audioId) != nullptr) st().backend->setFinishCallback(audioId, callback);
}

int AudioEngine::getMaxAudioInstance() { return st().maxInstances; }

bool AudioEngine::setMaxAudioInstance(int maxInstances) {
    // Accepts 1 to 24. Lowering the limit stops nothing: with 10 sounds and a new limit of 5, all
    // 10 play on and new ones are refused until fewer than 5 remain.
    if (maxInstances < 1 || maxInstances > kDefaultMaxInstances) return false;
    st().maxInstances = maxInstances;
    return true;
}

// The pointer leads to the group's own profile, so a change made through it affects the next
// play2d() that uses the group.
AudioProfile* AudioEngine::getProfile(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    if (info == nullptr || info->profileGroup == nullptr) return nullptr;
    return &info->profileGroup->profile;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName) {
    auto it = st().groups.find(profileName);
    return it == st().groups.end() ? nullptr : &it->second.profile;
}

AudioProfile* AudioEngine::getDefaultProfile() {
    auto& s = st();
    // The end listener is registered here as well, because this can be called without the back end
    // ever having been started.
    if (!s.defaultGroup) {
        s.defaultGroup = std::make_unique<ProfileGroup>();
        endWithTheApplication();
    }
    return &s.defaultGroup->profile;
}

void AudioEngine::preload(const std::string& filePath, const AudioLoadCallback& callback) {
    auto& s = st();
    // When the engine is disabled or the file does not exist, the callback gets false before
    // preload() returns.
    if (!s.enabled) {
        if (callback) callback(false);
        return;
    }
    lazyInit();
    if (!s.backend) return;
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        if (callback) callback(false);
        return;
    }
    s.backend->preload(filePath, callback);
}

int AudioEngine::getPlayingAudioCount() { return static_cast<int>(st().instances.size()); }

void AudioEngine::setEnabled(bool enabled) {
    if (st().enabled == enabled) return;
    st().enabled = enabled;
    // Enabling again does not bring the stopped sounds back; the flag only lets play2d() and
    // preload() work again.
    if (!enabled) stopAll();
}

bool AudioEngine::isEnabled() { return st().enabled; }

void AudioEngine::removeInstance(int audioId) {
    auto& s = st();
    auto info = s.instances.find(audioId);
    if (info == s.instances.end()) return;
    if (info->second.profileGroup != nullptr) info->second.profileGroup->ids.remove(audioId);
    // The path is looked up through the record, so this must happen before the record is erased.
    // The path entry stays even with an empty list, ready for the next play of the file.
    auto path = s.paths.find(*info->second.filePath);
    if (path != s.paths.end()) path->second.remove(audioId);
    s.instances.erase(info);
}

void AudioEngine::markStarted(int audioId) {
    // Moves a sound out of INITIALIZING, which opens up pausing, seeking and the duration query;
    // an id already stopped is ignored.
    if (AudioInstanceInfo* info = recordOf(audioId)) info->state = PLAYING;
}

std::string AudioEngine::filePathOf(int audioId) {
    AudioInstanceInfo* info = recordOf(audioId);
    // Returns a copy, so the text stays valid after the record and the path entry are gone.
    return info == nullptr ? std::string() : *info->filePath;
}

void AudioEngine::queueTask(const std::function<void()>& task, const std::function<void()>& onDrop) {
    lazyInit();
    auto& s = st();
    if (s.backend && s.pool) {
        // The token is taken now but tested when a worker reaches the task, so a task queued
        // before end() and reached after it calls onDrop. With no back end or pool, onDrop runs at
        // once on the calling thread.
        s.pool->pushTask(
            [task, onDrop, alive = s.poolLiveness->token()](int) {
                if (alive.alive()) {
                    task();
                } else if (onDrop) {
                    onDrop();
                }
            },
            ThreadPool::TaskType::AUDIO);
    } else if (onDrop) {
        onDrop();
    }
}

void AudioEngine::setBackendFactory(const BackendFactory& factory) { st().factory = factory; }

void AudioEngine::setProfileDeletedHook(const std::function<void(AudioProfile*)>& hook) { st().profileDeleted = hook; }

} // namespace engine
