/*
 * Turns text lines into host events and holds events until their frame is reached. loadEventsFile
 * hands each line to parseEventLine, which finds the kind in kKinds, checks the arguments that
 * kind takes and writes the event out only when the whole line is good. EventSource::push keeps
 * _events ordered by frame, with equal frames in the order they were pushed, and takeDue relies on
 * that order to cut the due events off the front. Nothing here locks _events, so callers on
 * several threads must arrange that themselves.
 */
#include "engine/platform/loop/EventSource.h"

#include "engine/platform/system/Platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace engine {
namespace platform {

namespace {
struct KindName {
    const char* name;
    HostEventKind kind;
};

// Searched by name when parsing and by kind in eventKindName, so the row order is free but names
// and kinds must be unique. A kind without a row cannot be written in an events file and has an
// empty name.
const KindName kKinds[] = {
    {"touch-begin", HostEventKind::TouchBegin},
    {"touch-move", HostEventKind::TouchMove},
    {"touch-end", HostEventKind::TouchEnd},
    {"touch-cancel", HostEventKind::TouchCancel},
    {"pause", HostEventKind::Pause},
    {"resume", HostEventKind::Resume},
    {"background", HostEventKind::Background},
    {"foreground", HostEventKind::Foreground},
    {"orientation", HostEventKind::Orientation},
    {"terminate", HostEventKind::Terminate},
    {"motion", HostEventKind::Motion},
    {"alert-tap", HostEventKind::AlertTap},
    {"open-url", HostEventKind::OpenURL},
    {"audio-interruption", HostEventKind::AudioInterruption},
    {"complete", HostEventKind::Complete},
    {"web-navigate", HostEventKind::WebNavigate},
    {"web-alert", HostEventKind::WebAlert},
    {"text-type", HostEventKind::TextType},
    {"text-compose", HostEventKind::TextCompose},
    {"text-commit", HostEventKind::TextCommit},
    {"text-paste", HostEventKind::TextPaste},
    {"text-return", HostEventKind::TextReturn},
    {"text-confirm", HostEventKind::TextConfirm},
    {"keyboard-height", HostEventKind::KeyboardHeight},
    {"keyboard-hide", HostEventKind::KeyboardHide},
};

struct OrientationName {
    const char* name;
    int value;
};

const OrientationName kOrientations[] = {
    {"portrait", DeviceOrientationPortrait},
    {"portrait-upside-down", DeviceOrientationPortraitUpsideDown},
    {"landscape-left", DeviceOrientationLandscapeLeft},
    {"landscape-right", DeviceOrientationLandscapeRight},
    {"face-up", DeviceOrientationFaceUp},
    {"face-down", DeviceOrientationFaceDown},
};

// Relies on the enum's order: the touch kinds must come first in HostEventKind, with TouchCancel
// the last of them.
bool isTouch(HostEventKind k) { return k <= HostEventKind::TouchCancel; }

// Accepts a word only if strtod uses all of it: "12px" stops at the p and fails. Infinities, NaN
// and overflow such as "1e999" fail the isfinite test. `out` is left alone on failure.
bool parseNumber(const std::string& word, double* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Touch points are floats: a larger finite double would reach scripts as Infinity.
bool parseFloat(const std::string& word, double* out) {
    // For 1e39, finite as a double but beyond a float's range of about 3.4e38, this returns false
    // although `out` has been written, so callers must go by the result.
    return parseNumber(word, out) && std::fabs(*out) <= std::numeric_limits<float>::max();
}

// Compares frames only; keeping equal frames in order is left to the stable algorithms in push.
bool byFrame(const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; }

// "web-navigate N URL" (one word) and "web-alert N TEXT" (the rest of the
// line, inner spaces kept, outer ones dropped; may be empty).
bool parseWebPageAction(const std::string& line, const std::vector<std::string>& words, HostEvent* e,
                        std::string* error) {
    const bool navigate = e->kind == HostEventKind::WebNavigate;
    double number = 0;
    // The size test comes first so that words[2] exists. The floor test refuses 1.5, and the upper
    // bound keeps the cast to int in range.
    const bool numbered = words.size() >= 3 && parseNumber(words[2], &number) && number == std::floor(number) &&
                          number >= 0 && number <= 1e6;
    if (!numbered || (navigate && words.size() != 4)) {
        *error = navigate ? "web-navigate needs a web view number and a URL" : "web-alert needs a web view number";
        return false;
    }
    e->webView = static_cast<int>(number);
    if (navigate) {
        e->pageText = words[3];
        return true;
    }
    // Past the frame, the kind and the number.
    size_t at = 0;
    // Each pass skips blanks and then one word. For "5 web-alert 2  Hi  you " it stops right after
    // the 2, and the text becomes "Hi  you". The blanks listed are those `>>` splits on, so this
    // count agrees with `words`.
    for (int w = 0; w < 3; ++w) {
        at = line.find_first_not_of(" \t\r\n\v\f", at);
        at = line.find_first_of(" \t\r\n\v\f", at);
    }
    // npos means the line ended right after the number; pageText then stays empty, which is
    // allowed.
    const size_t begin = at == std::string::npos ? std::string::npos : line.find_first_not_of(" \t\r\n\v\f", at);
    if (begin != std::string::npos) {
        const size_t end = line.find_last_not_of(" \t\r\n\v\f");
        e->pageText = line.substr(begin, end + 1 - begin);
    }
    return true;
}

bool takesText(HostEventKind k) {
    return k == HostEventKind::TextType || k == HostEventKind::TextCompose || k == HostEventKind::TextPaste;
}

// The text of a text kind: the raw rest of the line after the kind and one
// blank ('#' included), with \n, \t and \\ escapes.
bool lineText(const std::string& rawLine, HostEvent* event, std::string* error) {
    // Works on the uncut line with only space and tab as blanks. In "12 text-type  a#b" the steps
    // reach positions 0, 2 and 12, and the text from 13 on is " a#b": one blank separates, the
    // second belongs to the text.
    size_t at = rawLine.find_first_not_of(" \t");
    at = rawLine.find_first_of(" \t", at);                                   // after the frame
    at = rawLine.find_first_of(" \t", rawLine.find_first_not_of(" \t", at)); // after the kind
    std::string raw = at == std::string::npos ? "" : rawLine.substr(at + 1);
    // Drops the carriage return that getline leaves on a line with Windows line ends.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text += raw[i];
            continue;
        }
        // Takes the escaped character along, so in \\n written with two backslashes the second is
        // not read as starting another escape. A backslash at the very end gives '\0' and is
        // refused like an unknown escape.
        const char next = i + 1 < raw.size() ? raw[++i] : '\0';
        if (next == 'n') {
            text += '\n';
        } else if (next == 't') {
            text += '\t';
        } else if (next == '\\') {
            text += '\\';
        } else {
            *error = "bad escape in text (\\n, \\t and \\\\ are known)";
            return false;
        }
    }
    event->text = text;
    return true;
}
} // namespace

// True with `isEvent` false means a blank or comment line, true with it set means `event` was
// filled, and false means `error` says why. `event` is not touched unless the line is good.
bool parseEventLine(const std::string& rawLine, HostEvent* event, bool* isEvent, std::string* error) {
    *isEvent = false;
    // Without a '#', find gives npos and the whole line is kept. Text kinds go back to rawLine
    // below, as '#' is ordinary text for them.
    const std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return true;

    HostEvent e;
    const std::string& frameWord = words[0];
    // Digits only, because stoull would accept "-1" and wrap it. At most 18 digits fit in 64 bits,
    // so stoull cannot throw for range.
    if (frameWord.find_first_not_of("0123456789") != std::string::npos || frameWord.size() > 18) {
        *error = "bad frame number \"" + frameWord + "\"";
        return false;
    }
    e.frame = std::stoull(frameWord);
    if (words.size() < 2) {
        *error = "missing event kind";
        return false;
    }
    const auto kind =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) { return words[1] == k.name; });
    if (kind == std::end(kKinds)) {
        *error = "unknown event kind \"" + words[1] + "\"";
        return false;
    }
    e.kind = kind->kind;
    // Arguments after the frame and the kind; the size check above keeps this from wrapping below
    // zero.
    const size_t argc = words.size() - 2;
    if (isTouch(e.kind)) {
        // One event can carry several touches: "5 touch-begin 0 10 20 1 30 40" has six arguments
        // and gives touches 0 and 1.
        if (argc == 0 || argc % 3 != 0) {
            *error = std::string(kind->name) + " needs ID X Y for each touch";
            return false;
        }
        for (size_t i = 2; i < words.size(); i += 3) {
            double id = 0, x = 0, y = 0;
            // The bound on the id keeps its cast to int in range, and parseFloat does the same for
            // the coordinates.
            if (!parseNumber(words[i], &id) || id != std::floor(id) || id < 0 || id > 1e9 ||
                !parseFloat(words[i + 1], &x) || !parseFloat(words[i + 2], &y)) {
                *error = std::string(kind->name) + ": bad touch \"" + words[i] + " " + words[i + 1] + " " +
                         words[i + 2] + "\"";
                return false;
            }
            e.touches.push_back({static_cast<int>(id), static_cast<float>(x), static_cast<float>(y)});
        }
    } else if (e.kind == HostEventKind::Orientation) {
        // words[2] is looked at only when there is exactly one argument; any other count gives the
        // same error as an unknown name.
        const auto o = argc == 1 ? std::find_if(std::begin(kOrientations), std::end(kOrientations),
                                                [&](const OrientationName& n) { return words[2] == n.name; })
                                 : std::end(kOrientations);
        if (o == std::end(kOrientations)) {
            *error = "orientation needs one of portrait, portrait-upside-down, landscape-left, "
                     "landscape-right, face-up, face-down";
            return false;
        }
        e.orientation = o->value;
    } else if (e.kind == HostEventKind::Motion) {
        double v[9] = {};
        bool good = argc == 9;
        // With a wrong count `good` is already false, so no word past the end is read.
        for (size_t i = 0; good && i < 9; ++i) good = parseNumber(words[i + 2], &v[i]);
        if (!good) {
            *error = "motion needs nine numbers: AX AY AZ GX GY GZ RX RY RZ";
            return false;
        }
        e.motion.userAcceleration = {v[0], v[1], v[2]};
        e.motion.gravity = {v[3], v[4], v[5]};
        e.motion.rotationRate = {v[6], v[7], v[8]};
    } else if (e.kind == HostEventKind::AlertTap) {
        double index = 0;
        if (argc != 1 || !parseNumber(words[2], &index) || index != std::floor(index) || index < 0 || index > 1e6) {
            *error = "alert-tap needs a button index (0 is the first button)";
            return false;
        }
        e.index = static_cast<int>(index);
    } else if (e.kind == HostEventKind::OpenURL) {
        if (argc < 1 || argc > 2) {
            *error = "open-url needs URL [SOURCE-APP]";
            return false;
        }
        e.url = words[2];
        if (argc == 2) e.sourceApplication = words[3];
    } else if (e.kind == HostEventKind::AudioInterruption) {
        if (argc != 1 || (words[2] != "began" && words[2] != "ended")) {
            *error = "audio-interruption needs began or ended";
            return false;
        }
        e.interruptionBegan = words[2] == "began";
    } else if (e.kind == HostEventKind::Complete) {
        static const std::set<std::string> kProviders = {"apple", "facebook", "line", "store", "attribution"};
        if (argc != 1 || !kProviders.count(words[2])) {
            *error = "complete needs a provider (apple, facebook, line, store or attribution)";
            return false;
        }
        e.provider = words[2];
    } else if (e.kind == HostEventKind::WebNavigate || e.kind == HostEventKind::WebAlert) {
        if (!parseWebPageAction(line, words, &e, error)) return false;
    } else if (takesText(e.kind)) {
        if (!lineText(rawLine, &e, error)) return false;
        // Empty text is allowed for text-compose alone.
        if (e.text.empty() && e.kind != HostEventKind::TextCompose) {
            *error = std::string(kind->name) + " needs TEXT";
            return false;
        }
    } else if (e.kind == HostEventKind::KeyboardHeight) {
        double height = 0;
        if (argc != 1 || !parseFloat(words[2], &height) || height < 0) {
            *error = "keyboard-height needs a height in points (0 or more)";
            return false;
        }
        e.keyboardHeight = static_cast<float>(height);
    } else if (argc != 0) {
        *error = std::string(kind->name) + " takes no arguments";
        return false;
    }
    *event = e;
    *isEvent = true;
    return true;
}

// Gives the word used in events files, from a string literal that lives as long as the process.
const char* eventKindName(HostEventKind kind) {
    const auto k =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& n) { return n.kind == kind; });
    return k == std::end(kKinds) ? "" : k->name;
}

bool loadEventsFile(const std::string& path, std::vector<HostEvent>* events, std::string* error) {
    // A folder opens like a file on Linux and reads as nothing.
    struct stat st;
    std::ifstream in(path);
    if (!in || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        *error = "cannot read events file " + path;
        return false;
    }
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line in an
    // editor.
    for (int number = 1; std::getline(in, line); ++number) {
        HostEvent e;
        bool isEvent = false;
        std::string why;
        // Stops at the first bad line. Events from the lines before it are already in `events`, so
        // a caller wanting all or nothing must discard them.
        if (!parseEventLine(line, &e, &isEvent, &why)) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        if (isEvent) events->push_back(e);
    }
    return true;
}

EventSource& EventSource::instance() {
    static EventSource source;
    return source;
}

void EventSource::push(const HostEvent& event) { push(std::vector<HostEvent>{event}); }

// Sorted once per push, stable, so a file in any order loads in n log n.
void EventSource::push(const std::vector<HostEvent>& events) {
    // An index and not an iterator, since the insert may reallocate.
    const auto old = static_cast<std::ptrdiff_t>(_events.size());
    _events.insert(_events.end(), events.begin(), events.end());
    // Only the new tail is sorted, then merged with the part already in order. With frames 3 and 8
    // held, pushing 8 and 5 gives 3, 5, 8, 8, the older 8 first.
    std::stable_sort(_events.begin() + old, _events.end(), byFrame);
    std::inplace_merge(_events.begin(), _events.begin() + old, _events.end(), byFrame);
}

std::vector<HostEvent> EventSource::takeDue(uint64_t frame) {
    // Finds the first event later than `frame`, so overdue events are taken along with those of
    // the frame itself. From 3, 5, 8, 8 at frame 5 the first two are taken.
    const auto end = std::upper_bound(_events.begin(), _events.end(), frame,
                                      [](uint64_t f, const HostEvent& e) { return f < e.frame; });
    // Copied before the erase, which destroys the originals and invalidates `end`.
    std::vector<HostEvent> due(_events.begin(), end);
    _events.erase(_events.begin(), end);
    return due;
}

} // namespace platform
} // namespace engine
