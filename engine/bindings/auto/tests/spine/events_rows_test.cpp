// Events and their data from script: an event's values start as its data's
// and change apart from them, texts take any value, and events of freed data
// lose their native objects.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineEventRows = spinetest::AttachmentKindsTest;

TEST_F(SpineEventRows, AnEventStartsFromItsDataAndChangesApart) {
    ASSERT_TRUE(evalOk("var ev = fired, ed = fired.getData();"));
    // The key gives no volume or balance of its own: 1 and 0.
    EXPECT_EQ(
        run("[ev instanceof spine.Event, ed instanceof spine.EventData, ev.getData() === ed, ev.getTime(),"
            " ev.getIntValue(), ev.getFloatValue(), ev.getStringValue(), ev.getVolume(), ev.getBalance()].join()"),
        "true,true,true,0.25,1,0.5,step,1,0");
    // The last five values are the data's own, read after the event was changed: 1, 0.5 and step
    // are untouched. Its volume and balance are 0.75 and -0.5 although the event began with 1 and
    // 0, so for this key those two are not taken over from the data.
    EXPECT_EQ(
        run("ev.setIntValue(4); ev.setFloatValue(1.5); ev.setStringValue('jump'); ev.setVolume(0.5);"
            "ev.setBalance(1);"
            "[ev.getIntValue(), ev.getFloatValue(), ev.getStringValue(), ev.getVolume(), ev.getBalance(),"
            " ed.getIntValue(), ed.getFloatValue(), ed.getStringValue(), ed.getVolume(), ed.getBalance()].join()"),
        "4,1.5,jump,0.5,1,1,0.5,step,0.75,-0.5");
}

TEST_F(SpineEventRows, EventDataTextsTakeAnyValue) {
    ASSERT_TRUE(evalOk("var ed = fired.getData();"));
    const char* const cases[][2] = {
        {"[ed.getName(), ed.getAudioPath()].join()", "footstep,step.ogg"},
        {"ed.setStringValue(5); ed.getStringValue()", "5"},
        {"ed.setAudioPath(undefined); ed.getAudioPath()", "undefined"},
        {"ed.setStringValue(''); ed.getStringValue() === ''", "true"},
        {"ed.setIntValue(2.9); ed.setFloatValue(-1); ed.setVolume(0); ed.setBalance(0.25);"
         "[ed.getIntValue(), ed.getFloatValue(), ed.getVolume(), ed.getBalance()].join()",
         "2,-1,0,0.25"},
    };
    // The rows share one `ed` and run in order, so the audio path is read before a later row
    // overwrites it. A number given to a text setter becomes its printed form, 5 to "5", while the
    // integer setter drops the fraction, 2.9 to 2.
    for (const auto& c : cases) EXPECT_EQ(run(c[0]), c[1]) << c[0];
    // Number setters do not convert as the text setters do: '1' is refused.
    EXPECT_NE(errorsOf("ed.setVolume('1')").find("js_engine_spine_EventData_setVolume : Error processing arguments"),
              std::string::npos);
    // An extra argument is an error here, not ignored as in a plain script function.
    EXPECT_NE(errorsOf("ed.getName(1)").find("wrong number of arguments: 1, was expecting 0"), std::string::npos);
}

TEST_F(SpineEventRows, EventsOfFreedDataLoseTheirNativeObjects) {
    ASSERT_TRUE(evalOk("var ev = fired, ed = fired.getData();"));
    // Both objects must be fetched before this call, since the checks below need script objects
    // that outlast their native ones.
    freeTheData();
    EXPECT_NE(errorsOf("ev.getTime()").find("js_engine_spine_Event_getTime : Invalid Native Object"),
              std::string::npos);
    EXPECT_NE(errorsOf("ed.getName()").find("js_engine_spine_EventData_getName : Invalid Native Object"),
              std::string::npos);
}

} // namespace
