// Event delivery to the scripts' `jsb` functions and "gameTick", and the
// native listeners of named events.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/ScriptObjects.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::EventDispatcher;
using engine::TouchEvent;

// Stands in for the global registration: a plain `jsb` object on the global
// object, held by the start's script objects.
bool registerJsb(se::Object* global) {
    se::AutoHandleScope scope;
    se::Object* jsb = se::Object::createPlainObject();
    // The one reference from creation passes to ScriptObjects, whose destructor drops it, so no
    // decRef belongs here.
    se::StartState::current()->get<engine::ScriptObjects>().jsb = jsb;
    global->setProperty("jsb", se::Value(jsb));
    return true;
}

// Gives each test its own engine start with a bare `jsb`; tests that need a restart call stop()
// and start() themselves.
class EventTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start() { ASSERT_TRUE(startEngine({registerJsb})); }
    void stop() { stopEngine(); }

    std::string run(const std::string& script) { return ScriptEngineTest::run(script, "events.js"); }

    static TouchEvent touches(TouchEvent::Type type, std::vector<engine::TouchInfo> list) {
        TouchEvent event;
        event.type = type;
        event.touches = std::move(list);
        return event;
    }
};

TEST_F(EventTest, TouchArrayAndObjectsAreReused) {
    // The handlers keep the argument itself, so later checks can compare identity and see it being
    // overwritten.
    ASSERT_EQ(run("var got = []; jsb.onTouchStart = function(t) { got.push(t); };"
                  "jsb.onTouchMove = function(t) { got.push(t); }; 0"),
              "0");
    // 1.5 and 2.5 are exact as float, so they read back as the same text in script.
    EventDispatcher::dispatchTouchEvent(touches(TouchEvent::Type::BEGAN, {{1.5f, 2.5f, 0}, {10.0f, 20.0f, 1}}));
    EXPECT_EQ(run("var t = got[0]; [t.length, t[0].identifier, t[0].clientX, t[0].clientY, t[0].pageX, t[0].pageY,"
                  " t[1].identifier, t[1].pageX, t[1].pageY].join()"),
              "2,0,1.5,2.5,1.5,2.5,1,10,20");
    // Held apart because the next event rewrites the array.
    EXPECT_EQ(run("var first0 = got[0][0]; 0"), "0");

    // One touch after two: the length drops to 1, and the first object, not the second, takes slot
    // 1 because objects go by position in the event.
    EventDispatcher::dispatchTouchEvent(touches(TouchEvent::Type::MOVED, {{3.0f, 4.0f, 1}}));
    EXPECT_EQ(run("[got.length, got[1] === got[0], got[1].length, got[1][0] === first0, first0.identifier,"
                  " first0.clientX].join()"),
              "2,true,1,true,1,3");
}

TEST_F(EventTest, TouchKindsReachTheirHandlers) {
    ASSERT_EQ(run("var calls = [];"
                  "['onTouchStart', 'onTouchMove', 'onTouchEnd', 'onTouchCancel'].forEach(function(n) {"
                  "  jsb[n] = function(t) { calls.push(n + ':' + t.length); }; }); 0"),
              "0");
    const TouchEvent::Type kinds[] = {TouchEvent::Type::BEGAN, TouchEvent::Type::MOVED, TouchEvent::Type::ENDED,
                                      TouchEvent::Type::CANCELLED};
    // One touch each, so each handler reports a length of 1 and the order shows which handler a
    // type reached.
    for (TouchEvent::Type kind : kinds) EventDispatcher::dispatchTouchEvent(touches(kind, {{0, 0, 0}}));
    EXPECT_EQ(run("calls.join()"), "onTouchStart:1,onTouchMove:1,onTouchEnd:1,onTouchCancel:1");

    // A handler that is not a function is not called and does no harm.
    ASSERT_EQ(run("jsb.onTouchEnd = 5; 0"), "0");
    EventDispatcher::dispatchTouchEvent(touches(TouchEvent::Type::ENDED, {{0, 0, 0}}));
    EXPECT_EQ(run("calls.length"), "4");
}

TEST_F(EventTest, GameTickIsLookedUpUntilFoundThenCached) {
    // The undefined result must not be cached, or the gameTick defined next would never be called.
    EventDispatcher::dispatchTickEvent(0.016f); // nothing defined yet
    ASSERT_EQ(run("var ticks = []; function gameTick(ms) { ticks.push(ms); } 0"), "0");
    EventDispatcher::dispatchTickEvent(0.016f);
    EventDispatcher::dispatchTickEvent(0.016f);
    // Two of the three ticks so far came after the definition.
    EXPECT_EQ(run("ticks.length"), "2");
    // Equal times are allowed, since two ticks can fall into the same microsecond.
    EXPECT_EQ(run("ticks[1] >= ticks[0] && ticks[0] > 0"), "true");
    // Whole microseconds, in milliseconds.
    EXPECT_EQ(run("ticks.every(function(v) { var us = v * 1000; return Math.abs(us - Math.round(us)) < 1e-6; })"),
              "true");

    // A later replacement is not seen: the first function stays cached.
    ASSERT_EQ(run("var replaced = 0; gameTick = function() { replaced++; }; 0"), "0");
    EventDispatcher::dispatchTickEvent(0.016f);
    // Three calls of the first function, none of its replacement.
    EXPECT_EQ(run("ticks.length + ':' + replaced"), "3:0");
}

TEST_F(EventTest, ResizeAndOrientationObjects) {
    // Each call pushes the object and then its values at that moment, so even indices hold objects
    // and odd ones snapshots.
    ASSERT_EQ(run("var sizes = [], rotations = [];"
                  "jsb.onResize = function(o) { sizes.push(o); sizes.push(o.width + 'x' + o.height); };"
                  "jsb.onOrientationChanged = function(o) { rotations.push(o); rotations.push(o.rotation); }; 0"),
              "0");
    EventDispatcher::dispatchResizeEvent(1334, 750);
    EventDispatcher::dispatchResizeEvent(750, 1334);
    // sizes[0].width reads 750, not the 1334 of the first resize, because the second wrote into
    // the same object.
    EXPECT_EQ(run("[sizes[1], sizes[3], sizes[0] === sizes[2], sizes[0].width].join()"), "1334x750,750x1334,true,750");
    EventDispatcher::dispatchOrientationChangeEvent(1);
    EventDispatcher::dispatchOrientationChangeEvent(3);
    EXPECT_EQ(run("[rotations[1], rotations[3], rotations[0] === rotations[2]].join()"), "1,3,true");
}

TEST_F(EventTest, PauseAndResumeReachNativeListenersFirst) {
    ASSERT_EQ(run("var order = []; jsb.onPause = function() { order.push('script pause:' + arguments.length); };"
                  "jsb.onResume = function() { order.push('script resume'); }; 0"),
              "0");
    std::vector<std::string> seen;
    const int32_t pauseId = EventDispatcher::addCustomEventListener(
        "event_on_pause", [&](const engine::CustomEvent& e) { seen.push_back(e.name); });
    // Also records what the scripts had noted by then; the engine check is needed as the event
    // comes once more after stop().
    const int32_t resumeId =
        EventDispatcher::addCustomEventListener("event_on_resume", [&](const engine::CustomEvent& e) {
            seen.push_back(e.name);
            // The scripts have not heard about it yet.
            if (se::ScriptEngine::getInstance()->isValid()) seen.push_back(run("order.join('|')"));
        });
    EventDispatcher::dispatchOnPauseEvent();
    EventDispatcher::dispatchOnResumeEvent();
    // When the resume listener ran, onPause had been called with 0 arguments and onResume not yet.
    EXPECT_EQ(seen, (std::vector<std::string>{"event_on_pause", "event_on_resume", "script pause:0"}));
    EXPECT_EQ(run("order.join('|')"), "script pause:0|script resume");

    // Without script handlers, and with no script engine at all, native
    // listeners still hear the events.
    ASSERT_EQ(run("delete jsb.onPause; 0"), "0");
    seen.clear();
    // onPause is gone now, and the resume below finds no engine; each native listener is still
    // called once.
    EventDispatcher::dispatchOnPauseEvent();
    stop();
    EventDispatcher::dispatchOnResumeEvent();
    // Leaves TearDown an engine to stop.
    start();
    EXPECT_EQ(seen, (std::vector<std::string>{"event_on_pause", "event_on_resume"}));
    // Listeners outlive engine starts and these capture locals by reference, so they must go
    // before the test returns.
    EventDispatcher::removeCustomEventListener("event_on_pause", pauseId);
    EventDispatcher::removeCustomEventListener("event_on_resume", resumeId);
}

TEST_F(EventTest, ScriptEventsVanishWhileTheEngineIsNotValid) {
    ASSERT_EQ(run("0"), "0");
    stop();
    // Neither crashes nor reaches anything.
    EventDispatcher::dispatchResizeEvent(1, 2);
    EventDispatcher::dispatchTouchEvent(touches(TouchEvent::Type::BEGAN, {{0, 0, 0}}));
    EventDispatcher::dispatchTickEvent(0.0f);
    EventDispatcher::dispatchOrientationChangeEvent(2);
    start();
    // The new start has a new `jsb`, on which the events sent in between left nothing.
    EXPECT_EQ(run("typeof jsb.onResize"), "undefined");
}

TEST_F(EventTest, CleanupDropsCachedObjectsAndTheNextStartMakesNewOnes) {
    ASSERT_EQ(run("var n = 0; jsb.onTouchStart = function(t) { n = t.length; }; function gameTick() { n = -1; } 0"),
              "0");
    // Fills the cache with the array and three touch objects; the tick below adds the function.
    EventDispatcher::dispatchTouchEvent(touches(TouchEvent::Type::BEGAN, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
    EventDispatcher::dispatchTickEvent(0.0f);
    // n went to 3 and then to -1, so the tick ran after the touch.
    EXPECT_EQ(run("n"), "-1");
    // Twice, so that objects cached by a restarted engine are dropped and replaced as well.
    for (int round = 0; round < 2; ++round) {
        stop();
        start();
        ASSERT_EQ(run("var got = null, ticked = 0; jsb.onTouchStart = function(t) { got = t; };"
                      "function gameTick() { ticked++; } 0"),
                  "0");
        EventDispatcher::dispatchTouchEvent(touches(TouchEvent::Type::BEGAN, {{5, 6, 0}, {7, 8, 1}}));
        EventDispatcher::dispatchTickEvent(0.0f);
        // ticked is 1 only if gameTick was looked up anew; a function kept from the earlier start
        // would leave it 0.
        EXPECT_EQ(run("[got.length, got[1].pageX, ticked].join()"), "2,7,1") << round;
    }
}

// No engine is started here: named events need none.
class ListenerTest : public testing::Test {};

TEST_F(ListenerTest, IdsCountAcrossNamesAndListenersRunInOrder) {
    std::string calls;
    const int32_t a = EventDispatcher::addCustomEventListener("x", [&](const engine::CustomEvent&) { calls += "a"; });
    const int32_t b = EventDispatcher::addCustomEventListener("y", [&](const engine::CustomEvent&) { calls += "b"; });
    const int32_t c = EventDispatcher::addCustomEventListener("x", [&](const engine::CustomEvent&) { calls += "c"; });
    const int32_t d = EventDispatcher::addCustomEventListener("x", [&](const engine::CustomEvent&) { calls += "d"; });
    // The counter is shared by the whole process, so ids are checked relative to the first one,
    // whose value depends on the tests run before.
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(d, a + 3);

    EventDispatcher::dispatchCustomEvent(engine::CustomEvent("x"));
    // b listens to "y" and stays out, though its id lies between those of a and c.
    EXPECT_EQ(calls, "acd");

    // Removing the head keeps the others in order; nothing for id 0, an
    // empty name, an unknown name or another name's id.
    EventDispatcher::removeCustomEventListener("x", a);
    EventDispatcher::removeCustomEventListener("x", 0);
    EventDispatcher::removeCustomEventListener("", c);
    EventDispatcher::removeCustomEventListener("nobody", c);
    EventDispatcher::removeCustomEventListener("x", b);
    calls.clear();
    EventDispatcher::dispatchCustomEvent(engine::CustomEvent("x"));
    // Of the five removals just the one of a took effect; c and b were paired with the wrong name.
    EXPECT_EQ(calls, "cd");

    // Removing the only listener forgets the name; it can be used again.
    EventDispatcher::removeCustomEventListener("y", b);
    calls.clear();
    EventDispatcher::dispatchCustomEvent(engine::CustomEvent("y"));
    EXPECT_EQ(calls, "");
    const int32_t e = EventDispatcher::addCustomEventListener("y", [&](const engine::CustomEvent&) { calls += "e"; });
    // Until the counter wraps, a freed id is not handed out again: e follows d although b is gone.
    EXPECT_EQ(e, d + 1);
    EventDispatcher::dispatchCustomEvent(engine::CustomEvent("y"));
    EXPECT_EQ(calls, "e");

    EventDispatcher::removeCustomEventListener("x", c);
    EventDispatcher::removeCustomEventListener("x", d);
    EventDispatcher::removeCustomEventListener("y", e);
}

TEST_F(ListenerTest, ListenersMayChangeTheListDuringDispatch) {
    std::string calls;
    // Ids are known only after adding, so the lambdas capture these variables by reference and
    // read them when they run.
    int32_t second = 0;
    int32_t self = 0;
    int32_t added = 0;
    const int32_t first = EventDispatcher::addCustomEventListener("z", [&](const engine::CustomEvent&) {
        calls += "1";
        EventDispatcher::removeCustomEventListener("z", second); // the next one
        // Adds just once; otherwise the second dispatch would add another N.
        if (added == 0) {
            added = EventDispatcher::addCustomEventListener("z", [&](const engine::CustomEvent&) { calls += "N"; });
        }
    });
    second = EventDispatcher::addCustomEventListener("z", [&](const engine::CustomEvent&) { calls += "2"; });
    self = EventDispatcher::addCustomEventListener("z", [&](const engine::CustomEvent&) {
        calls += "3";
        EventDispatcher::removeCustomEventListener("z", self); // itself
    });

    // The walked copy holds 1, 2 and 3; 3 takes itself off the live list while its own function is
    // running.
    EventDispatcher::dispatchCustomEvent(engine::CustomEvent("z"));
    EXPECT_EQ(calls, "13"); // removed before its turn; added ones wait for the next dispatch
    calls.clear();
    EventDispatcher::dispatchCustomEvent(engine::CustomEvent("z"));
    // The live list is now 1 and N; removing the id of 2 again finds nothing.
    EXPECT_EQ(calls, "1N");

    EventDispatcher::removeCustomEventListener("z", first);
    EventDispatcher::removeCustomEventListener("z", added);
}

TEST_F(ListenerTest, EventArgumentsReachTheListener) {
    int64_t got = 0;
    const int32_t id = EventDispatcher::addCustomEventListener(
        "with_args", [&](const engine::CustomEvent& e) { got = e.args[3].longVal; });
    engine::CustomEvent event("with_args");
    // Needs more than 32 bits, so a narrowing on the way would show.
    event.args[3].longVal = 1234567890123;
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_EQ(got, 1234567890123);
    EventDispatcher::removeCustomEventListener("with_args", id);
}

} // namespace
