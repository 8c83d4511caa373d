/*
 * Carries input, frame and life-cycle events from native code to the scripts, and named events to
 * native listeners. Script events go to a function looked up on `jsb` or, for the tick, to the
 * global gameTick, with argument objects kept in EventObjects, which belongs to the running engine
 * start. Native listeners live in file-level state that no engine start or stop touches, so they
 * work without a script engine. Pause and resume take both paths, native listeners first.
 */
#include "engine/events/EventDispatcher.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/events/ScriptObjects.h"

#include <chrono>
#include <climits>
#include <memory>
#include <unordered_map>

namespace engine {

const char* const EventDispatcher::EVENT_ON_PAUSE = "event_on_pause";
const char* const EventDispatcher::EVENT_ON_RESUME = "event_on_resume";

namespace {

void releaseRooted(se::Object*& obj);

// Script objects reused from event to event, part of one engine start; each
// is rooted and holds one reference until released.
struct EventObjects final : se::StartState::Piece {
    void releaseScriptValues() override {
        for (se::Object*& obj : touchObjects) releaseRooted(obj);
        touchObjects.clear();
        releaseRooted(touchArray);
        releaseRooted(resizeObject);
        releaseRooted(orientationObject);
        tickFunction.setUndefined();
    }

    // Grows to the largest touch count seen and does not shrink until release; element i serves
    // the i-th touch of an event.
    std::vector<se::Object*> touchObjects;
    se::Object* touchArray = nullptr;
    se::Object* resizeObject = nullptr;
    se::Object* orientationObject = nullptr;
    se::Value tickFunction;
    // The tick's argument, reused every frame.
    se::ValueArray tickArgs = se::ValueArray(1);
};

struct ListenerNode {
    EventDispatcher::CustomEventListener listener;
    int32_t id;
    // Tells a dispatch already walking its own copy of the list to skip this node.
    bool removed;
};
using ListenerList = std::vector<std::shared_ptr<ListenerNode>>;
// Lists keep the order of adding; a name whose last listener goes is erased, so no list here stays
// empty.
std::unordered_map<std::string, ListenerList> s_listeners;
// The id handed out last; 0 before the first, which leaves 0 free to stand for no listener.
int32_t s_listenerCounter = 0;
// Stays true once set, as from then on a new id may collide with a long-lived listener's.
bool s_listenerCounterWrapped = false;

// After true, jsbObject() can be used without a null check; it is null in a start whose global
// registration has not run yet.
bool scriptsReachable() { return se::ScriptEngine::getInstance()->isValid() && jsbObject() != nullptr; }

// Only reached while an engine start runs.
EventObjects& objects() { return *se::StartState::piece<EventObjects>(); }

se::Object* newRootedObject(se::Object* obj) {
    obj->root();
    return obj;
}

// Nulls the caller's pointer, so a second release does nothing and the next dispatch creates a new
// object. Unrooting comes first because decRef may give up the last reference.
void releaseRooted(se::Object*& obj) {
    if (obj == nullptr) return;
    obj->unroot();
    obj->decRef();
    obj = nullptr;
}

// Calls jsb[name] with the arguments when it is a function.
void callJsbFunction(const char* name, const se::ValueArray& args) {
    // Looked up on every call, so a handler that scripts set, replace or delete counts from the
    // next event on.
    se::Value func;
    if (jsbObject()->getProperty(name, &func) && func.isObject() && func.toObject()->isFunction()) {
        func.toObject()->call(args, nullptr);
    }
}

bool isListenerIdInUse(int32_t id) {
    for (const auto& entry : s_listeners) {
        for (const auto& node : entry.second) {
            if (node->id == id) return true;
        }
    }
    return false;
}

// Ids run 1, 2, 3 ... across all names. After the counter has reached its
// maximum it starts again at 1 and skips ids still in use.
int32_t nextListenerId() {
    do {
        // Tested before the increment, which would overflow a signed int: from INT32_MAX the
        // counter goes to 0 and then to 1. If 1 is in use, the loop tries 2.
        if (s_listenerCounter == INT32_MAX) {
            s_listenerCounter = 0;
            s_listenerCounterWrapped = true;
        }
        ++s_listenerCounter;
    } while (s_listenerCounterWrapped && isListenerIdInUse(s_listenerCounter));
    return s_listenerCounter;
}

} // namespace

void EventDispatcher::destroy() {
    if (se::StartState::current() != nullptr) objects().releaseScriptValues();
}

void EventDispatcher::dispatchTouchEvent(const TouchEvent& touchEvent) {
    if (!scriptsReachable()) return;
    se::AutoHandleScope scope;
    EventObjects& o = objects();

    if (o.touchArray == nullptr) o.touchArray = newRootedObject(se::Object::createArrayObject(0));
    const size_t count = touchEvent.touches.size();
    // Cuts off elements left by an earlier event with more touches; the loop below writes the
    // remaining ones anew.
    o.touchArray->setProperty("length", se::Value(static_cast<uint32_t>(count)));

    while (o.touchObjects.size() < count) o.touchObjects.push_back(newRootedObject(se::Object::createPlainObject()));

    for (size_t i = 0; i < count; ++i) {
        const TouchInfo& touch = touchEvent.touches[i];
        // Matched by position, not by touch slot: a lone touch with index 1 is written to object
        // 0.
        se::Object* obj = o.touchObjects[i];
        const se::Value x(touch.x);
        const se::Value y(touch.y);
        obj->setProperty("identifier", se::Value(touch.index));
        obj->setProperty("clientX", x);
        obj->setProperty("pageX", x);
        obj->setProperty("clientY", y);
        obj->setProperty("pageY", y);
        o.touchArray->setArrayElement(static_cast<uint32_t>(i), se::Value(obj));
    }

    const char* handler = nullptr;
    switch (touchEvent.type) {
        case TouchEvent::Type::BEGAN: handler = "onTouchStart"; break;
        case TouchEvent::Type::MOVED: handler = "onTouchMove"; break;
        case TouchEvent::Type::ENDED: handler = "onTouchEnd"; break;
        case TouchEvent::Type::CANCELLED: handler = "onTouchCancel"; break;
    }
    if (handler == nullptr) return;
    se::ValueArray args;
    args.emplace_back(o.touchArray);
    callJsbFunction(handler, args);
}

void EventDispatcher::dispatchTickEvent(float /*dt*/) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    se::AutoHandleScope scope;
    EventObjects& o = objects();

    // An undefined result is looked up again next tick; anything else stays cached, so a later
    // replacement of gameTick is not called.
    if (o.tickFunction.isUndefined()) engine->getGlobalObject()->getProperty("gameTick", &o.tickFunction);

    // The scripts get the time since the engine's start, not the frame's length. It is cut to
    // whole microseconds first: 16667 of them become 16.667 ms.
    const auto elapsed = std::chrono::steady_clock::now() - engine->getStartTime();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    const double millis = static_cast<double>(micros) * 0.001;

    if (o.tickFunction.isObject() && o.tickFunction.toObject()->isFunction()) {
        o.tickArgs[0].setNumber(millis);
        o.tickFunction.toObject()->call(o.tickArgs, nullptr);
    }
}

void EventDispatcher::dispatchResizeEvent(int32_t width, int32_t height) {
    if (!scriptsReachable()) return;
    se::AutoHandleScope scope;
    EventObjects& o = objects();

    if (o.resizeObject == nullptr) o.resizeObject = newRootedObject(se::Object::createPlainObject());
    se::Value func;
    if (jsbObject()->getProperty("onResize", &func) && func.isObject() && func.toObject()->isFunction()) {
        // The same object goes out each time, so a handler that keeps it sees the newest size.
        o.resizeObject->setProperty("width", se::Value(width));
        o.resizeObject->setProperty("height", se::Value(height));
        se::ValueArray args;
        args.emplace_back(o.resizeObject);
        func.toObject()->call(args, nullptr);
    }
}

void EventDispatcher::dispatchOrientationChangeEvent(int32_t rotation) {
    if (!scriptsReachable()) return;
    se::AutoHandleScope scope;
    EventObjects& o = objects();

    if (o.orientationObject == nullptr) o.orientationObject = newRootedObject(se::Object::createPlainObject());
    se::Value func;
    if (jsbObject()->getProperty("onOrientationChanged", &func) && func.isObject() && func.toObject()->isFunction()) {
        o.orientationObject->setProperty("rotation", se::Value(rotation));
        se::ValueArray args;
        args.emplace_back(o.orientationObject);
        func.toObject()->call(args, nullptr);
    }
}

void EventDispatcher::dispatchOnPauseEvent() {
    dispatchCustomEvent(CustomEvent(EVENT_ON_PAUSE));
    // Checked only now, as native listeners hear the event with or without scripts.
    if (!scriptsReachable()) return;
    se::AutoHandleScope scope;
    callJsbFunction("onPause", se::EmptyValueArray);
}

void EventDispatcher::dispatchOnResumeEvent() {
    dispatchCustomEvent(CustomEvent(EVENT_ON_RESUME));
    if (!scriptsReachable()) return;
    se::AutoHandleScope scope;
    callJsbFunction("onResume", se::EmptyValueArray);
}

void EventDispatcher::dispatchCustomEvent(const CustomEvent& event) {
    auto it = s_listeners.find(event.name);
    if (it == s_listeners.end()) return;
    // A listener may add or remove listeners, so the dispatch walks a copy;
    // a listener removed meanwhile is marked and skipped.
    const ListenerList listeners = it->second;
    // The copy shares the nodes, so a listener that removes itself is not destroyed while it runs,
    // and one added now waits for the next dispatch.
    for (const auto& node : listeners) {
        if (!node->removed) node->listener(event);
    }
}

int32_t EventDispatcher::addCustomEventListener(const std::string& eventName, const CustomEventListener& listener) {
    const int32_t id = nextListenerId();
    s_listeners[eventName].push_back(std::make_shared<ListenerNode>(ListenerNode{listener, id, false}));
    return id;
}

void EventDispatcher::removeCustomEventListener(const std::string& eventName, int32_t listenerID) {
    if (listenerID == 0 || eventName.empty()) return;
    auto it = s_listeners.find(eventName);
    if (it == s_listeners.end()) return;
    ListenerList& list = it->second;
    for (auto node = list.begin(); node != list.end(); ++node) {
        if ((*node)->id == listenerID) {
            (*node)->removed = true;
            list.erase(node);
            // Erasing the map entry destroys `list` as well, so nothing may use it afterwards.
            if (list.empty()) s_listeners.erase(it);
            return;
        }
    }
}

} // namespace engine
