// Events and their data: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

using spine::Event;
using spine::EventData;

// Gives scripts access to events and to the EventData that describes them. An event holds its own
// number, text and sound values, so setting them leaves its data alone. The runtime returns an
// event's data as const; the getData row casts that away so that the pointer has the type the
// EventData rows work on. A setter called on that object therefore changes the data itself, which
// other events made from it refer to as well. An event's time and the data's name can only be read
// here.
JSB_SHARED_CLASS_ROWS(engine_spine, Event, spine::Event)
JSB_SHARED_CLASS_ROWS(engine_spine, EventData, spine::EventData)

// ---- Event: texts take any value by its text.
JSB_MEMBER(engine_spine, Event, getFloatValue)
JSB_MEMBER(engine_spine, Event, getIntValue)
JSB_MEMBER(engine_spine, Event, getStringValue)
JSB_MEMBER(engine_spine, Event, getTime)
JSB_MEMBER(engine_spine, Event, getBalance)
JSB_MEMBER(engine_spine, Event, setFloatValue)
JSB_MEMBER(engine_spine, Event, setIntValue)
JSB_MEMBER(engine_spine, Event, getVolume)
JSB_MEMBER(engine_spine, Event, setBalance)
JSB_METHOD(engine_spine, Event, "getData", getData, [](Event* e) { return const_cast<EventData*>(&e->getData()); })
JSB_MEMBER(engine_spine, Event, setStringValue)
JSB_MEMBER(engine_spine, Event, setVolume)

// ---- EventData
JSB_MEMBER(engine_spine, EventData, getAudioPath)
JSB_MEMBER(engine_spine, EventData, getIntValue)
JSB_MEMBER(engine_spine, EventData, getStringValue)
JSB_MEMBER(engine_spine, EventData, getFloatValue)
JSB_MEMBER(engine_spine, EventData, getName)
JSB_MEMBER(engine_spine, EventData, setFloatValue)
JSB_MEMBER(engine_spine, EventData, setIntValue)
JSB_MEMBER(engine_spine, EventData, getVolume)
JSB_MEMBER(engine_spine, EventData, setBalance)
JSB_MEMBER(engine_spine, EventData, setVolume)
JSB_MEMBER(engine_spine, EventData, setStringValue)
JSB_MEMBER(engine_spine, EventData, getBalance)
JSB_MEMBER(engine_spine, EventData, setAudioPath)
