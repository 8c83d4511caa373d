// The audio engine's script classes, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_audioengine_auto.h"

#include "engine/audio/AudioEngine.h"
#include "engine/bindings/manual/core/PendingCallbacks.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

using engine::AudioEngine;
using engine::AudioProfile;

namespace {

// The sounds of one start end with it. The next start's first call makes the
// back end and its timer anew (the host drops every timer at a restart).
struct AudioStart final : se::StartState::Piece {
    void releaseScriptValues() override { AudioEngine::end(); }
};

// Script functions for the engine's later calls wait in the start's table
// of pending callbacks, each called at most once; one of an earlier start
// finds nothing. 0: no function.
uint64_t keepFunction(const se::Value& v) {
    if (!v.isObject() || !v.toObject()->isFunction()) return 0;
    return jsb::PendingCallbacks::keepInStart(v);
}

engine::AudioLoadCallback loadCallback(const se::Value& v) {
    const uint64_t id = keepFunction(v);
    if (id == 0) return nullptr;
    return
        [id](bool ok) { jsb::PendingCallbacks::callTaken(id, [ok](se::ValueArray* args) { args->emplace_back(ok); }); };
}

// The engine is about to delete a profile it owned: its script object no
// longer reaches it.
void unbindProfile(AudioProfile* profile) {
    if (!se::ScriptEngine::getInstance()->isValid()) return;
    auto bound = se::NativePtrToObjectMap::find(profile);
    if (bound == se::NativePtrToObjectMap::end()) return;
    se::Object* stale = bound->second;
    stale->clearPrivateData();
    stale->decRef();
}

} // namespace

JSB_MODULE_ROWS()

// ---- AudioProfile: a plain record; the finalizer deletes only profiles the
// script constructor made, never one the engine owns.
JSB_CLASS(audioengine, AudioProfile, AudioProfile, "AudioProfile", void)
static bool js_audioengine_AudioProfile_finalize(se::State& s) {
    auto made = se::CtorCreatedNativePtrMap::find(s.nativeThisObject());
    if (made != se::CtorCreatedNativePtrMap::end()) {
        se::CtorCreatedNativePtrMap::erase(made);
        delete static_cast<AudioProfile*>(s.nativeThisObject());
    }
    return true;
}
static bool js_audioengine_AudioProfile_constructor(se::State& s) {
    auto* profile = new (std::nothrow) AudioProfile();
    if (profile == nullptr) return false;
    s.thisObject()->setPrivateData(profile);
    se::CtorCreatedNativePtrMap::emplace(profile);
    return true;
}
JSB_CUSTOM_CONSTRUCTOR(audioengine, AudioProfile, js_audioengine_AudioProfile_constructor,
                       js_audioengine_AudioProfile_finalize)
JSB_PROPERTY(
    audioengine, AudioProfile, "name", get_name, [](AudioProfile* p) { return p->name; }, set_name,
    [](AudioProfile* p, const std::string& v) { p->name = v; })
JSB_PROPERTY(
    audioengine, AudioProfile, "maxInstances", get_maxInstances, [](AudioProfile* p) { return p->maxInstances; },
    set_maxInstances, [](AudioProfile* p, uint32_t v) { p->maxInstances = v; })
JSB_PROPERTY(
    audioengine, AudioProfile, "minDelay", get_minDelay, [](AudioProfile* p) { return p->minDelay; }, set_minDelay,
    [](AudioProfile* p, double v) { p->minDelay = v; })

// ---- AudioEngine: static functions only.
JSB_CLASS(audioengine, AudioEngine, AudioEngine, "AudioEngine", void)
JSB_STATIC(audioengine, AudioEngine, "lazyInit", lazyInit, &AudioEngine::lazyInit)
JSB_STATIC(audioengine, AudioEngine, "setCurrentTime", setCurrentTime, &AudioEngine::setCurrentTime)
JSB_STATIC(audioengine, AudioEngine, "getVolume", getVolume, &AudioEngine::getVolume)
JSB_STATIC(audioengine, AudioEngine, "uncache", uncache, &AudioEngine::uncache)
JSB_STATIC(audioengine, AudioEngine, "resumeAll", resumeAll, &AudioEngine::resumeAll)
JSB_STATIC(audioengine, AudioEngine, "stopAll", stopAll, &AudioEngine::stopAll)
JSB_STATIC(audioengine, AudioEngine, "pause", pause, &AudioEngine::pause)
JSB_STATIC(audioengine, AudioEngine, "end", end, &AudioEngine::end)
JSB_STATIC(audioengine, AudioEngine, "getMaxAudioInstance", getMaxAudioInstance, &AudioEngine::getMaxAudioInstance)
JSB_STATIC(audioengine, AudioEngine, "isEnabled", isEnabled, &AudioEngine::isEnabled)
JSB_STATIC(audioengine, AudioEngine, "getDurationFromFile", getDurationFromFile, &AudioEngine::getDurationFromFile)
JSB_STATIC(audioengine, AudioEngine, "getCurrentTime", getCurrentTime, &AudioEngine::getCurrentTime)
JSB_STATIC(audioengine, AudioEngine, "setMaxAudioInstance", setMaxAudioInstance, &AudioEngine::setMaxAudioInstance)
JSB_STATIC(audioengine, AudioEngine, "isLoop", isLoop, &AudioEngine::isLoop)
JSB_STATIC(audioengine, AudioEngine, "pauseAll", pauseAll, &AudioEngine::pauseAll)
JSB_STATIC(audioengine, AudioEngine, "uncacheAll", uncacheAll, &AudioEngine::uncacheAll)
JSB_STATIC(audioengine, AudioEngine, "setVolume", setVolume, &AudioEngine::setVolume)

// "preload": the path, then a callback of the load result; a second argument
// that is no function gives the engine an empty callback.
static bool js_audioengine_AudioEngine_preload(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1 && args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    AudioEngine::preload(path, args.size() == 2 ? loadCallback(args[1]) : nullptr);
    return true;
}
JSB_STATIC_BODY(audioengine, AudioEngine, "preload", js_audioengine_AudioEngine_preload)

JSB_STATIC(audioengine, AudioEngine, "setEnabled", setEnabled, &AudioEngine::setEnabled)

// "play2d": one to four arguments, the missing ones defaulted.
JSB_STATIC(audioengine, AudioEngine, "play2d", play2d,
           jsb::withDefaults([](const std::string& path, bool loop, float volume,
                                AudioProfile* profile) { return AudioEngine::play2d(path, loop, volume, profile); },
                             false, 1.0f, static_cast<AudioProfile*>(nullptr)))

JSB_STATIC(audioengine, AudioEngine, "getState", getState, &AudioEngine::getState)
JSB_STATIC(audioengine, AudioEngine, "resume", resume, &AudioEngine::resume)
JSB_STATIC(audioengine, AudioEngine, "stop", stop, &AudioEngine::stop)
JSB_STATIC(audioengine, AudioEngine, "getDuration", getDuration, &AudioEngine::getDuration)
JSB_STATIC(audioengine, AudioEngine, "setLoop", setLoop, &AudioEngine::setLoop)
JSB_STATIC(audioengine, AudioEngine, "getDefaultProfile", getDefaultProfile, &AudioEngine::getDefaultProfile)

// "setFinishCallback": the id and a function called with the id and the path.
static bool js_audioengine_AudioEngine_setFinishCallback(se::State& s) {
    const jsb::Site site{"js_audioengine_AudioEngine_setFinishCallback", __FILE__, __LINE__};
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    int32_t id = 0;
    if (!seval_to_int32(args[0], &id)) {
        jsb::reportNotConverted(site);
        return false;
    }
    engine::AudioFinishCallback finish;
    if (const uint64_t kept = keepFunction(args[1])) {
        finish = [kept](int audioId, const std::string& path) {
            jsb::PendingCallbacks::callTaken(kept, [audioId, &path](se::ValueArray* values) {
                values->emplace_back(audioId);
                values->emplace_back(path);
            });
        };
    }
    AudioEngine::setFinishCallback(id, finish);
    return true;
}
JSB_STATIC_BODY(audioengine, AudioEngine, "setFinishCallback", js_audioengine_AudioEngine_setFinishCallback)

// "getProfile": by name for a string, by audio id for a number or boolean.
static bool js_audioengine_AudioEngine_getProfile(se::State& s) {
    const jsb::Site site{"js_audioengine_AudioEngine_getProfile", __FILE__, __LINE__};
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    AudioProfile* profile = nullptr;
    if (args[0].isString()) {
        profile = AudioEngine::getProfile(args[0].toString());
    } else {
        int32_t id = 0;
        if (!seval_to_int32(args[0], &id)) {
            jsb::reportNotConverted(site);
            return false;
        }
        profile = AudioEngine::getProfile(id);
    }
    return native_ptr_to_seval(profile, &s.rval());
}
JSB_STATIC_BODY(audioengine, AudioEngine, "getProfile", js_audioengine_AudioEngine_getProfile)

JSB_STATIC(audioengine, AudioEngine, "getPlayingAudioCount", getPlayingAudioCount, &AudioEngine::getPlayingAudioCount)

// ---- registration: neither class has a parent
bool register_all_audioengine(se::Object* obj) {
    se::StartState::current()->get<AudioStart>();
    AudioEngine::setProfileDeletedHook(unbindProfile);
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    return true;
}
