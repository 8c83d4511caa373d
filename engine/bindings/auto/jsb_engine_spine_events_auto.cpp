// Events and their data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

using spine::Event;
using spine::EventData;

JSB_SHARED_CLASS_ROWS(engine_spine, Event, spine::Event)
JSB_SHARED_CLASS_ROWS(engine_spine, EventData, spine::EventData)

// ---- Event: texts take any value by its text.
#define JSB_EVENT_METHOD(name) JSB_METHOD(engine_spine, Event, #name, name, &Event::name)
JSB_EVENT_METHOD(getFloatValue)
JSB_EVENT_METHOD(getIntValue)
JSB_EVENT_METHOD(getStringValue)
JSB_EVENT_METHOD(getTime)
JSB_EVENT_METHOD(getBalance)
JSB_EVENT_METHOD(setFloatValue)
JSB_EVENT_METHOD(setIntValue)
JSB_EVENT_METHOD(getVolume)
JSB_EVENT_METHOD(setBalance)
JSB_METHOD(engine_spine, Event, "getData", getData, [](Event* e) { return const_cast<EventData*>(&e->getData()); })
JSB_EVENT_METHOD(setStringValue)
JSB_EVENT_METHOD(setVolume)
#undef JSB_EVENT_METHOD

// ---- EventData
#define JSB_EVENT_DATA_METHOD(name) JSB_METHOD(engine_spine, EventData, #name, name, &EventData::name)
JSB_EVENT_DATA_METHOD(getAudioPath)
JSB_EVENT_DATA_METHOD(getIntValue)
JSB_EVENT_DATA_METHOD(getStringValue)
JSB_EVENT_DATA_METHOD(getFloatValue)
JSB_EVENT_DATA_METHOD(getName)
JSB_EVENT_DATA_METHOD(setFloatValue)
JSB_EVENT_DATA_METHOD(setIntValue)
JSB_EVENT_DATA_METHOD(getVolume)
JSB_EVENT_DATA_METHOD(setBalance)
JSB_EVENT_DATA_METHOD(setVolume)
JSB_EVENT_DATA_METHOD(setStringValue)
JSB_EVENT_DATA_METHOD(getBalance)
JSB_EVENT_DATA_METHOD(setAudioPath)
#undef JSB_EVENT_DATA_METHOD
