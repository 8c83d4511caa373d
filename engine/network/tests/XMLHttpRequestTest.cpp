// The native XMLHttpRequest: what a late, superseded or never-opened send
// does, and the time-out arithmetic. Event orders as scripts see them are
// checked end to end in app/tests/network.

#include "NetworkTestSupport.h"

#include "engine/network/HttpClient.h"
#include "engine/network/XMLHttpRequest.h"

#include <string>
#include <vector>

using engine::XMLHttpRequest;

namespace {

// Each handler appends its name to events, and a ready state change appends "state" plus its
// number, so a test can compare the complete order of what a request reported.
class XMLHttpRequestTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        xhr = new XMLHttpRequest();
        // The handlers keep a pointer to the fixture, so xhr must be released in TearDown, while
        // the fixture still exists.
        auto record = [this](const char* name) { return [this, name] { events.push_back(name); }; };
        xhr->onloadstart = record("loadstart");
        xhr->onload = record("load");
        xhr->onloadend = record("loadend");
        xhr->onreadystatechange = [this] { events.push_back("state" + std::to_string(int(xhr->getReadyState()))); };
        xhr->onabort = record("abort");
        xhr->onerror = record("error");
        xhr->ontimeout = record("timeout");
        xhr->onquietend = record("quietend");
    }
    void TearDown() override {
        xhr->release();
        NetworkTest::TearDown();
    }
    bool saw(const std::string& event) {
        // Looks at the last event only, so it waits until the sequence ends with the named one.
        // Clear events between two stages, or an old last entry satisfies it at once.
        return testsupport::runMainThreadUntil([&] { return !events.empty() && events.back() == event; });
    }

    XMLHttpRequest* xhr = nullptr;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(XMLHttpRequestTest, SendWithoutAnOpenRequestDoesNothing) {
    xhr->sendRequest();
    xhr->sendString("x");
    EXPECT_EQ(events, Events{});
    EXPECT_EQ(xhr->getRequest()->getSendCount(), 0u);

    ASSERT_TRUE(xhr->open("GET", server().url("/hold/never-opened")));
    xhr->sendRequest();
    xhr->abort();
    events.clear();
    xhr->sendRequest(); // aborted, not opened again
    EXPECT_EQ(events, Events{});
    // The count still stands at the one real send: the send after the abort never reached the
    // request.
    EXPECT_EQ(xhr->getRequest()->getSendCount(), 1u);
    // Lets the server finish the answer it was holding.
    testsupport::httpGet(server().url("/release/never-opened"));
}

TEST_F(XMLHttpRequestTest, LateAnswerAfterATimeOutEndsTheLoad) {
    xhr->setTimeout(100);
    ASSERT_TRUE(xhr->open("GET", server().url("/delay/700")));
    xhr->sendRequest();
    ASSERT_TRUE(saw("loadend"));
    // There is no state4 or load: the late answer is not taken over. It only brings the loadend,
    // and the request is left UNSENT with status 0.
    EXPECT_EQ(events, (Events{"state1", "loadstart", "timeout", "loadend"}));
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::ReadyState::UNSENT);
    EXPECT_EQ(xhr->getStatus(), 0);
}

// Opened again from inside ontimeout: nothing can answer between the event
// and the new open, whatever the load.
TEST_F(XMLHttpRequestTest, LateAnswerAfterATimeOutAndANewOpenFillsNothing) {
    bool reopened = false;
    xhr->ontimeout = [&] {
        // Records the state seen inside the handler. It reads 1, so the timed-out request still
        // counts as opened at that moment.
        events.push_back("timeout" + std::to_string(int(xhr->getReadyState())));
        reopened = xhr->open("GET", server().url("/json"));
        xhr->sendRequest(); // the timed-out transfer still counts as in flight
    };
    xhr->setTimeout(100);
    ASSERT_TRUE(xhr->open("GET", server().url("/delay/700")));
    xhr->sendRequest();
    // quietend comes in place of loadend when the old transfer ends after the object was opened
    // again. From then on the object can send.
    ASSERT_TRUE(saw("quietend"));
    EXPECT_TRUE(reopened);
    EXPECT_EQ(events, (Events{"state1", "loadstart", "timeout1", "state1", "quietend"}));
    EXPECT_EQ(xhr->getResponseText(), "");
    EXPECT_EQ(xhr->getStatus(), 0);
    EXPECT_EQ(xhr->getReadyState(), XMLHttpRequest::ReadyState::OPENED);

    events.clear();
    // The open made inside ontimeout is still good, so this send needs no other. Its loadstart
    // shows that the earlier send was really ignored.
    xhr->sendRequest();
    ASSERT_TRUE(saw("loadend"));
    EXPECT_EQ(events, (Events{"loadstart", "state4", "load", "loadend"}));
    EXPECT_EQ(xhr->getResponseText(), "{\"a\": 1, \"b\": [true, \"x\"]}");
}

TEST_F(XMLHttpRequestTest, AbortedTransferAnsweringLateReachesNoNewRequest) {
    ASSERT_TRUE(xhr->open("GET", server().url("/hold/aborted-first")));
    xhr->sendRequest();
    xhr->abort();
    ASSERT_TRUE(xhr->open("POST", server().url("/hold/aborted-second")));
    xhr->sendString("second");
    // Compared without running the main thread in between: abort reports its three events before
    // it returns, and the second send starts at once, unlike a send after a time-out.
    EXPECT_EQ(events, (Events{"state1", "loadstart", "state4", "abort", "loadend", "state1", "loadstart"}));
    events.clear();
    // Only the first answer is let go while the second is still held, so an event in the next half
    // second could only come from the aborted transfer.
    testsupport::httpGet(server().url("/release/aborted-first"));
    testsupport::runMainThreadFor(0.5);
    EXPECT_EQ(events, Events{});
    EXPECT_EQ(xhr->getResponseText(), "");
    testsupport::httpGet(server().url("/release/aborted-second"));
    ASSERT_TRUE(saw("loadend"));
    EXPECT_EQ(events, (Events{"state4", "load", "loadend"}));
    EXPECT_EQ(xhr->getResponseText(), "held aborted-second");
}

// A body that never ends: abort and the time-out stop its transfer, and the
// time-out's load still ends.
TEST_F(XMLHttpRequestTest, AbortAndTimeOutStopTheTransfer) {
    ASSERT_TRUE(xhr->open("GET", server().url("/endless/xhr-abort")));
    xhr->sendRequest();
    // Waits until the server is streaming, so that the abort meets a transfer in progress and not
    // one about to start.
    ASSERT_TRUE(streamBecomes("xhr-abort", "running"));
    xhr->abort();
    EXPECT_TRUE(streamBecomes("xhr-abort", "hung up"));

    // The aborted send is over once its answer came: wait for the object to
    // be free again before the next one.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return xhr->getRequest()->getReferenceCount() == 1; }));
    events.clear();
    xhr->setTimeout(100);
    ASSERT_TRUE(xhr->open("GET", server().url("/endless/xhr-timeout")));
    xhr->sendRequest();
    EXPECT_TRUE(saw("loadend"));
    EXPECT_EQ(events, (Events{"state1", "loadstart", "timeout", "loadend"}));
    EXPECT_TRUE(streamBecomes("xhr-timeout", "hung up"));
}

TEST_F(XMLHttpRequestTest, TimeoutReadsBackTwoSecondsLongerInSinglePrecision) {
    EXPECT_EQ(xhr->getTimeout(), 10000u);
    const std::pair<uint64_t, uint64_t> cases[] = {{100, 2100}, {5000, 7000}, {10, 2010}, {0, 2000}};
    // The untouched default reads back as it is, but a value that was set reads back 2000 higher,
    // 0 included. The extra does not pile up: 5000 after 100 gives 7000, not 9000.
    for (const auto& c : cases) {
        xhr->setTimeout(c.first);
        EXPECT_EQ(xhr->getTimeout(), c.second) << c.first;
    }
}

TEST_F(XMLHttpRequestTest, ResponseHeadersAreKeptUnderLowerCaseNames) {
    ASSERT_TRUE(xhr->open("GET", server().url("/headers")));
    xhr->sendRequest();
    ASSERT_TRUE(saw("loadend"));
    // Lookup ignores the case of the name asked for, repeated headers are joined with ", ", and a
    // missing one reads as an empty string.
    EXPECT_EQ(xhr->getResponseHeader("X-MIXED"), "one, two");
    EXPECT_EQ(xhr->getResponseHeader("x-repeat"), "a, b");
    EXPECT_EQ(xhr->getResponseHeader("missing"), "");
    EXPECT_EQ(xhr->getMimeType(), "text/plain");
    EXPECT_EQ(xhr->getStatusText(), "OK");
    EXPECT_NE(xhr->getAllResponseHeaders().find("x-repeat: a, b\n"), std::string::npos);
}

} // namespace
