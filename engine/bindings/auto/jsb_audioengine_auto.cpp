// The audio engine's script classes, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
#include "engine/bindings/auto/jsb_audioengine_auto.h"

#include "engine/audio/AudioEngine.h"
#include "engine/bindings/manual/audioengine/jsb_audioengine_manual.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"

#include <string>

using engine::AudioEngine;
using engine::AudioProfile;

JSB_MODULE_ROWS()

// ---- AudioProfile: a plain record; the finalizer deletes only profiles the
// script constructor made, never one the engine owns.
JSB_CLASS(audioengine, AudioProfile, AudioProfile, "AudioProfile", void)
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
JSB_CUSTOM_STATIC(audioengine, AudioEngine, "preload", preload, jsb::audioengine::preload)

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
JSB_CUSTOM_STATIC(audioengine, AudioEngine, "setFinishCallback", setFinishCallback, jsb::audioengine::setFinishCallback)

// "getProfile": by name for a string, by audio id for a number or boolean.
JSB_CUSTOM_STATIC(audioengine, AudioEngine, "getProfile", getProfile, jsb::audioengine::getProfile)

JSB_STATIC(audioengine, AudioEngine, "getPlayingAudioCount", getPlayingAudioCount, &AudioEngine::getPlayingAudioCount)

// ---- registration: neither class has a parent
bool register_all_audioengine(se::Object* obj) {
    jsb::audioengine::beginStart();
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    return true;
}
