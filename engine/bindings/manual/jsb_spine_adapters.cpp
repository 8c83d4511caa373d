/*
 * Turns script functions into listeners on Spine displays and ties what scripts leave in native
 * objects to one start of the engine. A setter wraps the function in an AttachedFunction on the
 * display's script object; when Spine later reports an event, the wrapper builds script arguments
 * and calls it. Two StartState pieces undo this: one detaches listeners and the shared manager's
 * callback, the other releases attachments that scripts made. The remaining functions cover the
 * animation check and the data and cache managers.
 */
#include "engine/bindings/manual/jsb_spine_adapters.h"

#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/manual/core/jsb_attached_function.h"
#include "engine/bindings/manual/core/jsb_class_extend.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/foundation/Log.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/SkeletonDataMgr.h"

#include <algorithm>
#include <vector>

namespace jsb {
namespace spine_adapters {

using spine::Event;
using spine::SkeletonAnimation;
using spine::TrackEntry;

namespace {

// What one start of the engine gave the displays and the process-wide data
// manager: script listeners and callback go with the start, before its
// clean-up frees the displays (whose entries end then), so neither a
// clean-up nor a later start calls into the scripts of an earlier one.
struct SpineStart final : se::StartState::Piece {
    // Set once a script function has gone to the shared data manager in this start. While it is
    // false, the release below leaves that manager's callback alone.
    bool sharedCallback = false;
    void releaseScriptValues() override {
        // A static call that names no display, so this piece needs no list of the displays it
        // served.
        SkeletonAnimation::detachEveryListener();
        if (sharedCallback) spine::SkeletonDataMgr::getInstance()->setDestroyCallback(nullptr);
        sharedCallback = false;
    }
};

// The function with the display's script object as this, the entry (and the
// event) as script objects. A throwing function is reported by the call and
// the delivery goes on.
struct ScriptListener {
    AttachedFunction fn;

    // The two overloads let one type fill both the entry and the event listener types. The flag,
    // not a null test on the event, fixes the argument count, so an event listener gets two
    // arguments even for a null event.
    void operator()(TrackEntry* entry) const { call(entry, nullptr, false); }
    void operator()(TrackEntry* entry, Event* event) const { call(entry, event, true); }

    void call(TrackEntry* entry, Event* event, bool withEvent) const {
        // Tested before the handle scope and the conversions, which need a working engine; a
        // notice that comes when it is not valid is dropped.
        if (!se::ScriptEngine::getInstance()->isValid()) return;
        se::AutoHandleScope scope;
        se::ValueArray args(withEvent ? 2 : 1);
        native_ptr_to_rooted_seval(entry, &args[0]);
        if (withEvent) native_ptr_to_rooted_seval(event, &args[1]);
        fn.call(args);
    }
};

// Where the functions live when the game gives no "jsb.registerNativeRef";
// an entry's function is added to the display's list, since several
// entries may hold one of the same kind.
const char kStartListener[] = "__startListener";
const char kInterruptListener[] = "__interruptListener";
const char kEndListener[] = "__endListener";
const char kDisposeListener[] = "__disposeListener";
const char kCompleteListener[] = "__completeListener";
const char kEventListener[] = "__eventListener";
// The six track setters share this one name, so it cannot tell two entries or two kinds apart. The
// array under kTrackListeners holds their functions separately.
const char kTrackListener[] = "__trackListener";
const char kTrackListeners[] = "__trackListeners";

// The listener a script value makes: empty for a value that is not a
// function or for a display without script object.
template <typename Listener>
Listener listenerOf(SkeletonAnimation* animation, const ScriptFunction& arg, const char* hidden) {
    se::Object* self = scriptObjectOf(animation);
    // The setters pass this empty listener on to the display as they would a filled one, so a
    // value that is not a function still reaches the native setter.
    if (arg.fn == nullptr || self == nullptr) return Listener();
    // The start's clean-up detaches it.
    se::StartState::piece<SpineStart>();
    return ScriptListener{AttachedFunction(self, arg.fn, hidden)};
}

// Makes the listener as for the whole display, then appends the function to an array on the
// display's script object. Positions in that array follow the order of the calls and say nothing
// about which entry or kind a function belongs to.
template <typename Listener>
Listener trackListenerOf(SkeletonAnimation* animation, const ScriptFunction& arg) {
    Listener listener = listenerOf<Listener>(animation, arg, kTrackListener);
    // Leaves before the array is touched, so no null function is appended. Past this point self is
    // not null, since listenerOf made the same lookup.
    if (!listener) return listener;
    se::Object* self = scriptObjectOf(animation);
    se::Value list;
    // The first track listener creates the array; a property holding anything but an array is
    // replaced too, because the append below needs one.
    if (!self->getProperty(kTrackListeners, &list) || !list.isObject() || !list.toObject()->isArray()) {
        // Holds the new array until the hidden property makes it reachable from the display's
        // script object.
        se::ScopedObjectRoot made(se::Object::createArrayObject(0));
        list.setObject(made.get());
        setHiddenProperty(self, kTrackListeners, list);
    }
    uint32_t length = 0;
    list.toObject()->getArrayLength(&length);
    // Writing at the current length appends: with two functions at 0 and 1, the next goes to 2.
    list.toObject()->setArrayElement(length, se::Value(arg.fn));
    return listener;
}

} // namespace

void setStartListener(SkeletonAnimation* a, const ScriptFunction& fn) {
    a->setStartListener(listenerOf<SkeletonAnimation::EntryListener>(a, fn, kStartListener));
}
void setInterruptListener(SkeletonAnimation* a, const ScriptFunction& fn) {
    a->setInterruptListener(listenerOf<SkeletonAnimation::EntryListener>(a, fn, kInterruptListener));
}
void setEndListener(SkeletonAnimation* a, const ScriptFunction& fn) {
    a->setEndListener(listenerOf<SkeletonAnimation::EntryListener>(a, fn, kEndListener));
}
void setDisposeListener(SkeletonAnimation* a, const ScriptFunction& fn) {
    a->setDisposeListener(listenerOf<SkeletonAnimation::EntryListener>(a, fn, kDisposeListener));
}
void setCompleteListener(SkeletonAnimation* a, const ScriptFunction& fn) {
    a->setCompleteListener(listenerOf<SkeletonAnimation::EntryListener>(a, fn, kCompleteListener));
}
// The only display-wide kind whose listener also receives the event.
void setEventListener(SkeletonAnimation* a, const ScriptFunction& fn) {
    a->setEventListener(listenerOf<SkeletonAnimation::EventListener>(a, fn, kEventListener));
}

// In this and the other track setters the entry is tested first, because trackListenerOf changes
// the display's array: a null entry must leave nothing there.
void setTrackStartListener(SkeletonAnimation* a, TrackEntry* entry, const ScriptFunction& fn) {
    if (entry != nullptr) a->setTrackStartListener(entry, trackListenerOf<SkeletonAnimation::EntryListener>(a, fn));
}
void setTrackInterruptListener(SkeletonAnimation* a, TrackEntry* entry, const ScriptFunction& fn) {
    if (entry != nullptr) a->setTrackInterruptListener(entry, trackListenerOf<SkeletonAnimation::EntryListener>(a, fn));
}
void setTrackEndListener(SkeletonAnimation* a, TrackEntry* entry, const ScriptFunction& fn) {
    if (entry != nullptr) a->setTrackEndListener(entry, trackListenerOf<SkeletonAnimation::EntryListener>(a, fn));
}
void setTrackDisposeListener(SkeletonAnimation* a, TrackEntry* entry, const ScriptFunction& fn) {
    if (entry != nullptr) a->setTrackDisposeListener(entry, trackListenerOf<SkeletonAnimation::EntryListener>(a, fn));
}
void setTrackCompleteListener(SkeletonAnimation* a, TrackEntry* entry, const ScriptFunction& fn) {
    if (entry != nullptr) a->setTrackCompleteListener(entry, trackListenerOf<SkeletonAnimation::EntryListener>(a, fn));
}
void setTrackEventListener(SkeletonAnimation* a, TrackEntry* entry, const ScriptFunction& fn) {
    if (entry != nullptr) a->setTrackEventListener(entry, trackListenerOf<SkeletonAnimation::EventListener>(a, fn));
}

// A refusal is logged with the animation's name, so the animation must not be null when
// keepsAnimation answers false.
bool playable(spine::AnimationState* state, spine::Animation* animation) {
    if (SkeletonAnimation::keepsAnimation(state, animation)) return true;
    const char* name = animation->getName().buffer();
    // A name without a buffer is printed as empty, since a null pointer for %s is undefined
    // behaviour.
    engine::log("Spine: Animation %s is not of this state's skeleton data", name != nullptr ? name : "");
    return false;
}

namespace {

// The function with the display's script object as this and the animation's
// name as its one argument.
struct ScriptNameListener {
    AttachedFunction fn;
    void operator()(const std::string& name) const {
        if (!se::ScriptEngine::getInstance()->isValid()) return;
        se::AutoHandleScope scope;
        fn.call({se::Value(name)});
    }
};

// The counterpart of listenerOf for cached displays, whose listeners receive a name instead of a
// track entry.
spine::SkeletonCacheAnimation::AnimationListener nameListenerOf(spine::SkeletonCacheAnimation* display,
                                                                const ScriptFunction& arg, const char* hidden) {
    se::Object* self = scriptObjectOf(display);
    if (arg.fn == nullptr || self == nullptr) return nullptr;
    return ScriptNameListener{AttachedFunction(self, arg.fn, hidden)};
}

} // namespace

// Cached displays reuse the hidden names of the other displays without a clash, as the property
// sits on each display's own script object.
void setCacheStartListener(spine::SkeletonCacheAnimation* d, const ScriptFunction& fn) {
    d->setStartListener(nameListenerOf(d, fn, kStartListener));
}
void setCacheEndListener(spine::SkeletonCacheAnimation* d, const ScriptFunction& fn) {
    d->setEndListener(nameListenerOf(d, fn, kEndListener));
}
void setCacheCompleteListener(spine::SkeletonCacheAnimation* d, const ScriptFunction& fn) {
    d->setCompleteListener(nameListenerOf(d, fn, kCompleteListener));
}

void destroyCacheMgr() {
    // Must come before the destruction: the binding is found through the live instance, and would
    // otherwise be left pointing at a destroyed manager.
    unbindScriptObject(spine::SkeletonCacheMgr::getInstance());
    spine::SkeletonCacheMgr::destroyInstance();
}

// A value that is not a function, or a manager without script object, clears the callback.
void setDestroyCallback(spine::SkeletonDataMgr* mgr, const ScriptFunction& arg) {
    se::Object* self = scriptObjectOf(mgr);
    if (arg.fn == nullptr || self == nullptr) {
        mgr->setDestroyCallback(nullptr);
        return;
    }
    AttachedFunction fn(self, arg.fn, "__destroyCallback");
    // The function is captured by value because the callback outlives this call.
    mgr->setDestroyCallback([fn](int index) {
        se::AutoHandleScope scope;
        fn.call({se::Value(index)});
    });
    // Only the shared manager is flagged, since it is the one releaseScriptValues resets.
    if (mgr == spine::SkeletonDataMgr::getInstance()) {
        if (auto* start = se::StartState::piece<SpineStart>()) start->sharedCallback = true;
    }
}

spine::SkeletonDataMgr* sharedDataMgr() { return spine::SkeletonDataMgr::getInstance(); }
spine::SkeletonDataMgr* newDataMgr() { return new spine::SkeletonDataMgr(); }

bool keepCacheMgr(se::State&) { return true; }

void extendSkeletonAnimation() { jsb_set_extend_property("spine", "SkeletonAnimation"); }

// ---- attachments
namespace {

// The start's hold on the attachments its scripts made.
struct ScriptMadeAttachments final : se::StartState::Piece {
    // Each element stands for one hold taken in holdForTheStart, matched by one release in the
    // destructor.
    std::vector<spine::Attachment*> held;
    ~ScriptMadeAttachments() override {
        for (spine::Attachment* attachment : held) attachment->release();
    }
};

// Returns its argument in every case, so it can wrap a creating call directly; null passes
// through, and without a start piece no hold is taken.
template <typename T>
T* holdForTheStart(T* made) {
    if (made == nullptr) return nullptr;
    if (auto* start = se::StartState::piece<ScriptMadeAttachments>()) {
        // Hold and list entry belong together: an entry without its hold would make the destructor
        // release a reference the start never took.
        made->hold();
        start->held.push_back(made);
    }
    return made;
}

} // namespace

// The source attachment is dereferenced at once and must not be null; only the result may be.
spine::Attachment* copyAttachment(spine::Attachment* attachment) { return holdForTheStart(attachment->copy()); }

spine::MeshAttachment* newLinkedMesh(spine::MeshAttachment* mesh) { return holdForTheStart(mesh->newLinkedMesh()); }

} // namespace spine_adapters
} // namespace jsb
