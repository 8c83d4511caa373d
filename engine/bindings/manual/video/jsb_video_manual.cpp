// The video player's hand-written bodies. Its script object gives nothing
// back when collected: the video player and its view stay until the script
// calls "destroy".
#include "engine/bindings/manual/video/jsb_video_manual.h"

#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/widgets/VideoPlayer.h"

#include <map>
#include <set>
#include <string>

using engine::VideoPlayer;

namespace {

// Listener names each video player holds script functions under, for one
// start. A listener outlives its script object when that object is collected
// without "destroy" or the engine restarts: it is then emptied, so its
// events drop.
struct Listened final : se::StartState::Piece {
    std::map<VideoPlayer*, std::set<std::string>> names;

    void disarm(VideoPlayer* player) {
        auto it = names.find(player);
        if (it == names.end()) return;
        const std::set<std::string> held = it->second;
        names.erase(it);
        for (const std::string& name : held) player->addEventListener(name, nullptr);
    }
    void releaseScriptValues() override {
        while (!names.empty()) disarm(names.begin()->first);
    }
};

// The running start's listener names; null outside a start.
Listened* listened() { return se::StartState::piece<Listened>(); }

} // namespace

bool js_video_VideoPlayer_finalize(se::State& s) {
    if (Listened* held = listened()) held->disarm(static_cast<VideoPlayer*>(s.nativeThisObject()));
    return true;
}
bool js_video_VideoPlayer_constructor(se::State& s) { return ::jsb::constructRef<VideoPlayer>(s); }

// "addEventListener": a name and a function, called later with the video
// player's script object as this; anything but a function removes the
// listener of that name.
bool jsb::video::addEventListener(se::State& s, const jsb::Site& site) {
    VideoPlayer* player = jsb::selfOrReport<VideoPlayer>(s, site);
    if (player == nullptr) return false;
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        jsb::reportError(site.file, site.line, "wrong number of arguments: %d, was expecting %d",
                         static_cast<int>(args.size()), 2);
        return false;
    }
    std::string name;
    seval_to_std_string(args[0], &name);
    VideoPlayer::Listener callback;
    if (args[1].isObject() && args[1].toObject()->isFunction()) {
        // Neither is rooted: the function lives as long as the player's
        // script object, which keeps it.
        const jsb::AttachedFunction fn(s.thisObject(), args[1].toObject(), "__videoListener");
        callback = [fn] { jsb::callScriptFunction(fn.function(), fn.owner(), [](se::ValueArray*) {}); };
        if (Listened* held = listened()) held->names[player].insert(name);
    }
    player->addEventListener(name, callback);
    return true;
}
// "destroy": unbinds the script object, then releases the video player and
// its view. Without a video player (a second "destroy") it does nothing.
bool js_video_VideoPlayer_destroy(se::State& s) {
    VideoPlayer* player = jsb::nativeThis<VideoPlayer>(s);
    if (player == nullptr) return true;
    if (Listened* held = listened()) held->names.erase(player);
    // The binding's reference to the script object goes with it.
    jsb::unbindScriptObject(player);
    player->release();
    return true;
}
