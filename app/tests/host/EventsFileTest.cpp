// The events-file parser: good lines, and the messages for bad ones.

#include "engine/platform/loop/EventSource.h"
#include "engine/platform/system/Platform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using engine::platform::HostEvent;
using engine::platform::HostEventKind;
using engine::platform::parseEventLine;

// Every row is parsed into a fresh event and compared field by field. The rows also vary the
// spelling: leading and repeated blanks, a trailing comment, a fraction, a negative number and an
// exponent such as 1e2 are all accepted.
TEST(EventsFile, ParsesEveryKind) {
    struct Case {
        const char* line;
        uint64_t frame;
        HostEventKind kind;
        // Touches come as ID X Y triples, so the six numbers of "1 10.5 -3 2 0 0" make two
        // touches.
        size_t touches;
        // Zero for each kind other than Orientation, so those rows also check that the field stays
        // at 0 when the line names no orientation.
        int orientation;
    } cases[] = {
        {"0 touch-begin 1 10 20", 0, HostEventKind::TouchBegin, 1, 0},
        {"12 touch-move 1 10.5 -3 2 0 0", 12, HostEventKind::TouchMove, 2, 0},
        {"3 touch-end 4 1e2 5", 3, HostEventKind::TouchEnd, 1, 0},
        {"3 touch-cancel 4 1 5   # comment", 3, HostEventKind::TouchCancel, 1, 0},
        {"  7   pause", 7, HostEventKind::Pause, 0, 0},
        {"8 resume", 8, HostEventKind::Resume, 0, 0},
        {"9 background", 9, HostEventKind::Background, 0, 0},
        {"10 foreground", 10, HostEventKind::Foreground, 0, 0},
        {"11 orientation portrait-upside-down", 11, HostEventKind::Orientation, 0,
         engine::platform::DeviceOrientationPortraitUpsideDown},
        {"11 orientation face-down", 11, HostEventKind::Orientation, 0, engine::platform::DeviceOrientationFaceDown},
        {"99 terminate", 99, HostEventKind::Terminate, 0, 0},
        {"4 motion 0 0 0 0 0 -1 0 0 0", 4, HostEventKind::Motion, 0, 0},
        {"5 audio-interruption began", 5, HostEventKind::AudioInterruption, 0, 0},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a value parsed from one row cannot satisfy the checks
        // of the next.
        HostEvent e;
        bool isEvent = false;
        std::string error;
        // An ASSERT rather than an EXPECT: after a failed parse the field checks below would mean
        // nothing. The parser's own error goes into the failure message.
        ASSERT_TRUE(parseEventLine(c.line, &e, &isEvent, &error)) << c.line << ": " << error;
        EXPECT_TRUE(isEvent) << c.line;
        EXPECT_EQ(e.frame, c.frame) << c.line;
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.touches.size(), c.touches) << c.line;
        EXPECT_EQ(e.orientation, c.orientation) << c.line;
    }
    // One event and one flag serve all the calls below. The flag starts true, so the false
    // expected for the first blank line has to be written by the parser.
    HostEvent e;
    bool isEvent = true;
    std::string error;
    ASSERT_TRUE(parseEventLine("2 touch-move 1 10.5 -3 2 0 0", &e, &isEvent, &error));
    EXPECT_EQ(e.touches[0].id, 1);
    EXPECT_FLOAT_EQ(e.touches[0].x, 10.5f);
    EXPECT_FLOAT_EQ(e.touches[0].y, -3.0f);
    // The nine numbers fill three vectors in order: 0.1 -0.2 0.3 is userAcceleration, 0 -1 0 is
    // gravity and 1.5 -2.5 3e-1 is rotationRate, whose z is therefore 0.3.
    ASSERT_TRUE(parseEventLine("6 motion 0.1 -0.2 0.3 0 -1 0 1.5 -2.5 3e-1", &e, &isEvent, &error)) << error;
    EXPECT_EQ(e.kind, HostEventKind::Motion);
    EXPECT_DOUBLE_EQ(e.motion.userAcceleration.x, 0.1);
    EXPECT_DOUBLE_EQ(e.motion.userAcceleration.y, -0.2);
    EXPECT_DOUBLE_EQ(e.motion.userAcceleration.z, 0.3);
    EXPECT_DOUBLE_EQ(e.motion.gravity.x, 0.0);
    EXPECT_DOUBLE_EQ(e.motion.gravity.y, -1.0);
    EXPECT_DOUBLE_EQ(e.motion.gravity.z, 0.0);
    EXPECT_DOUBLE_EQ(e.motion.rotationRate.x, 1.5);
    EXPECT_DOUBLE_EQ(e.motion.rotationRate.y, -2.5);
    EXPECT_DOUBLE_EQ(e.motion.rotationRate.z, 0.3);
    // A line with nothing on it, or only a comment, parses successfully but yields no event. A
    // caller must therefore look at isEvent as well as the return value before using the event.
    for (const char* blank : {"", "   ", "# only a comment"}) {
        EXPECT_TRUE(parseEventLine(blank, &e, &isEvent, &error));
        EXPECT_FALSE(isEvent) << blank;
    }
}

// Numbers are checked strictly: a frame cannot be negative, a touch id must be whole (1.5 is
// refused), and nan and inf are refused. Touch coordinates must also fit a float, whose limit is
// about 3.4e38, so -1e39 fails. The message quotes the whole offending triple, not just the bad
// number.
TEST(EventsFile, RejectsMalformedLines) {
    struct Case {
        const char* line;
        // Only the start of the expected message, so "orientation needs one of" matches whatever
        // list of names follows it.
        const char* error;
    } cases[] = {
        {"x pause", "bad frame number \"x\""},
        {"-1 pause", "bad frame number \"-1\""},
        {"5", "missing event kind"},
        {"5 jump", "unknown event kind \"jump\""},
        {"5 pause now", "pause takes no arguments"},
        {"5 touch-begin", "touch-begin needs ID X Y for each touch"},
        {"5 touch-begin 1 2", "touch-begin needs ID X Y for each touch"},
        {"5 touch-move 1 a 2", "touch-move: bad touch \"1 a 2\""},
        {"5 touch-end 1.5 1 2", "touch-end: bad touch \"1.5 1 2\""},
        {"5 touch-end 1 nan 2", "touch-end: bad touch \"1 nan 2\""},
        {"5 touch-move 1 1e308 2", "touch-move: bad touch \"1 1e308 2\""}, // finite, but not as a float
        {"5 touch-move 1 2 -1e39", "touch-move: bad touch \"1 2 -1e39\""},
        {"5 orientation sideways", "orientation needs one of"},
        {"5 orientation", "orientation needs one of"},
        {"5 audio-interruption", "audio-interruption needs began or ended"},
        {"5 audio-interruption paused", "audio-interruption needs began or ended"},
        {"5 motion", "motion needs nine numbers"},
        {"5 motion 1 2 3 4 5 6 7 8", "motion needs nine numbers"},
        {"5 motion 1 2 3 4 5 6 7 8 9 10", "motion needs nine numbers"},
        {"5 motion 1 2 3 4 x 6 7 8 9", "motion needs nine numbers"},
        {"5 motion 1 2 3 4 5 6 7 8 inf", "motion needs nine numbers"},
    };
    for (const auto& c : cases) {
        HostEvent e;
        bool isEvent = false;
        std::string error;
        EXPECT_FALSE(parseEventLine(c.line, &e, &isEvent, &error)) << c.line;
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // starts-with test; any other message gives npos.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.line << " gave: " << error;
    }
}

// Text kinds take the rest of the raw line (a '#' included) after one blank.
TEST(EventsFile, TextAndKeyboardKinds) {
    // Only the first blank after the kind is a separator: "text-type  two" keeps its second blank,
    // while a final carriage return is dropped. A tab separates as well as a space does. Text
    // escapes are decoded, so a backslash followed by n in the file becomes a newline and a
    // doubled backslash becomes one. Kinds without text, such as text-return, still allow a
    // trailing comment.
    struct Case {
        const char* line;
        HostEventKind kind;
        const char* text;
        // Zero for all rows but keyboard-height; keyboard-hide reports no height either.
        float height;
    } cases[] = {
        {"1 text-type abc", HostEventKind::TextType, "abc", 0},
        {"1 text-type  two  blanks # kept\r", HostEventKind::TextType, " two  blanks # kept", 0},
        {"2\ttext-paste\ta\\nb\\tc\\\\d", HostEventKind::TextPaste, "a\nb\tc\\d", 0},
        {"3 text-compose", HostEventKind::TextCompose, "", 0},
        {"3 text-paste # not a comment", HostEventKind::TextPaste, "# not a comment", 0},
        {"3 text-compose \xE3\x81\x8B", HostEventKind::TextCompose, "\xE3\x81\x8B", 0},
        {"4 text-commit", HostEventKind::TextCommit, "", 0},
        {"4 text-return # comment", HostEventKind::TextReturn, "", 0},
        {"4 text-confirm", HostEventKind::TextConfirm, "", 0},
        {"5 keyboard-height 216.5", HostEventKind::KeyboardHeight, "", 216.5f},
        {"5 keyboard-hide", HostEventKind::KeyboardHide, "", 0},
    };
    for (const auto& c : cases) {
        HostEvent e;
        bool isEvent = false;
        std::string error;
        ASSERT_TRUE(parseEventLine(c.line, &e, &isEvent, &error)) << c.line << ": " << error;
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.text, c.text) << c.line;
        EXPECT_FLOAT_EQ(e.keyboardHeight, c.height) << c.line;
    }
    // Unlike text-compose and text-paste's neighbours above, text-type refuses to be empty. An
    // unknown escape and a lone backslash at the end share one message, as do a missing, a
    // negative and a surplus height.
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"1 text-type", "text-type needs TEXT"},
        {"1 text-type a\\qb", "bad escape in text"},
        {"1 text-type a\\", "bad escape in text"},
        {"1 text-commit now", "text-commit takes no arguments"},
        {"1 keyboard-height", "keyboard-height needs a height"},
        {"1 keyboard-height -1", "keyboard-height needs a height"},
        {"1 keyboard-height 1 2", "keyboard-height needs a height"},
    };
    for (const auto& c : bad) {
        HostEvent e;
        bool isEvent = false;
        std::string error;
        EXPECT_FALSE(parseEventLine(c.line, &e, &isEvent, &error)) << c.line;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.line << " gave: " << error;
    }
}

// takeDue(n) removes and returns the events whose frame is at most n, ordered by frame and, within
// one frame, by the order they were pushed.
TEST(EventsFile, SourceHandsOutDueEventsInFrameThenPushOrder) {
    auto& source = engine::platform::EventSource::instance();
    // The source is one instance shared by the whole process, so events left by another test have
    // to be dropped first.
    source.clear();
    auto ev = [](uint64_t frame, HostEventKind kind) {
        HostEvent e;
        e.frame = frame;
        e.kind = kind;
        return e;
    };
    // Frames go in as 5, 2, 5, 2. Sorted with ties kept in push order, they come out as Resume,
    // Background, Pause, Terminate.
    source.push({ev(5, HostEventKind::Pause), ev(2, HostEventKind::Resume), ev(5, HostEventKind::Terminate),
                 ev(2, HostEventKind::Background)});
    // Nothing is due by frame 1, and asking must not lose anything: the next call still finds both
    // events of frame 2.
    EXPECT_TRUE(source.takeDue(1).empty());
    auto due = source.takeDue(4);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].kind, HostEventKind::Resume);
    EXPECT_EQ(due[1].kind, HostEventKind::Background);
    // The events of frame 5 are handed out although the call skips to 9, so an event whose exact
    // frame was never asked for is late, not lost. Those already taken do not come again.
    due = source.takeDue(9);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].kind, HostEventKind::Pause);
    EXPECT_EQ(due[1].kind, HostEventKind::Terminate);
    EXPECT_TRUE(source.empty());
}

TEST(EventsFile, FileInDescendingOrderLoadsSortedAndAFolderIsRefused) {
    const std::string dir = testsupport::makeTempDir("events_file_");
    ASSERT_FALSE(dir.empty());
    // Enough lines that inserting each at the front of the queue would take minutes.
    constexpr uint64_t kLines = 200000;
    std::string text;
    // Frames run from 200000 down to 1. The counter is unsigned, so the loop has to stop at 0 and
    // cannot test for a negative value.
    for (uint64_t frame = kLines; frame > 0; --frame) text += std::to_string(frame) + " touch-move 1 2 3\n";
    // A second event for frame 7, last in the file, to show that sorting keeps the file order
    // within a frame.
    text += "7 pause\n";
    ASSERT_TRUE(testsupport::writeFile(dir + "events.txt", text));
    std::vector<HostEvent> events;
    std::string error;
    ASSERT_TRUE(engine::platform::loadEventsFile(dir + "events.txt", &events, &error)) << error;
    auto& source = engine::platform::EventSource::instance();
    source.clear();
    source.push(events);
    const auto due = source.takeDue(7);
    // Seven touch moves for frames 1 to 7, plus the pause that shares frame 7.
    ASSERT_EQ(due.size(), 8u);
    for (uint64_t i = 0; i < 7; ++i) EXPECT_EQ(due[i].frame, i + 1);
    EXPECT_EQ(due[6].kind, HostEventKind::TouchMove); // same frame: file order
    EXPECT_EQ(due[7].kind, HostEventKind::Pause);
    // The file held 200001 events and 8 are gone, which leaves 199993, or kLines - 7.
    EXPECT_EQ(source.takeDue(kLines).size(), kLines - 7);
    EXPECT_TRUE(source.empty());

    // Emptied so that the check after the failed load shows that it added nothing.
    events.clear();
    // On Linux a folder can be opened for reading and fails only when it is read, so an opened
    // stream alone does not prove that there is a file.
    EXPECT_FALSE(engine::platform::loadEventsFile(dir, &events, &error));
    EXPECT_EQ(error, "cannot read events file " + dir);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(testsupport::removeTree(dir));
}
