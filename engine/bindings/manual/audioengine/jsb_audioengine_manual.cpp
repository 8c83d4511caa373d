// The audio engine's hand-written bodies: callbacks kept for the engine's
// later calls, profiles by name or id, and the sounds of one start.
#include "engine/bindings/manual/audioengine/jsb_audioengine_manual.h"

#include "engine/audio/AudioEngine.h"
#include "engine/bindings/manual/core/PendingCallbacks.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"

#include <new>
#include <string>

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
    jsb::unbindScriptObject(profile);
}

} // namespace

void jsb::audioengine::beginStart() {
    se::StartState::current()->get<AudioStart>();
    AudioEngine::setProfileDeletedHook(unbindProfile);
}

bool js_audioengine_AudioProfile_finalize(se::State& s) {
    auto made = se::CtorCreatedNativePtrMap::find(s.nativeThisObject());
    if (made != se::CtorCreatedNativePtrMap::end()) {
        se::CtorCreatedNativePtrMap::erase(made);
        delete static_cast<AudioProfile*>(s.nativeThisObject());
    }
    return true;
}
bool js_audioengine_AudioProfile_constructor(se::State& s) {
    auto* profile = new (std::nothrow) AudioProfile();
    if (profile == nullptr) return false;
    s.thisObject()->setPrivateData(profile);
    se::CtorCreatedNativePtrMap::emplace(profile);
    return true;
}
bool jsb::audioengine::preload(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1 && args.size() != 2) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    AudioEngine::preload(path, args.size() == 2 ? loadCallback(args[1]) : nullptr);
    return true;
}
bool jsb::audioengine::setFinishCallback(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                         static_cast<int>(args.size()), 2);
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
bool jsb::audioengine::getProfile(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d", static_cast<int>(args.size()));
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
