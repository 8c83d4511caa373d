#pragma once
// Where the host's input comes from on a headless machine: events read from an
// events file or pushed by C++ tests, each due at a frame number.
//
// Events file: one event a line, "FRAME KIND ARGS...", '#' starts a comment.
//   FRAME  frame number the event is delivered before (the first frame is 0)
//   touch-begin|touch-move|touch-end|touch-cancel ID X Y [ID X Y ...]
//          touches of one call; ID names a finger, X and Y are points
//   pause | resume | background | foreground | terminate
//   orientation portrait|portrait-upside-down|landscape-left|landscape-right|face-up|face-down
//   motion AX AY AZ GX GY GZ RX RY RZ
//          what the motion sensors measure from then on: user acceleration
//          and gravity in g, rotation rate in radians per second
//   alert-tap INDEX   taps a button of the alert or sheet on screen
//   open-url URL [SOURCE-APP]   the system opens the application with a URL
//   web-navigate N URL   the page of web view N (creation order) follows a link
//   web-alert N TEXT     the page of web view N calls alert(TEXT); TEXT is the
//          rest of the line
//   text-type|text-compose|text-paste TEXT   typing, marked text, a paste in
//          the focused text box; TEXT is the rest of the line (\n, \t, \\)
//   text-commit | text-return | text-confirm | keyboard-hide
//   keyboard-height K   the keyboard's height in points from then on

#include "engine/platform/system/MotionManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace platform {

enum class HostEventKind {
    TouchBegin,
    TouchMove,
    TouchEnd,
    TouchCancel,
    Pause,
    Resume,
    Background,
    Foreground,
    Orientation,
    Terminate,
    Motion,
    AlertTap,
    OpenURL,
    AudioInterruption,
    Complete,
    WebNavigate,
    WebAlert,
    TextType,
    TextCompose,
    TextCommit,
    TextPaste,
    TextReturn,
    TextConfirm,
    KeyboardHeight,
    KeyboardHide,
};

struct HostTouch {
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct HostEvent {
    uint64_t frame = 0;
    HostEventKind kind = HostEventKind::Pause;
    std::vector<HostTouch> touches; // touch kinds
    int orientation = 0;            // a DeviceOrientation value
    DeviceMotionSample motion;      // motion
    int index = 0;                  // alert-tap
    std::string url;                // open-url
    std::string sourceApplication;  // open-url
    bool interruptionBegan = false; // audio-interruption: began (true) or ended
    std::string provider;           // complete
    int webView = 0;                // web-navigate, web-alert: the web view's number
    std::string pageText;           // web-navigate: the URL; web-alert: the message
    std::string text;               // text-type, text-compose, text-paste
    float keyboardHeight = 0.0f;    // keyboard-height
};

// Parses one line. Blank and comment lines give true with *isEvent false.
bool parseEventLine(const std::string& line, HostEvent* event, bool* isEvent, std::string* error);
// The kind as the events file writes it.
const char* eventKindName(HostEventKind kind);
// Reads a whole events file; the error names the line.
bool loadEventsFile(const std::string& path, std::vector<HostEvent>* events, std::string* error);

class EventSource {
public:
    static EventSource& instance();

    // Keeps events of one frame in the order they were pushed.
    void push(const HostEvent& event);
    void push(const std::vector<HostEvent>& events);
    // Removes and returns every event due at or before the frame.
    std::vector<HostEvent> takeDue(uint64_t frame);
    bool empty() const { return _events.empty(); }
    void clear() { _events.clear(); }

private:
    std::vector<HostEvent> _events;
};

} // namespace platform
} // namespace engine
