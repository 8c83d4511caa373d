/*
 * Holds the default values of an event and the single firings built from them. An Event copies its
 * EventData's int, float, string, volume and balance when constructed, so a later setter call on
 * either object leaves the other as it was. Name and audio path are not copied and are reached
 * through getData().
 */
#pragma once

#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

class EventData : public SpineObject {
public:
    // Until a setter runs, a firing made from this data carries 0 for both numbers, an empty
    // string, volume 1 and balance 0.
    explicit EventData(const String& name)
        : _name(name), _intValue(0), _floatValue(0), _stringValue(""), _volume(1), _balance(0) {}

    const String& getName() const { return _name; }
    int getIntValue() const { return _intValue; }
    void setIntValue(int v) { _intValue = v; }
    float getFloatValue() const { return _floatValue; }
    void setFloatValue(float v) { _floatValue = v; }
    const String& getStringValue() const { return _stringValue; }
    void setStringValue(const String& v) { _stringValue = v; }
    const String& getAudioPath() const { return _audioPath; }
    void setAudioPath(const String& v) { _audioPath = v; }
    float getVolume() const { return _volume; }
    void setVolume(float v) { _volume = v; }
    float getBalance() const { return _balance; }
    void setBalance(float v) { _balance = v; }

private:
    String _name;
    int _intValue;
    float _floatValue;
    String _stringValue;
    String _audioPath;
    float _volume, _balance;
};

// One firing of an event: a key of an event timeline.
class Event : public SpineObject {
public:
    Event(float time, const EventData& data)
        : _data(data), _time(time), _intValue(data.getIntValue()), _floatValue(data.getFloatValue()),
          _stringValue(data.getStringValue()), _volume(data.getVolume()), _balance(data.getBalance()) {}

    const EventData& getData() const { return _data; }
    float getTime() const { return _time; }
    int getIntValue() const { return _intValue; }
    void setIntValue(int v) { _intValue = v; }
    float getFloatValue() const { return _floatValue; }
    void setFloatValue(float v) { _floatValue = v; }
    const String& getStringValue() const { return _stringValue; }
    void setStringValue(const String& v) { _stringValue = v; }
    float getVolume() const { return _volume; }
    void setVolume(float v) { _volume = v; }
    float getBalance() const { return _balance; }
    void setBalance(float v) { _balance = v; }

private:
    // Held by reference, not copied: the EventData must outlive each Event built on it. A
    // reference member also means an Event cannot be assigned over.
    const EventData& _data;
    // Const, so a firing keeps the time it was built with, while its values can still be set.
    const float _time;
    int _intValue;
    float _floatValue;
    String _stringValue;
    float _volume, _balance;
};

} // namespace spine
